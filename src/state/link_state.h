#pragma once
// The state that the command transaction keeps for the whole run.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/links/serial_link.h"
#include "state/radio.h"

namespace velmaro {

// How SendCommand (radio/send_command.cpp) gets the link back after failures.
//
// One transaction: discard what waits on the line, send the command, read the
// reply until its ";", its length or the 0.2-second deadline. A time-out or a
// reply that does not answer the command (its two letters first, ";" last, no
// "E" or "?"; "ID" with three digits) counts one more in failureCount, and such
// a reply waits out the deadline as silence would; a whole reply sets it back
// to 0. Above 5 failures the "I/O Waiting!" notice stands
// (waitNoticeShown; the observer paints it) until a whole reply comes; a key
// pressed meanwhile (the observer reads it) drops the link (channel closed, modelIndex 0, portSwitched false). From 10
// failures on the command is no longer sent, the transaction only waits for a
// reply; above 1000 it ends at once as a link error, failureCount from 0.
//
// A link error (no channel, the channel failing) abandons the transaction and
// the recovery decides, in this order:
//  1. No radio identified yet (modelIndex 0), no words on the command line,
//     no device named (SessionOptions::deviceNamed) and portSwitched still
//     false: rig.port becomes the other port,
//     portSwitched becomes true, and RebuildLink(retry answered: no) opens it.
//     Outside a rebuild the transaction then runs again on the new port;
//     inside one it returns, and the running rebuild goes on.
//  2. Otherwise a tone, and failureCount counts one more. Up to 5 failures the
//     transaction returns, the reply holding what had arrived (blanks
//     where nothing did); the next command tries again.
//  3. Above 5 the link-failure dialog asks "Do you want to try again (Y/N)?".
//     Anything but "Y" ends the program; "Y" closes the channel, sets
//     modelIndex to 0 and calls RebuildLink(retry answered: yes).
//
// RebuildLink runs ConnectRadio (open rig.port, "AI0" whatever the count,
// "ID" until a radio answers), whose own transactions may fail and need the
// link rebuilt again. When the port cannot be opened after a "Y", the dialog
// says why and asks again.
// Such a request is left in LinkRebuild for the rebuild that is already
// running, so rebuilds never nest: ConnectRadio sees `again`, stops, and the
// running rebuild calls it once more. When the last ConnectRadio is done and
// a "Y" was answered on the way, the retry finishes: portSwitched and
// failureCount back to false and 0, the screen cleared and repaintPending set
// for the page in front to paint itself again. LinkRebuild is all false again
// once the rebuild ends, however it ends.
struct LinkRebuild {
  bool active = false;         // a rebuild is running ConnectRadio
  bool again = false;          // connect again once this ConnectRadio stops
  bool retryAnswered = false;  // the dialog was answered "Y" meanwhile
};

struct LinkState {
  // Failed transactions in a row (time-outs, replies with "E" or "?", link
  // errors); 0 after a whole reply or a retry.
  std::int16_t failureCount = 0;
  // The "I/O Waiting!" notice stands on the screen.
  bool waitNoticeShown = false;
  // The silent switch to the other port has been made for this
  // identification; false again after a retry or a key that dropped the link.
  bool portSwitched = false;
  // A "TX" went out and no "RX" since: the receive command is armed to go
  // out by itself if the program ends by a signal (on whichever link is open).
  bool transmitterKeyed = false;
  // The open radio channel; empty while the port is closed.
  std::unique_ptr<SerialLink> channel;
  LinkRebuild rebuild;
  // Draws the title bar on the cleared screen while a "Y" of the dialog
  // reconnects, so that its clock runs meanwhile; set by the program's core.
  std::function<void()> paintTitleBar;
  // Where the link reports that it waits or has failed (the notice and the
  // dialog); set by the program's core. None: nothing is shown and a failed
  // link ends the program as a "no" would.
  std::unique_ptr<LinkObserver> observer;
};

}  // namespace velmaro
