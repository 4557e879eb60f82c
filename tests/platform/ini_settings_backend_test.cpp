// IniSettingsBackend: round trips, hand-written files, atomic saves, damaged and unreadable
// files.
#include "platform/posix/ini_settings_backend.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vexo::posix {
namespace {

namespace fs = std::filesystem;
constexpr const char* kApp = "Vexo_DDE_Client";

class IniSettingsTest : public ::testing::Test {
 protected:
  IniSettingsTest() {
    char tmpl[] = "/tmp/vexodde-ini-XXXXXX";
    dir = mkdtemp(tmpl);
    path = dir + "/settings.ini";
  }
  ~IniSettingsTest() override {
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
  }

  void put(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
  std::string contents(const std::string& p) const {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> filesStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
      std::string name = e.path().filename().string();
      if (name.rfind(prefix, 0) == 0) out.push_back(e.path().string());
    }
    return out;
  }

  std::string dir, path;
};

TEST_F(IniSettingsTest, ValuesSurviveAReloadByteForByte) {
  std::string high;
  for (int b = 128; b < 256; ++b) high += static_cast<char>(b);
  const std::vector<std::pair<std::string, std::string>> values = {
      {"Blanks", "  two leading, two trailing  "},
      {"Equals", "a=b==c"},
      {"Backslash", "C:\\dir\\n"},  // a backslash followed by the letter n
      {"LineEnds", "one\rtwo\nthree\r\n"},
      {"Nul", std::string("a\0b", 3)},
      {"High", high},
      {"Empty", ""},
      {"Comment", "; not a comment # either"},
  };
  {
    IniSettingsBackend ini(path);
    for (const auto& [k, v] : values) ini.write(kApp, "Config", k, v);
    ini.write(kApp, "Rig1", "Radio_model", "IC-821");
  }
  IniSettingsBackend again(path);
  EXPECT_TRUE(again.problems().empty());
  for (const auto& [k, v] : values) EXPECT_EQ(again.read(kApp, "Config", k), v) << k;
  EXPECT_EQ(again.list(kApp, "Config").size(), values.size());
  // The file is plain text: one line per key, value verbatim after the first '='.
  const std::string text = contents(path);
  EXPECT_NE(text.find("\n[Config]\nBlanks=  two leading, two trailing  \n"), std::string::npos);
  EXPECT_NE(text.find("\nEquals=a=b==c\n"), std::string::npos);
  EXPECT_NE(text.find("\nLineEnds=one\\rtwo\\nthree\\r\\n\n"), std::string::npos);
  EXPECT_NE(text.find("\nBackslash=C:\\\\dir\\\\n\n"), std::string::npos);
}

TEST_F(IniSettingsTest, OddNamesRoundTrip) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"Sec]tion", "key=with=equals"},
      {"[bracketed]", "[starts"},
      {"a/b", ";semi"},
      {"x", "#hash"},
      {"y", "back\\slash"},
  };
  {
    IniSettingsBackend ini(path);
    for (const auto& [s, k] : names) ini.write(kApp, s, k, s + "|" + k);
  }
  IniSettingsBackend again(path);
  EXPECT_TRUE(again.problems().empty());
  for (const auto& [s, k] : names) EXPECT_EQ(again.read(kApp, s, k), s + "|" + k) << s << " " << k;
}

TEST_F(IniSettingsTest, CaseInsensitiveNamesAndCreationOrder) {
  {
    IniSettingsBackend ini(path);
    ini.write(kApp, "Sat1", "SatName", "AO-7");
    ini.write(kApp, "Config", "b", "1");
    ini.write(kApp, "config", "a", "2");
    ini.write(kApp, "CONFIG", "B", "3");
    ini.write(kApp, "Sat1", "SatDownlinkMOde", "USB");
    ini.write("OtherApp", "Config", "b", "other");
  }
  IniSettingsBackend ini(path);
  EXPECT_EQ(ini.read(kApp, "sat1", "SATDOWNLINKMODE"), "USB");
  EXPECT_EQ(ini.read("otherapp", "Config", "B"), "other");
  const auto config = ini.list(kApp, "Config");
  ASSERT_EQ(config.size(), 2u);
  EXPECT_EQ(config[0], (std::pair<std::string, std::string>{"b", "3"}));
  EXPECT_EQ(config[1], (std::pair<std::string, std::string>{"a", "2"}));
  // The home application's sections come without prefix, the others with one.
  const std::string text = contents(path);
  EXPECT_LT(text.find("[Sat1]"), text.find("[Config]"));
  EXPECT_NE(text.find("[OtherApp/Config]"), std::string::npos);
}

