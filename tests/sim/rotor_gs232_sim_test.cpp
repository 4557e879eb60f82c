// The simulated GS-232A and GS-232B controllers answer position queries in their own forms.
#include "sim/rotor_gs232.h"

#include <gtest/gtest.h>

#include "sim/sim_serial.h"
#include "sim/virtual_time.h"

namespace vexo::sim {
namespace {

struct QueryCase {
  const char* model;
  const char* query;
  const char* answer;
};

void PrintTo(const QueryCase& c, std::ostream* os) {
  *os << c.model << " " << c.query;
}

class Gs232Queries : public ::testing::TestWithParam<QueryCase> {};

TEST_P(Gs232Queries, AnswerInTheModelsForm) {
  const QueryCase& c = GetParam();
  VirtualClock clock;
  SimSerialProvider serial{clock};
  std::shared_ptr<SimDevice> device = MakeDevice(c.model);
  ASSERT_NE(nullptr, device);
  EXPECT_EQ(c.model, device->model());
  serial.attach(1, device);
  auto port = serial.make(1);
  ASSERT_EQ(0, port->open({9600, 'N', 8, 1}));
  ASSERT_EQ(0, port->write("W123 045\r"));
  clock.sleepUntil(clock.now() + 600);  // slewed there
  port->readAll();
  ASSERT_EQ(0, port->write(std::string(c.query) + "\r"));
  clock.sleepUntil(clock.now() + 0.5);
  EXPECT_EQ(std::string(c.answer) + "\r\n", port->readAll());
}

INSTANTIATE_TEST_SUITE_P(Models, Gs232Queries,
                         ::testing::Values(QueryCase{"GS-232", "C2", "+0123+0045"},
                                           QueryCase{"GS-232", "C", "+0123"},
                                           QueryCase{"GS-232", "B", "+0045"},
                                           QueryCase{"GS-232B", "C2", "AZ=123  EL=045"},
                                           QueryCase{"GS-232B", "C", "AZ=123"},
                                           QueryCase{"GS-232B", "B", "EL=045"},
                                           QueryCase{"GS-232B", "X", "?>"}),
                         [](const auto& info) {
                           std::string name = info.param.model;
                           name.erase(name.find('-'), 1);
                           return name + "_" + info.param.query;
                         });

}  // namespace
}  // namespace vexo::sim
