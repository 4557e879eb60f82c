/*
 * Parses numbers through the free functions of the same names, reading the decimal separator at
 * each call so that a changed setting counts from the next parse.
 */
#include "core/ground.h"

#include "core/text_helpers.h"

namespace vexo::core {

// The core:: prefix is needed: inside the member, the plain name would find the member itself and
// hide the free function.
double Ground::ParseNumber(std::string_view text) const {
  return core::ParseNumber(text, decimalSeparator.symbol);
}

std::optional<double> Ground::LeadingNumberOf(std::string_view text) const {
  return core::LeadingNumberOf(text, decimalSeparator.symbol);
}

std::optional<LeadingNumber> Ground::LeadingNumberSpan(std::string_view text) const {
  return core::LeadingNumberSpan(text, decimalSeparator.symbol);
}

}  // namespace vexo::core