TEST_F(IniSettingsTest, DeletesReachTheFile) {
  {
    IniSettingsBackend ini(path);
    ini.write(kApp, "Rig1", "Radio_model", "IC-821");
    ini.write(kApp, "Rig2", "Radio_model", "FT-847");
    ini.write("OtherApp", "S", "k", "v");
    ini.deleteSection(kApp, "RIG2");
  }
  {
    IniSettingsBackend ini(path);
    EXPECT_EQ(ini.read(kApp, "Rig2", "Radio_model"), std::nullopt);
    EXPECT_EQ(ini.read(kApp, "Rig1", "Radio_model"), "IC-821");
    ini.deleteAll(kApp);
  }
  IniSettingsBackend ini(path);
  EXPECT_TRUE(ini.list(kApp, "Rig1").empty());
  EXPECT_EQ(ini.read("OtherApp", "S", "k"), "v");
}

TEST_F(IniSettingsTest, ReadsAHandWrittenFile) {
  put("; settings\r\n"
      "\r\n"
      "# another comment\n"
      "  [ Config ]  \n"
      "Dde_source = GSC\n"
      "Dde_period=3\r\n"
      "dde_PERIOD=5\n"
      "Path=C:\\temp\n"
      "[Rig1]\n"
      "Radio_model=IC-821");  // no line end at the very end
  IniSettingsBackend ini(path);
  EXPECT_TRUE(ini.problems().empty());
  EXPECT_EQ(ini.read(kApp, "Config", "Dde_source"), " GSC");  // blanks around the key go
  EXPECT_EQ(ini.read(kApp, "Config", "Dde_period"), "5");     // the later line wins
  EXPECT_EQ(ini.read(kApp, "Config", "Path"), "C:\\temp");    // unknown escapes kept
  EXPECT_EQ(ini.read(kApp, "Rig1", "Radio_model"), "IC-821");
  EXPECT_EQ(ini.list(kApp, "Config").size(), 3u);
}

// Editors on other systems start a UTF-8 file with a byte-order mark: read past it, write none.
TEST_F(IniSettingsTest, AByteOrderMarkIsSkippedAndNotWrittenBack) {
  put("\xEF\xBB\xBF[Config]\r\nRotor_Auto=0\r\n");
  IniSettingsBackend ini(path);
  EXPECT_TRUE(ini.problems().empty());
  EXPECT_EQ(ini.read(kApp, "Config", "Rotor_Auto"), "0");
  ini.write(kApp, "Config", "Track_Rev", "True");
  EXPECT_EQ(contents(path).rfind("; vexodde settings", 0), 0u);
  // Only at the very start: elsewhere the mark is part of a line, as any other bytes.
  put("[Config]\n\xEF\xBB\xBF[Rig1]\n");
  EXPECT_EQ(IniSettingsBackend(path).problems().size(), 1u);
}

