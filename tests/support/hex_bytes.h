// Bytes from their hex text, as tests write frames: "FE FE 60 E0 03 FD".
#pragma once

#include <sstream>
#include <string>

namespace vexo::testing {

inline std::string HexBytes(const std::string& hex) {
  std::istringstream in(hex);
  std::string out, word;
  while (in >> word) out.push_back(static_cast<char>(std::stoi(word, nullptr, 16)));
  return out;
}

}  // namespace vexo::testing
