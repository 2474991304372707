#pragma once
// The program-wide state record and the scan settings it holds.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/cells.h"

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

// Who keys the transmitter: the keyboard, a network client (its number and
// name: its \client_version, else its address) or the radio itself (its panel).
inline constexpr int kKeyboardKeyer = 0;
inline constexpr int kRadioKeyer = -1;
struct TransmitKeyer {
  int client = kRadioKeyer;
  std::string name;
};

// One transmission as it runs: who keyed it, when (monotonic seconds and
// the UTC text), on what frequency and mode.
struct Transmission {
  TransmitKeyer keyer;
  double since = 0;
  std::string utcStart;
  Hertz frequency = 0;
  std::string mode;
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
  // The next status poll redraws every status field, changed or not
  // (ForceStatusRedraw).
  bool redrawStatus = false;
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
  bool lockOn = false;
  bool splitOn = false;
  bool ritOn = false;
  bool xitOn = false;
  bool transmitting = false;
  // Who is about to key (set just before the keying command) and the
  // transmission that runs; the transmit watch keeps them.
  std::optional<TransmitKeyer> nextKeyer;
  std::optional<Transmission> transmission;
  // The title bar shows the transmission's keyer and length.
  bool keyerShown = false;
  bool pollEnabled = true;
  // A page waits for the user (an input field, the mode list, a question,
  // the file chooser) with no exchange of its own under way: the network
  // clients' settings may go to the radio, their fields drawn when the page
  // lets go (UserWait).
  int userWaits = 0;
  bool repaintPending = false;
  // The radio's capabilities changed: the main screen's key help follows.
  bool keyHelpStale = false;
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

// The next status poll redraws every status field, changed or not.
inline void ForceStatusRedraw(RigState& rig) { rig.redrawStatus = true; }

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

// Marks a wait for the user for as long as it lives (see RigState::userWaits).
// fieldsCovered: an input field stands where the status fields are, so they
// count as hidden meanwhile and are redrawn whole when the wait ends.
class UserWait {
 public:
  explicit UserWait(RigState& rig, bool fieldsCovered = false)
      : rig_(rig), covered_(fieldsCovered), wasHidden_(rig.statusHidden) {
    ++rig_.userWaits;
    if (covered_) rig_.statusHidden = true;
  }
  ~UserWait() {
    --rig_.userWaits;
    if (!covered_) return;
    rig_.statusHidden = wasHidden_;
    ForceStatusRedraw(rig_);
  }
  UserWait(const UserWait&) = delete;
  UserWait& operator=(const UserWait&) = delete;

 private:
  RigState& rig_;
  bool covered_;
  bool wasHidden_;
};

// A wait inside the program's own work with the radio (the link-failure
// dialog, the search for the radio): no user wait for as long as it lives,
// whatever page stands under it.
class NoUserWait {
 public:
  explicit NoUserWait(RigState& rig) : rig_(rig), saved_(rig.userWaits) { rig_.userWaits = 0; }
  ~NoUserWait() { rig_.userWaits = saved_; }
  NoUserWait(const NoUserWait&) = delete;
  NoUserWait& operator=(const NoUserWait&) = delete;

 private:
  RigState& rig_;
  int saved_;
};

}  // namespace velmaro
