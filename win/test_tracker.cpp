// vexodde-test-tracker.exe: a tracking program for tests, speaking real Windows DDE.
//
//   vexodde-test-tracker.exe serve SERVICE TOPIC SCRIPT [--post-all]
//       Serves SERVICE|TOPIC. SCRIPT is a text file of lines "ITEM<TAB>VALUE"; it is read at
//       start and again whenever it changes, and every item whose value changed is told to
//       its advise links, as a tracking program does when its satellite moves (with
//       --post-all, one DdePostAdvise for all items of the topic, a NULL item, as some
//       programs do). "\t", "\r", "\n" and "\\" in a value stand for those characters.
//       Lines that play a program's troubles: "!hang<TAB>SECONDS" stops serving messages for
//       that long (a program busy or stuck), "!slow<TAB>SECONDS" answers each request that
//       late from then on (a program stuck in its DDE handler; 0 ends it), "!exit" ends the
//       program cleanly (DDE uninitialised, exit status 0). Prints "serving SERVICE|TOPIC" when
//       ready, "poke ITEM: VALUE" for each poke (the items stay as the script says), "execute:
//       COMMAND" for each execute, and "hang" and "exit" when it does those.
//   vexodde-test-tracker.exe execute SERVICE TOPIC COMMAND...
//       Sends each COMMAND as an execute, as a program that pushes rotor and radio commands.
//   vexodde-test-tracker.exe request SERVICE TOPIC ITEM
//       Prints the item's value.
//   vexodde-test-tracker.exe advise SERVICE TOPIC ITEM SECONDS
//       Prints "data ITEM: VALUE" for each change during SECONDS.
// Exit status 0, or 1 when the conversation or a transaction failed.
// ddeml.h needs windows.h first.
// clang-format off
#include <windows.h>
#include <ddeml.h>
// clang-format on

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

DWORD g_inst = 0;
HSZ g_topic = 0;
bool g_postAll = false;
DWORD g_slowMs = 0;  // each request is answered this late (a program stuck in its handler)
std::map<std::string, std::string> g_items;  // lower-cased item -> value
std::map<std::string, std::string> g_names;  // lower-cased item -> as written

void Print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string Lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string HszText(HSZ hsz) {
  char buf[256] = {0};
  DdeQueryStringA(g_inst, hsz, buf, sizeof buf, CP_WINANSI);
  return buf;
}

std::string DataText(HDDEDATA data) {
  if (!data) return {};
  DWORD n = DdeGetData(data, nullptr, 0, 0);
  std::string text(n, '\0');
  if (n) DdeGetData(data, reinterpret_cast<LPBYTE>(&text[0]), n, 0);
  size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

HDDEDATA TextData(const std::string& text, HSZ item) {
  return DdeCreateDataHandle(g_inst, reinterpret_cast<LPBYTE>(const_cast<char*>(text.c_str())),
                             static_cast<DWORD>(text.size() + 1), 0, item, CF_TEXT, 0);
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char c = s[++i];
      out.push_back(c == 't' ? '\t' : c == 'r' ? '\r' : c == 'n' ? '\n' : c);
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

void SetItem(const std::string& item, const std::string& value) {
  std::string key = Lower(item);
  auto it = g_items.find(key);
  if (it != g_items.end() && it->second == value) return;
  g_items[key] = value;
  g_names[key] = item;
  if (g_postAll) return;  // told once for the whole script
  HSZ hsz = DdeCreateStringHandleA(g_inst, item.c_str(), CP_WINANSI);
  DdePostAdvise(g_inst, g_topic, hsz);
  DdeFreeStringHandle(g_inst, hsz);
}

std::string g_script;
std::string g_scriptText;

void ReadScript() {
  FILE* f = std::fopen(g_script.c_str(), "rb");
  if (!f) return;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  // A script is written whole; one without its final newline is still being written.
  if (text == g_scriptText || text.empty() || text.back() != '\n') return;
  g_scriptText = text;
  double hang = 0;
  bool exit = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t tab = line.find('\t');
    std::string item = line.substr(0, tab);
    if (item == "!exit") {
      exit = true;
    } else if (item == "!hang" && tab != std::string::npos) {
      hang = std::atof(line.c_str() + tab + 1);
    } else if (item == "!slow" && tab != std::string::npos) {
      g_slowMs = static_cast<DWORD>(std::atof(line.c_str() + tab + 1) * 1000);
    } else if (tab != std::string::npos) {
      SetItem(item, Unescape(line.substr(tab + 1)));
    }
  }
  if (g_postAll) DdePostAdvise(g_inst, g_topic, nullptr);
  if (hang > 0) {
    Print("hang");
    Sleep(static_cast<DWORD>(hang * 1000));  // no message is served meanwhile
  }
  if (exit) {
    Print("exit");
    DdeUninitialize(g_inst);
    std::exit(0);
  }
}

HDDEDATA CALLBACK ServerCallback(UINT type, UINT fmt, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                                 ULONG_PTR, ULONG_PTR) {
  switch (type) {
    case XTYP_CONNECT:
      return reinterpret_cast<HDDEDATA>(
          static_cast<ULONG_PTR>(!DdeCmpStringHandles(hsz1, g_topic)));
    case XTYP_REQUEST:
    case XTYP_ADVREQ: {
      if (g_slowMs) Sleep(g_slowMs);
      auto it = g_items.find(Lower(HszText(hsz2)));
      if (it == g_items.end() || fmt != CF_TEXT) return nullptr;
      return TextData(it->second, hsz2);
    }
    case XTYP_ADVSTART:
      return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(fmt == CF_TEXT));
    case XTYP_POKE: {
      std::string item = HszText(hsz2), value = DataText(data);
      Print("poke " + item + ": " + value);
      return reinterpret_cast<HDDEDATA>(DDE_FACK);
    }
    case XTYP_EXECUTE:
      Print("execute: " + DataText(data));
      return reinterpret_cast<HDDEDATA>(DDE_FACK);
    default:
      return nullptr;
  }
}

