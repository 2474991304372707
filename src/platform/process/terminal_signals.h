#pragma once
// The signals that concern the terminal, process-wide.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT end the program. While it blocks in the
// waiter, the handler only records the signal and the waiter throws
// ProgramExit{128 + signal}, so every guard unwinds and the terminal is
// restored on the normal path. Outside a wait (drawing, a computation) the
// program is given one second to reach its next wait; a program that does not
// get there, or a second such signal, has the terminal put back by the handler
// itself (async-signal-safe calls only) and ends with _exit(128 + signal).
// SIGTSTP puts the terminal back before the program stops and takes it again
// on continue; SIGWINCH is recorded for the renderer; crashes (SIGSEGV,
// SIGABRT, ...) put the terminal back and then take their usual course.
// Whichever way a signal ends the program, the emergency bytes armed for a
// keyed transmitter go out first (platform/emergency_receive.h). A terminal
// that went away without a SIGHUP reaching the program is noted as one
// (NoteTerminalLost) and ends it the same way at its next wait.

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace velmaro::terminal_signals {

// Takes over the signals for the terminal on the descriptors; shell holds the
// terminal modes to put back. Safe to call again after Uninstall.
void Install(int inputFd, int outputFd, const termios& shell);
// What to set when the program takes the terminal again after a stop, and the
// control sequences that leave (restore) and enter (reenter) the program's
// screen; both are written from signal handlers, so they are copied now.
void SetProgramModes(const termios& program);
void SetEscapes(std::string_view restore, std::string_view reenter);
// Gives the signals back to their previous handlers.
void Uninstall();

// The signal that asked the program to end, 0 when none did.
int ExitSignal();
// The terminal has gone without a hang-up signal reaching the program (its
// input ended or failed, or it reports a hang-up or an error): the program
// ends at its next wait as on SIGHUP. Not for signal handlers.
void NoteTerminalLost();
// True once after the terminal changed size.
bool TakeResized();
// True once after the program was continued: the terminal's contents are lost.
bool TakeContinued();

// The signals that concern the waiter (the exit signals, SIGTSTP, SIGCONT,
// SIGWINCH); held back while the screen is written, so that a stop never
// cuts a control sequence in two. SetWaiting tells the handlers that the
// program is at its wait: from the last look at the flags to the end of the
// poll, where a handler only records its signal.
const sigset_t& WaitSignals();
void SetWaiting(bool waiting);
// Each of those handlers writes a byte into a pipe whose read end this is
// (-1 before Install), so that a signal that comes after the waiter's last
// look at the flags still ends its poll at once; TakeWakes empties it.
int WakeDescriptor();
void TakeWakes();

}  // namespace velmaro::terminal_signals
