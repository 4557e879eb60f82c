// Reading other programs' files: the user's configuration folder, a folder's regular files in
// byte order and capped, and whole files capped by size.
#include "platform/posix/file_reader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace vexo::posix {
namespace {

namespace fs = std::filesystem;

// Each fixture test gets a fresh directory under /tmp, fills it through write() and asks one
// PosixFileReader about it by full path; TearDown deletes the whole tree. Failure shows in the
// returned value: an empty list from listFiles, nullopt from readFile. The configuration test
// needs no directory but changes the environment of the process, so it saves two variables before
// its table of cases and puts them back after it.
class FileReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vexodde-files-XXXXXX";
    // mkdtemp replaces the X's in place, so the template must be a writable array and root_ can be
    // taken from it only afterwards.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { fs::remove_all(root_); }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(root_ / name, std::ios::binary) << text;
  }

  fs::path root_;
  PosixFileReader reader_;
};

TEST_F(FileReaderTest, ListsRegularFilesInByteOrderUpToTheCap) {
  write("b.trsp", "x");
  write("7530.trsp", "x");
  write("a.sat", "x");
  fs::create_directory(root_ / "sub");
  fs::create_symlink(root_ / "missing", root_ / "dangling");

  EXPECT_EQ(reader_.listFiles(root_.string(), 10),
            (std::vector<std::string>{"7530.trsp", "a.sat", "b.trsp"}));
  // The cap counts in sorted order: b.trsp was written first, yet it is the one left out.
  EXPECT_EQ(reader_.listFiles(root_.string(), 2), (std::vector<std::string>{"7530.trsp", "a.sat"}));
  EXPECT_TRUE(reader_.listFiles((root_ / "none").string(), 10).empty());
  EXPECT_TRUE(reader_.listFiles((root_ / "a.sat").string(), 10).empty());
}

TEST_F(FileReaderTest, ReadsWholeFilesUpToTheCap) {
  // The explicit length keeps the NUL; without it the string would end after "ab".
  write("f", std::string("ab\0c\r\n", 6));
  EXPECT_EQ(reader_.readFile((root_ / "f").string(), 6), std::string("ab\0c\r\n", 6));
  EXPECT_EQ(reader_.readFile((root_ / "f").string(), 5), std::nullopt);  // one byte too long
  write("empty", "");
  // A cap of 0 still admits an empty file, and its empty string is distinct from nullopt.
  EXPECT_EQ(reader_.readFile((root_ / "empty").string(), 0), std::string());
  EXPECT_EQ(reader_.readFile((root_ / "none").string(), 100), std::nullopt);
  EXPECT_EQ(reader_.readFile(root_.string(), 100), std::nullopt);  // a folder
}

TEST(FileReaderConfig, ConfigFolderFromTheEnvironment) {
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  } saved[] = {{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt}};
  // The value is copied because setenv may invalidate the pointer getenv returned.
  for (Saved& s : saved)
    if (const char* v = getenv(s.name)) s.value = v;

  struct Case {
    const char* xdg;  // nullptr: unset
    const char* home;
    const char* expected;
  } cases[] = {
      {"/srv/conf/", "/home/op", "/srv/conf"},
      {"relative/conf", "/home/op", "/home/op/.config"},  // only an absolute one counts
      {nullptr, "/home/op/", "/home/op/.config"},
      {nullptr, nullptr, ""},
  };
  PosixFileReader reader;
  for (const Case& c : cases) {
    c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
    c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_EQ(reader.configDirectory(), c.expected) << (c.xdg ? c.xdg : "-");
  }
  for (const Saved& s : saved) s.value ? setenv(s.name, s.value->c_str(), 1) : unsetenv(s.name);
}

}  // namespace
}  // namespace vexo::posix
