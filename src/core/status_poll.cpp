#include "core/status_poll.h"

#include <array>
#include <string_view>
#include <utility>

#include "core/band_keys.h"
#include "core/main_screen.h"
#include "platform/links/line_server.h"
#include "radio/freq_text.h"
#include "radio/radio_text.h"
#include "radio/session_radio.h"
#include "radio/transmit_watch.h"
#include "screen/big_text.h"
#include "screen/keys.h"
#include "screen/positions.h"
#include "state/session.h"

namespace velmaro {

namespace {

// The characters of a status text ("IF" and 33 status characters).
constexpr int kStatusCharacters = 35;
// The mode field: the longest mode name ("FSK-R") with a blank either side.
constexpr std::size_t kModeFieldWidth = 7;

// The RIT field: its label "RIT: " from column 54, the offset or "off" after it.
constexpr int kRitLabelColumn = 54, kRitFieldWidth = 22;

// The VFO name field holds "VFO A", "VFO B" or "MEM" and blanks.
constexpr std::size_t kVfoNameWidth = 5;

// The display text of the VFO in use; on a memory channel the frequency of
// the status, which is the channel's.
std::string CurrentVfoText(const RigState& rig) {
  switch (VfoInUse(rig)) {
    case Vfo::kMemory: return FrequencyDisplay(rig.status.frequency);
    case Vfo::kB: return rig.vfoBText;
    case Vfo::kA: break;
  }
  return rig.vfoAText;
}

std::string VfoName(const RigState& rig) {
  std::string name;
  if (rig.status.vfo) name = *rig.status.vfo == Vfo::kMemory ? "MEM" : *rig.status.vfo == Vfo::kB ? "VFO B" : "VFO A";
  if (name.size() < kVfoNameWidth) name.resize(kVfoNameWidth, ' ');
  return name;
}

// Both VFO field texts as the last redraw showed them.
std::string ShownVfoTexts(const RigState& rig) { return rig.vfoAText + "/" + rig.vfoBText; }

// The status without its lock, as the redraw compares it.
RadioStatus WithoutLock(RadioStatus status) {
  status.lock.reset();
  return status;
}

// The switches of the status, as the pages keep them between polls.
void TakeFlags(RigState& rig) {
  rig.ritOn = rig.status.rit.value_or(false);
  rig.xitOn = rig.status.xit.value_or(false);
  rig.splitOn = rig.status.split.value_or(false);
  rig.transmitting = rig.status.transmitting.value_or(false);
}

void RedrawStatusFields(Session& session, const std::string& readout) {
  RigState& rig = session.rig;
  TextScreen& screen = session.screen;
  rig.lastStatus = rig.statusText;
  rig.redrawStatus = false;
  rig.lastShown = WithoutLock(rig.status);
  rig.lastVfoTexts = ShownVfoTexts(rig);
  ShowBigFrequency(session.screen, session.rig.colors, readout);
  ShowRadioTitle(session);
  screen.PutText(VfoName(rig), 0, 6, 3);
  ShowModeField(session);
  screen.PutText(VfoFieldForm(rig.vfoAText), 0, fields::kVfoA.row, fields::kVfoA.col - kVfoFieldFormLead);
  screen.PutText(VfoFieldForm(rig.vfoBText), 0, fields::kVfoB.row, fields::kVfoB.col - kVfoFieldFormLead);
  TakeFlags(rig);
  rig.offsetText = OffsetDisplay(rig.status.ritOffset);
  // "off" and the blanks after it bring back the fixed label "RIT: off". A
  // transmitter without RIT has the field blank; a receiver shows it off.
  const RadioCaps& caps = SessionRadio(session).Caps();
  if (OffsetWithoutSwitch(caps)) {
    screen.PutText("RIT: " + rig.offsetText + " KHz.  <\x1b\x1a>", 0, fields::kRit.row, kRitLabelColumn);
  } else if (!caps.has.rit && !caps.receiverOnly) {
    screen.PutText(std::string(kRitFieldWidth, ' '), 0, fields::kRit.row, kRitLabelColumn);
  } else if (rig.ritOn) {
    screen.PutText(rig.offsetText + " KHz.  <\x1b\x1a>", 0, fields::kRit.row, fields::kRit.col);
  } else {
    screen.PutText("off" + std::string(14, ' '), 0, fields::kRit.row, fields::kRit.col);
  }
  if (rig.xitOn) {
    screen.PutText("XIT: " + OffsetDisplay(rig.status.xitOffset), 0, fields::kXit.row, fields::kXit.col);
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

void TakeStatus(Session& session, const RadioStatus& read) {
  RigState& rig = session.rig;
  RadioStatus& status = rig.status;
  const auto take = [](auto& field, const auto& value) {
    if (value) field = value;
  };
  take(status.vfo, read.vfo);
  take(rig.selectedVfo, read.vfo);
  take(status.frequency, read.frequency);
  take(status.vfoA, read.vfoA);
  take(status.vfoB, read.vfoB);
  take(status.mode, read.mode);
  take(status.split, read.split);
  take(status.transmitVfo, read.transmitVfo);
  take(status.rit, read.rit);
  take(status.xit, read.xit);
  take(status.ritOffset, read.ritOffset);
  take(status.xitOffset, read.xitOffset);
  take(status.lock, read.lock);
  take(status.transmitting, read.transmitting);
  take(status.memoryChannel, read.memoryChannel);
  // What the radio no longer answers (its read left out of the poll) shows
  // blank, not as it was last read.
  const RadioFeatures& has = SessionRadio(session).Caps().has;
  if (!has.split) status.split.reset();
  if (!has.rit) status.rit.reset();
  if (!has.xit) status.xit.reset();
  if (!has.lock) status.lock.reset();
  NoteBandInUse(session, read);
  // The radio's own status text: what the reply sent laid over the last
  // one, so that fields a short reply lacks keep what the replies before said.
  if (!read.raw.empty()) {
    std::string text = StatusField(rig.statusText, 1, static_cast<int>(read.raw.size()));
    text.replace(0, static_cast<std::size_t>(read.rawLength), read.raw, 0, static_cast<std::size_t>(read.rawLength));
    status.raw = rig.statusText = text;
    rig.statusLength = read.rawLength;
  } else if (read.frequency || read.vfo) {
    // A radio without a status text of its own: what it read is all known.
    rig.statusLength = kStatusCharacters;
  }
  if (read.vfoA) rig.vfoAText = FrequencyDisplay(read.vfoA);
  if (read.vfoB) rig.vfoBText = FrequencyDisplay(read.vfoB);
  // The name the radio gives the mode; a mode without a name leaves the
  // last name shown.
  if (read.mode) {
    if (const std::string_view name = ModeNameOf(SessionRadio(session).Caps(), *read.mode); !name.empty()) {
      rig.modeName = name;
    }
  }
  // A status read changes what a client of the rig server reads.
  if (!read.raw.empty() || read.frequency || read.vfo) rig.statusTime = session.platform.clock.Now();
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

// The status and both VFOs, read into the state. False when a waiting key
// ended the read between its exchanges: what was read is kept, nothing is drawn.
bool ReadStatusFields(Session& session, OnKey onKey) {
  bool yielded = false;
  StatusRequest request;
  request.stop = [&] { return yielded = yielded || Yields(session, onKey); };
  TakeStatus(session, SessionRadio(session).ReadStatus(request));
  return !yielded;
}

}  // namespace

void ReadStatus(Session& session, std::string& statusText) {
  ReadStatusFields(session, OnKey::kFinish);
  statusText = session.rig.statusText;
}

void ReadLock(Session& session) {
  StatusRequest request;
  request.status = false;
  request.bothVfos = false;
  request.lock = true;
  const RadioStatus read = SessionRadio(session).ReadStatus(request);
  TakeStatus(session, read);
  // A lock the radio did not report shows as off.
  session.rig.lockOn = read.lock.value_or(false);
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

// The memory page's status box, with the transmitter as the title bar shows
// it (a network client may key the radio while the page is shown).
void ShowMemoryStatus(Session& session) {
  RigState& rig = session.rig;
  TextScreen& screen = session.screen;
  screen.PutText("Freq.: " + MemoryPageFreqForm(CurrentVfoText(rig)), 0, fields::kMemoryFreq.row,
                 fields::kMemoryFreq.col);
  screen.PutText("VFO..: " + VfoName(rig), 0, fields::kMemoryVfo.row, fields::kMemoryVfo.col);
  screen.PutText("MODE.: " + rig.modeName + " ", 0, fields::kMemoryMode.row, fields::kMemoryMode.col);
  rig.transmitting = rig.status.transmitting.value_or(false);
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
  // The transmitter's keyer and time limit, every second (inside an
  // operation's own exchanges the receive command goes straight out).
  WatchTransmitter(session, rig.pollEnabled || rig.userWaits > 0);
  ShowTransmitKeyer(session);
  // An operation that runs several exchanges of its own has the poll show only the clock.
  if (!rig.pollEnabled) return;
  BeginPoll(rig);

  // A poll that a key ended draws nothing: the next one finds the changes.
  if (!ReadStatusFields(session, onKey)) return;
  const std::string readout = ReadoutForm(CurrentVfoText(rig));
  // Redraw only what changed (the status, or the frequency of the VFO not in
  // use, which the status does not carry); ForceStatusRedraw has every field
  // redrawn.
  if (rig.redrawStatus || rig.statusText != rig.lastStatus || WithoutLock(rig.status) != rig.lastShown ||
      ShownVfoTexts(rig) != rig.lastVfoTexts) {
    RedrawStatusFields(session, readout);
  }

  // A key that ends the poll here leaves the lock as last read.
  if (!Yields(session, onKey)) ReadLock(session);
  ShowSwitchFields(session);
}

void ShowStatus(Session& session) {
  RigState& rig = session.rig;
  if (!rig.mainScreenActive || rig.statusHidden) {
    TakeFlags(rig);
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
  if (!ReadStatusFields(session, onKey)) return;
  ShowMemoryStatus(session);
}

}  // namespace velmaro
