#pragma once
// PC key texts and scan codes.

#include <string>

#include "platform/terminal/keyboard.h"

namespace velmaro::keys {

// Scan codes of the extended keys.
constexpr int kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kPgUp = 73, kPgDn = 81;
constexpr int kHome = 71, kEnd = 79, kIns = 82, kDel = 83, kF1 = 59, kF10 = 68;

// Plain key characters.
constexpr char kEsc = 27, kEnter = 13, kTab = 9, kBackspace = 8;

// The text of an extended key: a zero character and the scan code.
inline std::string Extended(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }
inline std::string Function(int n) { return Extended(kF1 + n - 1); }

// The PC scan code of Alt with a letter ("a" to "z"), 0 for other characters.
int AltScanCode(char letter);
inline std::string Alt(char letter) { return Extended(AltScanCode(letter)); }

bool IsAltScanCode(int scan);

// What the BIOS peek reports for a waiting key text: its scan code (known for
// Esc, Backspace, Tab and Enter among the plain keys), its character and, for
// an Alt combination, the Alt bit in shift.
KeyPeek PeekOf(const std::string& key);

}  // namespace velmaro::keys
