#pragma once
// The key reader on the terminal's input descriptor. An input that has
// ended or fails (the terminal gone without a hang-up signal reaching the
// program) is noted as a lost terminal: the next wait ends the program as on
// SIGHUP (terminal_signals::NoteTerminalLost).

#include "platform/terminal/key_decoder.h"
#include "platform/terminal/keyboard.h"
#include "platform/time/clock.h"

namespace velmaro {

class TtyKeyboard : public Keyboard {
 public:
  TtyKeyboard(int fd, const Clock& clock) : fd_(fd), clock_(clock) {}

  std::string ReadKey() override;
  // An Alt combination waiting counts as Alt held; the key stays waiting.
  KeyPeek Peek() override;
  int Descriptor() const override { return fd_; }
  // At once while a decoded key waits; else when a partial sequence (a lone
  // Esc) resolves.
  double NextArrival() const override;
  void NoteInputKnownAbsent(bool absent) override { inputKnownAbsent_ = absent; }

 private:
  void ReadWaitingBytes();

  int fd_;
  const Clock& clock_;
  KeyDecoder decoder_;
  bool inputKnownAbsent_ = false;
};

}  // namespace velmaro