HDDEDATA CALLBACK ClientCallback(UINT type, UINT, HCONV, HSZ, HSZ hsz2, HDDEDATA data, ULONG_PTR,
                                 ULONG_PTR) {
  if (type == XTYP_ADVDATA) {
    Print("data " + HszText(hsz2) + ": " + DataText(data));
    return reinterpret_cast<HDDEDATA>(DDE_FACK);
  }
  return nullptr;
}

void Pump(DWORD ms) {
  DWORD until = GetTickCount() + ms;
  for (;;) {
    long left = static_cast<long>(until - GetTickCount());
    if (left <= 0) return;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left), QS_ALLINPUT);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
}

int Serve(const char* service, const char* topic, const char* script) {
  if (DdeInitializeA(&g_inst, ServerCallback, APPCLASS_STANDARD, 0) != DMLERR_NO_ERROR) return 1;
  g_topic = DdeCreateStringHandleA(g_inst, topic, CP_WINANSI);
  HSZ svc = DdeCreateStringHandleA(g_inst, service, CP_WINANSI);
  g_script = script;
  if (!g_script.empty() && g_script[0] == '/') g_script = "Z:" + g_script;
  ReadScript();
  if (!DdeNameService(g_inst, svc, nullptr, DNS_REGISTER)) return 1;
  Print(std::string("serving ") + service + "|" + topic);
  for (;;) {
    Pump(100);
    ReadScript();
  }
}

int Client(int argc, char** argv) {
  if (DdeInitializeA(&g_inst, ClientCallback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return 1;
  std::string cmd = argv[1];
  HSZ svc = DdeCreateStringHandleA(g_inst, argv[2], CP_WINANSI);
  HSZ topic = DdeCreateStringHandleA(g_inst, argv[3], CP_WINANSI);
  HCONV conv = DdeConnect(g_inst, svc, topic, nullptr);
  if (!conv) {
    std::fprintf(stderr, "no DDE server for %s|%s\n", argv[2], argv[3]);
    return 1;
  }
  DWORD status = 0;
  if (cmd == "execute") {
    for (int i = 4; i < argc; ++i) {
      std::string c = argv[i];
      if (!DdeClientTransaction(reinterpret_cast<LPBYTE>(&c[0]), static_cast<DWORD>(c.size() + 1),
                                conv, nullptr, CF_TEXT, XTYP_EXECUTE, 5000, &status))
        return 1;
    }
    return 0;
  }
  HSZ item = DdeCreateStringHandleA(g_inst, argv[4], CP_WINANSI);
  if (cmd == "request") {
    HDDEDATA d = DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, 5000, &status);
    if (!d) return 1;
    Print(DataText(d));
    return 0;
  }
  if (cmd == "advise" && argc >= 6) {
    if (!DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_ADVSTART, 5000, &status))
      return 1;
    Print("advising");
    Pump(static_cast<DWORD>(std::atof(argv[5]) * 1000));
    return 0;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in LF, as the tests read them
  if ((argc == 5 || (argc == 6 && std::strcmp(argv[5], "--post-all") == 0)) &&
      std::strcmp(argv[1], "serve") == 0) {
    g_postAll = argc == 6;
    return Serve(argv[2], argv[3], argv[4]);
  }
  if (argc >= 5) return Client(argc, argv);
  std::fputs(
      "usage: vexodde-test-tracker.exe serve SERVICE TOPIC SCRIPT [--post-all]\n"
      "       vexodde-test-tracker.exe execute SERVICE TOPIC COMMAND...\n"
      "       vexodde-test-tracker.exe request SERVICE TOPIC ITEM\n"
      "       vexodde-test-tracker.exe advise SERVICE TOPIC ITEM SECONDS\n",
      stderr);
  return 2;
}
