// What the fuzz harnesses share: the check that stops a run on a broken invariant, and a
// reader that splits one fuzz input into choices, numbers and texts.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A broken invariant is a finding: say which and stop (libFuzzer keeps the input).
#define FUZZ_CHECK(cond)                                                                   \
  do {                                                                                     \
    if (!(cond)) {                                                                         \
      std::fprintf(stderr, "fuzz check failed: %s at %s:%d\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

#define FUZZ_CHECK_EQ(a, b)                                                                       \
  do {                                                                                            \
    if (!((a) == (b))) {                                                                          \
      std::fprintf(stderr, "fuzz check failed: %s == %s at %s:%d\n", #a, #b, __FILE__, __LINE__); \
      std::abort();                                                                               \
    }                                                                                             \
  } while (0)

namespace vexo::fuzz {

// Takes a fuzz input from the front: single bytes for choices, fixed-size numbers, texts up
// to a line feed, and whatever is left. Past the end every read gives zeros or "".
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size)
      : text_(reinterpret_cast<const char*>(data), size) {}

  bool empty() const { return text_.empty(); }
  std::uint8_t byte() {
    if (text_.empty()) return 0;
    auto b = static_cast<std::uint8_t>(text_[0]);
    text_.remove_prefix(1);
    return b;
  }
  std::uint64_t u64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | byte();
    return v;
  }
  // Any double, NaN and infinities included.
  double anyDouble() {
    std::uint64_t bits = u64();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
  }
  // Text up to the next line feed (not included).
  std::string line() {
    std::size_t end = text_.find('\n');
    std::string out(text_.substr(0, end));
    text_.remove_prefix(end == std::string_view::npos ? text_.size() : end + 1);
    return out;
  }
  // The next `n` bytes (fewer at the end).
  std::string take(std::size_t n) {
    std::string out(text_.substr(0, n));
    text_.remove_prefix(out.size());
    return out;
  }
  std::string rest() {
    std::string out(text_);
    text_ = {};
    return out;
  }

 private:
  std::string_view text_;
};

// A new private folder under `base`, removed when the fuzz process ends normally.
inline std::string TemporaryFolder(const std::string& base, const char* name) {
  static std::vector<std::string> folders;
  std::string tmpl = base + "/" + name + "-XXXXXX";
  FUZZ_CHECK(mkdtemp(tmpl.data()) != nullptr);
  if (folders.empty())
    std::atexit([] {
      for (const std::string& f : folders) std::filesystem::remove_all(f);
    });
  folders.push_back(tmpl);
  return tmpl;
}

// Whether `text` is a whole decimal number (optional '-', digits, optional '.' digits).
inline bool IsDecimal(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  std::size_t digits = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (text[i] == '.' && !point) {
      point = true;
    } else if (text[i] >= '0' && text[i] <= '9') {
      ++digits;
    } else {
      return false;
    }
  }
  return digits > 0;
}

}  // namespace vexo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
