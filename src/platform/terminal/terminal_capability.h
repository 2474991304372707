#pragma once
// What the program asks of the terminal before it takes it.

namespace velmaro {

// Throws FatalError (status 1) with a message naming TERM when the terminal
// on outputFd cannot place the cursor (TERM=dumb, an editor's shell buffer):
// the screen would come out as a stream of text. An unknown TERM passes,
// for curses to refuse.
void RequireCursorAddressing(int outputFd);

}  // namespace velmaro
