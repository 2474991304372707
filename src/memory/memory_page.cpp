/*
 * Runs the local memory page: a list of 22 memories on the left, and key help, a note box and
 * status on the right. MemoryPage loads the current file into the table, then turns each key into
 * an operation that gets the session and a fresh PageStep. Save and Edit change the selected table
 * entry in place and share FinishEdit, which asks for the comment and writes the record; Recall
 * sends the entry to the radio. Almost every operation ends in ShowMemoryList, whose last act
 * redraws the note box, so a message meant to stay must be written after it. Table, file, file
 * name and selection live in session.memory and outlast a visit.
 */
#include "memory/memory_page.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "memory/memory_file.h"
#include "page/vfo_ops.h"
#include "radio/freq_text.h"
#include "radio/radio_text.h"
#include "radio/session_radio.h"
#include "screen/edit_field.h"
#include "screen/keys.h"
#include "state/session.h"

namespace velmaro {

namespace {

const std::string kDefaultFileName = "VELMARO";
// File names are kept without this ending; it is added for the chooser's pattern and for the paths
// shown in messages.
const std::string kExtension = ".MEM";
// Taken when currentMemory is still 0, which is no valid memory: Selected would index before the
// table.
constexpr int kFirstMemory = 6;

// The boxes on the right of the list.
constexpr int kBoxLeft = 59, kBoxRight = 80, kTextCol = 61;
constexpr int kNoteLeft = 60, kNoteRight = 79, kNoteTop = 13, kNoteBottom = 17;
// 79 - 61 + 1 = 19 characters of text on each line of the note box.
constexpr int kNoteWidth = kNoteRight - kTextCol + 1;

// The list: memory n stands on row n + 2, its line from column 2.
constexpr int kListBottom = 25, kListRight = 58, kLineCol = 2, kLineWidth = 56;

// Tones of the page.
constexpr int kToneIgnored = 725, kToneNothing = 900, kToneNotWritten = 950;


// The display forms of one memory, as its list row shows them.
struct DisplayForms {
  std::string frequency;
  std::string mode;
  std::string vfo;
};

// The mode under the name the radio gives it.
DisplayForms FormsOf(const MemoryRecord& record, const RadioCaps& caps) {
  DisplayForms forms;
  forms.frequency = DigitsToDisplay(record.freqDigits());
  if (const std::optional<ModeId> mode = ModeOfField(record.modeDigit())) forms.mode = ModeNameOf(caps, *mode);
  const std::string vfo = record.vfoDigit();
  // A "2", which Save stores for a memory channel, and an empty field both show as blank.
  forms.vfo = vfo == "0" ? "A" : vfo == "1" ? "B" : "";
  return forms;
}

std::string Fitted(std::string text, std::size_t width) {
  // Resizing pads and cuts alike, so the columns after this one cannot move: "USB" fitted to 5
  // gains two blanks.
  text.resize(width, ' ');
  return text;
}

MemoryRecord& Selected(Session& session) {
  MemoryPageState& memory = session.memory;
  // Memories count from 1, table entries from 0. The result refers to the table itself, so setting
  // a field changes what the list shows next, before anything reaches the file.
  return memory.table[static_cast<std::size_t>(memory.currentMemory - 1)];
}

int DefaultTextAttribute(const ColorScheme& colors) {
  // Background in bits 4 to 6, text colour in bits 0 to 3, bit 7 left clear: background 1 with
  // normal 14 gives 16 + 14 = 30.
  return ((colors.background & 7) << 4) | (colors.normal & 15);
}

// Writes text without passing the given last column.
void PutClipped(Session& session, const std::string& text, int row, int col, int lastCol = kScreenColumns) {
  // Both end columns count: the page title from 23 to 64 has room for 42 characters. A start
  // beyond the last column gives no room, not a negative one that would turn into a huge size.
  const auto room = static_cast<std::size_t>(std::max(0, lastCol - col + 1));
  session.screen.PutText(std::string_view(text).substr(0, room), 0, row, col);
}

void PaintFrameAndTitle(Session& session) {
  TextScreen& screen = session.screen;
  const RigState& rig = session.rig;
  screen.DrawFrame(0, 3, rig.colors.frame, 0, 2, 1, kListBottom, kListRight);
  // Blanks the whole title row first, or the tail of a longer earlier file name would stay behind
  // a shorter one.
  ClearArea(session, 1, 80, 1, 1);
  screen.PutText("VELMARO", 0, 1, 2);
  PutClipped(session, SessionRadio(session).Caps().name + " LOCAL MEMORY CONTROL", 1, 23, 64);
  PutClipped(session, "FILE = " + session.memory.memoryFileName, 1, 65);
  screen.PutText("MEM\xCD\xCD" "FREQUENCY", 0, 2, 3);
  screen.PutText("MODE\xCD\xCD\xCD" "VFO", 0, 2, 19);
  screen.PutText("COMMENT", 0, 2, 35);
}

void PaintMemoryRow(Session& session, int n) {
  const MemoryRecord& record = session.memory.table[static_cast<std::size_t>(n - 1)];
  const DisplayForms forms = FormsOf(record, SessionRadio(session).Caps());
  // The widths set here fix where Edit and FinishEdit place their fields: with the line starting
  // in column 2, the frequency stands in column 8, the mode in 20, the VFO in 27 and the comment
  // in 32. The blank before each takes the ">" mark, in 7, 19, 26 and 31. Change a width and those
  // columns must change too.
  const std::string number = (n < 10 ? " " : "") + std::to_string(n);
  // The mode column holds the longest name (FSK-R); the VFO stays in column 27.
  const std::string line = " " + number + "   " + Fitted(forms.frequency, 11) + " " + Fitted(forms.mode, 5) +
                           "  " + Fitted(forms.vfo, 3) + "  " + record.comment() + " ";
  TextScreen& screen = session.screen;
  const ColorScheme& colors = session.rig.colors;
  screen.HideCursor();
  screen.PutTextAttr(line, 0, n + 2, kLineCol, DefaultTextAttribute(colors));
  // Painted over the finished text, so moving the selection needs both the old and the new row
  // drawn again.
  if (n == session.memory.currentMemory) screen.PaintAttr(0, n + 2, kLineCol, colors.inverse, kLineWidth);
}

// The words of text in lines of at most width characters (a longer word is
// cut), at most maxLines of them.
std::vector<std::string> Wrapped(const std::string& text, std::size_t width, std::size_t maxLines) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size() && lines.size() < maxLines) {
    // The last word has no blank after it; the search then gives npos and the end of the text is
    // used instead.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, std::min(end - at, width));
    at = end + 1;
    // Two blanks in a row yield an empty word, which is skipped.
    if (word.empty()) continue;
    // The 1 is the blank between words. At width 19, "No such file or" has 15 characters and
    // "directory" would make it 25, so "directory" starts a second line.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  // Once maxLines lines are full, the words left over are dropped.
  if (!line.empty() && lines.size() < maxLines) lines.push_back(line);
  return lines;
}

// What went wrong, from a message "cannot open PATH: Reason".
std::string ReasonOf(const std::string& error) {
  // The last ": " is taken, so one inside the path does not end the search early. A message
  // without any is shown whole.
  const std::size_t colon = error.rfind(": ");
  std::string reason = colon == std::string::npos ? error : error.substr(colon + 2);
  if (!reason.empty()) reason[0] = UpperCase(reason.substr(0, 1))[0];
  return reason;
}

// A file failure in the note box: a heading, the file, why, and a last line.
void ShowFileProblem(Session& session, const std::string& heading, const std::string& fileName,
                     const std::string& error, const std::string& lastLine = "") {
  ClearArea(session, kNoteLeft, kNoteRight, kNoteTop, kNoteBottom);
  PutClipped(session, heading, kNoteTop, kTextCol, kNoteRight);
  PutClipped(session, fileName, kNoteTop + 1, kTextCol, kNoteRight);
  // The heading and name take rows 13 and 14, the reason starts on 15. A last line needs row 17,
  // which leaves the reason two rows instead of three.
  const std::vector<std::string> reason = Wrapped(ReasonOf(error), kNoteWidth, lastLine.empty() ? 3 : 2);
  for (std::size_t i = 0; i < reason.size(); ++i) {
    PutClipped(session, reason[i], kNoteTop + 2 + static_cast<int>(i), kTextCol, kNoteRight);
  }
  PutClipped(session, lastLine, kNoteBottom, kTextCol, kNoteRight);
}

std::string FilePath(const Session& session) { return session.memory.memoryFileName + kExtension; }

void PaintNote(Session& session) {
  MemoryPageState& memory = session.memory;
  ClearArea(session, kNoteLeft, kNoteRight, kNoteTop, kNoteBottom);
  // fileError is kept in the session, so this notice comes back at every repaint until a load
  // succeeds.
  if (memory.file == nullptr && !memory.fileError.empty()) {
    ShowFileProblem(session, "FILE NOT OPEN:", FilePath(session), memory.fileError);
    return;
  }
  const MemoryRecord& record = Selected(session);
  if (record.splitDigit() != "1") {
    PutClipped(session, "Memories are local ", 14, kTextCol, kNoteRight);
    PutClipped(session, "and are not stored ", 15, kTextCol, kNoteRight);
    PutClipped(session, "in your " + SessionRadio(session).Caps().name + ".  ", 16, kTextCol, kNoteRight);
    return;
  }
  // The record's own VFO is the one its frequency belongs to; the note names the opposite one,
  // with the second frequency below it.
  const std::string otherLetter = record.vfoDigit() == "0" ? "B" : "A";
  const std::string first = " Memory " + std::to_string(memory.currentMemory) + " is SPLIT";
  PutClipped(session, Fitted(first, kNoteRight - kNoteLeft + 1), 14, kNoteLeft, kNoteRight);
  PutClipped(session, " with VFO " + otherLetter + " on freq.", 15, kNoteLeft, kNoteRight);
  PutClipped(session, DigitsToDisplay(record.otherFreqDigits()) + " MHz.    ", 16, kTextCol, kNoteRight);
}

// Opens the current file; a failure is kept for the note box.
bool OpenMemoryFile(Session& session, std::string& error) {
  MemoryPageState& memory = session.memory;
  if (LoadMemoryFile(session, error)) {
    memory.fileError.clear();
    return true;
  }
  // LoadMemoryFile has already closed the former file and emptied the table, so after a failure
  // the page shows empty memories and StoreMemory refuses to write.
  memory.fileError = error;
  return false;
}

// Drawn once, on entry. ShowMemoryList redraws only the list and the inside of the note box, so
// operations must not write over these frames.
void PaintBoxes(Session& session) {
  TextScreen& screen = session.screen;
  const ColorScheme& colors = session.rig.colors;
  screen.DrawFrame(colors.inverse, 3, colors.frame, 0, 2, kBoxLeft, 11, kBoxRight);
  screen.PutText("FUNCTION KEYS:", 0, 2, kTextCol);
  screen.DrawFrame(colors.inverse, 1, colors.frame, 0, 12, kBoxLeft, 18, kBoxRight);
  screen.PutText("NOTE", 0, 12, kTextCol);
  screen.DrawFrame(colors.inverse, 3, colors.frame, 0, 19, kBoxLeft, 25, kBoxRight);
  screen.PutText("CURRENT STATUS:", 0, 19, kTextCol);
  screen.PutText("<F1>  = Save", 0, 4, kTextCol);
  screen.PutText("<F2>  = Recall", 0, 5, kTextCol);
  screen.PutText("<F3>  = Edit", 0, 6, kTextCol);
  screen.PutText("<F4>  = Mem Files", 0, 7, kTextCol);
  screen.PutText("<\x18\x19>  = Memory No.", 0, 8, kTextCol);
  screen.PutText("<Esc> = Exit", 0, 9, kTextCol);
}

// The working values of one visit to the page.
struct PageStep {
  int first = 1;
  int last = kMemoryCount;
  int editRow = 0;
  // Set by the edit fields and by the chooser; ChangeFile takes 100 and more to mean that no file
  // was chosen.
  int result = 1;
};

void Tone(Session& session, int hertz) { session.platform.tone.Sound(hertz, kToneTick); }

// The comment field, the store and the repaint that end both Save and Edit.
void FinishEdit(Session& session, PageStep& step) {
  RigState& rig = session.rig;
  MemoryRecord& record = Selected(session);
  rig.edit.wide = false;
  session.screen.PutText(">", 0, step.editRow, 31);
  // A never-written record holds NUL bytes; they show as blanks and are edited as blanks.
  std::string comment = record.comment();
  ReplaceChar(comment, 0, ' ');
  EditField(session.screen, session.platform, session.rig.colors, session.rig.edit, step.editRow, 32, step.result,
            comment);
  record.SetComment(comment);

  std::string error;
  bool stored = false;
  // A record not in use is never written to the file; the tone tells the user so.
  if (record.InUse()) {
    stored = StoreMemory(session, session.memory.currentMemory, error);
  } else {
    Tone(session, kToneNotWritten);
  }
  // Must come before the failure message, because it clears the note box. After a failed write the
  // table keeps the new values, though the file does not have them.
  ShowMemoryList(session, step.first, step.last);
  if (record.InUse() && !stored) {
    Tone(session, kToneNotWritten);
    ShowFileProblem(session, "NOT SAVED:", FilePath(session), error);
  }
}

void Save(Session& session, PageStep& step) {
  const RadioStatus& status = session.rig.status;
  // Without a known frequency above zero there is nothing to save: the list is redrawn and the
  // record stays as it was.
  if (status.frequency.value_or(0) <= 0) {
    ShowMemoryList(session, 1, kMemoryCount);
    return;
  }
  MemoryRecord& record = Selected(session);
  record.SetFreqDigits(ElevenDigits(*status.frequency));
  std::string vfo;
  // "0" is VFO A, "1" is B and "2" is anything else; an unknown VFO leaves the field empty.
  // EntryOf reads the same digits back.
  if (status.vfo) vfo = *status.vfo == Vfo::kA ? "0" : *status.vfo == Vfo::kB ? "1" : "2";
  record.SetVfoDigit(vfo);
  record.SetModeDigit(ModeField(status.mode));
  // Three cases: split on, split off, and not known, which is stored as an empty field.
  record.SetSplitDigit(status.split ? (*status.split ? "1" : "0") : "");
  // The other VFO: B on a memory channel.
  const std::optional<Hertz> other = status.vfo == Vfo::kB ? status.vfoA : status.vfoB;
  record.SetOtherFreqDigits(other ? ElevenDigits(*other) : "");
  // Shows the new values before the comment is asked for. For memory 1 the range starts at 0,
  // which ShowMemoryList handles as a wrap.
  ShowMemoryList(session, step.first, step.last);
  FinishEdit(session, step);
}

// What a memory holds, as the radio is to be set: a frequency that is not
// 11 digits, or a mode the field does not name, is left out.
MemoryEntry EntryOf(const MemoryRecord& record) {
  MemoryEntry entry;
  const std::string vfo = record.vfoDigit();
  // Everything but "0" and "2" counts as B, an empty field included.
  entry.vfo = vfo == "0" ? Vfo::kA : vfo == "2" ? Vfo::kMemory : Vfo::kB;
  entry.frequency = DigitsNumber(record.freqDigits());
  entry.otherFrequency = DigitsNumber(record.otherFreqDigits());
  entry.mode = ModeOfField(record.modeDigit());
  entry.split = record.splitDigit() == "1";
  return entry;
}

void Recall(Session& session, PageStep&) {
  const MemoryRecord& record = Selected(session);
  if (record.InUse()) {
    // The page's status refresh may run between the settings; none awaits a reply.
    SessionRadio(session).RecallMemory(EntryOf(record), [&session] { session.platform.ticker.Service(); });
  } else {
    Tone(session, kToneNothing);
    ClearArea(session, kTextCol, kNoteRight, kNoteTop, 16);
    session.screen.PutText("Nothing in Memory!", 0, 15, kTextCol);
  }
  // Keys typed during the recall are lost.
  DiscardWaitingKeys(session.platform);
}

void Edit(Session& session, PageStep& step) {
  RigState& rig = session.rig;
  TextScreen& screen = session.screen;
  const int current = session.memory.currentMemory;
  // Only this row changes during an edit, so the neighbours set by MemoryPage are left out here
  // and in the repaint of FinishEdit.
  step.first = step.last = current;
  ShowMemoryList(session, current, current);
  MemoryRecord& record = Selected(session);
  const RadioCaps& caps = SessionRadio(session).Caps();
  DisplayForms forms = FormsOf(record, caps);
  rig.edit.inverse = true;
  rig.edit.wide = true;
  step.result = 1;
  // Written after ShowMemoryList, which would otherwise replace it with the usual note.
  screen.PutText("EDIT IN PROGRESS...", 0, 14, kTextCol);
  screen.PutText("Enter new info or  ", 0, 15, kTextCol);
  screen.PutText("select \x11\xC4\xD9 to keep ", 0, 16, kTextCol);

  screen.PutText(">", 0, step.editRow, 7);
  EditField(session.screen, session.platform, session.rig.colors, session.rig.edit, step.editRow, 8, step.result,
            forms.frequency);
  TypedDigits(forms.frequency, caps);
  record.SetFreqDigits(forms.frequency);
  // The field is read back as the record holds it, and zero bytes in it become "0" digits.
  std::string digits = record.freqDigits();
  ReplaceChar(digits, 0, '0');
  record.SetFreqDigits(digits);

  screen.PutText(">", 0, step.editRow, 19);
  rig.edit.upperCase = true;
  EditField(session.screen, session.platform, session.rig.colors, session.rig.edit, step.editRow, 20, step.result,
            forms.mode);
  // The reverse of FormsOf: the name is looked up among this radio's modes and turned back into
  // the field's digit.
  record.SetModeDigit(ModeField(ModeOfName(caps, forms.mode)));

  screen.PutText(">", 0, step.editRow, 26);
  rig.edit.upperCase = true;
  EditField(session.screen, session.platform, session.rig.colors, session.rig.edit, step.editRow, 27, step.result,
            forms.vfo);
  record.SetVfoDigit(forms.vfo == "A" ? "0" : "1");

  FinishEdit(session, step);
}

void ChangeFile(Session& session, PageStep& step) {
  MemoryPageState& memory = session.memory;
  // The chooser writes straight into memoryFileName, so the old name has to be copied first.
  const std::string previous = memory.memoryFileName;
  ChooseFile(session, "*" + kExtension, "Memory", step.result, memory.memoryFileName);
  std::string failure;
  std::string failedPath;
  // Esc in the chooser gives 101. The open file and its table are then untouched, and only the
  // repaint below is needed.
  if (step.result < 100) {
    std::string error;
    if (!LoadMemoryFile(session, error)) {
      // The page goes on with the file it had, so its title names an open file.
      failure = error;
      // Taken before the old name is put back, so that the message names the file that failed.
      failedPath = FilePath(session);
      memory.memoryFileName = previous;
      // The failed load closed the former file, so it is opened and read again. This may fail as
      // well; then memory.file is null and the message leaves out the "Kept" line.
      OpenMemoryFile(session, error);
    } else {
      memory.fileError.clear();
    }
  }
  // The chooser's box covered the list, so the frame and all rows are drawn again.
  ShowMemoryList(session, 1, kMemoryCount);
  if (!failure.empty()) {
    Tone(session, kToneNotWritten);
    ShowFileProblem(session, "CANNOT OPEN:", failedPath, failure,
                    memory.file != nullptr ? "Kept " + FilePath(session) : "");
  }
}

void SelectNext(Session& session, PageStep&) {
  std::int16_t& current = session.memory.currentMemory;
  current = static_cast<std::int16_t>(current == kMemoryCount ? 1 : current + 1);
  // From 5 to 6 this repaints rows 5 and 6. From 22 to 1 the range is 0 to 1, which falls below
  // the list and is treated as a wrap.
  ShowMemoryList(session, current - 1, current);
}

void SelectPrevious(Session& session, PageStep&) {
  std::int16_t& current = session.memory.currentMemory;
  current = static_cast<std::int16_t>(current == 1 ? kMemoryCount : current - 1);
  // From 1 to 22 the range is 22 to 23, past the end, and again treated as a wrap.
  ShowMemoryList(session, current, current + 1);
}

void TuneDown(Session& session, PageStep&) { TuneStep(session, false); }
void TuneUp(Session& session, PageStep&) { TuneStep(session, true); }

void IgnoreKey(Session& session, PageStep&) {
  ClearArea(session, kTextCol, kNoteRight, kNoteTop, 16);
  session.screen.PutText("Input ignored, use", 0, 14, kTextCol);
  session.screen.PutText("a key shown above", 0, 15, kTextCol);
  Tone(session, kToneIgnored);
}

using PageOperation = void (*)(Session&, PageStep&);

struct PageKey {
  int code;  // the last byte of the upper-cased key
  PageOperation operation;
};

constexpr int kCodeEsc = 27;

// Codes are compared without telling a function or arrow key from a letter with the same last
// byte, so adding a key also takes over the letter of that code. Esc is not listed, since only
// MemoryPage itself can leave its loop.
constexpr PageKey kPageKeys[] = {
    {80, SelectNext},      // Down arrow, "P"
    {72, SelectPrevious},  // Up arrow, "H"
    {59, Save},            // F1, ";"
    {60, Recall},          // F2, "<"
    {13, Recall},          // Enter
    {61, Edit},            // F3, "="
    {62, ChangeFile},      // F4, ">"
    {81, TuneDown},        // PgDn, "Q"
    {73, TuneUp},          // PgUp, "I"
};

PageOperation OperationFor(int code) {
  for (const PageKey& key : kPageKeys) {
    if (key.code == code) return key.operation;
  }
  // An unlisted code still gets an operation, so the caller need not test for null.
  return IgnoreKey;
}

}  // namespace

