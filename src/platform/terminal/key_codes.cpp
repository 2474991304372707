/*
 * Finds a letter's Alt scan code from its place in a keyboard row, and splits a key text into scan
 * code, character and Alt bit.
 */
#include "platform/terminal/key_codes.h"

#include <cstring>

namespace velmaro::keys {

namespace {

// Letters in the order of the PC keyboard's letter rows, each row starting at
// its first scan code.
struct LetterRow {
  const char* letters;
  int firstScan;
};
constexpr LetterRow kLetterRows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};

}  // namespace

int AltScanCode(char letter) {
  if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
  for (const LetterRow& row : kLetterRows) {
    // strchr also matches the terminating zero, so without the second test '\0' would give 16 + 10
    // = 26.
    if (const char* at = std::strchr(row.letters, letter); at != nullptr && letter != '\0') {
      return row.firstScan + static_cast<int>(at - row.letters);
    }
  }
  return 0;
}

bool IsAltScanCode(int scan) {
  // The bounds follow from kLetterRows (44 + 7 letters - 1 = 50) and must change with it.
  return (scan >= 16 && scan <= 25) || (scan >= 30 && scan <= 38) || (scan >= 44 && scan <= 50);
}

KeyPeek PeekOf(const std::string& key) {
  KeyPeek peek;
  if (key.empty()) return peek;
  // A lone zero has no scan code after it and is read as a plain character.
  if (key[0] == '\0' && key.size() >= 2) {
    peek.scan = static_cast<unsigned char>(key[1]);
    if (IsAltScanCode(peek.scan)) peek.shift = kShiftAlt;
    return peek;
  }
  peek.character = static_cast<unsigned char>(key[0]);
  switch (key[0]) {
    case kEsc: peek.scan = 1; break;
    case kBackspace: peek.scan = 14; break;
    case kTab: peek.scan = 15; break;
    case kEnter: peek.scan = 28; break;
    default: peek.scan = 0; break;
  }
  return peek;
}

}  // namespace velmaro::keys
