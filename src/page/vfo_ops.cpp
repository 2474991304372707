#include "page/vfo_ops.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "radio/freq_text.h"
#include "radio/radio_text.h"
#include "radio/session_radio.h"
#include "screen/big_text.h"
#include "screen/edit_field.h"
#include "screen/keys.h"
#include "screen/positions.h"
#include "state/session.h"

namespace velmaro {

namespace {

constexpr int kRefusalTone = 750;
// Frequencies are tuned to 10 Hz, the finest the display shows.
constexpr Hertz kTenHertz = 10;
constexpr Hertz kMegahertz = 1'000'000;
// A pause longer than this between two tuning steps starts again at 10 Hz.
constexpr double kTuneRestartSeconds = 0.75;

// Keeps the status poll's timer event suspended for one operation; the ticks
// that fall due meanwhile are dropped.
class TickerSuspension {
 public:
  explicit TickerSuspension(Ticker& ticker) : ticker_(ticker) { ticker_.Suspend(); }
  ~TickerSuspension() { ticker_.Resume(); }
  TickerSuspension(const TickerSuspension&) = delete;
  TickerSuspension& operator=(const TickerSuspension&) = delete;

 private:
  Ticker& ticker_;
};

// The letter of the VFO tuned: that in use, VFO A on a memory channel.
char TunedLetter(const RigState& rig) { return VfoInUse(rig) == Vfo::kB ? 'B' : 'A'; }

Vfo VfoOfLetter(char letter) { return letter == 'B' ? Vfo::kB : Vfo::kA; }

void Refuse(Session& session) { session.platform.tone.Sound(kRefusalTone, kToneTick); }

// The frequency of a VFO as the radio reads it, to 10 Hz (the finest the
// display shows); nothing when the radio did not answer with one.
std::optional<Hertz> QueryFrequency(Session& session, char letter) {
  const std::optional<Hertz> hertz = SessionRadio(session).ReadFrequency(VfoOfLetter(letter));
  if (!hertz) return std::nullopt;
  return *hertz / kTenHertz * kTenHertz;
}

// Sends a typed frequency text to a VFO; text becomes its 11-digit form. A
// text that names no frequency goes nowhere: the tone, and false.
bool SendFrequency(Session& session, char letter, std::string& text) {
  Radio& radio = SessionRadio(session);
  const std::optional<Hertz> hertz = TypedHertz(text, radio.Caps());
  if (!hertz) {
    Refuse(session);
    return false;
  }
  radio.SetFrequency(VfoOfLetter(letter), *hertz);
  text = ElevenDigits(*hertz);
  return true;
}

std::string WithoutLeadingBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// Chooses the tuning step from the time since the last step and the
// frequency read now: 10 Hz after a pause, 100 Hz once its tens of hertz are
// 0, and 1 kHz after more than five 100 Hz decisions on a whole kilohertz.
void ChooseTuneStep(TuneState& tune, Hertz hertz, double now) {
  if (tune.tuneStepSize == 0 || now - tune.lastTuneTime > kTuneRestartSeconds) {
    tune.tuneStepSize = 10;
    tune.tuneRepeatCount = 0;
  } else if (hertz / kTenHertz % 10 == 0) {
    tune.tuneStepSize = 100;
    if (tune.tuneRepeatCount < std::numeric_limits<std::int16_t>::max()) ++tune.tuneRepeatCount;
    if (tune.tuneRepeatCount > 5 && hertz % 1000 == 0) tune.tuneStepSize = 1000;
  }
  tune.lastTuneTime = now;
}

}  // namespace

void EnterVfoFrequency(Session& session, char letter, int row) {
  RigState& rig = session.rig;
  rig.edit.inverse = true;
  // Only the clock runs while the user types.
  const PollPause pause(rig);
  std::string text = EntryForm(letter == 'A' ? rig.vfoAText : rig.vfoBText);
  // The field form of 1000 MHz and more starts a column before the entry
  // field: that column is blanked, so nothing of it stands before the text typed.
  session.screen.PutText(" ", 0, row, fields::kVfoA.col - kVfoFieldFormLead);
  int result = 1;
  {
    // The field stands over VFO A's or B's: what a client changes meanwhile
    // is drawn when the field has gone.
    const UserWait waiting(rig, true);
    EditField(session.screen, session.platform, session.rig.colors, session.rig.edit, row, fields::kVfoA.col, result,
              text);
  }
  text = WithoutLeadingBlanks(text);
  if (!SendFrequency(session, letter, text)) return;
  // The frequency sent shows at once, as a tuning step's does; the next
  // poll shows what the radio took.
  const std::string shown = DigitsToDisplay(text);
  if (letter == TunedLetter(rig)) ShowBigFrequency(session.screen, session.rig.colors, ReadoutForm(shown));
  const ScreenPosition place = fields::VfoField(letter);
  session.screen.PutText(VfoFieldForm(shown), 0, place.row, place.col - kVfoFieldFormLead);
}

void SwitchVfo(Session& session) {
  RigState& rig = session.rig;
  // From VFO A to B, from anything else (B, a memory channel, none known
  // yet) to A; kept, so that the next switch before a poll goes back.
  rig.selectedVfo = rig.selectedVfo == Vfo::kA ? Vfo::kB : Vfo::kA;
  SessionRadio(session).SelectVfo(*rig.selectedVfo);
}

void StepMegahertz(Session& session, bool up) {
  TickerSuspension suspension(session.platform.ticker);
  const char letter = TunedLetter(session.rig);
  const std::optional<Hertz> hertz = QueryFrequency(session, letter);
  const Hertz stepped = hertz ? *hertz + (up ? kMegahertz : -kMegahertz) : -1;
  // Without a frequency to step from, or below 0 Hz, nothing goes to the radio.
  if (stepped < 0) {
    Refuse(session);
    return;
  }
  SessionRadio(session).SetFrequency(VfoOfLetter(letter), stepped);
  ShowBigFrequency(session.screen, session.rig.colors, ReadoutForm(FrequencyDisplay(stepped)));
}

void TuneStep(Session& session, bool up) {
  TickerSuspension suspension(session.platform.ticker);
  RigState& rig = session.rig;
  TuneState& tune = session.tune;
  const char letter = TunedLetter(rig);
  const std::optional<Hertz> hertz = QueryFrequency(session, letter);
  if (!hertz) {
    Refuse(session);
    DiscardWaitingKeys(session.platform);
    return;
  }
  ChooseTuneStep(tune, *hertz, session.platform.clock.Now());
  const Hertz stepped = *hertz + (up ? tune.tuneStepSize : -tune.tuneStepSize);
  if (stepped < 0) {
    Refuse(session);
    DiscardWaitingKeys(session.platform);
    return;
  }
  SessionRadio(session).SetFrequency(VfoOfLetter(letter), stepped);
  // The text is made here, where it is drawn. What the VFO now holds stands
  // for what reads it before the next status read ("=" copies it).
  const std::string display = FrequencyDisplay(stepped);
  (letter == 'A' ? rig.vfoAText : rig.vfoBText) = display;
  if (rig.mainScreenActive) {
    ShowBigFrequency(session.screen, session.rig.colors, ReadoutForm(display));
    const ScreenPosition place = fields::VfoField(letter);
    session.screen.PutText(VfoFieldForm(display), 0, place.row, place.col - kVfoFieldFormLead);
  } else {
    // The memory page shows the frequency after its "Freq.: " label.
    session.screen.PutText(MemoryPageFreqForm(display), 0, fields::kMemoryFreqValue.row, fields::kMemoryFreqValue.col);
  }
  // The repeats of a held key that piled up meanwhile are lost, so that
  // releasing the key stops the tuning at once.
  DiscardWaitingKeys(session.platform);
}

}  // namespace velmaro
