#include "core/main_loop.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "about/about.h"
#include "controls/controls_page.h"
#include "core/band_keys.h"
#include "core/config.h"
#include "core/main_screen.h"
#include "core/status_poll.h"
#include "memory/memory_page.h"
#include "page/mode_change.h"
#include "page/vfo_ops.h"
#include "platform/process/process.h"
#include "radio/connect.h"
#include "radio/radio_text.h"
#include "radio/session_radio.h"
#include "radio/transmit_watch.h"
#include "scan/scan_page.h"
#include "screen/keys.h"
#include "screen/positions.h"
#include "state/session.h"

namespace velmaro {

namespace {

constexpr int kRefusalTone = 750;
constexpr int kExitTone = 1500;

void Refuse(Session& session) { session.platform.tone.Sound(kRefusalTone, kToneTick); }

// Esc: ask before ending; only "Y" ends the program, and nothing more goes to
// the radio, so a radio left transmitting or locked stays so.
void ConfirmExit(Session& session) {
  RigState& rig = session.rig;
  session.platform.tone.Sound(kExitTone, kToneTick);
  session.screen.PutTextAttr(" ARE YOU SURE (Y/N)? ", 0, 24, 56, rig.colors.inverse);
  session.screen.ShowCursor(24, 77);
  std::string answer;
  {
    const UserWait waiting(rig);
    answer = UpperCase(WaitOneKey(session.platform));
  }
  if (answer == "Y") {
    session.screen.Clear(rig.colors.normal, rig.colors.background);
    session.screen.HideCursor();
    session.Present();
    SaveConfiguration(session);
    // The band stack as it stands; a file that cannot be written costs only it.
    std::string error;
    SaveBandStack(session, error);
    EndProgram(0);
  }
  ForceStatusRedraw(rig);
  PaintLowerScreen(session);
}

void ShowAboutPage(Session& session) {
  ShowAbout(session);
  PaintMainScreen(session);
}

void EnterVfoA(Session& session) {
  EnterVfoFrequency(session, 'A', fields::kVfoA.row);
  ForceStatusRedraw(session.rig);
  PaintLowerScreen(session);
}

void EnterVfoB(Session& session) {
  EnterVfoFrequency(session, 'B', fields::kVfoB.row);
  ForceStatusRedraw(session.rig);
  PaintLowerScreen(session);
}

// The current VFO's frequency goes into the other VFO.
void CopyVfo(Session& session) {
  RigState& rig = session.rig;
  Radio& radio = SessionRadio(session);
  const bool fromA = rig.status.vfo == Vfo::kA;
  const std::optional<Hertz> hertz = TypedHertz(fromA ? rig.vfoAText : rig.vfoBText, radio.Caps());
  ForceStatusRedraw(rig);
  if (hertz) radio.SetFrequency(fromA ? Vfo::kB : Vfo::kA, *hertz);
}

void StepDown(Session& session) {
  StepMegahertz(session, false);
  ForceStatusRedraw(session.rig);
}

void StepUp(Session& session) {
  StepMegahertz(session, true);
  ForceStatusRedraw(session.rig);
}

void TuneDown(Session& session) { TuneStep(session, false); }
void TuneUp(Session& session) { TuneStep(session, true); }

void ToggleLock(Session& session) {
  RigState& rig = session.rig;
  SessionRadio(session).SetLock(!rig.lockOn);
  session.screen.PutText(rig.lockOn ? "    " : "LOCK", 0, fields::kLock.row, fields::kLock.col);
  rig.lockOn = !rig.lockOn;
}

void ToggleSplit(Session& session) {
  RigState& rig = session.rig;
  SessionRadio(session).SetSplit(!rig.splitOn);
  session.screen.PutText(rig.splitOn ? "     " : "SPLIT", 0, fields::kSplit.row, fields::kSplit.col);
  rig.splitOn = !rig.splitOn;
}

// The offset value after "XIT:" and before "KHz." comes with the next poll.
void ToggleXit(Session& session) {
  RigState& rig = session.rig;
  SessionRadio(session).SetXit(!rig.xitOn);
  session.screen.PutText(rig.xitOn ? std::string(10, ' ') : std::string("XIT:"), 0, fields::kXit.row, fields::kXit.col);
  rig.xitOn = !rig.xitOn;
}

void ToggleRit(Session& session) {
  RigState& rig = session.rig;
  SessionRadio(session).SetRit(!rig.ritOn);
  if (rig.ritOn) {
    session.screen.PutText("off" + std::string(14, ' '), 0, fields::kRit.row, fields::kRit.col);
  } else {
    session.screen.PutText("KHz.  <\x1b\x1a>", 0, 9, 65);
  }
  rig.ritOn = !rig.ritOn;
}

void ZeroOffset(Session& session) { SessionRadio(session).ZeroOffset(); }

// One step of the RIT/XIT offset. The poll shows only the clock meanwhile, so
// that it cannot put its exchanges between the step and the status query.
void StepOffset(Session& session, int steps) {
  RigState& rig = session.rig;
  const bool alone = OffsetWithoutSwitch(SessionRadio(session).Caps());
  if (!rig.ritOn && !rig.xitOn && !alone) return;
  const PollPause pause(rig);
  SessionRadio(session).StepOffset(steps);
  DiscardWaitingKeys(session.platform);
  ReadStatus(session, rig.statusText);
  rig.offsetText = OffsetDisplay(rig.status.ritOffset);
  if (rig.ritOn || alone) session.screen.PutText(rig.offsetText + " KHz.  <\x1b\x1a>", 0, fields::kRit.row, fields::kRit.col);
  if (rig.xitOn) {
    session.screen.PutText("XIT: " + OffsetDisplay(rig.status.xitOffset), 0, fields::kXit.row, fields::kXit.col);
  }
}

void OffsetUp(Session& session) { StepOffset(session, 1); }
void OffsetDown(Session& session) { StepOffset(session, -1); }

void ToggleTransmit(Session& session) {
  RigState& rig = session.rig;
  if (!rig.transmitting) NoteKeyer(rig, kKeyboardKeyer, "keyboard");
  SessionRadio(session).SetTransmit(!rig.transmitting);
  if (rig.transmitting) {
    session.screen.PutTextAttr(std::string(12, ' '), 0, fields::kTransmitting.row, fields::kTransmitting.col,
                               rig.colors.frame);
  } else {
    ShowTransmitting(session);
  }
  rig.transmitting = !rig.transmitting;
  WatchTransmitter(session);
  ShowTransmitKeyer(session);
}

void SelectMode(Session& session) {
  if (SessionRadio(session).Caps().modeList.empty()) {
    Refuse(session);
    return;
  }
  ChangeMode(session);
  PaintLowerScreen(session);
}

// Why key i stays on this port, in one line of the bottom border: a long
// device loses its start before the reason loses its end.
std::string DeviceRefusal(const RigState& rig, const std::string& device, const std::string& error) {
  const std::string head = "Stays on COM" + rig.port + ": cannot open COM" + rig.otherPort + " (";
  const std::string tail = "): " + error;
  std::string shown = device;
  const std::size_t room =
      kBottomNoticeWidth > head.size() + tail.size() ? kBottomNoticeWidth - head.size() - tail.size() : 0;
  if (shown.size() > room && room > 3) shown = "..." + shown.substr(shown.size() - (room - 3));
  return head + shown + tail;
}

// The radio on the other serial port (a Kenwood link's second port); the
// repaint names the new other port.
// The other port's device is opened before this one is let go: one that
// cannot be opened is refused with the reason in the bottom border, and the
// radio in use stays. (Both ports on one device: it is closed first, since
// it is held exclusively.)
void SelectOtherRadio(Session& session) {
  RigState& rig = session.rig;
  std::string error;
  const bool sameDevice = DeviceForPort(session, rig.otherPort, error) == DeviceForPort(session, rig.port, error);
  std::unique_ptr<SerialLink> channel;
  if (!sameDevice) {
    const std::string device = DeviceForPort(session, rig.otherPort, error);
    channel = session.platform.links.Open(device, error);
    if (!channel) {
      Refuse(session);
      ShowBottomNotice(session, DeviceRefusal(rig, device, error));
      rig.bottomNoticeShown = true;
      return;
    }
  }
  rig.port = rig.otherPort;
  if (channel) {
    ConnectRadio(session, std::move(channel));
  } else {
    ConnectRadio(session);
  }
  ForceStatusRedraw(rig);
  PaintMainScreen(session);
}

// The main status poll keeps running while the scan page is shown.
void ShowScanPage(Session& session) {
  RigState& rig = session.rig;
  ForceStatusRedraw(rig);
  ScanPage(session, rig.scan);
  ForceStatusRedraw(rig);
  PaintLowerScreen(session);
}

// The radio's controls page; the status poll keeps running meanwhile. A
// radio without any of its controls refuses the key.
void ShowControlsPage(Session& session) {
  if (!RadioHasControls(SessionRadio(session))) {
    Refuse(session);
    return;
  }
  RigState& rig = session.rig;
  ControlsPage(session);
  ForceStatusRedraw(rig);
  PaintLowerScreen(session);
}

// While the memory page is shown, the timer event fills the page's status box.
void ShowMemoryPage(Session& session) {
  Ticker& ticker = session.platform.ticker;
  ticker.Retarget([&session] { MemoryPagePoll(session); });
  session.rig.mainScreenActive = false;
  MemoryPage(session);
  ticker.Retarget([&session] { StatusPoll(session); });
  PaintMainScreen(session);
}

// Band key N: kBands[N].
template <std::size_t N>
void BandKey(Session& session) {
  TuneToBand(session, N);
  ForceStatusRedraw(session.rig);
}

using KeyOperation = void (*)(Session&);

// What a key does on a radio that lacks what it needs (a receiver as the
// R5000 lacks every transmitter control): refused with the tone, or nothing.
enum class OnLack { kRefuse, kIgnore };

struct KeyBinding {
  int code;  // the code of the key text's last character
  KeyOperation operation;
  bool RadioFeatures::*needs = nullptr;  // what the radio must have; none: every radio
  OnLack onLack = OnLack::kRefuse;
};

// Upper-case I, K, M and Q share their codes with PgUp, Left, Right and PgDn
// and act as those keys; F3 (61) acts as "=".
constexpr KeyBinding kKeyTable[] = {
    {'/', ShowAboutPage},
    {'h', ShowAboutPage},
    {'a', EnterVfoA},
    {'b', EnterVfoB},
    {'=', CopyVfo},
    {'v', SwitchVfo, &RadioFeatures::vfoSelect},
    {'d', StepDown},
    {'u', StepUp},
    {'l', ToggleLock, &RadioFeatures::lock},
    {'m', SelectMode},
    {'i', SelectOtherRadio, &RadioFeatures::otherPort},
    {'p', ShowScanPage},
    {'o', ShowMemoryPage},
    {'c', ShowControlsPage},
    {'s', ToggleSplit, &RadioFeatures::split},
    {'x', ToggleXit, &RadioFeatures::xit},
    {'r', ToggleRit, &RadioFeatures::rit},
    {'z', ZeroOffset, &RadioFeatures::offsetStep, OnLack::kIgnore},
    {77, OffsetUp, &RadioFeatures::offsetStep},
    {75, OffsetDown, &RadioFeatures::offsetStep},
    {81, TuneDown},
    {73, TuneUp},
    {' ', ToggleTransmit, &RadioFeatures::ptt},
    {27, ConfirmExit},
    {kBands[0].key, BandKey<0>},
    {kBands[1].key, BandKey<1>},
    {kBands[2].key, BandKey<2>},
    {kBands[3].key, BandKey<3>},
    {kBands[4].key, BandKey<4>},
    {kBands[5].key, BandKey<5>},
    {kBands[6].key, BandKey<6>},
    {kBands[7].key, BandKey<7>},
    {kBands[8].key, BandKey<8>},
    {kBands[9].key, BandKey<9>},
    {kBands[10].key, BandKey<10>},
    {kBands[11].key, BandKey<11>},
    {kBands[12].key, BandKey<12>},
    {kBands[13].key, BandKey<13>},
    {kBands[14].key, BandKey<14>},
};
static_assert(kBandCount == 15, "one binding per band above");

// The transmitter is keyed by the space bar alone: Alt+D shares its code 32,
// and Esc followed quickly by "d" (or both arriving together over a slow
// link) reads as Alt+D.
bool StandsInForTheSpaceBar(const std::string& key) { return KeyCode(key) == ' ' && key != " "; }

void Dispatch(Session& session, const std::string& key) {
  if (StandsInForTheSpaceBar(key)) {
    Refuse(session);
    return;
  }
  const int code = KeyCode(key);
  for (const KeyBinding& binding : kKeyTable) {
    if (binding.code != code) continue;
    if (binding.needs != nullptr && !(SessionRadio(session).Caps().has.*binding.needs)) {
      if (binding.onLack == OnLack::kRefuse) Refuse(session);
      return;
    }
    binding.operation(session);
    return;
  }
  Refuse(session);
}

}  // namespace

void RunMainLoop(Session& session) {
  RigState& rig = session.rig;
  for (;;) {
    const std::string key = ReadWaitingKey(session.platform);
    // The link-failure dialog cleared the screen and the user chose to retry.
    if (rig.repaintPending) {
      ForceStatusRedraw(rig);
      PaintMainScreen(session);
      rig.repaintPending = false;
    }
    if (rig.keyHelpStale) {
      rig.keyHelpStale = false;
      if (rig.mainScreenActive) PaintKeyHelp(session);
    }
    if (key.empty()) {
      WaitForActivity(session.platform);
      continue;
    }
    // A notice of the last key stands until the next one.
    if (rig.bottomNoticeShown) {
      ShowBottomNotice(session, session.options.startupNotice);
      rig.bottomNoticeShown = false;
    }
    Dispatch(session, key);
    // A key may have changed the radio: a client's next read asks it again.
    rig.statusTime = -1;
  }
}

}  // namespace velmaro
