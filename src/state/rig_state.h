#pragma once
// The program-wide state record and the scan settings it holds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cells.h"

#include "screen/color_scheme.h"
#include "screen/edit_field.h"
#include "state/radio.h"

namespace velmaro {

struct ScanSettings {
  std::string lower = ".030";
  std::string upper = "30.0";
  std::string increment = "1";
  std::string pause = "0.5";
};

struct RigState {
  std::int16_t modelIndex = 0;
  std::string modelName;
  std::string port;
  std::string otherPort;
  // The radio's status as last read, field by field: a field that a read
  // left unknown keeps what an earlier read found.
  RadioStatus status;
  // The VFO that the last status named or the last switch selected: the next
  // switch goes from it to the other (which VFO is tuned waits for the poll).
  std::optional<Vfo> selectedVfo;
  // The radio's own status text of the last read that had one (status.raw)
  // and that of the last redraw of the status fields: a change redraws them.
  std::string statusText;
  // How many characters of statusText the last status reply sent ("IF"
  // counted); the rest are those of the replies before.
  int statusLength = 0;
  std::string lastStatus;
  // status as the last redraw showed it (its lock aside, which has a field of its own).
  RadioStatus lastShown;
  // vfoAText and vfoBText as the last redraw of the status fields showed them.
  std::string lastVfoTexts;
  // The texts the status fields show.
  std::string vfoAText;
  std::string vfoBText;
  std::string modeName;
  std::string offsetText;
  // When the last good status reply came (monotonic seconds); -1: none yet,
  // or a key has changed the radio since.
  double statusTime = -1;
  // When the main screen reads the meters next (monotonic seconds).
  double meterDue = 0;
  bool lockOn = false;
  bool splitOn = false;
  bool ritOn = false;
  bool xitOn = false;
  bool transmitting = false;
  bool pollEnabled = true;
  bool repaintPending = false;
  bool mainScreenActive = false;
  // A page that shows no status fields stands (the about page): what a
  // network client changes meanwhile is drawn by the page that follows.
  bool statusHidden = false;
  // A network client's request cut the last status poll short; the next
  // one runs whole, so that the other VFO and the lock are still read.
  bool pollCutForClient = false;
  bool clientMayCutPoll = false;
  // The main screen's bottom border holds a notice of the last key (key i
  // that found the other port's device missing) until the next key.
  bool bottomNoticeShown = false;
  // What the mode field's unused cells show: blanks in the frame colour, or
  // the cell of a page's border that runs under the field.
  std::optional<ScreenCell> modeFieldPad;
  // The options of the next input field; every page sets those it needs.
  EditOptions edit;

  ColorScheme colors;
  ScanSettings scan;
};

// The VFO the program works on: that of the status, VFO A before one is known.
inline Vfo VfoInUse(const RigState& rig) { return rig.status.vfo.value_or(Vfo::kA); }

// A one-character marker that no status text equals: with it in lastStatus
// the next poll redraws every status field.
inline constexpr std::string_view kRedrawMarker = "*";

// The next status poll redraws every status field, changed or not.
inline void ForceStatusRedraw(RigState& rig) { rig.lastStatus = kRedrawMarker; }

// Pauses the status poll for as long as it lives: the poll shows only the
// clock, so it cannot put its exchanges between those of an operation. The
// poll runs again on every way out of the scope, a thrown program exit
// included.
class PollPause {
 public:
  explicit PollPause(RigState& rig) : rig_(rig), wasEnabled_(rig.pollEnabled) { rig_.pollEnabled = false; }
  ~PollPause() { rig_.pollEnabled = wasEnabled_; }
  PollPause(const PollPause&) = delete;
  PollPause& operator=(const PollPause&) = delete;

 private:
  RigState& rig_;
  bool wasEnabled_;
};

}  // namespace velmaro
