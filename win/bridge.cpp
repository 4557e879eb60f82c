// vexodde-bridge.exe: joins Windows DDE inside a Wine prefix to the station's link.
//
//   vexodde-bridge.exe [--port PORT] [--token-file FILE] [--service NAME]... [--no-server]
//
// PORT is the station's TCP listener ("Dde_tcp_port", 7355 when not given). The bridge
// reads the listener's token (from FILE, or from tcp-token-PORT in the station's link
// directory through Wine's Z: drive), then:
// - Tracking programs: it listens on its own loopback port and registers each NAME (by
//   default the eight tracking programs' service names) with the station. When the
//   station opens a conversation on such a service, the bridge opens the same DDE
//   conversation with the tracking program and relays request, poke, execute and advise;
//   the program's advise data become DATA messages. The bridge knows no format: service,
//   topic and items come from the station's own link settings. Wine tells no client that a
//   program ended, so the bridge watches each partner (gone, closed, hung) and ends the
//   relayed conversation itself; and it checks advised items once a second, since under
//   Wine a program that announces changes for all items at once tells nobody.
// - Programs that push commands: it is the DDE server "vexodde" with the topics "Form1"
//   (each execute is relayed to the station's Form1 topic) and "VexoDDE" (requests and
//   advise links on the station's fields).
// One thread: DDE messages and socket events are served by one loop, one at a time.
// docs/wine-bridge.md describes it for operators.
// Winsock before windows.h, and ddeml.h after it.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <ddeml.h>
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "link_wire.h"

namespace {

using vexowin::Message;

DWORD g_inst = 0;
int g_stationPort = 0;
std::string g_token;
std::vector<std::string> g_services;
WSAEVENT g_event;
const DWORD kDdeTimeoutMs = 1500;   // below the station's 2 s, so it hears our answer
const DWORD kAdviseCheckMs = 1000;  // how often advised items are compared with a request
// The station's Dde_tcp_port that the README suggests: clear of Hamlib's 4532 and 4533 and
// of the ports next to them that further rigctld/rotctld instances take.
const int kDefaultStationPort = 7355;

void Log(const std::string& line) {
  std::fprintf(stderr, "vexodde-bridge: %s\n", line.c_str());
  std::fflush(stderr);
}

std::string Lower(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A Unix path ("/run/user/...") is the same file on Wine's Z: drive.
std::string WinPath(const std::string& p) {
  std::string out = p;
  if (!out.empty() && out[0] == '/') out = "Z:" + out;
  for (auto& c : out)
    if (c == '/') c = '\\';
  return out;
}

bool ReadFileText(const std::string& path, std::string& text) {
  FILE* f = std::fopen(WinPath(path).c_str(), "rb");
  if (!f) return false;
  char buf[256];
  size_t n = std::fread(buf, 1, sizeof buf, f);
  std::fclose(f);
  text.assign(buf, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return !text.empty();
}

// The station's link directory as it computes it, seen from inside Wine: the runtime
// directory's vexodde-dde, or a vexodde-dde-<uid> beside it or in /tmp.
bool FindToken(const std::string& given, std::string& token, std::string& where) {
  std::vector<std::string> candidates;
  if (!given.empty()) {
    candidates.push_back(given);
  } else {
    std::string name = "tcp-token-" + std::to_string(g_stationPort);
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    std::vector<std::string> roots;
    if (xdg && xdg[0] == '/') {
      candidates.push_back(std::string(xdg) + "/vexodde-dde/" + name);
      roots.push_back(xdg);
    }
    roots.push_back("/tmp");
    for (const auto& root : roots) {
      WIN32_FIND_DATAA fd;
      HANDLE h = FindFirstFileA(WinPath(root + "/vexodde-dde-*").c_str(), &fd);
      if (h == INVALID_HANDLE_VALUE) continue;
      do {
        candidates.push_back(root + "/" + fd.cFileName + "/" + name);
      } while (FindNextFileA(h, &fd));
      FindClose(h);
    }
  }
  for (const auto& c : candidates) {
    if (ReadFileText(c, token)) {
      where = c;
      return true;
    }
  }
  return false;
}

// Compares tokens in a time that does not depend on where they differ.
bool SameToken(const std::string& a, const std::string& b) {
  size_t n = a.size() > b.size() ? a.size() : b.size();
  unsigned diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned>(x ^ y);
  }
  return diff == 0;
}

// ---------------------------------------------------------------------------------------
// Sockets

SOCKET ConnectStation() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<u_short>(g_stationPort));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

// Sends all of `bytes` (the socket may be non-blocking: waits for room, at most 2 s).
bool SendAll(SOCKET s, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    int n = send(s, bytes.data() + at, static_cast<int>(bytes.size() - at), 0);
    if (n > 0) {
      at += static_cast<size_t>(n);
      continue;
    }
    if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
    fd_set w;
    FD_ZERO(&w);
    FD_SET(s, &w);
    timeval tv{2, 0};
    if (select(0, nullptr, &w, nullptr, &tv) <= 0) return false;
  }
  return true;
}

