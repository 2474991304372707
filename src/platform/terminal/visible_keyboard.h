#pragma once
// Keys only for a page the user can see.
//
// While the terminal hides the page (too small for it, a notice in its
// place), every key is refused with the refusal tone and reaches no page, so
// that nothing goes to the radio that the user could not see. The signals of
// the terminal (Ctrl+C, Ctrl+Z) are not keys and still act.

#include <string>

#include "platform/terminal/keyboard.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/tone.h"

namespace velmaro {

class VisibleKeyboard : public Keyboard {
 public:
  static constexpr int kRefusalTone = 750;

  VisibleKeyboard(Keyboard& keys, Terminal& terminal, Tone& tone) : keys_(keys), terminal_(terminal), tone_(tone) {}

  std::string ReadKey() override;
  KeyPeek Peek() override;
  int Descriptor() const override { return keys_.Descriptor(); }
  double NextArrival() const override { return keys_.NextArrival(); }
  void NoteInputKnownAbsent(bool absent) override { keys_.NoteInputKnownAbsent(absent); }

 private:
  // Takes every waiting key with a tone each; true when the page is hidden.
  bool RefusedWhileHidden();

  Keyboard& keys_;
  Terminal& terminal_;
  Tone& tone_;
};

}  // namespace velmaro
