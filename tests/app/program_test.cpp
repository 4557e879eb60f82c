// The vexodde program as an operator starts and stops it: the real binary on the offscreen
// window system, with its own settings file and working directory. It must come up, end
// with status 0 on SIGTERM or SIGINT, and leave in the settings file what shut-down saves.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/posix/ini_settings_backend.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kApp = "Vexo_DDE_Client";
using Keys = std::map<std::string, std::string>;

// One run of the program: started in `dir` with `args`, stderr captured.
class Program {
 public:
  // fileSizeLimit: bytes of RLIMIT_FSIZE for the program, -1 for none.
  Program(const fs::path& dir, const std::vector<std::string>& args, long fileSizeLimit = -1) {
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(err[1], 2);
      if (chdir(dir.c_str()) != 0) _exit(126);
      if (fileSizeLimit >= 0) {
        rlimit lim{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &lim);
      }
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      setenv("VEXODDE_REPORT_READY", "1", 1);
      setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
      setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
      std::string binary = std::string(VEXO_BUILD_DIR) + "/vexodde";
      std::vector<char*> argv{const_cast<char*>(binary.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(binary.c_str(), argv.data());
      _exit(127);
    }
    close(err[1]);
    err_ = err[0];
  }
  ~Program() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (err_ >= 0) close(err_);
  }

  // Reads stderr until `text` appears or the time is up.
  bool waitFor(const std::string& text, double seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (stderr_.find(text) == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{err_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[512];
      ssize_t n = read(err_, buf, sizeof buf);
      if (n <= 0) return stderr_.find(text) != std::string::npos;
      stderr_.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }

  // The exit status, or nullopt when the program has not ended within `seconds`.
  std::optional<int> exitStatus(double seconds = 30) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!status_ && std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
  }

  void signal(int signo) { kill(pid_, signo); }
  const std::string& errorText() {
    waitFor("\x01", 0.2);  // collect what is pending
    return stderr_;
  }
  bool started() const { return pid_ > 0 && err_ >= 0; }

 private:
  pid_t pid_ = -1;
  int err_ = -1;
  std::string stderr_;
  std::optional<int> status_;
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vexodde-program-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    settings_ = dir_ / "settings.ini";
  }
  void TearDown() override { fs::remove_all(dir_); }

  void store(const Keys& keys) {
    vexo::posix::IniSettingsBackend ini(settings_.string());
    for (const auto& [k, v] : keys) ini.write(kApp, "Config", k, v);
  }
  std::optional<std::string> stored(const std::string& key) {
    vexo::posix::IniSettingsBackend ini(settings_.string());
    return ini.read(kApp, "Config", key);
  }

  fs::path dir_;
  fs::path settings_;
};

struct StopCase {
  const char* name;
  std::vector<std::string> args;  // besides --config
  int signal;
  Keys before;                      // stored before the start
  Keys after;                       // stored after the program ended
  std::vector<std::string> absent;  // keys shut-down must not have written
};

const Keys kDefaults{{"Rotor_Auto", "1"},
                     {"Slider_Downlink", "1"},
                     {"Slider_Uplink", "0"},
                     {"Track_Rev", "True"},
                     {"Track_Dir", "False"}};
const Keys kOperatorChoices{
    {"Rotor_Auto", "0"},           {"Slider_Downlink", "0"}, {"Slider_Uplink", "1"},
    {"Track_Rev", "False"},        {"Track_Dir", "True"},    {"WindowPositionLeft", "1500"},
    {"WindowPositionTop", "1200"}, {"WindowWidth", "4500"},  {"WindowHeight", "6000"}};
// A window at the screen's corner is on the screen: its place is saved.
Keys withCornerGeometry(Keys keys) {
  keys.insert({{"WindowPositionLeft", "0"}, {"WindowPositionTop", "0"}});
  return keys;
}

const StopCase kStopCases[] = {
    {"FreshSettingsSigterm", {}, SIGTERM, {}, withCornerGeometry(kDefaults), {}},
    {"RestoredChoicesAndGeometrySavedBack", {}, SIGTERM, kOperatorChoices, kOperatorChoices, {}},
    {"SigintLikeSigterm", {}, SIGINT, kOperatorChoices, kOperatorChoices, {}},
    // "r" deletes every setting before start-up reads them.
    {"LetterRDeletesSettings",
     {"-r"},
     SIGTERM,
     kOperatorChoices,
     withCornerGeometry(kDefaults),
     {}},
    // Qt's own options are not option letters: the "r" of -platform deletes nothing.
    {"ToolkitOptionsAreNotLetters",
     {"-platform", "offscreen"},
     SIGTERM,
     kOperatorChoices,
     kOperatorChoices,
     {}},
    // Hand-written option spellings are read, and saved back in the station's own words.
    {"OptionsInOtherSpellingsReadAndSavedAsTrueFalse",
     {},
     SIGTERM,
     {{"Track_Rev", "0"}, {"Track_Dir", "YES"}},
     {{"Track_Rev", "False"}, {"Track_Dir", "True"}},
     {}},
};