// Reads what is there into `buffer`: false when the peer closed or the socket failed.
bool ReadSome(SOCKET s, std::string& buffer) {
  char buf[8192];
  for (;;) {
    int n = recv(s, buf, sizeof buf, 0);
    if (n > 0) {
      buffer.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n == 0) return false;
    return WSAGetLastError() == WSAEWOULDBLOCK;
  }
}

// ---------------------------------------------------------------------------------------
// Conversations the bridge holds with the station (Form1 and VexoDDE, and the
// registration): a socket, unread bytes, and what to do with DATA messages.

struct StationLink {
  SOCKET s = INVALID_SOCKET;
  std::string in;
  std::string topic;  // "" for the registration
  bool open() const { return s != INVALID_SOCKET; }
  void close() {
    if (s != INVALID_SOCKET) closesocket(s);
    s = INVALID_SOCKET;
    in.clear();
  }
};

StationLink g_registration;
StationLink g_form1;
StationLink g_fields;                              // topic VexoDDE
std::map<std::string, std::string> g_fieldValues;  // lower-cased item -> value
std::map<std::string, std::string> g_fieldNames;   // lower-cased item -> as advised
HSZ g_hszVexodde = 0, g_hszForm1 = 0, g_hszFields = 0;

void OnFieldData(const Message& m);

// Waits for the answer to the last message on `link` (DATA on the way is handled), at most
// 2 s. False when the link broke.
bool Answer(StationLink& link, Message& answer) {
  DWORD until = GetTickCount() + 2000;
  for (;;) {
    Message m;
    int got = vexowin::TakeMessage(link.in, m);
    if (got < 0) break;
    if (got > 0) {
      if (m.verb == vexowin::kData) {
        OnFieldData(m);
        continue;
      }
      if (m.verb == vexowin::kTerminate) break;
      answer = m;
      return true;
    }
    long left = static_cast<long>(until - GetTickCount());
    if (left <= 0) break;
    fd_set r;
    FD_ZERO(&r);
    FD_SET(link.s, &r);
    timeval tv{left / 1000, (left % 1000) * 1000};
    if (select(0, &r, nullptr, nullptr, &tv) <= 0) break;
    if (!ReadSome(link.s, link.in)) break;
  }
  link.close();
  return false;
}

bool Call(StationLink& link, const std::string& frame, Message& answer) {
  return link.open() && SendAll(link.s, frame) && Answer(link, answer);
}

bool Authenticate(StationLink& link) {
  link.s = ConnectStation();
  if (!link.open()) return false;
  u_long nb = 1;
  ioctlsocket(link.s, FIONBIO, &nb);
  Message a;
  if (!Call(link, vexowin::Encode(vexowin::kAuth, {g_token}), a) || a.verb != vexowin::kAck) {
    Log("the station refused the token (read it again: was the station restarted?)");
    link.close();
    return false;
  }
  return true;
}

// Opens `link` on the station's service "vexodde" and its topic, when not open.
bool EnsureStation(StationLink& link) {
  if (link.open()) return true;
  if (!Authenticate(link)) return false;
  Message a;
  if (!Call(link, vexowin::Encode(vexowin::kInitiate, {"vexodde", link.topic}), a) ||
      a.verb != vexowin::kAck) {
    link.close();
    return false;
  }
  WSAEventSelect(link.s, g_event, FD_READ | FD_CLOSE);
  if (&link == &g_fields) {  // advise links live with the conversation
    for (const auto& [key, name] : g_fieldNames) {
      if (!Call(link, vexowin::Encode(vexowin::kAdvise, {name}), a)) return false;
    }
  }
  return true;
}

