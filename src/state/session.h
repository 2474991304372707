#pragma once
// Everything one run of the program holds: the platform, the text screen, the
// program-wide state and the records that single subsystems own.

#include <string>

#include "platform/platform.h"
#include "screen/text_screen.h"
#include "state/link_state.h"
#include "state/memory_state.h"
#include "state/rig_state.h"
#include "state/tune_state.h"

namespace velmaro {

struct SessionOptions {
  // The non-option words of the command line, joined with one blank.
  std::string commandLine;
  // Devices behind COM1 and COM2.
  std::string com1Device = "/dev/ttyS0";
  std::string com2Device = "/dev/ttyS1";
  // A device was named for a port (--com1, --com2, VELMARO_COM1/2): the port
  // is chosen, as by a word of the command line, and a failing link is never
  // switched silently to the other port.
  bool deviceNamed = false;
  // One line that the main screen shows in its bottom border at start-up
  // (a directory where nothing can be saved); empty: none.
  std::string startupNotice;
};

class Session {
 public:
  Session(Platform& platform, SessionOptions options);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Brings the terminal up to date with page 0 and the cursor.
  void Present();

  Platform& platform;
  SessionOptions options;
  TextScreen screen;
  RigState rig;
  LinkState link;
  TuneState tune;
  MemoryPageState memory;
};

}  // namespace velmaro
