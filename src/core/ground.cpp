#include "core/ground.h"

#include "core/text_helpers.h"

namespace vexo::core {

double Ground::Cdbl2(std::string_view text) const {
  return core::Cdbl2(text, decimal.text());
}

std::optional<double> Ground::Firstnum(std::string_view text) const {
  return core::Firstnum(text, decimal.text());
}

std::optional<LeadingNumber> Ground::FirstnumSpan(std::string_view text) const {
  return core::FirstnumSpan(text, decimal.text());
}

}  // namespace vexo::core
