// EditField driven by fuzzed keys.
//
// Input: byte 1 holds the options (bit 0 edit.wide, bit 1 edit.inverse, bit 2
// edit.upperCase), bytes 2 and 3 give the row (1-25) and the column (1-80),
// byte 4 the length n of the entry text (0-79) and the next n bytes are that
// text. The rest are keys in their PC texts: a zero byte and the byte after
// it are one extended key (none when that byte is 0 too), every other byte
// is a key of its own. An Esc after the last key ends the editing.
//
// Checked besides the sanitizers: the exit code is one of the editor's; the
// text comes back without trailing blanks and never longer than the field
// (the part of the screen from its column to column 80, at most its width)
// unless it came in longer; nothing is drawn outside the field's row from
// its column to column 80 and the Insert label's place; the cursor stays in
// the field; upper-case editing leaves no small letter; the options that the
// callers own keep their values.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "screen/edit_field.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

constexpr FuzzCheck Require{"edit field"};

constexpr int kExitCodes[] = {kEditEsc, kEditEnter, kEditUp, kEditPgUp, kEditPgDn, kEditAlt, kEditHome};

bool IsExitCode(int code) {
  if (code >= 1000 && code <= 1900 && code % 100 == 0) return true;  // F10 to F1
  return std::find(std::begin(kExitCodes), std::end(kExitCodes), code) != std::end(kExitCodes);
}

// Only key texts the keyboard can deliver: a zero byte with a scan code of 0
// (or none) after it is no key.
std::vector<std::string> KeyTexts(std::string_view bytes) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\0') {
      keys.push_back(std::string(1, bytes[i]));
    } else if (i + 1 < bytes.size()) {
      if (bytes[i + 1] != '\0') keys.push_back(std::string(bytes.substr(i, 2)));
      ++i;
    }
  }
  keys.push_back("\x1b");
  return keys;
}

// Cells the editor may write: its row from its column on, and the bottom
// border where the Insert label stands.
bool MayChange(int row, int col, int fieldRow, int fieldCol) {
  if (row == fieldRow && col >= fieldCol) return true;
  return row == 25 && col >= 35 && col <= 47;
}

// A screen full of something else than blanks, so that any write shows.
void FillScreen(TextScreen& screen) {
  for (int row = 1; row <= kScreenRows; ++row) {
    screen.PutTextAttr(std::string(kScreenColumns, static_cast<char>(0xB0 + row % 3)), 0, row, 1, 0x12 + row);
  }
}

void Run(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return;
  const bool wide = (data[0] & 1) != 0, inverse = (data[0] & 2) != 0, upper = (data[0] & 4) != 0;
  const int row = 1 + data[1] % kScreenRows;
  const int col = 1 + data[2] % kScreenColumns;
  const std::size_t length = std::min<std::size_t>(data[3] % 80, size - 4);
  std::string text(reinterpret_cast<const char*>(data + 4), length);
  const std::string_view keyBytes(reinterpret_cast<const char*>(data + 4 + length), size - 4 - length);

  test::TestRig rig;
  Session& session = *rig.session;
  RigState& state = session.rig;
  state.edit.wide = wide;
  state.edit.inverse = inverse;
  state.edit.upperCase = upper;
  const std::vector<std::string> keys = KeyTexts(keyBytes);
  for (const std::string& key : keys) rig.keyboard.Press(key);
  FillScreen(session.screen);
  const CellPage before = session.screen.Page(0);

  const int width = std::clamp(wide ? 60 : static_cast<int>(text.size()), 1, kScreenColumns + 1 - col);
  std::string entry = text;
  entry.erase(entry.find_last_not_of(' ') + 1);

  int result = 1;
  try {
    EditField(session.screen, session.platform, session.rig.colors, session.rig.edit, row, col, result, text);
  } catch (const test::ScriptEnded&) {
    // An Alt key left in the buffer ends the editing; no key is left waiting otherwise.
    Require(false, "the editing ends at the Esc after the last key");
  }

  const int code = result - 1;
  Require(IsExitCode(code), "the exit code is one of the editor's");
  Require(text.empty() || text.back() != ' ', "the text comes back without trailing blanks");
  Require(text.size() <= std::max<std::size_t>(static_cast<std::size_t>(width), entry.size()),
          "the text is never longer than the field, unless it came in longer");

  const CellPage& after = session.screen.Page(0);
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      const std::size_t index = static_cast<std::size_t>((r - 1) * kScreenColumns + (c - 1));
      if (!MayChange(r, c, row, col)) Require(after[index] == before[index], "nothing is drawn outside the field");
    }
  }
  const CursorState& cursor = session.screen.cursor;
  // End on a full field puts the cursor just after it, where Backspace takes
  // the last character (after the text, when that came in longer); never
  // past column 80.
  const int reach = std::max(width, static_cast<int>(entry.size()));
  Require(cursor.row == row && cursor.column >= col && cursor.column <= std::min(col + reach, kScreenColumns),
          "the cursor stays in the field");

  // Keys taken that did not end the editing were each followed by a redraw.
  std::size_t left = 0;
  while (!rig.keyboard.ReadKey().empty()) ++left;
  const std::size_t taken = keys.size() - left;
  const std::size_t edits = code == kEditAlt ? taken : taken - 1;
  if (upper && edits > 0) {
    Require(text.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos,
            "upper-case editing leaves no small letter");
  }
  Require(state.edit.upperCase == (upper && code == kEditAlt), "edit.upperCase is cleared except by the Alt exit");
  Require(state.edit.wide == wide && state.edit.inverse == inverse, "edit.wide and edit.inverse keep their values");
}

}  // namespace
}  // namespace velmaro

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmaro::Run(data, size);
  return 0;
}
