#include <algorithm>
#include <string>

#include "memory/memory_page.h"
#include "screen/edit_field.h"
#include "screen/file_lookup.h"
#include "screen/keys.h"
#include "state/session.h"

namespace velmaro {

namespace {

// The box and its three columns of names, 19 apart, on rows 3 to 23.
constexpr int kBoxBottom = 25, kBoxRight = 58;
constexpr int kFirstCol = 5, kLastCol = 43, kColStep = 19;
constexpr int kFirstRow = 3, kLastRow = 23;
constexpr int kNamesPerRow = 3;
// A highlight starts one column left of the name.
constexpr int kHighlightWidth = 14;
constexpr std::size_t kNameLength = 12;
constexpr std::size_t kNameBuffer = 13;

constexpr int kPromptRow = 25, kPromptCol = 40;
constexpr std::size_t kPromptBorder = 12;
// The bottom border holds the directory from column 4 up to the prompt.
constexpr int kDirectoryCol = 4;
constexpr std::size_t kDirectoryRoom = kPromptCol - kDirectoryCol - 2;

constexpr int kToneLeft = 1000;
constexpr int kResultLeft = 101;
constexpr int kSearchOrdinaryFiles = 32;

constexpr int kCodeDown = 80, kCodeRight = 77, kCodeUp = 72, kCodeLeft = 75, kCodeEnter = 13, kCodeEsc = 27;

// The current directory as the bottom border shows it: its end when it is
// too long, behind "...".
std::string DirectoryText(std::string directory) {
  if (directory.size() > kDirectoryRoom) {
    directory = "..." + directory.substr(directory.size() - (kDirectoryRoom - 3));
  }
  return directory;
}

void DrawBox(Session& session, const std::string& typeWord) {
  TextScreen& screen = session.screen;
  const ColorScheme& colors = session.rig.colors;
  screen.HideCursor();
  screen.DrawFrame(colors.inverse, 3, colors.frame, 0, 1, 1, kBoxBottom, kBoxRight);
  screen.PutText(" Available " + typeWord + " files: ", 0, 1, 4);
  screen.PutText(" <\x18\x19> ", 0, 1, kLastCol);
  screen.PutText(" " + DirectoryText(session.platform.files.CurrentDirectory()) + " ", 0, kBoxBottom,
                 kDirectoryCol);
}

// Asks "More (Y/N)?" on the bottom border; true for "Y".
bool AskForMore(Session& session) {
  TextScreen& screen = session.screen;
  const ColorScheme& colors = session.rig.colors;
  screen.ShowCursor(kPromptRow, kPromptCol);
  screen.PutTextAttr("More (Y/N)?", 0, kPromptRow, kPromptCol,
                     ((colors.background & 7) << 4) | (colors.normal & 15));
  const std::string key = UpperCase(WaitOneKey(session.platform));
  screen.PutTextAttr(std::string(kPromptBorder, '\xCD'), 0, kPromptRow, kPromptCol, colors.frame);
  screen.HideCursor();
  return key == "Y";
}

// Writes the matching names into the box; returns the count of cells of the
// first screenful, the cell of the search that found nothing included.
int ListNames(Session& session, const std::string& pattern) {
  FileSearch search;
  int col = kFirstCol, row = kFirstRow;
  bool counting = true;
  int count = 0;
  for (int mode = kFindFirst;; mode = kFindNext) {
    std::string name(kNameBuffer, ' ');
    int attributes = kSearchOrdinaryFiles;
    int result = 0;
    FindFile(session.platform.files, search, pattern + '\0', attributes, name, mode, result);
    const std::size_t zero = name.find('\0');
    session.screen.PutText(zero == std::string::npos ? "" : name.substr(0, zero + 1), 0, row, col);
    if (counting) ++count;
    col += kColStep;
    if (col > kLastCol) {
      col = kFirstCol;
      ++row;
    }
    if (row > kLastRow) {
      if (!AskForMore(session)) break;
      col = kFirstCol;
      row = kFirstRow;
      counting = false;
    }
    if (result == kFindNoMatch || result == kFindNoMore) break;
  }
  return count;
}

// The name of the highlighted cell: blanks and the zero byte after the name
// (which shows as a blank) are not part of it.
std::string NameAt(const Session& session, int row, int col) {
  std::string text(kNameLength, ' ');
  session.screen.ReadText(text, 0, row, col, static_cast<int>(kNameLength));
  std::replace(text.begin(), text.end(), '\0', ' ');
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return "";
  return text.substr(start, text.find_last_not_of(' ') - start + 1);
}

enum class Choice { Taken, AskName, Left };

Choice Select(Session& session, int count, std::string& fileName) {
  TextScreen& screen = session.screen;
  const ColorScheme& colors = session.rig.colors;
  const int lastRow = kFirstRow + count / kNamesPerRow;
  int col = kFirstCol, row = kFirstRow;
  int shownCol = 0, shownRow = 0;
  for (;;) {
    if (col < kFirstCol) col = kLastCol;
    if (col > kLastCol) col = kFirstCol;
    if (row < kFirstRow) row = lastRow;
    if (row > lastRow) row = kFirstRow;
    if ((row - kFirstRow) * kNamesPerRow > count) {
      col = kFirstCol;
      row = kFirstRow;
    }
    if (shownCol != 0) screen.PaintAttr(0, shownRow, shownCol - 1, colors.inverse, kHighlightWidth);
    screen.PaintAttr(0, row, col - 1, colors.frame, kHighlightWidth);
    shownCol = col;
    shownRow = row;

    switch (KeyCode(WaitForKey(session.platform))) {
      case kCodeDown:
        if (++row > lastRow) col += kColStep;
        break;
      case kCodeRight:
        col += kColStep;
        if (col > kLastCol) ++row;
        break;
      case kCodeUp:
        if (--row < kFirstRow) col -= kColStep;
        break;
      case kCodeLeft:
        col -= kColStep;
        if (col < kFirstCol) --row;
        break;
      case kCodeEnter: {
        const std::string name = NameAt(session, row, col);
        if (name.empty()) return Choice::AskName;
        fileName = name;
        return Choice::Taken;
      }
      case kCodeEsc: return Choice::Left;
      default: return Choice::AskName;
    }
  }
}

// A name keeps what stands before its first "." from the second character
// on, in upper case.
std::string CleanName(std::string name) {
  if (const std::size_t dot = name.find('.', 1); dot != std::string::npos) name.resize(dot);
  return UpperCase(name);
}

}  // namespace

void ChooseFile(Session& session, const std::string& pattern, const std::string& typeWord, int& result,
                std::string& fileName) {
  DrawBox(session, typeWord);
  const int count = ListNames(session, pattern);
  const Choice choice = Select(session, count, fileName);
  if (choice == Choice::Left) {
    result = kResultLeft;
    session.platform.tone.Sound(kToneLeft, kToneTick);
    return;
  }
  result = 1;
  if (choice == Choice::AskName) {
    const std::string previous = fileName;
    session.screen.PutText(" Enter " + typeWord + " name: " + fileName + "  ", 0, kBoxBottom, 27);
    EditField(session.screen, session.platform, session.rig.colors, session.rig.edit, kBoxBottom,
              static_cast<int>(typeWord.size()) + 41, result, fileName);
    // A typed name left with Esc (or another key of code 99 and more) is not
    // opened, so the name stays the one of the open file.
    if (result >= 100) fileName = previous;
  }
  fileName = CleanName(fileName);
}

}  // namespace velmaro
