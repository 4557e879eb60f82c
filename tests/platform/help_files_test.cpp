// Finding the shipped help files: the working directory's copy first, then the installed
// layout beside the program (any prefix), then the build folder's copy.
#include "platform/posix/help_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace vexo::posix {
namespace {

namespace fs = std::filesystem;

// HelpDirectories derives two candidate folders from the program's path, and HelpFile looks for a
// name in the folders it is given. The first tests need no files of their own: they compare path
// strings and check ProgramPath against the running process. The fixture then builds an installed
// tree, a build tree and an empty working directory, and lookup() chains the two functions for a
// program path that need not exist.
TEST(HelpFiles, DirectoriesFollowTheProgramWhereverItIs) {
  EXPECT_EQ(HelpDirectories("/usr/bin/vexodde"),
            (std::vector<std::string>{"/usr/share/vexodde", "/usr/bin/share/vexodde"}));
  EXPECT_EQ(HelpDirectories("/tmp/unpacked/usr/bin/vexodde"),
            (std::vector<std::string>{"/tmp/unpacked/usr/share/vexodde",
                                      "/tmp/unpacked/usr/bin/share/vexodde"}));
  EXPECT_TRUE(HelpDirectories("").empty());
}

TEST(HelpFiles, RunningProgramIsFound) {
  // equivalent() compares the files themselves, so another spelling of the same path passes too.
  EXPECT_TRUE(fs::equivalent(ProgramPath(), "/proc/self/exe"));
}

class HelpFileLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vexodde-help-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "prefix/bin");
    fs::create_directories(root_ / "prefix/share/vexodde");
    fs::create_directories(root_ / "build/share/vexodde");
    fs::create_directories(root_ / "work");
    // The working directory belongs to the whole process, so it is saved before the change;
    // TearDown goes back to it before deleting the tree that holds the temporary one.
    cwd_ = fs::current_path();
    fs::current_path(root_ / "work");
  }
  void TearDown() override {
    fs::current_path(cwd_);
    fs::remove_all(root_);
  }
  static void touch(const fs::path& p) { std::ofstream(p) << "help\n"; }
  std::string lookup(const std::string& name, const fs::path& program) {
    return HelpFile(name, HelpDirectories(program.string()));
  }

  fs::path root_, cwd_;
};

TEST_F(HelpFileLookup, InstalledCopyBesideTheProgram) {
  touch(root_ / "prefix/share/vexodde/leeme.txt");
  EXPECT_EQ(lookup("leeme.txt", root_ / "prefix/bin/vexodde"),
            (root_ / "prefix/share/vexodde/leeme.txt").string());
}

TEST_F(HelpFileLookup, BuildFolderCopyWhenNotInstalled) {
  touch(root_ / "build/share/vexodde/readme.txt");
  // The first candidate, share/vexodde under root_, does not exist here, so the match comes from
  // the second, beside the program.
  EXPECT_EQ(lookup("readme.txt", root_ / "build/vexodde"),
            (root_ / "build/share/vexodde/readme.txt").string());
}

TEST_F(HelpFileLookup, WorkingDirectoryCopyWins) {
  touch(root_ / "prefix/share/vexodde/readme.txt");
  touch(root_ / "work/readme.txt");
  EXPECT_EQ(lookup("readme.txt", root_ / "prefix/bin/vexodde"), "readme.txt");
}

TEST_F(HelpFileLookup, NoCopyAnywhereGivesThePlainName) {
  fs::create_directories(root_ / "prefix/share/vexodde/readme.txt");  // a folder is no file
  // This is the same text as a hit in the working directory, so the result alone does not tell a
  // miss from a hit.
  EXPECT_EQ(lookup("readme.txt", root_ / "prefix/bin/vexodde"), "readme.txt");
  EXPECT_EQ(HelpFile("readme.txt", {}), "readme.txt");
}

}  // namespace
}  // namespace vexo::posix
