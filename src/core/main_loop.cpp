#include "core/main_loop.h"

#include "core/config.h"
#include "core/main_screen.h"
#include "core/session.h"
#include "platform/process.h"
#include "screen/keys.h"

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
  session.Present();
  const std::string answer = UpperCase(WaitOneKey(session.platform));
  if (answer == "Y") {
    session.screen.Clear(rig.colors.normal, rig.colors.background);
    session.screen.HideCursor();
    session.Present();
    SaveConfiguration(session);
    EndProgram(0);
  }
  rig.lastStatus = "*";
  PaintLowerScreen(session);
}

using KeyOperation = void (*)(Session&);

struct KeyBinding {
  int code;
  KeyOperation operation;
};

constexpr KeyBinding kKeyTable[] = {
    {27, ConfirmExit},
};

void Dispatch(Session& session, int code) {
  for (const KeyBinding& binding : kKeyTable) {
    if (binding.code == code) {
      binding.operation(session);
      return;
    }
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
      rig.lastStatus = "*";
      PaintMainScreen(session);
      rig.repaintPending = false;
    }
    if (key.empty()) {
      WaitForActivity(session.platform);
      continue;
    }
    Dispatch(session, KeyCode(key));
  }
}

}  // namespace velmaro
