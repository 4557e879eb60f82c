// Field checks: what the settings windows accept in their number fields, and the guards of
// the buttons that save, delete or quit.
//
// A number field holds text the engine parses at each use, where a blank or a typing error
// silently becomes 0. The windows check such fields before "Save" writes them and say which
// field is wrong and why instead. CheckNumber() is the rule for one text.
#pragma once

#include <limits>
#include <string>
#include <string_view>

namespace vexo::ui {

struct NumberRule {
  enum class Kind { None, Decimal, Integer, Hex };
  Kind kind = Kind::None;
  bool optional = false;  // a blank field is allowed (it means "none")
  double min = -std::numeric_limits<double>::infinity();
  double max = std::numeric_limits<double>::infinity();
};

// "" when `text` (blanks around it ignored) satisfies `rule`; otherwise the fault, worded to
// follow the field's name: "is empty", "is not a number", "must be from 0 to 450", ...
// `decimal` is the decimal separator of the link window; "." is always accepted too.
std::string CheckNumber(const NumberRule& rule, std::string_view text, char decimal);

}  // namespace vexo::ui
