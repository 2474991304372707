#pragma once
// Code page 437, the PC character set of the cell model, and Unicode.

#include <cstdint>

namespace velmaro {

// The Unicode code point that shows a code page 437 code on a terminal. Code 0
// shows as a blank; 1-31 and 127 are the PC's glyphs (17 is U+25C4 '◄').
char32_t Cp437ToUnicode(std::uint8_t code);

// The code page 437 code of a typed character, or -1 when the character has
// none. Codes below 32 and 127 are never returned: on the keyboard they are
// control keys (U+2190 '←' must not arrive as Esc).
int Cp437FromUnicode(char32_t codePoint);

}  // namespace velmaro
