#include "rotor/trakbox.h"

#include <cctype>
#include <cstdio>

#include "core/lifecycle.h"
#include "core/station.h"
#include "core/text_helpers.h"
#include "rotor/rotor_io.h"
#include "rotor/rotor_protocols.h"

namespace vexo::rotor {

namespace {

constexpr const char* kPrompt = "Box>>";
// A device that keeps talking without ever sending the prompt must not hold the engine.
constexpr std::size_t kMaxReplyBytes = 4096;

std::string padLeft(std::string s, std::size_t width) {
  if (s.size() < width) s.insert(0, width - s.size(), '0');
  return s;
}

std::string angle1(double degrees) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.1f", degrees);
  return buf;
}

int replyNumber(core::Station& station, const std::string& reply) {
  return static_cast<int>(station.Cdbl2(core::PickWord(reply, 1).value_or("")));
}

// Each character followed by the rotor pace.
void sendPaced(core::Station& station, std::string_view text, int handle) {
  for (char c : text) {
    PortWrite(station, std::string_view(&c, 1), handle);
    TBRotorPaceDown(station, station.ports.RotorPace);
  }
}

void commsError(core::Station& station, const char* during) {
  station.frmMessage.ShowMessage(std::string("Comms. Error during\r") + during, 10);
}

// Everything received until the prompt, or until `timeout` seconds pass without a byte.
std::string readUntilPrompt(core::Station& station, int handle, double timeout) {
  platform::Clock& clock = station.os.clock;
  // The deadline itself is kept (not recomputed from a difference) so that reaching it
  // always ends the wait, whatever the rounding of the clock values.
  double deadline = clock.now() + timeout;
  std::string text;
  while (true) {
    PortWaitReadable(station, handle, deadline);
    std::string got = PortRead(station, handle);
    const double now = clock.now();
    if (!got.empty() && now < deadline) deadline = now + timeout;
    text += got;
    if (text.find(kPrompt) != std::string::npos) return text;
    if (now >= deadline || text.size() > kMaxReplyBytes) return text;
  }
}

std::string readFrame(core::Station& station, int handle, double timeout) {
  bool missingEl = false;
  std::string reply = TBClassifyReply(readUntilPrompt(station, handle, timeout),
                                      station.frmDdelink.Decimal.text(), &missingEl);
  if (missingEl) ErrorHandler(station, "TrakBox comms.", 0);
  return reply;
}

void endRotorExchange(core::Station& station) {
  station.rotor.RotorReady = !station.rotor.ErrorHoldsRotor;
}

void setRadioFreq(core::Station& station, char direction, double hz, int handle,
                  const char* during) {
  PortRead(station, handle);
  sendPaced(station, TBFrequencyCommand(direction, hz), handle);
  if (replyNumber(station, TBRadioReadFrame(station, handle)) != 1) commsError(station, during);
}

void setRadioMode(core::Station& station, char direction, const std::string& mode, int handle,
                  const char* during) {
  PortRead(station, handle);
  sendPaced(station, TBModeCommand(direction, mode), handle);
  if (replyNumber(station, TBRadioReadFrame(station, handle)) != 1) commsError(station, during);
}

}  // namespace

std::string TBPositionCommand(double az, double el) {
  if (el > 90) {
    el = 180 - el;
    az = az >= 180 ? az - 180 : az + 180;
  }
  return "AZ" + padLeft(std::to_string(Round16(az)), 3) + " EL" +
         padLeft(std::to_string(Round16(el)), 2) + "\r";
}

std::string TBFrequencyCommand(char direction, double hz) {
  long long units = core::RoundHalfEven(hz / 10);  // 10 Hz units
  std::string digits = std::to_string(units < 0 ? -units : units);
  return std::string("F") + direction + (units < 0 ? "-" : "") + padLeft(digits, 8) + "\r";
}

std::string TBModeCommand(char direction, const std::string& mode) {
  std::string lower;
  for (char c : mode) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string word;
  if (lower == "fm" || lower == "fm-n" || lower == "fm-w")
    word = "FM";
  else if (lower == "usb")
    word = "USB";
  else if (lower == "lsb")
    word = "LSB";
  return std::string("M") + direction + word + "\r";
}

