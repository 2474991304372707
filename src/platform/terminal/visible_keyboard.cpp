/*
 * Forwards reads and peeks to the wrapped keyboard unless the terminal hides the page.
 */
#include "platform/terminal/visible_keyboard.h"

namespace velmaro {

bool VisibleKeyboard::RefusedWhileHidden() {
  if (!terminal_.Hidden()) return false;
  while (!keys_.ReadKey().empty()) tone_.Sound(kRefusalTone, kToneTick);
  return true;
}

std::string VisibleKeyboard::ReadKey() {
  if (RefusedWhileHidden()) return {};
  return keys_.ReadKey();
}

KeyPeek VisibleKeyboard::Peek() {
  // While hidden, even a peek takes the waiting keys.
  if (RefusedWhileHidden()) return {};
  return keys_.Peek();
}

}  // namespace velmaro
