#pragma once
// Hamlib's rigctld as the far end of a link: a child rigctld that the program
// starts for a radio on a serial device, on a free loopback port, or a
// rigctld (any server of its protocol) that already runs.

#include <memory>
#include <string>
#include <vector>

#include "platform/links/serial_link.h"

namespace velmaro {

// Where rigctld is looked for: every directory of the PATH text in order;
// the first that can be run, or "" and a message naming the package.
std::string FindRigctld(const std::string& path, std::string& error);

// The arguments a child rigctld runs with (after the program name): the
// model, the device and the speed, the loopback address and the port, and
// the VFO-aware form of the protocol (-o), in which every read names its VFO.
std::vector<std::string> RigctldArguments(const RigctldStart& start, int port);

// Starts rigctld (found on PATH) and connects to it. The link's bytes are
// the protocol's; rigctld's own output (its messages) comes out of the
// link's TakeNotes, never on the terminal. Closing the link lets rigctld
// answer what it was sent, then ends it; the child also ends when the
// program dies (a crash), after it has answered what the program wrote.
std::unique_ptr<SerialLink> OpenRigctldChild(const RigctldStart& start, std::string& error);
// The same with the program named (tests).
std::unique_ptr<SerialLink> OpenRigctldChild(const std::string& program, const RigctldStart& start, std::string& error);

// Runs "rigctld -l" (the models Hamlib has) and gives its output; false and
// a message naming the package when rigctld cannot be run.
bool ListRigctldModels(std::string& output, std::string& error);

}  // namespace velmaro
