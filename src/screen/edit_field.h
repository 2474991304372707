#pragma once
// The one-line input field behind every typed entry of the program.

#include <string>

#include "platform/terminal/keyboard.h"
#include "screen/color_scheme.h"

namespace velmaro {

struct Platform;
class TextScreen;

// How the next field behaves. The options stay as they are set (pages set
// them before their fields), except upperCase, which each exit but an Alt
// combination clears.
struct EditOptions {
  bool upperCase = false;  // typed letters shown and returned upper case
  bool inverse = false;    // the field in the inverse attribute, else the frame's
  bool wide = false;       // 60 columns, else as wide as the text given
};

// Exit codes added to the caller's result.
constexpr int kEditEsc = 100, kEditEnter = 1, kEditUp = -1, kEditPgUp = 500, kEditPgDn = 600,
              kEditAlt = 400, kEditHome = 0;

// Edits text at (row, col) until an exit key; text comes back without
// trailing blanks and result is increased by the exit code. The field is
// drawn on page 0 of screen; keys, the timer event and the full-field tone
// come from platform.
void EditField(TextScreen& screen, Platform& platform, const ColorScheme& colors, EditOptions& options, int row,
               int col, int& result, std::string& text);

// The waiting key and the shift state, the key left in the buffer.
KeyPeek PeekKey(Platform& platform);

}  // namespace velmaro
