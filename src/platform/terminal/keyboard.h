#pragma once
// The key reader: terminal input turned into PC key texts.
//
// A key text is one character ("x", "\r" for Enter, "\x1b" for Esc) or, for an
// extended key, a zero character followed by the PC scan code (Up is "\0H").

#include <limits>
#include <string>

namespace velmaro {

constexpr double kNever = std::numeric_limits<double>::infinity();

// The keyboard state as the PC BIOS reports it with a waiting key.
struct KeyPeek {
  int shift = 0;      // 8 = Alt held
  int scan = 0;       // scan code of the waiting key, 0 when none waits
  int character = 0;  // character code of the waiting key, 0 when none
};

constexpr int kShiftAlt = 8;

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Takes the next waiting key without waiting; empty when none waits.
  virtual std::string ReadKey() = 0;
  // Looks at the next waiting key without taking it.
  virtual KeyPeek Peek() = 0;
  // Descriptor to wait on in poll(), or -1.
  virtual int Descriptor() const { return -1; }
  // When a key becomes available without more input (a lone Esc resolves after
  // a short time, a scripted key is due); kNever when no such time is known.
  virtual double NextArrival() const { return kNever; }
  // What the waiter found of the descriptor: inputKnownAbsent is true from a
  // wait that watched it and found no input until the next wait begins (the
  // reader need not ask the terminal in between), false otherwise.
  virtual void NoteInputKnownAbsent(bool /*inputKnownAbsent*/) {}
};

}  // namespace velmaro
