/*
 * Looks up the cursor-movement string of the terminal type in terminfo and throws when there is
 * none.
 */
#include "platform/terminal/terminal_capability.h"

#include <cstdlib>
#include <string>

#include "platform/process/process.h"

// After the standard headers: term.h defines macros with common names.
#include <curses.h>
#include <term.h>

namespace velmaro {

void RequireCursorAddressing(int outputFd) {
  int status = 0;
  if (setupterm(nullptr, outputFd, &status) != OK) return;
  const char* move = tigetstr("cup");
  // tigetstr gives null for an absent string, -1 for a name that is no string capability.
  const bool addressable = move != nullptr && move != reinterpret_cast<char*>(-1);
  // The test comes first because move points into the entry freed here.
  del_curterm(cur_term);
  cur_term = nullptr;
  if (!addressable) {
    const char* term = std::getenv("TERM");
    throw FatalError{std::string("the terminal \"") + (term != nullptr ? term : "") +
                         "\" cannot place the cursor: VELMARO needs a full-screen terminal "
                         "(TERM set to its type, such as xterm)",
                     1};
  }
}

}  // namespace velmaro