void PrintTo(const StopCase& c, std::ostream* os) {
  *os << c.name;
}

class ProgramStopTest : public ProgramTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(ProgramStopTest, EndsWithStatusZeroAndSavesTheOperatorsChoices) {
  const StopCase& c = GetParam();
  store(c.before);
  std::vector<std::string> args{"--config", settings_.string()};
  args.insert(args.end(), c.args.begin(), c.args.end());
  Program program(dir_, args);
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.waitFor("ready\n")) << program.errorText();
  program.signal(c.signal);
  EXPECT_EQ(program.exitStatus(), std::optional<int>(0)) << program.errorText();
  for (const auto& [key, value] : c.after) EXPECT_EQ(stored(key), value) << key;
  for (const std::string& key : c.absent) EXPECT_EQ(stored(key), std::nullopt) << key;
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramStopTest, ::testing::ValuesIn(kStopCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, DamagedSettingsFileIsReportedAndTheProgramRunsOnDefaults) {
  {
    std::ofstream f(settings_);
    f << "[Config]\nRotor_Auto=0\nthis line is not a setting\n";
  }
  Program program(dir_, {"--config", settings_.string()});
  ASSERT_TRUE(program.waitFor("ready\n")) << program.errorText();
  EXPECT_NE(program.errorText().find("settings.ini"), std::string::npos) << program.errorText();
  program.signal(SIGTERM);
  EXPECT_EQ(program.exitStatus(), std::optional<int>(0)) << program.errorText();
  EXPECT_EQ(stored("Rotor_Auto"), "1");  // the default, saved into a new file
}

// A SIGTERM while the program is still starting (here the moment it has reported a damaged
// settings file it cannot move aside, before any window exists) ends it as cleanly as a later
// one: status 0, not the default action's 143. Also a signal already pending when it starts,
// from a launcher that blocked it.
TEST_F(ProgramTest, SigtermDuringStartUpEndsWithStatusZero) {
  for (bool pendingAtStart : {false, true}) {
    SCOPED_TRACE(pendingAtStart ? "pending at start" : "during start-up");
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace);
    {
      std::ofstream f(settings_);
      f << "[Config]\nthis line is not a setting\n";
    }
    // A read-only directory: the damaged file stays, and every save fails.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    if (pendingAtStart) sigprocmask(SIG_BLOCK, &term, &old);
    Program program(dir_, {"--config", settings_.string()});
    if (pendingAtStart) {
      program.signal(SIGTERM);
      sigprocmask(SIG_SETMASK, &old, nullptr);
    } else {
      ASSERT_TRUE(program.waitFor("is damaged")) << program.errorText();
      program.signal(SIGTERM);
    }
    EXPECT_EQ(program.exitStatus(), std::optional<int>(0)) << program.errorText();
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace);
  }
}

// A file-size limit below what the shut-down save writes: the save fails with the usual
// message and the program still ends normally, instead of being killed by SIGXFSZ.
TEST_F(ProgramTest, ShutDownSaveOverTheFileSizeLimitIsReportedNotFatal) {
  store({{"Padding", std::string(64 * 1024, 'x')}});
  Program program(dir_, {"--config", settings_.string()}, 16 * 1024);
  ASSERT_TRUE(program.waitFor("ready\n")) << program.errorText();
  program.signal(SIGTERM);
  EXPECT_EQ(program.exitStatus(), std::optional<int>(0)) << program.errorText();
  EXPECT_NE(program.errorText().find("Settings could not be saved"), std::string::npos)
      << program.errorText();
  EXPECT_NE(program.errorText().find(std::strerror(EFBIG)), std::string::npos)
      << program.errorText();
  EXPECT_EQ(stored("Padding"), std::string(64 * 1024, 'x'));  // the file is as it was
}

struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* says;  // on stdout for --help, on stderr otherwise
};

void PrintTo(const OptionCase& c, std::ostream* os) {
  *os << c.name;
}

