#include "core/status_poll.h"

#include <string_view>
#include <utility>

#include "core/main_screen.h"
#include "models/modes.h"
#include "radio/freq_text.h"
#include "radio/send_command.h"
#include "screen/big_text.h"
#include "screen/positions.h"
#include "state/session.h"

namespace velmaro {

namespace {

constexpr int kStatusReplyLength = 38;
constexpr int kFrequencyReplyLength = 14;
constexpr int kLockReplyLength = 4;
// The part of the status reply that is kept: "IF" and 33 status characters.
constexpr int kStatusKept = 35;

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
  ShowBigFrequency(session.screen, session.rig.colors, readout);
  screen.PutText(rig.modelName + " @ COM" + rig.port + ": ", 0, 2, 3);
  screen.PutText(rig.currentVfo, 0, 6, 3);
  screen.PutTextAttr(" " + rig.modeName + " ", 0, fields::kMode.row, fields::kMode.col, rig.colors.inverse);
  screen.PutText(ReadoutForm(rig.vfoAText), 0, fields::kVfoA.row, fields::kVfoA.col);
  screen.PutText(ReadoutForm(rig.vfoBText), 0, fields::kVfoB.row, fields::kVfoB.col);
  rig.ritOn = StatusFlag(rig.statusText, kStatusRit);
  rig.xitOn = StatusFlag(rig.statusText, kStatusXit);
  rig.splitOn = StatusFlag(rig.statusText, kStatusSplit);
  rig.transmitting = StatusFlag(rig.statusText, kStatusTransmit);
  rig.offsetText = OffsetText(rig.statusText);
  // "off" and the blanks after it bring back the fixed label "RIT: off".
  if (rig.ritOn) {
    screen.PutText(rig.offsetText + " KHz.  <\x1b\x1a>", 0, fields::kRit.row, fields::kRit.col);
  } else {
    screen.PutText("off" + std::string(14, ' '), 0, fields::kRit.row, fields::kRit.col);
  }
  if (rig.xitOn) {
    screen.PutText("XIT: " + rig.offsetText, 0, fields::kXit.row, fields::kXit.col);
  } else {
    screen.PutText(std::string(10, ' '), 0, fields::kXit.row, fields::kXit.col);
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
    // A digit that names no mode leaves the last name shown.
    if (const std::string_view name = ModeName(mode); !name.empty()) rig.modeName = name;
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

namespace {

// The SPLIT, LOCK and TRANSMITTING fields, from their flags.
void ShowSwitchFields(Session& session) {
  RigState& rig = session.rig;
  TextScreen& screen = session.screen;
  screen.PutText(rig.splitOn ? "SPLIT" : "     ", 0, fields::kSplit.row, fields::kSplit.col);
  screen.PutText(rig.lockOn ? "LOCK" : "    ", 0, fields::kLock.row, fields::kLock.col);
  if (rig.transmitting) {
    ShowTransmitting(session);
  } else {
    screen.PutTextAttr(std::string(12, ' '), 0, fields::kTransmitting.row, fields::kTransmitting.col, rig.colors.frame);
  }
}

// The memory page's status box.
void ShowMemoryStatus(Session& session) {
  RigState& rig = session.rig;
  TextScreen& screen = session.screen;
  screen.PutText("Freq.: " + CurrentVfoText(rig) + " ", 0, fields::kMemoryFreq.row, fields::kMemoryFreq.col);
  screen.PutText("VFO..: " + rig.currentVfo, 0, fields::kMemoryVfo.row, fields::kMemoryVfo.col);
  screen.PutText("MODE.: " + rig.modeName + " ", 0, fields::kMemoryMode.row, fields::kMemoryMode.col);
}

}  // namespace

void StatusPoll(Session& session) {
  RigState& rig = session.rig;
  TextScreen& screen = session.screen;
  screen.PutText(session.platform.clock.TimeOfDay(), 0, fields::kClock.row, fields::kClock.col);
  // An operation that runs several exchanges of its own has the poll show only the clock.
  if (!rig.pollEnabled) return;

  ReadStatus(session, rig.statusText);
  const std::string readout = ReadoutForm(CurrentVfoText(rig));
  // Redraw only what changed; ForceStatusRedraw has every field redrawn.
  if (rig.statusText != rig.lastStatus) RedrawStatusFields(session, readout);

  std::string reply;
  SendCommand(session, "LK", reply, kLockReplyLength);
  rig.lockOn = reply.size() > 2 && reply[2] == '1';
  ShowSwitchFields(session);
}

void ShowStatus(Session& session) {
  RigState& rig = session.rig;
  if (!rig.mainScreenActive) {
    rig.ritOn = StatusFlag(rig.statusText, kStatusRit);
    rig.xitOn = StatusFlag(rig.statusText, kStatusXit);
    rig.splitOn = StatusFlag(rig.statusText, kStatusSplit);
    rig.transmitting = StatusFlag(rig.statusText, kStatusTransmit);
    ShowMemoryStatus(session);
    return;
  }
  RedrawStatusFields(session, ReadoutForm(CurrentVfoText(rig)));
  ShowSwitchFields(session);
}

void MemoryPagePoll(Session& session) {
  ReadStatus(session, session.rig.statusText);
  ShowMemoryStatus(session);
}

}  // namespace velmaro