TEST_F(IniSettingsTest, ADamagedFileIsMovedAsideAndDefaultsAreUsed) {
  const std::vector<std::pair<std::string, std::string>> damaged = {
      {"NUL byte", std::string("[Config]\nRotor_Auto=1\0\n", 23)},
      {"stray line", "[Config]\nRotor_Auto=1\nthis is not a setting\n"},
      {"key before section", "Rotor_Auto=1\n[Config]\n"},
      {"unfinished header", "[Config\nRotor_Auto=1\n"},
      {"empty header", "[]\nRotor_Auto=1\n"},
      {"empty key", "[Config]\n=1\n"},
  };
  for (const auto& [what, text] : damaged) {
    SCOPED_TRACE(what);
    for (const auto& f : filesStartingWith("settings.ini.damaged-")) fs::remove(f);
    put(text);
    IniSettingsBackend ini(path);
    ASSERT_EQ(ini.problems().size(), 1u);
    EXPECT_NE(ini.problems()[0].find("damaged"), std::string::npos);
    EXPECT_TRUE(ini.persistent());
    EXPECT_EQ(ini.read(kApp, "Config", "Rotor_Auto"), std::nullopt);
    const auto copies = filesStartingWith("settings.ini.damaged-");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(contents(copies[0]), text);
    EXPECT_NE(ini.problems()[0].find(copies[0]), std::string::npos);
    EXPECT_FALSE(fs::exists(path));
    // The next change starts a new file; the copy is left alone.
    ini.write(kApp, "Config", "Rotor_Auto", "0");
    EXPECT_EQ(IniSettingsBackend(path).read(kApp, "Config", "Rotor_Auto"), "0");
    EXPECT_EQ(contents(copies[0]), text);
  }
}

// The in-memory form (what the fuzz harness checks) reads and writes exactly as the file does.
TEST_F(IniSettingsTest, ATextInMemoryReadsAndSavesAsTheSameFileDoes) {
  const std::vector<std::string> texts = {
      "",
      "[Config]\r\nDde_source = GSC\nDde_source=Nova\n[Other/Rig 1]\nk\\=x=\\r\\n\xe9\n",
      "; only a comment",
      "[Config]\nthis is not a setting\n",
      std::string("[Config]\nA=1\0\n", 14),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    fs::remove(path);
    for (const auto& f : filesStartingWith("settings.ini.damaged-")) fs::remove(f);
    put(text);
    IniSettingsBackend file(path);
    IniSettingsBackend memory = IniSettingsBackend::FromText(text);
    EXPECT_EQ(memory.problems().size(), file.problems().size());
    EXPECT_FALSE(memory.persistent());
    EXPECT_EQ(memory.list(kApp, "Config"), file.list(kApp, "Config"));
    file.write(kApp, "Config", "Rotor_Auto", "1");
    memory.write(kApp, "Config", "Rotor_Auto", "1");
    EXPECT_EQ(memory.text(), contents(path));
  }
  // Nothing of the in-memory form reaches the disk.
  fs::remove(path);
  IniSettingsBackend::FromText("[Config]\nA=1\n").write(kApp, "Config", "A", "2");
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(IniSettingsTest, DamagedCopiesNeverReplaceEachOther) {
  put("garbage\n");
  IniSettingsBackend first(path);
  put("more garbage\n");
  IniSettingsBackend second(path);  // most likely within the same second
  const auto copies = filesStartingWith("settings.ini.damaged-");
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_NE(contents(copies[0]), contents(copies[1]));
}

TEST_F(IniSettingsTest, AnUnreadableFileIsNeverReplaced) {
  // A directory where the file should be cannot be read, even by a privileged user.
  fs::create_directory(path);
  IniSettingsBackend ini(path);
  ASSERT_EQ(ini.problems().size(), 1u);
  EXPECT_NE(ini.problems()[0].find("cannot be read"), std::string::npos);
  EXPECT_FALSE(ini.persistent());
  ini.write(kApp, "Config", "Rotor_Auto", "0");  // kept for the session
  EXPECT_EQ(ini.read(kApp, "Config", "Rotor_Auto"), "0");
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_TRUE(filesStartingWith("settings.ini.").empty());
}

TEST_F(IniSettingsTest, AFileWithoutReadPermissionIsNeverReplaced) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind a privileged user";
  put("[Config]\nRotor_Auto=1\n");
  fs::permissions(path, fs::perms::none);
  IniSettingsBackend ini(path);
  EXPECT_FALSE(ini.persistent());
  ini.write(kApp, "Config", "Rotor_Auto", "0");
  fs::permissions(path, fs::perms::owner_read);
  EXPECT_EQ(contents(path), "[Config]\nRotor_Auto=1\n");
}