// Takes left, right, top, bottom, with both ends included, unlike DrawFrame, which takes top,
// left, bottom, right.
void ClearArea(Session& session, int left, int right, int top, int bottom) {
  const std::string blanks(static_cast<std::size_t>(std::max(0, right - left + 1)), ' ');
  for (int row = top; row <= bottom; ++row) {
    session.screen.PutTextAttr(blanks, 0, row, left, session.rig.colors.inverse);
  }
}

void ShowMemoryList(Session& session, int first, int last) {
  // A range past either end repaints the frame, memory 1 and memories 21 and
  // 22: the rows that a wrap from 22 to 1 or from 1 to 22 changes.
  bool wrap = false;
  if (first < 1 || last > kMemoryCount) {
    first = 1;
    last = kMemoryCount;
    wrap = true;
  }
  // Also true for a caller that asks for 1 to 22 outright; wrap then stays false and every row is
  // painted.
  if (first == 1 && last == kMemoryCount) PaintFrameAndTitle(session);
  for (int n = first; n <= last; ++n) {
    // After row 1 the count jumps to 21, so a wrap paints rows 1, 21 and 22 only.
    if (wrap && n == 2) n = kMemoryCount - 1;
    PaintMemoryRow(session, n);
  }
  // The note depends on the selected memory, so it is redrawn whichever rows were asked for.
  PaintNote(session);
}

