#include <algorithm>
#include <string>
#include <vector>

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
// Names of any length are listed (the system allows 255 bytes); one longer
// than its cell shows its start and a mark in the cell's last place.
constexpr std::size_t kNameBuffer = 256;
constexpr char kCutMark = '\xAF';
constexpr int kCellCount = (kLastRow - kFirstRow + 1) * kNamesPerRow;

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
  std::string key;
  {
    const UserWait waiting(session.rig);
    key = UpperCase(WaitOneKey(session.platform));
  }
  screen.PutTextAttr(std::string(kPromptBorder, '\xCD'), 0, kPromptRow, kPromptCol, colors.frame);
  screen.HideCursor();
  return key == "Y";
}

// The names the cells of the box stand for, in full, by cell from the top
// left, row by row.
using CellNames = std::vector<std::string>;

int CellIndex(int row, int col) { return (row - kFirstRow) * kNamesPerRow + (col - kFirstCol) / kColStep; }

// A name as its cell shows it: cut, with a mark, when it is longer.
std::string CellText(const std::string& name) {
  if (name.size() <= kNameLength) return name;
  return name.substr(0, kNameLength - 1) + kCutMark;
}

// Writes the matching names into the box; returns the count of cells of the
// first screenful, the cell of the search that found nothing included.
int ListNames(Session& session, const std::string& pattern, CellNames& names) {
  FileSearch search;
  int col = kFirstCol, row = kFirstRow;
  bool counting = true;
  int count = 0;
  names.assign(kCellCount, "");
  for (int mode = kFindFirst;; mode = kFindNext) {
    std::string name(kNameBuffer, ' ');
    int attributes = kSearchOrdinaryFiles;
    int result = 0;
    FindFile(session.platform.files, search, pattern + '\0', attributes, name, mode, result);
    const std::size_t zero = name.find('\0');
    const std::string found = zero == std::string::npos ? "" : name.substr(0, zero);
    // The zero byte after the name shows as a blank cell.
    session.screen.PutText(zero == std::string::npos ? "" : CellText(found) + '\0', 0, row, col);
    names[static_cast<std::size_t>(CellIndex(row, col))] = found;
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

// The name of a cell, whole: the one listed there, not the text it shows.
std::string NameAt(const CellNames& names, int row, int col) {
  const int index = CellIndex(row, col);
  if (index < 0 || index >= static_cast<int>(names.size())) return "";
  return names[static_cast<std::size_t>(index)];
}

enum class Choice { Taken, AskName, Left };

Choice Select(Session& session, int count, const CellNames& names, std::string& fileName) {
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
        const std::string name = NameAt(names, row, col);
        if (name.empty()) return Choice::AskName;
        fileName = name;
        return Choice::Taken;
      }
      case kCodeEsc: return Choice::Left;
      default: return Choice::AskName;
    }
  }
}

// Letters without regard to case.
bool SameLetters(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }

// The name to open from what was taken or typed: a path's directories as
// they were given (the file system tells their case apart); in the file part
// the extension of the pattern is dropped (A.B.MEM is the file A.B), or else
// what stands after its first "." from the second character on (TEST.OLD is
// TEST), and letters are upper-cased (the file is then found without regard
// to case).
std::string CleanName(const std::string& name, const std::string& extension) {
  const std::size_t slash = name.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  std::string file = name.substr(directory.size());
  if (!extension.empty() && file.size() > extension.size() &&
      SameLetters(file.substr(file.size() - extension.size()), extension)) {
    file.resize(file.size() - extension.size());
  } else if (const std::size_t dot = file.find('.', 1); dot != std::string::npos) {
    file.resize(dot);
  }
  return directory + UpperCase(file);
}

// The extension a pattern such as "*.MEM" asks for, with its full stop.
std::string ExtensionOf(const std::string& pattern) {
  const std::size_t dot = pattern.rfind('.');
  if (dot == std::string::npos || pattern.find_first_of("*?", dot) != std::string::npos) return "";
  return pattern.substr(dot);
}

}  // namespace

void ChooseFile(Session& session, const std::string& pattern, const std::string& typeWord, int& result,
                std::string& fileName) {
  DrawBox(session, typeWord);
  CellNames names;
  const int count = ListNames(session, pattern, names);
  const Choice choice = Select(session, count, names, fileName);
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
  fileName = CleanName(fileName, ExtensionOf(pattern));
}

}  // namespace velmaro
