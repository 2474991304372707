#include "core/band_keys.h"

#include <algorithm>
#include <string>

#include "core/main_screen.h"
#include "core/status_poll.h"
#include "radio/session_radio.h"
#include "screen/keys.h"
#include "state/band_stack.h"
#include "state/session.h"

namespace velmaro {

namespace {

constexpr int kRefusalTone = 750;

bool InRanges(const std::vector<HertzRange>& ranges, Hertz hertz) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [hertz](const HertzRange& range) { return hertz >= range.low && hertz <= range.high; });
}

bool TakesMode(const RadioCaps& caps, ModeId mode) {
  return std::any_of(caps.modes.begin(), caps.modes.end(), [mode](const ModeInfo& info) { return info.id == mode; });
}

}  // namespace

void LoadBandStack(Session& session) {
  std::string content;
  std::string error;
  session.bands.entries = session.platform.files.ReadTextFile(kBandStackFileName, content, error)
                              ? ParseBandStack(content).entries
                              : BandStack{}.entries;
}

bool SaveBandStack(Session& session, std::string& error) {
  return session.platform.files.ReplaceTextFile(kBandStackFileName, BandStackText(session.bands), error);
}

bool RadioHasBand(const RadioCaps& caps, std::size_t band) {
  // A radio that names no ranges is taken at its word on whatever it is sent.
  return caps.receive.empty() || InRanges(caps.receive, kBands[band].calling);
}

void NoteBandInUse(Session& session, const RadioStatus& read) {
  // Only a read that reported both, of a VFO: a memory channel is not a use
  // of the band, and a frequency without its mode would keep an old band's mode.
  if (!read.frequency || !read.mode || session.rig.status.vfo == Vfo::kMemory) return;
  NoteBandUse(session.bands, *read.frequency, *read.mode);
}

void TuneToBand(Session& session, std::size_t band) {
  RigState& rig = session.rig;
  Radio& radio = SessionRadio(session);
  const RadioCaps& caps = radio.Caps();
  if (!RadioHasBand(caps, band)) {
    session.platform.tone.Sound(kRefusalTone, kToneTick);
    return;
  }
  // A fresh read first: the band being left keeps where it was really left.
  ReadStatus(session, rig.statusText);
  Vfo vfo = VfoInUse(rig);
  if (vfo == Vfo::kMemory) {
    if (!caps.has.vfoSelect) {
      session.platform.tone.Sound(kRefusalTone, kToneTick);
      return;
    }
    radio.SelectVfo(Vfo::kA);
    vfo = Vfo::kA;
  }
  BandEntry target = BandTarget(session.bands, band);
  // A remembered frequency this radio cannot tune (another radio's) gives
  // way to the calling frequency.
  if (!caps.receive.empty() && !InRanges(caps.receive, target.frequency)) {
    target = BandEntry{kBands[band].calling, kBands[band].mode};
  }
  radio.SetFrequency(vfo, target.frequency);
  if (target.mode && TakesMode(caps, *target.mode)) radio.SetMode(*target.mode);
  // Keys that piled up meanwhile (a held key's repeats, a paste) are dropped,
  // as after a tuning step: each would cost the line a read and two settings.
  DiscardWaitingKeys(session.platform);
  // What a run killed while it wrote the file left behind goes at the first
  // band key of this run (looking for it lists the directory: not at start-up).
  if (!session.bands.temporariesSwept) {
    session.platform.files.RemoveStaleTemporaries(kBandStackFileName);
    session.bands.temporariesSwept = true;
  }
  std::string error;
  if (!SaveBandStack(session, error)) {
    std::string notice = "The band stack was not saved: ";
    notice += error;
    ShowBottomNotice(session, notice);
    rig.bottomNoticeShown = true;
  }
}

}  // namespace velmaro