TEST_F(IniSettingsTest, CreatesAPrivateDirectoryAndFile) {
  const std::string nested = dir + "/a/b/settings.ini";
  IniSettingsBackend ini(nested);
  EXPECT_TRUE(ini.problems().empty());
  EXPECT_FALSE(fs::exists(dir + "/a"));  // nothing is created until something is written
  ini.write(kApp, "Config", "Rotor_Auto", "1");
  struct stat st {};
  ASSERT_EQ(::stat((dir + "/a/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(nested.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Only the settings file: no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/a/b"), fs::directory_iterator{}), 1);
}

TEST_F(IniSettingsTest, AFailedSaveIsReportedOnceAndTheValueKept) {
  const std::string blocked = dir + "/file/settings.ini";  // "file" is a plain file
  std::ofstream(dir + "/file") << "x";
  IniSettingsBackend ini(blocked);
  ini.write(kApp, "Config", "a", "1");
  ini.write(kApp, "Config", "b", "2");
  ASSERT_EQ(ini.problems().size(), 1u);
  EXPECT_NE(ini.problems()[0].find("could not be saved"), std::string::npos);
  EXPECT_EQ(ini.read(kApp, "Config", "b"), "2");
}

TEST_F(IniSettingsTest, AStaleTemporaryFileIsIgnoredAndRemoved) {
  put("[Config]\nRotor_Auto=1\n");
  std::ofstream(path + ".tmp-AbC123", std::ios::binary) << "[Config]\nRotor_Auto=0\ngarb";
  // One that a running writer holds (locked) is left alone, and so are other names.
  std::ofstream(path + ".tmp-Live99", std::ios::binary) << "x";
  std::ofstream(path + ".tmp-toolong1", std::ios::binary) << "x";
  int live = ::open((path + ".tmp-Live99").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(live, 0);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);
  IniSettingsBackend ini(path);
  ::close(live);
  EXPECT_TRUE(ini.problems().empty());
  EXPECT_EQ(ini.read(kApp, "Config", "Rotor_Auto"), "1");
  std::vector<std::string> left = filesStartingWith("settings.ini.tmp-");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{path + ".tmp-Live99", path + ".tmp-toolong1"}));
}

// A window's Save writes many keys: they reach the file together or not at all.
TEST_F(IniSettingsTest, ABatchOfChangesIsOneWriteOfTheFile) {
  {
    IniSettingsBackend ini(path);
    ini.write(kApp, "Rig1", "Radio_model", "IC-821");
  }
  const std::string before = contents(path);
  IniSettingsBackend ini(path);
  ini.beginBatch();
  ini.write(kApp, "Rig1", "Radio_model", "IC-910");
  ini.beginBatch();  // nested: still one write, at the outer end
  ini.write(kApp, "Rig1", "Radio_port", "COM2");
  ini.deleteSection(kApp, "Nothing");
  ini.endBatch();
  ini.write(kApp, "Config", "Rotor_Auto", "0");
  EXPECT_EQ(contents(path), before);
  ini.endBatch();
  IniSettingsBackend reloaded(path);
  EXPECT_EQ(reloaded.read(kApp, "Rig1", "Radio_model"), "IC-910");
  EXPECT_EQ(reloaded.read(kApp, "Rig1", "Radio_port"), "COM2");
  EXPECT_EQ(reloaded.read(kApp, "Config", "Rotor_Auto"), "0");
  // A batch that changes nothing does not rewrite the file.
  fs::remove(path);
  ini.beginBatch();
  ini.write(kApp, "Config", "Rotor_Auto", "0");
  ini.endBatch();
  EXPECT_FALSE(fs::exists(path));
}

