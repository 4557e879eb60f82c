// vexodde-dde: the link transport from the command line.
//
//   vexodde-dde serve SERVICE TOPIC ITEM [--replay FILE] [--tcp PORT] [--escapes]
//   vexodde-dde request SERVICE TOPIC ITEM [--tcp PORT [--token-file FILE]]
//   vexodde-dde poke SERVICE TOPIC ITEM TEXT [--tcp PORT [--token-file FILE]] [--escapes]
//   vexodde-dde execute SERVICE TOPIC COMMAND [--tcp PORT [--token-file FILE]] [--escapes]
//   vexodde-dde --help | --version
//
// serve plays a tracking program: it publishes ITEM (empty until the first value) and
// takes new values from stdin, one line each, or from a replay file of lines
// "seconds-offset<TAB>text" (offsets from the start); advise links are notified on each
// change. It prints "serving SERVICE|TOPIC" once it is ready, then one line per poke
// ("poke ITEM: TEXT") and execute ("execute: COMMAND") it receives, and serves until
// interrupted. The end of stdin does not stop it. With --tcp it also listens on
// 127.0.0.1:PORT.
// request prints the item's text and one newline; poke and execute print nothing. The
// client commands connect over 127.0.0.1:PORT with --tcp, sending the listener's token from
// its file in the link directory (tcp-token-PORT) or from --token-file.
// With --escapes, texts (stdin, replay, TEXT, COMMAND) may write \n \r \t \\ and \xHH,
// so values with line ends or any byte can be given.
// Exit status: 0 done, 1 the server is absent, refused or did not answer, 2 bad usage.
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/dde_socket.h"
#include "platform/posix/dde_socket_dir.h"
#include "platform/posix/posix_event_loop.h"
#include "platform/posix/system_clock.h"

namespace {

using vexo::platform::DdeConversation;
using vexo::posix::SocketDdeTransport;

struct Args {
  std::string command;
  std::vector<std::string> words;
  std::string replay;
  int tcpPort = -1;
  std::string tokenFile;
  bool escapes = false;
};

const char kSynopsis[] =
    "usage: vexodde-dde serve SERVICE TOPIC ITEM [--replay FILE] [--tcp PORT] [--escapes]\n"
    "       vexodde-dde request SERVICE TOPIC ITEM [--tcp PORT [--token-file FILE]]\n"
    "       vexodde-dde poke SERVICE TOPIC ITEM TEXT [--tcp PORT [--token-file FILE]] [--escapes]\n"
    "       vexodde-dde execute SERVICE TOPIC COMMAND [--tcp PORT [--token-file FILE]] "
    "[--escapes]\n"
    "       vexodde-dde --help | --version\n";

int Usage() {
  std::fputs(kSynopsis, stderr);
  return 2;
}

void Help() {
  std::fputs(kSynopsis, stdout);
  std::fputs(
      "Speaks vexodde's link protocol from the command line.\n"
      "\n"
      "  serve     publish ITEM under SERVICE|TOPIC, as a tracking program does: new values\n"
      "            from stdin, one line each, or from a replay file of lines\n"
      "            \"SECONDS<TAB>TEXT\"; prints received pokes and execute commands\n"
      "  request   print the item's text\n"
      "  poke      set the item to TEXT\n"
      "  execute   send COMMAND to the topic\n"
      "\n"
      "  --tcp PORT   also listen on (serve), or connect to, 127.0.0.1:PORT\n"
      "  --token-file FILE  the TCP listener's token (default: tcp-token-PORT in the link\n"
      "               directory)\n"
      "  --escapes    texts may write \\n \\r \\t \\\\ and \\xHH\n"
      "  --replay FILE  values with their times, from FILE\n"
      "\n"
      "The link's sockets are in $XDG_RUNTIME_DIR/vexodde-dde/.\n"
      "Exit status: 0 done, 1 the server is absent, refused or did not answer, 2 bad usage.\n",
      stdout);
}

bool Parse(int argc, char** argv, Args& a) {
  if (argc < 2) return false;
  a.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string w = argv[i];
    if (w == "--replay" && i + 1 < argc) {
      a.replay = argv[++i];
    } else if (w == "--tcp" && i + 1 < argc) {
      char* end = nullptr;
      long p = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || p < 0 || p > 65535) return false;
      a.tcpPort = static_cast<int>(p);
    } else if (w == "--token-file" && i + 1 < argc) {
      a.tokenFile = argv[++i];
    } else if (w == "--escapes") {
      a.escapes = true;
    } else {
      a.words.push_back(w);
    }
  }
  std::size_t want = a.command == "serve" || a.command == "request" ? 3
                     : a.command == "poke"                          ? 4
                     : a.command == "execute"                       ? 3
                                                                    : 0;
  if (want == 0 || a.words.size() != want) return false;
  if (!a.tokenFile.empty() && (a.command == "serve" || a.tcpPort < 0)) return false;
  return a.command == "serve" || a.replay.empty();
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes \n \r \t \\ \xHH; anything else after a backslash stays as written.
std::string Unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out.push_back(s[i]);
      continue;
    }
    char c = s[i + 1];
    if (c == 'n' || c == 'r' || c == 't' || c == '\\') {
      out.push_back(c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : '\\');
      ++i;
    } else if (c == 'x' && i + 3 < s.size() && HexDigit(s[i + 2]) >= 0 && HexDigit(s[i + 3]) >= 0) {
      out.push_back(static_cast<char>(HexDigit(s[i + 2]) * 16 + HexDigit(s[i + 3])));
      i += 3;
    } else {
      out.push_back('\\');
    }
  }
  return out;
}

void PrintLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void LogToStderr(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

const char* ErrorText(int error) {
  switch (error) {
    case vexo::platform::kDdeNoServer:
      return "no server answered";
    case vexo::platform::kDdeRefused:
      return "the server refused";
    case vexo::platform::kDdeTimeout:
      return "the server did not answer in time";
    case vexo::platform::kDdeNotOpen:
      return "the conversation ended";
    default:
      return "link error";
  }
}

// Stops the loop on SIGINT/SIGTERM: the signals are blocked everywhere and a thread waits.
void StopOnSignals(vexo::posix::PosixEventLoop& loop) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set, &loop] {
    int sig = 0;
    sigwait(&set, &sig);
    loop.quit();
  }).detach();
}

// Feeds new values of the item to the loop: from stdin lines or a replay file.
void StartFeeder(const Args& a, vexo::posix::PosixEventLoop& loop, vexo::posix::SystemClock& clock,
                 std::function<void(std::string)> publish) {
  if (a.replay.empty()) {
    std::thread([&loop, publish, escapes = a.escapes] {
      std::string line;
      while (std::getline(std::cin, line)) {
        std::string text = escapes ? Unescape(line) : line;
        loop.post([publish, text] { publish(text); });
      }
    }).detach();
    return;
  }
  double start = clock.now();
  std::thread([&loop, &clock, publish, file = a.replay, escapes = a.escapes, start] {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      auto tab = line.find('\t');
      if (tab == std::string::npos) continue;
      double offset = std::strtod(line.substr(0, tab).c_str(), nullptr);
      std::string text = line.substr(tab + 1);
      if (escapes) text = Unescape(text);
      clock.sleepUntil(start + offset);
      loop.post([publish, text] { publish(text); });
    }
  }).detach();
}

int Serve(const Args& a) {
  const std::string& service = a.words[0];
  const std::string& topic = a.words[1];
  const std::string& item = a.words[2];
  if (!a.replay.empty() && !std::ifstream(a.replay)) {
    std::fprintf(stderr, "vexodde-dde: cannot read %s\n", a.replay.c_str());
    return 2;
  }
  // The feeder and signal threads are detached and may post until the process ends, so
  // the clock and loop are never destroyed.
  static vexo::posix::SystemClock clock;
  auto& loop = *new vexo::posix::PosixEventLoop(clock);
  StopOnSignals(loop);
  SocketDdeTransport dde(loop, LogToStderr);
  int error = 0;
  auto server = dde.registerService(service, error);
  if (!server) {
    std::fprintf(stderr, "vexodde-dde: cannot serve %s\n", service.c_str());
    loop.post([&loop] { loop.quit(); });
    loop.run();  // prints the transport's reason
    return 1;
  }
  if (a.tcpPort >= 0) {
    int bound = 0;
    if (dde.listenTcp(a.tcpPort, bound) != 0) {
      std::fprintf(stderr, "vexodde-dde: cannot listen on 127.0.0.1:%d\n", a.tcpPort);
      return 1;
    }
  }
  server->offerTopic(topic, {[](const std::string& command) { PrintLine("execute: " + command); },
                             [](const std::string& it, const std::string& text) {
                               PrintLine("poke " + it + ": " + text);
                             }});
  server->publish(topic, item, "");
  StartFeeder(a, loop, clock,
              [&server, topic, item](std::string text) { server->publish(topic, item, text); });
  PrintLine("serving " + service + "|" + topic);
  loop.run();
  return 0;
}

int Client(const Args& a) {
  vexo::posix::SystemClock clock;
  vexo::posix::PosixEventLoop loop(clock);
  SocketDdeTransport dde(loop, LogToStderr);
  const std::string& service = a.words[0];
  const std::string& topic = a.words[1];
  int error = 0;
  std::string token;
  if (!a.tokenFile.empty()) {
    std::string problem = vexo::posix::ddesock::ReadTokenFile(a.tokenFile, token);
    if (!problem.empty()) {
      std::fprintf(stderr, "vexodde-dde: %s\n", problem.c_str());
      return 1;
    }
  }
  std::unique_ptr<DdeConversation> conv =
      a.tcpPort >= 0 ? dde.connectTcp(a.tcpPort, service, topic, error, token)
                     : dde.connect(service, topic, error);
  std::string text;
  if (conv) {
    if (a.command == "request") {
      error = conv->request(a.words[2], text);
    } else if (a.command == "poke") {
      std::string value = a.escapes ? Unescape(a.words[3]) : a.words[3];
      error = conv->poke(a.words[2], value);
    } else {
      error = conv->execute(a.escapes ? Unescape(a.words[2]) : a.words[2]);
    }
  }
  conv.reset();
  loop.post([&loop] { loop.quit(); });
  loop.run();  // lets the transport's log lines out
  if (error != vexo::platform::kDdeOk) {
    std::fprintf(stderr, "vexodde-dde: %s|%s: %s (%d)\n", service.c_str(), topic.c_str(),
                 ErrorText(error), error);
    return 1;
  }
  if (a.command == "request") PrintLine(text);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    Help();
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::puts("vexodde-dde " VEXO_VERSION);
    return 0;
  }
  Args a;
  if (!Parse(argc, argv, a)) return Usage();
  return a.command == "serve" ? Serve(a) : Client(a);
}