void MemoryPage(Session& session) {
  MemoryPageState& memory = session.memory;
  Platform& platform = session.platform;
  PaintBoxes(session);
  // Stands in the note box while the file is read; the first ShowMemoryList clears it.
  session.screen.PutText("Standby...", 0, 15, 64);
  if (memory.memoryFileName.empty()) memory.memoryFileName = kDefaultFileName;
  std::string error;
  // The result is not needed here: a failure is kept in fileError, and the page opens with an
  // empty table.
  OpenMemoryFile(session, error);
  if (memory.currentMemory == 0) memory.currentMemory = kFirstMemory;
  ShowMemoryList(session, 1, kMemoryCount);

  for (;;) {
    session.screen.HideCursor();
    std::string key;
    for (;;) {
      // Upper-cased so that "p" gives the same code as "P".
      key = UpperCase(ReadWaitingKey(platform));
      // A link failure dialog drew over the page: the caller repaints.
      if (session.rig.repaintPending) return;
      if (!key.empty()) break;
      WaitForActivity(platform);
    }
    const int current = memory.currentMemory;
    // Memory n stands on screen row n + 2, hence the third value. The first two may pass the ends
    // of the list, which ShowMemoryList allows for.
    PageStep step{current - 1, current + 1, current + 2, 1};
    const int code = KeyCode(key);
    if (code == kCodeEsc) {
      CloseMemoryFile(session);
      return;
    }
    OperationFor(code)(session, step);
  }
}

}  // namespace velmaro
