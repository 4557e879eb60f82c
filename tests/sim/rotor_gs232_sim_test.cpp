// The simulated GS-232A and GS-232B controllers answer position queries in their own forms;
// the 450-degree controller takes and answers the azimuth scaled to 0..360.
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

// Every row first turns the mount to azimuth 123, elevation 45, so the position answers differ
// only in form: signed four-digit numbers from the GS-232, AZ= and EL= fields from the GS-232B.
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
  // Throws away anything sent in reply to the W command, so that the last read holds the query's
  // answer alone.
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
                           // Drops the hyphen, which a test name may not contain: GS-232B with C2
                           // gives GS232B_C2.
                           name.erase(name.find('-'), 1);
                           return name + "_" + info.param.query;
                         });

struct ScaledCase {
  const char* command;
  double targetAz;     // true degrees the mount turns to
  const char* answer;  // to "C2" once it is there
};

// The 450 degrees of travel are sent as 0 to 360, so a commanded value is multiplied by 450/360 =
// 1.25: W283 turns the mount to 353.75, and the answer divides it back to 283. A bearing of 354
// gives 354 / 1.25 = 283.2, sent as 283, which is why the mount ends 0.25 degrees short.
TEST(Gs232Scaled450, TakesAndAnswersTheAzimuthScaledTo360) {
  const ScaledCase cases[] = {
      {"W283 010", 353.75, "+0283+0010"},  // 354 degrees as the station sends it with 450 checked
      {"W360 020", 450, "+0360+0020"},
      {"W000 000", 0, "+0000+0000"},
      {"W361 030", 0, "+0000+0000"},  // beyond the scale: refused, the mount stays
  };
  VirtualClock clock;
  SimSerialProvider serial{clock};
  std::shared_ptr<SimDevice> device = MakeDevice("GS-232-450");
  ASSERT_NE(nullptr, device);
  auto& gs = static_cast<Gs232Sim&>(*device);
  serial.attach(1, device);
  auto port = serial.make(1);
  ASSERT_EQ(0, port->open({9600, 'N', 8, 1}));
  // The rows share one mount and their order counts: W361 is refused, and its expected 0 is where
  // W000 left the mount.
  for (const ScaledCase& c : cases) {
    ASSERT_EQ(0, port->write(std::string(c.command) + "\r"));
    clock.sleepUntil(clock.now() + 600);  // slewed there
    // The target shows how the command was understood, the azimuth that the mount has got there
    // within the 600 s.
    EXPECT_DOUBLE_EQ(c.targetAz, gs.mount.targetAz()) << c.command;
    EXPECT_DOUBLE_EQ(c.targetAz, gs.mount.azimuth(clock.now())) << c.command;
    port->readAll();
    ASSERT_EQ(0, port->write("C2\r"));
    clock.sleepUntil(clock.now() + 0.5);
    EXPECT_EQ(std::string(c.answer) + "\r\n", port->readAll()) << c.command;
  }
}

}  // namespace
}  // namespace vexo::sim