// A settings file that is a symlink (kept in a dotfiles repository, say) stays a link, and
// its target gets the changes.
TEST_F(IniSettingsTest, ASymlinkedFileIsWrittenThroughToItsTarget) {
  fs::create_directory(dir + "/dotfiles");
  const std::string target = dir + "/dotfiles/vexodde.ini";
  std::ofstream(target) << "[Config]\nRotor_Auto=1\n";
  for (const std::string& link : {std::string("dotfiles/vexodde.ini"), target}) {
    SCOPED_TRACE(link);
    fs::remove(path);
    fs::create_symlink(link, path);
    IniSettingsBackend ini(path);
    ini.write(kApp, "Config", "Rotor_Auto", link);
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(IniSettingsBackend(target).read(kApp, "Config", "Rotor_Auto"), link);
  }
  // A dangling link: the file is created where it points.
  fs::remove(target);
  IniSettingsBackend ini(path);
  ini.write(kApp, "Config", "Rotor_Auto", "new");
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(IniSettingsBackend(target).read(kApp, "Config", "Rotor_Auto"), "new");
  EXPECT_TRUE(filesStartingWith("settings.ini.tmp-").empty());
}

// A file the user made read-only is the user's decision: kept as it is, said once.
TEST_F(IniSettingsTest, AReadOnlyFileIsKeptAndTheOperatorToldOnce) {
  put("[Config]\nRotor_Auto=1\n");
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string before = contents(path);
  IniSettingsBackend ini(path);
  ini.write(kApp, "Config", "Rotor_Auto", "0");
  ini.write(kApp, "Config", "Track_Rev", "True");
  EXPECT_EQ(contents(path), before);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ASSERT_EQ(ini.problems().size(), 1u);
  EXPECT_NE(ini.problems()[0].find("read-only"), std::string::npos) << ini.problems()[0];
  EXPECT_NE(ini.problems()[0].find("not saved"), std::string::npos) << ini.problems()[0];
  EXPECT_EQ(ini.read(kApp, "Config", "Rotor_Auto"), "0");  // this session goes on with it
}

TEST_F(IniSettingsTest, AWriterKilledMidSaveLeavesTheOldFileIntact) {
  {
    IniSettingsBackend ini(path);
    ini.write(kApp, "Config", "Rotor_Auto", "1");
    ini.write(kApp, "Rig1", "Radio_model", "IC-821");
  }
  const std::string before = contents(path);
  // The child may write only a little more than the current file holds: the kernel kills it
  // (SIGXFSZ) in the middle of writing the larger new version.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    IniSettingsBackend ini(path);
    rlimit lim{static_cast<rlim_t>(before.size() + 100), static_cast<rlim_t>(before.size() + 100)};
    setrlimit(RLIMIT_FSIZE, &lim);
    ini.write(kApp, "Config", "Big", std::string(100000, 'x'));
    _exit(0);  // not reached when the save is cut short
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "child status " << status;

  EXPECT_EQ(contents(path), before);
  EXPECT_FALSE(filesStartingWith("settings.ini.tmp-").empty());  // the cut-off temporary file
  IniSettingsBackend ini(path);
  EXPECT_TRUE(filesStartingWith("settings.ini.tmp-").empty());  // removed at the next start
  EXPECT_TRUE(ini.problems().empty());
  EXPECT_EQ(ini.read(kApp, "Rig1", "Radio_model"), "IC-821");
  EXPECT_EQ(ini.read(kApp, "Config", "Big"), std::nullopt);
}

TEST(DefaultSettingsPath, FollowsXdgThenHome) {
  auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  auto restore = [](const char* name, const std::optional<std::string>& v) {
    if (v)
      setenv(name, v->c_str(), 1);
    else
      unsetenv(name);
  };
  const auto xdg = saved("XDG_CONFIG_HOME"), home = saved("HOME");

  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  setenv("HOME", "/home/op", 1);
  EXPECT_EQ(DefaultSettingsPath(), "/cfg/vexodde/settings.ini");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored
  EXPECT_EQ(DefaultSettingsPath(), "/home/op/.config/vexodde/settings.ini");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(DefaultSettingsPath(), "/home/op/.config/vexodde/settings.ini");

  restore("XDG_CONFIG_HOME", xdg);
  restore("HOME", home);
}

}  // namespace
}  // namespace vexo::posix