// Relays one message on a station conversation, opening it again once if it broke.
bool Relay(StationLink& link, const std::string& frame, Message& answer) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!EnsureStation(link)) return false;
    if (Call(link, frame, answer)) return true;
  }
  return false;
}

void OnFieldData(const Message& m) {
  if (m.texts.size() != 2) return;
  g_fieldValues[Lower(m.texts[0])] = m.texts[1];
  HSZ item = DdeCreateStringHandleA(g_inst, m.texts[0].c_str(), CP_WINANSI);
  DdePostAdvise(g_inst, g_hszFields, item);
  DdeFreeStringHandle(g_inst, item);
}

// Reads DATA that arrived on the fields conversation between calls.
void PumpFields() {
  if (!g_fields.open()) return;
  if (!ReadSome(g_fields.s, g_fields.in)) {
    g_fields.close();
    return;
  }
  Message m;
  int got;
  while ((got = vexowin::TakeMessage(g_fields.in, m)) > 0) {
    if (m.verb == vexowin::kData) OnFieldData(m);
  }
  if (got < 0) g_fields.close();
}

// ---------------------------------------------------------------------------------------
// The registration: the station learns that our services are at our listener's port.

int g_listenPort = 0;
DWORD g_nextRegistration = 0;

std::string g_tokenFile;  // --token-file, or "" to look in the link directory
bool g_tokenMissingSaid = false;

void Register() {
  if (g_registration.open() || static_cast<long>(GetTickCount() - g_nextRegistration) < 0) return;
  g_nextRegistration = GetTickCount() + 1000;
  // The station writes a new token at each start: read it again for each registration.
  std::string token, where;
  if (!FindToken(g_tokenFile, token, where)) {
    if (!g_tokenMissingSaid)
      Log("waiting for the station's token (tcp-token-" + std::to_string(g_stationPort) +
          " in its link directory; Dde_tcp_port set?), or give --token-file");
    g_tokenMissingSaid = true;
    return;
  }
  g_tokenMissingSaid = false;
  if (token != g_token) Log("token from " + where);
  g_token = token;
  if (!Authenticate(g_registration)) return;
  for (const auto& name : g_services) {
    Message a;
    if (!Call(g_registration,
              vexowin::Encode(vexowin::kRegister, {name, std::to_string(g_listenPort)}), a))
      return;
    if (a.verb != vexowin::kAck) Log("the station did not take the service " + name);
  }
  WSAEventSelect(g_registration.s, g_event, FD_READ | FD_CLOSE);
  Log("registered with the station on 127.0.0.1:" + std::to_string(g_stationPort));
}

void PumpRegistration() {
  if (!g_registration.open()) return;
  if (!ReadSome(g_registration.s, g_registration.in)) {
    Log("the station went away; registering again when it is back");
    g_registration.close();
    g_fields.close();
    g_form1.close();
  }
  g_registration.in.clear();
}

// ---------------------------------------------------------------------------------------
// Conversations the station opens with a tracking program through us.

HDDEDATA CALLBACK Callback(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                           ULONG_PTR, ULONG_PTR);

struct Relayed {
  SOCKET s = INVALID_SOCKET;
  std::string in;
  bool authenticated = false;
  // Each conversation with a tracking program has a DDE instance of its own: after a
  // partner was killed, an instance of Wine's DDE finds no new partner any more.
  DWORD inst = 0;
  HCONV conv = nullptr;  // the DDE conversation with the tracking program
  bool closing = false;
  // Advised items (lower-cased) -> as advised and the value the station last had, through
  // advise data, a request or the once-a-second check.
  struct Advised {
    std::string name, value;
    bool known = false;  // value holds what the station had
  };
  std::map<std::string, Advised> advised;
  DWORD nextCheck = 0;
  bool silenceSaid = false;
  ~Relayed() {
    if (conv) DdeDisconnect(conv);
    if (inst) DdeUninitialize(inst);
  }
};

std::map<SOCKET, std::unique_ptr<Relayed>> g_relayed;
SOCKET g_listener = INVALID_SOCKET;

