#include "core/status_poll.h"

#include <array>
#include <utility>

#include "core/main_screen.h"
#include "core/session.h"
#include "radio/freq_text.h"
#include "radio/send_command.h"
#include "screen/big_text.h"

namespace velmaro {

namespace {

constexpr int kStatusReplyLength = 38;
constexpr int kFrequencyReplyLength = 14;
constexpr int kLockReplyLength = 4;
// The part of the status reply that is kept: "IF" and 33 status characters.
constexpr int kStatusKept = 35;

// Mode names by the mode digit of the status, 1 to 7.
constexpr std::array<const char*, 8> kModeNames = {"", "LSB", "USB", "CW", "FM", "AM", "FSK", "CWN"};

// The numeric value of a one-character field: its digit, 0 for anything else.
int DigitValue(const std::string& field) {
  if (field.size() == 1 && field[0] >= '0' && field[0] <= '9') return field[0] - '0';
  return 0;
}

// The display text of the VFO in use.
const std::string& CurrentVfoText(const RigState& rig) {
  return rig.currentVfo == "VFO A" ? rig.vfoAText : rig.vfoBText;
}

void RedrawStatusFields(Session& session, const std::string& readout) {
  RigState& rig = session.rig;
  TextScreen& screen = session.screen;
  rig.lastStatus = rig.statusText;
  ShowBigFrequency(session, readout);
  screen.PutText(rig.modelName + " @ COM" + rig.port + ": ", 0, 2, 3);
  screen.PutText(rig.currentVfo, 0, 6, 3);
  screen.PutTextAttr(" " + rig.modeName + " ", 0, 13, 67, rig.colors.inverse);
  screen.PutText(ReadoutForm(rig.vfoAText), 0, 6, 62);
  screen.PutText(ReadoutForm(rig.vfoBText), 0, 7, 62);
  rig.ritOn = StatusFlag(rig.statusText, kStatusRit);
  rig.xitOn = StatusFlag(rig.statusText, kStatusXit);
  rig.splitOn = StatusFlag(rig.statusText, kStatusSplit);
  rig.transmitting = StatusFlag(rig.statusText, kStatusTransmit);
  rig.offsetText = OffsetText(rig.statusText);
  // "off" and the blanks after it bring back the fixed label "RIT: off".
  if (rig.ritOn) {
    screen.PutText(rig.offsetText + " KHz.  <\x1b\x1a>", 0, 9, 59);
  } else {
    screen.PutText("off" + std::string(14, ' '), 0, 9, 59);
  }
  if (rig.xitOn) {
    screen.PutText("XIT: " + rig.offsetText, 0, 10, 54);
  } else {
    screen.PutText(std::string(10, ' '), 0, 10, 54);
  }
}

}  // namespace

std::string StatusField(const std::string& statusText, int position, int count) {
  std::string field(static_cast<std::size_t>(count), ' ');
  for (int i = 0; i < count; ++i) {
    const std::size_t index = static_cast<std::size_t>(position - 1 + i);
    if (index < statusText.size()) field[static_cast<std::size_t>(i)] = statusText[index];
  }
  return field;
}

bool StatusFlag(const std::string& statusText, int position) {
  return StatusField(statusText, position, 1) == "1";
}

std::string OffsetText(const std::string& statusText) {
  return StatusField(statusText, 19, 2) + "." + StatusField(statusText, 21, 2);
}

void ReadStatus(Session& session, std::string& statusText) {
  RigState& rig = session.rig;
  std::string reply;
  SendCommand(session, "IF", reply, kStatusReplyLength);
  if (reply.starts_with("IF")) {
    statusText = StatusField(reply, 1, kStatusKept);
    rig.freqDigits = StatusField(statusText, 3, 11);
    rig.vfoDigit = StatusField(statusText, kStatusVfo, 1);
    rig.currentVfo = DigitValue(rig.vfoDigit) != 0 ? "VFO B" : "VFO A";
    rig.modeDigit = StatusField(statusText, kStatusMode, 1);
    const int mode = DigitValue(rig.modeDigit);
    if (mode >= 1 && mode <= 7) rig.modeName = kModeNames[static_cast<std::size_t>(mode)];
    rig.splitDigit = StatusField(statusText, kStatusSplit, 1);
    rig.statusTime = session.platform.clock.Now();
  }

  // The other VFO: with a bad status reply, the VFO digit of the last good one.
  const std::string otherLetter = rig.vfoDigit == "1" ? "A" : "B";
  SendCommand(session, "F" + otherLetter, reply, kFrequencyReplyLength);
  if (reply.starts_with("F")) {
    rig.otherFreqDigits = StatusField(reply, 3, 11);
    std::string current = DigitsToDisplay(rig.freqDigits);
    std::string other = DigitsToDisplay(rig.otherFreqDigits);
    if (rig.vfoDigit == "1") std::swap(current, other);
    rig.vfoAText = current;
    rig.vfoBText = other;
  }
}

void StatusPoll(Session& session) {
  RigState& rig = session.rig;
  TextScreen& screen = session.screen;
  screen.PutText(session.platform.clock.TimeOfDay(), 0, 2, 71);
  // An operation that runs several exchanges of its own has the poll show only the clock.
  if (!rig.pollEnabled) return;

  ReadStatus(session, rig.statusText);
  const std::string readout = ReadoutForm(CurrentVfoText(rig));
  // Redraw only what changed; a one-character marker in lastStatus forces it.
  if (rig.statusText != rig.lastStatus) RedrawStatusFields(session, readout);

  std::string reply;
  SendCommand(session, "LK", reply, kLockReplyLength);
  rig.lockOn = reply.size() > 2 && reply[2] == '1';

  screen.PutText(rig.splitOn ? "SPLIT" : "     ", 0, 7, 3);
  screen.PutText(rig.lockOn ? "LOCK" : "    ", 0, 8, 3);
  if (rig.transmitting) {
    ShowTransmitting(session);
  } else {
    screen.PutTextAttr(std::string(12, ' '), 0, 2, 35, rig.colors.frame);
  }
}

void ShowStatus(Session& session) {
  RigState& rig = session.rig;
  TextScreen& screen = session.screen;
  if (!rig.mainScreenActive) {
    rig.ritOn = StatusFlag(rig.statusText, kStatusRit);
    rig.xitOn = StatusFlag(rig.statusText, kStatusXit);
    rig.splitOn = StatusFlag(rig.statusText, kStatusSplit);
    rig.transmitting = StatusFlag(rig.statusText, kStatusTransmit);
    screen.PutText("Freq.: " + CurrentVfoText(rig) + " ", 0, 21, 61);
    screen.PutText("VFO..: " + rig.currentVfo, 0, 22, 61);
    screen.PutText("MODE.: " + rig.modeName + " ", 0, 23, 61);
    return;
  }
  RedrawStatusFields(session, ReadoutForm(CurrentVfoText(rig)));
  screen.PutText(rig.splitOn ? "SPLIT" : "     ", 0, 7, 3);
  if (rig.transmitting) {
    ShowTransmitting(session);
  } else {
    screen.PutTextAttr(std::string(12, ' '), 0, 2, 35, rig.colors.frame);
  }
}

void MemoryPagePoll(Session& session) {
  RigState& rig = session.rig;
  TextScreen& screen = session.screen;
  ReadStatus(session, rig.statusText);
  screen.PutText("Freq.: " + CurrentVfoText(rig) + " ", 0, 21, 61);
  screen.PutText("VFO..: " + rig.currentVfo, 0, 22, 61);
  screen.PutText("MODE.: " + rig.modeName + " ", 0, 23, 61);
}

}  // namespace velmaro
