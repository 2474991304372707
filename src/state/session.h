#pragma once
// Everything one run of the program holds: the platform, the text screen, the
// program-wide state and the records that single subsystems own.

#include <memory>
#include <string>

#include "platform/platform.h"
#include "screen/text_screen.h"
#include "state/band_stack.h"
#include "state/link_state.h"
#include "state/memory_state.h"
#include "state/radio.h"
#include "state/rig_state.h"
#include "state/scan_chart.h"
#include "state/tune_state.h"

namespace velmaro {

// The radio behind Hamlib's rigctld; neither a model nor a server: the
// Kenwood link.
struct HamlibChoice {
  int model = 0;       // Hamlib's model number: a child rigctld for it
  int speed = 0;       // its serial speed; 0: the model's own
  std::string device;  // the radio's device (COM1's)
  std::string server;  // HOST:PORT of a running server
};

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
  HamlibChoice hamlib;
  // --tx-limit: a transmitter keyed this many seconds goes back to receive
  // (0: no limit); --tx-log: the transmit journal's file ("": none).
  double txLimitSeconds = 0;
  std::string txLogPath;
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
  // The frequency and mode last used on each band (the band keys).
  BandStack bands;
  // The scan page's band chart (radios with an S-meter).
  ScanChart chart;
  // The radio the program works on; the Kenwood serial link unless the
  // program core put another link here (radio/kenwood_radio.h: SessionRadio).
  std::unique_ptr<Radio> radio;
};

}  // namespace velmaro