class ProgramOptionTest : public ProgramTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(ProgramOptionTest, AnswersWithoutAWindow) {
  const OptionCase& c = GetParam();
  std::string command = std::string(VEXO_BUILD_DIR) + "/vexodde";
  for (const std::string& a : c.args) command += " " + a;
  command += " 2>&1";
  // No window system at all: these answers must not need one.
  std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb ";
  FILE* out = popen((env + command).c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buf[512];
  while (std::size_t n = fread(buf, 1, sizeof buf, out)) text.append(buf, n);
  int status = pclose(out);
  EXPECT_EQ(WEXITSTATUS(status), c.status) << text;
  EXPECT_NE(text.find(c.says), std::string::npos) << text;
}

const OptionCase kOptionCases[] = {
    {"Help", {"--help"}, 0, "Usage: vexodde"},
    {"Version", {"--version"}, 0, "vexodde " VEXO_VERSION "\n"},
    {"UnknownOption", {"--bogus"}, 2, "unknown option --bogus"},
    {"ConfigWithoutFile", {"--config"}, 2, "needs a value"},
};

INSTANTIATE_TEST_SUITE_P(Program, ProgramOptionTest, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The demo station works the first time: the built-in tracking program's pass reaches the
// main window, which another program can read through the station's "VexoDDE" fields.
TEST_F(ProgramTest, DemoStationFollowsItsPassAndLeavesNoSettingsBehind) {
  Program program(dir_, {"--demo"});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.waitFor("ready")) << program.errorText();

  auto request = [&](const char* item) {
    std::string cmd = "XDG_RUNTIME_DIR=" + (dir_ / "run").string() +
                      " " VEXO_BUILD_DIR "/vexodde-dde request vexodde VexoDDE " + item + " 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[256];
      while (std::fgets(buf, sizeof buf, p)) out += buf;
      pclose(p);
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  // The pass starts after a few seconds of "NO SATELLITE".
  std::string satellite;
  for (int i = 0; i < 40 && satellite != "AO-07"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    satellite = request("Satellite");
  }
  EXPECT_EQ(satellite, "AO-07") << program.errorText();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  std::string downlink = request("DownlinkFreq");
  EXPECT_EQ(downlink.rfind(" 145.9", 0), 0u) << downlink;  // the radio was tuned near 145.95 MHz
  // The band guard: the simulated radio reports any frequency sent outside its bands.
  EXPECT_EQ(program.errorText().find("outside its bands"), std::string::npos)
      << program.errorText();

  program.signal(SIGTERM);
  EXPECT_EQ(program.exitStatus(), std::optional<int>(0));
  EXPECT_FALSE(fs::exists(dir_ / "config" / "vexodde" / "settings.ini"));
}

// With "Dde_tcp_port" set, another program that can only use TCP reaches the station's
// link fields on 127.0.0.1.
TEST_F(ProgramTest, LinkServicesAlsoOnLoopbackTcpWhenConfigured) {
  const int port = 40000 + getpid() % 20000;
  store({{"Dde_tcp_port", std::to_string(port)}});
  Program program(dir_, {"--config", settings_.string()});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.waitFor("ready")) << program.errorText();
  ASSERT_TRUE(program.waitFor("127.0.0.1:" + std::to_string(port))) << program.errorText();
  // The token file is beside the sockets; a client elsewhere names it.
  fs::path token;
  for (const auto& e : fs::recursive_directory_iterator(dir_ / "run"))
    if (e.path().filename() == "tcp-token-" + std::to_string(port)) token = e.path();
  ASSERT_FALSE(token.empty()) << "no token file in " << (dir_ / "run");
  auto request = [&](const std::string& extra) {
    std::string cmd = "XDG_RUNTIME_DIR=" + (dir_ / "elsewhere").string() +
                      " " VEXO_BUILD_DIR "/vexodde-dde request vexodde VexoDDE Satellite --tcp " +
                      std::to_string(port) + extra + " 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      char buf[256];
      while (std::fgets(buf, sizeof buf, p)) out += buf;
      pclose(p);
    }
    return out;
  };
  EXPECT_EQ(request(" --token-file " + token.string()), "No DDE Link\n");
  EXPECT_NE(request("").find("the server refused"), std::string::npos);  // no token
  program.signal(SIGTERM);
  EXPECT_EQ(program.exitStatus(), std::optional<int>(0));
  EXPECT_FALSE(fs::exists(token)) << "removed at shut-down";
}
