#include "core/status_poll.h"

#include <array>
#include <string_view>
#include <utility>

#include "core/main_screen.h"
#include "models/models.h"
#include "platform/line_server.h"
#include "radio/connect.h"
#include "radio/freq_text.h"
#include "radio/send_command.h"
#include "screen/big_text.h"
#include "screen/keys.h"
#include "screen/positions.h"
#include "state/session.h"

namespace velmaro {

namespace {

constexpr int kStatusReplyLength = 38;
constexpr int kFrequencyReplyLength = 14;
// The part of the status reply that is kept: "IF" and 33 status characters.
constexpr int kStatusKept = 35;
// The mode field: the longest mode name ("FSK-R") with a blank either side.
constexpr std::size_t kModeFieldWidth = 7;

// The function digit of the status while a memory channel is in use.
constexpr const char* kMemoryDigit = "2";
// What the VFO name field shows then.
constexpr const char* kMemoryName = "MEM";
// The VFO name field holds "VFO A", "VFO B" or "MEM" and blanks.
constexpr std::size_t kVfoNameWidth = 5;

// The display text of the VFO in use; on a memory channel the frequency of
// the status reply, which is the channel's.
std::string CurrentVfoText(const RigState& rig) {
  if (rig.currentVfo == kMemoryName) return DigitsToDisplay(rig.freqDigits);
  return rig.currentVfo == "VFO A" ? rig.vfoAText : rig.vfoBText;
}

std::string VfoName(const RigState& rig) {
  std::string name = rig.currentVfo;
  if (name.size() < kVfoNameWidth) name.resize(kVfoNameWidth, ' ');
  return name;
}

// Both VFO field texts as the last redraw showed them.
std::string ShownVfoTexts(const RigState& rig) { return rig.vfoAText + "/" + rig.vfoBText; }

// The frequency of one VFO asked from the radio: its 11 digits, or nothing
// for a reply that is not "F", the letter and 11 digits (a late reply to an
// earlier query, "IF..." without its first byte, must not pass for one).
bool QueryVfo(Session& session, char letter, std::string& digits) {
  std::string reply;
  SendCommand(session, std::string("F") + letter, reply, kFrequencyReplyLength);
  if (reply.size() < 13 || reply[0] != 'F' || reply[1] != letter) return false;
  const std::string found = StatusField(reply, 3, 11);
  if (found.find_first_not_of("0123456789") != std::string::npos) return false;
  digits = found;
  return true;
}

// The ends of the status fields (counted from 1): "IF", frequency, step,
// offset, RIT, XIT, bank, channel, transmit, mode, function, scan, split,
// tone, and the first digit of the tone number (the last character kept).
constexpr std::array<int, 15> kFieldEnds = {2, 13, 18, 23, 24, 25, 26, 28, 29, 30, 31, 32, 33, 34, 35};
constexpr int kFrequencyEnd = 13;

// A status reply laid over the last status text: a reply cut short (its ";"
// early) brings only the fields it holds whole, and the others keep what
// the replies before said. length becomes the count of characters it brought.
std::string FreshStatus(const std::string& reply, const std::string& last, int& length) {
  std::size_t sent = reply.find(';');
  if (sent == std::string::npos) sent = reply.size();
  length = 0;
  for (int end : kFieldEnds) {
    if (static_cast<std::size_t>(end) <= sent) length = end;
  }
  // A frequency that is not eleven digits (the reply came apart) makes the
  // whole reply suspect: nothing of it is taken.
  if (length >= kFrequencyEnd &&
      reply.substr(2, kFrequencyEnd - 2).find_first_not_of("0123456789") != std::string::npos) {
    length = 2;
  }
  std::string text = StatusField(last, 1, kStatusKept);
  for (int i = 0; i < length; ++i) text[static_cast<std::size_t>(i)] = reply[static_cast<std::size_t>(i)];
  return text;
}

void RedrawStatusFields(Session& session, const std::string& readout) {
  RigState& rig = session.rig;
  TextScreen& screen = session.screen;
  rig.lastStatus = rig.statusText;
  rig.lastVfoTexts = ShownVfoTexts(rig);
  ShowBigFrequency(session.screen, session.rig.colors, readout);
  ShowRadioTitle(session);
  screen.PutText(VfoName(rig), 0, 6, 3);
  ShowModeField(session);
  screen.PutText(VfoFieldForm(rig.vfoAText), 0, fields::kVfoA.row, fields::kVfoA.col - kVfoFieldFormLead);
  screen.PutText(VfoFieldForm(rig.vfoBText), 0, fields::kVfoB.row, fields::kVfoB.col - kVfoFieldFormLead);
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

void ShowModeField(Session& session) {
  const RigState& rig = session.rig;
  const std::string field = " " + rig.modeName + " ";
  session.screen.PutTextAttr(field, 0, fields::kMode.row, fields::kMode.col, rig.colors.inverse);
  if (field.size() < kModeFieldWidth) {
    const ScreenCell pad = rig.modeFieldPad.value_or(ScreenCell{' ', rig.colors.frame});
    session.screen.PutTextAttr(std::string(kModeFieldWidth - field.size(), static_cast<char>(pad.character)), 0,
                               fields::kMode.row, fields::kMode.col + static_cast<int>(field.size()), pad.attribute);
  }
}


namespace {

// Whether a poll that yields to a key ends here. A network client's request
// waiting ends it as a key does, but not two polls running.
bool Yields(Session& session, OnKey onKey) {
  if (onKey != OnKey::kYield) return false;
  if (KeyWaiting(session.platform)) return true;
  RigState& rig = session.rig;
  const LineServer* lines = session.platform.lines;
  if (lines == nullptr || !rig.clientMayCutPoll || !lines->HasLine()) return false;
  rig.pollCutForClient = true;
  return true;
}

// At the start of a poll: whether a client's request may cut this one short.
void BeginPoll(RigState& rig) {
  rig.clientMayCutPoll = !rig.pollCutForClient;
  rig.pollCutForClient = false;
}

// The fields of the status reply and the VFO queries. False when a waiting
// key ended the poll after an exchange: the VFO in use then has the
// frequency of the status reply, the other keeps the last one read.
bool ReadStatusFields(Session& session, std::string& statusText, OnKey onKey) {
  RigState& rig = session.rig;
  std::string reply;
  SendCommand(session, "IF", reply, kStatusReplyLength);
  const bool statusRead = reply.starts_with("IF");
  if (statusRead) {
    statusText = FreshStatus(reply, statusText, rig.statusLength);
    rig.freqDigits = StatusField(statusText, 3, 11);
    rig.vfoDigit = StatusField(statusText, kStatusVfo, 1);
    if (rig.vfoDigit == kMemoryDigit) {
      rig.currentVfo = kMemoryName;
    } else {
      rig.currentVfo = DigitValue(rig.vfoDigit) != 0 ? "VFO B" : "VFO A";
    }
    rig.modeDigit = StatusField(statusText, kStatusMode, 1);
    const int mode = DigitValue(rig.modeDigit);
    // The name the radio gives the mode; a digit that names no mode leaves
    // the last name shown.
    if (const std::string_view name = ModeNameOn(ModelFor(rig.modelIndex), mode); !name.empty()) {
      rig.modeName = name;
    }
    rig.splitDigit = StatusField(statusText, kStatusSplit, 1);
    rig.statusTime = session.platform.clock.Now();
  }

  if (Yields(session, onKey)) {
    if (statusRead && rig.currentVfo != kMemoryName) {
      (rig.currentVfo == "VFO B" ? rig.vfoBText : rig.vfoAText) = DigitsToDisplay(rig.freqDigits);
    }
    return false;
  }

  // On a memory channel neither VFO is in use: both are asked, each for its field.
  if (rig.vfoDigit == kMemoryDigit) {
    std::string digits;
    if (QueryVfo(session, 'A', digits)) rig.vfoAText = DigitsToDisplay(digits);
    if (Yields(session, onKey)) return false;
    if (QueryVfo(session, 'B', digits)) {
      rig.otherFreqDigits = digits;
      rig.vfoBText = DigitsToDisplay(digits);
    }
    return true;
  }

  // The other VFO: with a bad status reply, the VFO digit of the last good one.
  const char otherLetter = rig.vfoDigit == "1" ? 'A' : 'B';
  if (QueryVfo(session, otherLetter, rig.otherFreqDigits)) {
    std::string current = DigitsToDisplay(rig.freqDigits);
    std::string other = DigitsToDisplay(rig.otherFreqDigits);
    if (rig.vfoDigit == "1") std::swap(current, other);
    rig.vfoAText = current;
    rig.vfoBText = other;
  }
  return true;
}

}  // namespace

void ReadStatus(Session& session, std::string& statusText) { ReadStatusFields(session, statusText, OnKey::kFinish); }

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

// The memory page's status box, with the transmitter as the title bar shows
// it (a network client may key the radio while the page is shown).
void ShowMemoryStatus(Session& session) {
  RigState& rig = session.rig;
  TextScreen& screen = session.screen;
  screen.PutText("Freq.: " + MemoryPageFreqForm(CurrentVfoText(rig)), 0, fields::kMemoryFreq.row,
                 fields::kMemoryFreq.col);
  screen.PutText("VFO..: " + VfoName(rig), 0, fields::kMemoryVfo.row, fields::kMemoryVfo.col);
  screen.PutText("MODE.: " + rig.modeName + " ", 0, fields::kMemoryMode.row, fields::kMemoryMode.col);
  rig.transmitting = StatusFlag(rig.statusText, kStatusTransmit);
  if (rig.transmitting) {
    screen.PutTextAttr("TRANSMITTING", 0, fields::kMemoryTransmitting.row, fields::kMemoryTransmitting.col,
                       rig.colors.alert);
  } else {
    screen.PutTextAttr(std::string(12, ' '), 0, fields::kMemoryTransmitting.row, fields::kMemoryTransmitting.col,
                       rig.colors.inverse);
  }
}

}  // namespace

void StatusPoll(Session& session, OnKey onKey) {
  RigState& rig = session.rig;
  TextScreen& screen = session.screen;
  screen.PutText(session.platform.clock.TimeOfDay(), 0, fields::kClock.row, fields::kClock.col);
  // An operation that runs several exchanges of its own has the poll show only the clock.
  if (!rig.pollEnabled) return;
  BeginPoll(rig);

  // A poll that a key ended draws nothing: the next one finds the changes.
  if (!ReadStatusFields(session, rig.statusText, onKey)) return;
  const std::string readout = ReadoutForm(CurrentVfoText(rig));
  // Redraw only what changed (the status, or the frequency of the VFO not in
  // use, which the status does not carry); ForceStatusRedraw has every field
  // redrawn.
  if (rig.statusText != rig.lastStatus || ShownVfoTexts(rig) != rig.lastVfoTexts) {
    RedrawStatusFields(session, readout);
  }

  // A key that ends the poll here leaves the lock as last read.
  if (!Yields(session, onKey)) {
    std::string reply;
    SendCommand(session, "LK", reply, kLockReplyLength);
    rig.lockOn = reply.size() > 2 && reply[2] == '1';
  }
  ShowSwitchFields(session);
}

void ShowStatus(Session& session) {
  RigState& rig = session.rig;
  if (!rig.mainScreenActive || rig.statusHidden) {
    rig.ritOn = StatusFlag(rig.statusText, kStatusRit);
    rig.xitOn = StatusFlag(rig.statusText, kStatusXit);
    rig.splitOn = StatusFlag(rig.statusText, kStatusSplit);
    rig.transmitting = StatusFlag(rig.statusText, kStatusTransmit);
    // A page without the fields (the about page): the next page draws them all.
    if (rig.statusHidden) {
      ForceStatusRedraw(rig);
    } else {
      ShowMemoryStatus(session);
    }
    return;
  }
  RedrawStatusFields(session, ReadoutForm(CurrentVfoText(rig)));
  ShowSwitchFields(session);
}

void MemoryPagePoll(Session& session, OnKey onKey) {
  BeginPoll(session.rig);
  if (!ReadStatusFields(session, session.rig.statusText, onKey)) return;
  ShowMemoryStatus(session);
}

}  // namespace velmaro
