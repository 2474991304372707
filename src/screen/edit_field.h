#pragma once
// The one-line input field behind every typed entry of the program.

#include <string>

#include "platform/keyboard.h"

namespace velmaro {

class Session;
struct Platform;

// Exit codes added to the caller's result.
constexpr int kEditEsc = 100, kEditEnter = 1, kEditUp = -1, kEditPgUp = 500, kEditPgDn = 600,
              kEditAlt = 400, kEditHome = 0;

// Edits text at (row, col) until an exit key; text comes back without
// trailing blanks and result is increased by the exit code.
void EditField(Session& session, int row, int col, int& result, std::string& text);

// The waiting key and the shift state, the key left in the buffer.
KeyPeek PeekKey(Platform& platform);

}  // namespace velmaro