std::string TBClassifyReply(const std::string& received, const std::string& separator,
                            bool* missingEl) {
  if (missingEl) *missingEl = false;
  if (received.find(kPrompt) == std::string::npos) return "00:";
  std::string lower;
  for (char c : received) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("error") != std::string::npos) return "02:";
  const std::size_t azAt = received.find("AZ=");
  if (azAt == std::string::npos) return "01:";
  auto numberAfterSlash = [&](std::size_t slash) {
    return core::Firstnum(std::string_view(received).substr(slash + 1), separator).value_or(0);
  };
  const std::size_t azSlash = received.find('/', azAt);
  const std::size_t elAt =
      azSlash == std::string::npos ? std::string::npos : received.find("EL=", azSlash);
  if (elAt == std::string::npos) {
    if (missingEl) *missingEl = true;
    return "01:";
  }
  const double az = numberAfterSlash(azSlash);
  const std::size_t elSlash = received.find('/', elAt);
  const double el = elSlash == std::string::npos ? 0 : numberAfterSlash(elSlash);
  return "1020: " + angle1(az) + " " + angle1(el);
}

void TBRotorSetHost(core::Station& station, int Handle) {
  station.rotor.RotorReady = false;
  PortRead(station, Handle);
  bool acknowledged = false;
  for (int attempt = 0; attempt < 3 && !acknowledged; ++attempt) {
    sendPaced(station, "7", Handle);
    acknowledged = replyNumber(station, TBRotorReadFrame(station, Handle)) == 1;
  }
  if (!acknowledged) commsError(station, "TrakBox Set Host Mode");
  endRotorExchange(station);
}

void TBRotorSetTerminal(core::Station& station, int Handle) {
  PortWrite(station, "Q", Handle);
  TBRotorPaceDown(station, station.ports.RotorPace);
  PortWrite(station, "\r", Handle);
}

void TBRotorSetAzEl(core::Station& station, double az, double el, int Handle) {
  station.rotor.RotorReady = false;
  PortRead(station, Handle);
  sendPaced(station, TBPositionCommand(az, el), Handle);
  int number = 0;
  for (int reads = 0; reads < kMaxPositionReports; ++reads) {
    number = replyNumber(station, TBRotorReadFrame(station, Handle));
    if (number != 1020) break;
  }
  if (number != 1) commsError(station, "TrakBox Set Az/El");
  endRotorExchange(station);
}

std::string TBRotorReadFrame(core::Station& station, int Handle) {
  return readFrame(station, Handle, station.ports.RotorTimeout);
}

std::string TBRadioReadFrame(core::Station& station, int Handle) {
  const double timeout = Handle >= 0 && Handle <= 3 ? station.ports.CommandDelay[Handle] : 0;
  return readFrame(station, Handle, timeout);
}

void TBRadioSetRXFreq(core::Station& station, double Freq, int Handle) {
  setRadioFreq(station, 'D', Freq, Handle, "TrakBox Set RX Freq");
}

void TBRadioSetTXFreq(core::Station& station, double Freq, int Handle) {
  setRadioFreq(station, 'U', Freq, Handle, "TrakBox Set TX Freq");
}

void TBRadioSetRXMode(core::Station& station, const std::string& mode, int Handle) {
  setRadioMode(station, 'D', mode, Handle, "TrakBox Set RX Mode");
}

void TBRadioSetTXMode(core::Station& station, const std::string& mode, int Handle) {
  setRadioMode(station, 'U', mode, Handle, "TrakBox Set TX Mode");
}

void ErrorHandler(core::Station& station, const std::string& text, int fatal) {
  station.frmMessage.showDirect(std::string(fatal ? "Fatal " : "") + "Error: " + text);
  // Inside a position or host-mode exchange the rotor stays held until the window closes.
  if (!station.rotor.RotorReady) station.rotor.ErrorHoldsRotor = true;
  if (fatal) station.rotor.FatalErrorPending = true;
}

void ReleaseOperatorError(core::Station& station) {
  RotorState& r = station.rotor;
  if (r.ErrorHoldsRotor) {
    r.ErrorHoldsRotor = false;
    r.RotorReady = true;
  }
  if (r.FatalErrorPending) {
    r.FatalErrorPending = false;
    core::Station* s = &station;
    station.os.loop.post([s] { core::ShutDown(*s); });
  }
}

void TrakBoxShutdownWait(core::Station& station) {
  const int handle = station.ports.RotorHandle;
  if (station.frmRotor.RotorType.text() != "TrakBox" || handle == 0) return;
  core::FrmMessage& message = station.frmMessage;
  for (int reads = 1;; ++reads) {
    std::string reply = TBRotorReadFrame(station, handle);
    if (reads == 10) message.showDirect("Waiting for answer from TrakBox\r\rStop Waiting?");
    if (station.Firstnum(reply).value_or(0) != 0 || reads > 65 || message.okPressed()) break;
  }
  message.hide();
  PortWrite(station, "Q", handle);
}

}  // namespace vexo::rotor
