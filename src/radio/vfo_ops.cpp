#include "radio/vfo_ops.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "radio/freq_text.h"
#include "radio/kenwood_radio.h"
#include "radio/radio_text.h"
#include "screen/big_text.h"
#include "screen/edit_field.h"
#include "screen/keys.h"
#include "screen/positions.h"
#include "state/session.h"

namespace velmaro {

namespace {

constexpr int kRefusalTone = 750;
// Frequencies are handled in units of 10 Hz, the finest the display shows.
constexpr std::int64_t kTensPerMegahertz = 100000;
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

std::string TwoDigits(std::int64_t value) {
  return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

// A frequency of 10 Hz units in the dotted form with whole megahertz (15.195.00).
std::string DottedText(std::int64_t tens) {
  const std::string kilohertz = std::to_string(1000 + (tens / 100) % 1000).substr(1);
  return std::to_string(tens / kTensPerMegahertz) + "." + kilohertz + "." + TwoDigits(tens % 100);
}

// A frequency of 10 Hz units as megahertz with five decimals (14.19520, .50001).
std::string MegahertzText(std::int64_t tens) {
  const std::int64_t whole = tens / kTensPerMegahertz;
  const std::string fraction = std::to_string(kTensPerMegahertz + tens % kTensPerMegahertz).substr(1);
  return (whole > 0 ? std::to_string(whole) : std::string()) + "." + fraction;
}

// The frequency of a VFO in units of 10 Hz, read from the radio, and its
// hundreds and tens of hertz as two digits; nothing when the radio did not
// answer with one.
std::optional<std::int64_t> QueryFrequency(Session& session, char letter, std::string& hertzDigits) {
  const std::optional<Hertz> hertz = SessionRadio(session).ReadFrequency(VfoOfLetter(letter));
  if (!hertz) return std::nullopt;
  const std::int64_t tens = *hertz / 10;
  hertzDigits = TwoDigits(tens % 100);
  return tens;
}

// Sends a frequency text to a VFO; text becomes its 11-digit form. A text
// that names no frequency goes nowhere: the tone, and false.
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

// Chooses the tuning step from the time since the last step and the hertz
// digits read now: 10 Hz after a pause, 100 Hz once the tens of hertz are 0,
// and 1 kHz after more than five 100 Hz decisions on a whole kilohertz.
void ChooseTuneStep(TuneState& tune, const std::string& hertzDigits, double now) {
  if (tune.tuneStepSize == 0 || now - tune.lastTuneTime > kTuneRestartSeconds) {
    tune.tuneStepSize = 10;
    tune.tuneRepeatCount = 0;
  } else if (hertzDigits[1] == '0') {
    tune.tuneStepSize = 100;
    if (tune.tuneRepeatCount < std::numeric_limits<std::int16_t>::max()) ++tune.tuneRepeatCount;
    if (tune.tuneRepeatCount > 5 && hertzDigits == "00") tune.tuneStepSize = 1000;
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
  std::string hertzDigits;
  const std::optional<std::int64_t> tens = QueryFrequency(session, letter, hertzDigits);
  const std::int64_t stepped = tens ? *tens + (up ? kTensPerMegahertz : -kTensPerMegahertz) : -1;
  // Without a frequency to step from, or below 0 Hz, nothing goes to the radio.
  if (stepped < 0) {
    Refuse(session);
    return;
  }
  std::string shown = DottedText(stepped);
  std::string text = shown;
  if (!SendFrequency(session, letter, text)) return;
  StripLeadingZeros(shown);
  ShowBigFrequency(session.screen, session.rig.colors, ReadoutForm(shown));
}

void TuneStep(Session& session, bool up) {
  TickerSuspension suspension(session.platform.ticker);
  RigState& rig = session.rig;
  TuneState& tune = session.tune;
  const char letter = TunedLetter(rig);
  std::string hertzDigits;
  const std::optional<std::int64_t> tens = QueryFrequency(session, letter, hertzDigits);
  if (!tens) {
    Refuse(session);
    DiscardWaitingKeys(session.platform);
    return;
  }
  ChooseTuneStep(tune, hertzDigits, session.platform.clock.Now());
  const std::int64_t step = tune.tuneStepSize / 10;
  const std::int64_t stepped = *tens + (up ? step : -step);
  if (stepped < 0) {
    Refuse(session);
    DiscardWaitingKeys(session.platform);
    return;
  }
  std::string digits = MegahertzText(stepped);
  if (!SendFrequency(session, letter, digits)) {
    DiscardWaitingKeys(session.platform);
    return;
  }
  // What the VFO now holds, for what reads it before the next status read
  // ("=" copies it).
  if (letter == 'A' || letter == 'B') (letter == 'A' ? rig.vfoAText : rig.vfoBText) = FrequencyDisplay(stepped * 10);

  const std::string field = ReadoutForm(DigitsToDisplay(digits));
  if (rig.mainScreenActive) {
    ShowBigFrequency(session.screen, session.rig.colors, field);
    const ScreenPosition place = fields::VfoField(letter);
    session.screen.PutText(VfoFieldForm(DigitsToDisplay(digits)), 0, place.row, place.col - kVfoFieldFormLead);
  } else {
    // The memory page shows the frequency after its "Freq.: " label.
    session.screen.PutText(MemoryPageFreqForm(DigitsToDisplay(digits)), 0, fields::kMemoryFreqValue.row,
                           fields::kMemoryFreqValue.col);
  }
  // The repeats of a held key that piled up meanwhile are lost, so that
  // releasing the key stops the tuning at once.
  DiscardWaitingKeys(session.platform);
}

}  // namespace velmaro
