#include "core/startup.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "about/about.h"
#include "core/band_keys.h"
#include "core/command_line.h"
#include "core/config.h"
#include "core/link_notice.h"
#include "core/main_loop.h"
#include "core/main_screen.h"
#include "core/status_poll.h"
#include "platform/process/process.h"
#include "radio/hamlib_radio.h"
#include "radio/kenwood_radio.h"
#include "screen/display.h"
#include "server/rig_server.h"
#include "state/session.h"

namespace velmaro {

namespace {

// Cursor shapes in scan lines: a colour display has 8 of them, a monochrome one 14.
constexpr int kColorCursorEnd = 7, kMonochromeCursorEnd = 13;

// Text mode on page 0 comes up blank in light grey on black.
constexpr int kTextModeForeground = 7, kTextModeBackground = 0;

}  // namespace

void RunProgram(Session& session) {
  RigState& rig = session.rig;
  TextScreen& screen = session.screen;

  // The session holds the state record with its start-up values.
  rig.pollEnabled = true;
  rig.scan = ScanSettings{".030", "30.0", "1", "0.5"};

  screen.Clear(kTextModeForeground, kTextModeBackground);

  const DisplayInfo display = DetectDisplay(session.platform.terminal);
  const bool colorDisplay = (display.flags & kColorDisplay) != 0;
  screen.cursor.shapeStart = 0;
  screen.cursor.shapeEnd = colorDisplay ? kColorCursorEnd : kMonochromeCursorEnd;
  rig.colors = ColorSchemeFor(colorDisplay);

  session.platform.terminal.SetDefaultColors(rig.colors.normal, rig.colors.background);

  // Port 1 also stands for a file that holds no port field. (Built from a
  // character: GCC 12 warns wrongly about assigning the one-letter literal.)
  rig.port = std::string(1, '1');
  const bool configured = LoadConfiguration(session);
  LoadBandStack(session);
  rig.port = PortForCommandLine(session.options.commandLine, rig.port);

  // A radio behind Hamlib's rigctld takes the place of the Kenwood link
  // (before the rig server, which works on the session's radio).
  std::unique_ptr<HamlibRadio> hamlib = MakeHamlibRadio(session);
  const bool throughHamlib = hamlib != nullptr;
  if (throughHamlib) session.radio = std::move(hamlib);

  // The title bar with its running clock stands while the radio is looked
  // for, here and after a "Y" in the link-failure dialog.
  session.link.paintTitleBar = [&session] { PaintTitleBar(session); };
  InstallLinkObserver(session);
  screen.Clear(rig.colors.normal, rig.colors.background);
  PaintTitleBar(session);

  // The network clients share the radio from here on, answered while it is
  // looked for and while the about page waits for its key; the server's end
  // puts a transmitter they keyed back to receive, however the program ends.
  std::optional<RigServer> server;
  if (session.platform.lines != nullptr) {
    server.emplace(session, *session.platform.lines,
                   RigServerHooks{[&session] { ReadStatus(session, session.rig.statusText); },
                                  [&session] { ShowStatus(session); }});
  }

  // The radio is opened and identified first: a device that cannot be
  // opened is reported before the about page of a first start, and clients
  // are answered from the first second.
  SessionRadio(session).Connect();
  if (throughHamlib) rig.modelName = session.radio->Caps().name;

  // A first start: the about page, over a radio already identified.
  if (!configured) ShowAbout(session);

  session.platform.ticker.Arm([&session] { StatusPoll(session); });

  PaintMainScreen(session);
  // What a run killed while it saved the settings left behind: looking for
  // it lists the directory, so it waits until the main screen stands.
  session.platform.files.RemoveStaleTemporaries(kConfigFileName);
  RunMainLoop(session);
}

}  // namespace velmaro