std::string DataText(HDDEDATA data) {
  if (!data) return {};
  DWORD n = DdeGetData(data, nullptr, 0, 0);
  std::string text(n, '\0');
  if (n) DdeGetData(data, reinterpret_cast<LPBYTE>(&text[0]), n, 0);
  size_t nul = text.find('\0');  // CF_TEXT ends at its NUL
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

HDDEDATA TextData(const std::string& text, HSZ item) {
  return DdeCreateDataHandle(g_inst, reinterpret_cast<LPBYTE>(const_cast<char*>(text.c_str())),
                             static_cast<DWORD>(text.size() + 1), 0, item, CF_TEXT, 0);
}

void Reply(Relayed& r, const std::string& frame) {
  if (!SendAll(r.s, frame)) r.closing = true;
}

void EndRelayed(Relayed& r) {
  r.closing = true;
}

// A DDE transaction with the tracking program: the result, and its data when asked for.
bool Transact(Relayed& r, UINT type, const std::string& item, const std::string* data,
              std::string* result) {
  HSZ hszItem = DdeCreateStringHandleA(r.inst, item.c_str(), CP_WINANSI);
  DWORD status = 0;
  HDDEDATA got = DdeClientTransaction(
      data ? reinterpret_cast<LPBYTE>(const_cast<char*>(data->c_str())) : nullptr,
      data ? static_cast<DWORD>(data->size() + 1) : 0, r.conv,
      type == XTYP_EXECUTE ? nullptr : hszItem, CF_TEXT, type, kDdeTimeoutMs, &status);
  DdeFreeStringHandle(r.inst, hszItem);
  if (!got) {
    // A refusal keeps the conversation; a program that hung or went away ends it, so the
    // station opens a new one (and finds the program again when it is back).
    UINT error = DdeGetLastError(r.inst);
    CONVINFO info{};
    info.cb = sizeof info;
    bool connected = DdeQueryConvInfo(r.conv, QID_SYNC, &info) && (info.wStatus & ST_CONNECTED);
    if (error != DMLERR_NOTPROCESSED || !connected) {
      Log("the tracking program did not answer; conversation ended");
      EndRelayed(r);
    }
    return false;
  }
  if (result) result->assign(DataText(got));
  if (type == XTYP_REQUEST) DdeFreeDataHandle(got);
  return true;
}

// Why the tracking program of `r` can no longer answer, or "" while it can. Wine sends no
// XTYP_DISCONNECT when a program ends: after a clean exit the conversation is no longer
// connected, after a kill the partner's window is gone (about a second later), and a program
// that stopped serving its messages shows as hung (after 5 s).
std::string PartnerTrouble(Relayed& r) {
  CONVINFO info{};
  info.cb = sizeof info;
  if (!DdeQueryConvInfo(r.conv, QID_SYNC, &info)) return "its conversation is gone";
  if (!(info.wStatus & ST_CONNECTED)) return "it closed the conversation";
  if (!IsWindow(info.hwndPartner)) return "it ended";
  if (IsHungAppWindow(info.hwndPartner)) return "it does not answer";
  return {};
}

// Ends each relayed conversation whose tracking program went away or hangs: the station
// sees its link closed and shows "No DDE Link".
void WatchPartners() {
  for (auto& [s, r] : g_relayed) {
    if (r->closing || !r->conv) continue;
    std::string why = PartnerTrouble(*r);
    if (why.empty()) continue;
    Log("the tracking program left the conversation (" + why + "); conversation ended");
    EndRelayed(*r);
  }
}

std::string Key(const std::string& item) {
  return Lower(item);
}

// Advise data for the station, unless it already has that value of the item.
void TellStation(Relayed& r, const std::string& item, const std::string& value) {
  auto it = r.advised.find(Key(item));
  if (it == r.advised.end() || (it->second.known && it->second.value == value)) return;
  it->second.value = value;
  it->second.known = true;
  Reply(r, vexowin::Encode(vexowin::kData, {it->second.name, value}));
}

// Under Wine, a DdePostAdvise for all items of a topic (a NULL item) reaches no advise link,
// so a program that announces its changes that way would give the station one reading only.
// Each advised item is therefore requested once a second, and a value the advise link did
// not bring is told to the station as advise data: at worst a second late. For a program
// whose advise links work the request finds nothing new.
void CheckAdvised() {
  const DWORD now = GetTickCount();
  for (auto& [s, r] : g_relayed) {
    if (r->closing || !r->conv || r->advised.empty()) continue;
    if (static_cast<long>(now - r->nextCheck) < 0) continue;
    r->nextCheck = now + kAdviseCheckMs;
    std::vector<std::string> names;
    for (const auto& [key, a] : r->advised) names.push_back(a.name);
    for (const auto& name : names) {
      std::string value;
      if (!Transact(*r, XTYP_REQUEST, name, nullptr, &value)) {
        if (r->closing) break;
        continue;
      }
      auto it = r->advised.find(Key(name));
      if (it == r->advised.end() || it->second.value == value) continue;
      if (!it->second.known) {  // the first look: what the station reads at the advise
        it->second.value = value;
        it->second.known = true;
        continue;
      }
      if (!r->silenceSaid)
        Log("the advise link on " + name +
            " did not tell a change; its value is now checked once a second");
      r->silenceSaid = true;
      TellStation(*r, name, value);
    }
  }
}

void OnRelayedMessage(Relayed& r, const Message& m) {
  using namespace vexowin;
  if (!r.authenticated) {
    // The station proves itself with the same token it gave us.
    if (m.verb != kAuth || g_token.empty() || m.texts.size() != 1 ||
        !SameToken(m.texts[0], g_token)) {
      Log("refused a connection on the bridge's port: no or wrong token");
      Reply(r, EncodeNack(285));
      r.closing = true;
      return;
    }
    r.authenticated = true;
    Reply(r, Encode(kAck));
    return;
  }
  if (!r.conv) {
    if (m.verb != kInitiate) {
      r.closing = true;
      return;
    }
    if (DdeInitializeA(&r.inst, Callback, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) r.inst = 0;
    if (r.inst) {
      HSZ svc = DdeCreateStringHandleA(r.inst, m.texts[0].c_str(), CP_WINANSI);
      HSZ topic = DdeCreateStringHandleA(r.inst, m.texts[1].c_str(), CP_WINANSI);
      r.conv = DdeConnect(r.inst, svc, topic, nullptr);
      DdeFreeStringHandle(r.inst, svc);
      DdeFreeStringHandle(r.inst, topic);
    }
    if (r.conv && !PartnerTrouble(r).empty()) {  // a hung program is no program
      DdeDisconnect(r.conv);
      r.conv = nullptr;
    }
    if (!r.conv) {
      Reply(r, EncodeNack(282));
      r.closing = true;
      return;
    }
    Reply(r, Encode(kAck));
    return;
  }
  std::string value;
  switch (m.verb) {
    case kRequest:
      if (Transact(r, XTYP_REQUEST, m.texts[0], nullptr, &value)) {
        auto it = r.advised.find(Key(m.texts[0]));
        if (it != r.advised.end()) {
          it->second.value = value;
          it->second.known = true;
        }
        Reply(r, Encode(kValue, {value}));
      } else {
        Reply(r, EncodeNack(285));
      }
      return;
    case kPoke:
      Reply(r, Transact(r, XTYP_POKE, m.texts[0], &m.texts[1], nullptr) ? Encode(kAck)
                                                                        : EncodeNack(285));
      return;
    case kExecute:
      Reply(r,
            Transact(r, XTYP_EXECUTE, "", &m.texts[0], nullptr) ? Encode(kAck) : EncodeNack(285));
      return;
    case kAdvise:
      if (!Transact(r, XTYP_ADVSTART, m.texts[0], nullptr, nullptr)) {
        Reply(r, EncodeNack(285));
        return;
      }
      // The value to compare the checks with: the station's request that follows, or the
      // first check's.
      r.advised[Key(m.texts[0])] = {m.texts[0], "", false};
      r.nextCheck = GetTickCount() + kAdviseCheckMs;
      Reply(r, Encode(kAck));
      return;
    case kUnadvise:
      r.advised.erase(Key(m.texts[0]));
      Transact(r, XTYP_ADVSTOP, m.texts[0], nullptr, nullptr);
      Reply(r, Encode(kAck));
      return;
    default:
      EndRelayed(r);
      return;
  }
}

void PumpRelayed(Relayed& r) {
  if (!ReadSome(r.s, r.in)) {
    EndRelayed(r);
    return;
  }
  Message m;
  int got;
  while (!r.closing && (got = vexowin::TakeMessage(r.in, m)) > 0) OnRelayedMessage(r, m);
  if (!r.closing && got < 0) EndRelayed(r);
}

void AcceptAll() {
  for (;;) {
    sockaddr_in a{};
    int len = sizeof a;
    SOCKET s = accept(g_listener, reinterpret_cast<sockaddr*>(&a), &len);
    if (s == INVALID_SOCKET) return;
    WSAEventSelect(s, g_event, FD_READ | FD_CLOSE);
    auto r = std::make_unique<Relayed>();
    r->s = s;
    g_relayed[s] = std::move(r);
  }
}

void SweepRelayed() {
  for (auto it = g_relayed.begin(); it != g_relayed.end();) {
    if (it->second->closing) {
      closesocket(it->second->s);
      it = g_relayed.erase(it);
    } else {
      ++it;
    }
  }
}

Relayed* ByConv(HCONV conv) {
  for (auto& [s, r] : g_relayed)
    if (r->conv == conv) return r.get();
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// DDE callback: both our client conversations with tracking programs and our server.

std::string HszText(HSZ hsz, DWORD inst = 0) {
  char buf[256] = {0};
  DdeQueryStringA(inst ? inst : g_inst, hsz, buf, sizeof buf, CP_WINANSI);
  return buf;
}

HDDEDATA CALLBACK Callback(UINT type, UINT fmt, HCONV conv, HSZ hsz1, HSZ hsz2, HDDEDATA data,
                           ULONG_PTR, ULONG_PTR) {
  switch (type) {
    case XTYP_CONNECT:  // hsz1 topic, hsz2 service
      return reinterpret_cast<HDDEDATA>(static_cast<ULONG_PTR>(
          !DdeCmpStringHandles(hsz1, g_hszForm1) || !DdeCmpStringHandles(hsz1, g_hszFields)));
    case XTYP_EXECUTE: {
      if (DdeCmpStringHandles(hsz1, g_hszForm1))
        return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
      Message a;
      bool ok = Relay(g_form1, vexowin::Encode(vexowin::kExecute, {DataText(data)}), a) &&
                a.verb == vexowin::kAck;
      return reinterpret_cast<HDDEDATA>(ok ? DDE_FACK : DDE_FNOTPROCESSED);
    }
    case XTYP_REQUEST: {
      if (DdeCmpStringHandles(hsz1, g_hszFields) || fmt != CF_TEXT) return nullptr;
      Message a;
      if (!Relay(g_fields, vexowin::Encode(vexowin::kRequest, {HszText(hsz2)}), a) ||
          a.verb != vexowin::kValue)
        return nullptr;
      return TextData(a.texts[0], hsz2);
    }
    case XTYP_ADVSTART: {
      if (DdeCmpStringHandles(hsz1, g_hszFields) || fmt != CF_TEXT) return nullptr;
      std::string item = HszText(hsz2);
      if (g_fieldNames.count(Lower(item))) return reinterpret_cast<HDDEDATA>(TRUE);
      Message a;
      if (!Relay(g_fields, vexowin::Encode(vexowin::kAdvise, {item}), a) || a.verb != vexowin::kAck)
        return nullptr;
      g_fieldNames[Lower(item)] = item;
      return reinterpret_cast<HDDEDATA>(TRUE);
    }
    case XTYP_ADVREQ: {
      auto it = g_fieldValues.find(Lower(HszText(hsz2)));
      return TextData(it == g_fieldValues.end() ? std::string() : it->second, hsz2);
    }
    case XTYP_ADVDATA: {  // a tracking program's advised item changed
      Relayed* r = ByConv(conv);
      if (r && !r->closing) TellStation(*r, HszText(hsz2, r->inst), DataText(data));
      return reinterpret_cast<HDDEDATA>(DDE_FACK);
    }
    case XTYP_DISCONNECT: {  // a tracking program went away
      Relayed* r = ByConv(conv);
      if (r) {
        r->conv = nullptr;
        r->closing = true;
      }
      return nullptr;
    }
    default:
      return nullptr;
  }
}

const char kUsage[] =
    "usage: vexodde-bridge.exe [--port PORT] [--token-file FILE] [--service NAME]... "
    "[--no-server]\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Help() {
  std::printf(
      "%s\n"
      "Joins Windows tracking programs in this Wine prefix to the vexodde station on this\n"
      "machine, and serves the DDE service \"vexodde\" to programs that push commands.\n"
      "\n"
      "  --port PORT        the station's Dde_tcp_port (default %d)\n"
      "  --token-file FILE  the station's token (default: tcp-token-PORT in its link\n"
      "                     directory, $XDG_RUNTIME_DIR/vexodde-dde or vexodde-dde-* there\n"
      "                     or in /tmp)\n"
      "  --service NAME     a tracking program's DDE service name to offer the station;\n"
      "                     may be repeated (default: GSC SatPC32 Satscape WXtrack Orbitron\n"
      "                     Station WinOrbit NFW32)\n"
      "  --no-server        do not serve \"vexodde\" inside Wine\n"
      "  --help             this text\n"
      "\n"
      "It runs until ended and writes what it does on stderr. See docs/wine-bridge.md.\n",
      kUsage, kDefaultStationPort);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool server = true;
  g_stationPort = kDefaultStationPort;
  for (int i = 1; i < argc; ++i) {
    std::string w = argv[i];
    if (w == "--help" || w == "-h" || w == "/?") {
      return Help();
    } else if (w == "--port" && i + 1 < argc) {
      g_stationPort = std::atoi(argv[++i]);
    } else if (w == "--token-file" && i + 1 < argc) {
      g_tokenFile = argv[++i];
    } else if (w == "--service" && i + 1 < argc) {
      g_services.push_back(argv[++i]);
    } else if (w == "--no-server") {
      server = false;
    } else {
      return Usage();
    }
  }
  if (g_stationPort < 1 || g_stationPort > 65535) return Usage();
  if (g_services.empty())
    g_services = {"GSC",      "SatPC32", "Satscape", "WXtrack",
                  "Orbitron", "Station", "WinOrbit", "NFW32"};

  WSADATA wsa;
  WSAStartup(MAKEWORD(2, 2), &wsa);
  g_event = WSACreateEvent();
  g_listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof a;
  if (bind(g_listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(g_listener, SOMAXCONN) != 0 ||  // the station may open several at once
      getsockname(g_listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    Log("cannot listen on 127.0.0.1");
    return 1;
  }
  g_listenPort = ntohs(a.sin_port);
  WSAEventSelect(g_listener, g_event, FD_ACCEPT);

  if (DdeInitializeA(&g_inst, Callback, APPCLASS_STANDARD, 0) != DMLERR_NO_ERROR) {
    Log("DDE is not available");
    return 1;
  }
  g_hszVexodde = DdeCreateStringHandleA(g_inst, "vexodde", CP_WINANSI);
  g_hszForm1 = DdeCreateStringHandleA(g_inst, "Form1", CP_WINANSI);
  g_hszFields = DdeCreateStringHandleA(g_inst, "VexoDDE", CP_WINANSI);
  g_form1.topic = "Form1";
  g_fields.topic = "VexoDDE";
  if (server && !DdeNameService(g_inst, g_hszVexodde, nullptr, DNS_REGISTER))
    Log("cannot serve \"vexodde\" (another DDE program serves it?)");
  Log("tracking services on 127.0.0.1:" + std::to_string(g_listenPort));

  for (;;) {
    Register();
    DWORD rc = MsgWaitForMultipleObjects(1, &g_event, FALSE, 200, QS_ALLINPUT);
    if (rc == WAIT_OBJECT_0) WSAResetEvent(g_event);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return 0;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    // One event for every socket: look at each (they are few).
    AcceptAll();
    WatchPartners();
    CheckAdvised();
    PumpRegistration();
    PumpFields();
    std::vector<SOCKET> sockets;
    for (auto& [s, r] : g_relayed) sockets.push_back(s);
    for (SOCKET s : sockets) {
      auto it = g_relayed.find(s);
      if (it != g_relayed.end() && !it->second->closing) PumpRelayed(*it->second);
    }
    SweepRelayed();
  }
}
