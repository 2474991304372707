#include "screen/edit_field.h"

#include <algorithm>
#include <optional>

#include "platform/platform.h"
#include "platform/terminal/key_codes.h"
#include "screen/keys.h"
#include "screen/text_screen.h"

namespace velmaro {

namespace {

constexpr int kWideWidth = 60;
constexpr int kToneFull = 3000;
constexpr char kFullMarker = 17;

// The Insert label stands in the bottom border line of the page.
constexpr int kLabelRow = 25, kLabelCol = 36, kBorderCol = 35, kBorderLength = 13;
const std::string kInsertLabel = "\xB5 Insert \xC6";
const std::string kBorderLine(kBorderLength, '\xCD');

// PC scan codes of the plain keys that the editor acts on, and of the keypad
// Enter of an enhanced keyboard.
constexpr int kScanEsc = 1, kScanBackspace = 14, kScanTab = 15, kScanEnter = 28, kScanPadEnter = 224;

enum class Action { Exit, Left, Right, End, Delete, Backspace, Insert };

struct KeyBinding {
  int scan;
  Action action;
  int exitCode;  // for Exit, and for Left and Backspace when they end the field
};

constexpr KeyBinding kKeyTable[] = {
    {kScanEsc, Action::Exit, kEditEsc},
    {kScanEnter, Action::Exit, kEditEnter},
    {kScanPadEnter, Action::Exit, kEditEnter},
    {kScanTab, Action::Exit, kEditEnter},
    {keys::kDown, Action::Exit, kEditEnter},
    {keys::kUp, Action::Exit, kEditUp},
    {keys::kPgUp, Action::Exit, kEditPgUp},
    {keys::kPgDn, Action::Exit, kEditPgDn},
    {keys::kHome, Action::Exit, kEditHome},
    {keys::kLeft, Action::Left, kEditHome},
    {keys::kRight, Action::Right, 0},
    {keys::kEnd, Action::End, 0},
    {keys::kDel, Action::Delete, 0},
    {kScanBackspace, Action::Backspace, kEditHome},
    {keys::kIns, Action::Insert, 0},
};

// F1 ends with 1900, F2 with 1800, ... F10 with 1000.
constexpr int FunctionKeyExit(int scan) { return 7800 - 100 * scan; }

const KeyBinding* FindBinding(int scan) {
  for (const KeyBinding& binding : kKeyTable) {
    if (binding.scan == scan) return &binding;
  }
  return nullptr;
}

void RemoveTrailingBlanks(std::string& text) { text.erase(text.find_last_not_of(' ') + 1); }

// One call of the editor: the field, its position and mode.
class FieldEditor {
 public:
  FieldEditor(TextScreen& screen, Platform& platform, const ColorScheme& colors, EditOptions& options, int row, int col,
              std::string& text)
      : screen_(screen), platform_(platform), options_(options), row_(row), col_(col), text_(text) {
    width_ = options.wide ? kWideWidth : static_cast<int>(text.size());
    // The cursor never goes to position 0, and the field ends at the screen edge.
    lastPos_ = std::max(1, kScreenColumns + 1 - col);
    width_ = std::clamp(width_, 1, lastPos_);
    attribute_ = options.inverse ? colors.inverse : colors.frame;
    // The caller's text, trailing blanks included, is what the field shows now.
    drawn_ = text_.size();
    RemoveTrailingBlanks(text_);
    screen_.PutText(Visible(text_), 0, row_, col_);
  }

  // Runs until an exit key; returns its exit code.
  int Run() {
    for (;;) {
      const KeyPeek peek = WaitForKeyOrAlt();
      if ((peek.shift & kShiftAlt) != 0) return kEditAlt;
      const std::string key = platform_.keyboard.ReadKey();
      if (std::optional<int> exit = Act(key)) {
        options_.upperCase = false;
        if (*exit != 0) screen_.PutText(kBorderLine, 0, kLabelRow, kBorderCol);
        return *exit;
      }
      Redraw();
    }
  }

 private:
  // Waits with the status poll serviced; an Alt combination is left waiting.
  KeyPeek WaitForKeyOrAlt() {
    Platform& platform = platform_;
    for (;;) {
      platform.ticker.Service();
      screen_.ShowCursor(row_, col_ + pos_ - 1);
      const KeyPeek peek = PeekKey(platform);
      if ((peek.shift & kShiftAlt) != 0 || peek.scan != 0 || peek.character != 0) return peek;
      WaitForActivity(platform);
    }
  }

  // Acts on one key; an exit code when the key ends the editing.
  std::optional<int> Act(const std::string& key) {
    const KeyPeek read = keys::PeekOf(key);
    // A character of 32 or more is typed whatever its scan code says.
    if (read.character >= 32) {
      Type(key.back());
      return std::nullopt;
    }
    if (read.scan >= keys::kF1 && read.scan <= keys::kF10) return FunctionKeyExit(read.scan);
    const KeyBinding* binding = FindBinding(read.scan);
    if (binding == nullptr) {
      // Control characters are typed as the PC types them; an extended key
      // without a meaning here has no character to type.
      if (read.character != 0) Type(key.back());
      return std::nullopt;
    }
    const int length = static_cast<int>(text_.size());
    switch (binding->action) {
      case Action::Exit: return binding->exitCode;
      case Action::Left:
        if (pos_ == 1) return binding->exitCode;
        --pos_;
        break;
      case Action::Right:
        if (pos_ <= length && pos_ < lastPos_) ++pos_;
        break;
      case Action::End:
        if (length > 0) pos_ = std::min(length + 1, lastPos_);
        break;
      case Action::Delete:
        tail_ = " ";
        if (pos_ <= length) text_.erase(static_cast<std::size_t>(pos_ - 1), 1);
        break;
      case Action::Backspace:
        if (pos_ == 1) return binding->exitCode;
        if (pos_ - 1 <= length) text_.erase(static_cast<std::size_t>(pos_ - 2), 1);
        --pos_;
        tail_ = "  ";
        break;
      case Action::Insert: ToggleInsert(); break;
    }
    return std::nullopt;
  }

  void Type(char k) {
    const int length = static_cast<int>(text_.size());
    if (insert_) {
      if (pos_ >= width_ || length >= width_) {
        SignalFull();
        return;
      }
      text_.insert(static_cast<std::size_t>(std::min(pos_ - 1, length)), 1, k);
      ++pos_;
      return;
    }
    // After End or Right on a full field the cursor stands past its end; a
    // character typed there takes the last position, so the text never
    // grows past the field.
    if (pos_ > length && length >= width_) pos_ = length;
    if (pos_ > length) {
      text_ += k;
    } else {
      text_[static_cast<std::size_t>(pos_ - 1)] = k;
    }
    if (pos_ >= width_) {
      SignalFull();
      pos_ = width_;
    } else {
      ++pos_;
    }
  }

  void SignalFull() {
    platform_.tone.Sound(kToneFull, kToneTick);
    tail_ = std::string(1, kFullMarker);
  }

  void ToggleInsert() {
    insert_ = !insert_;
    if (insert_) {
      screen_.PutText(kInsertLabel, 0, kLabelRow, kLabelCol);
    } else {
      screen_.PutText(kBorderLine, 0, kLabelRow, kBorderCol);
    }
  }

  void Redraw() {
    RemoveTrailingBlanks(text_);
    if (options_.upperCase) text_ = UpperCase(text_);
    // Blanks over whatever a longer text left on the field (a blank typed
    // over the last characters shortens the text by more than one).
    std::string shown = text_ + tail_;
    const std::size_t length = shown.size();
    if (shown.size() < drawn_) shown.resize(drawn_, ' ');
    drawn_ = length;
    screen_.PutTextAttr(Visible(shown), 0, row_, col_, attribute_);
  }

  // The part of a text that stands on the field's row: nothing is drawn past
  // column 80, where it would wrap onto the next row.
  std::string Visible(const std::string& text) const {
    return text.substr(0, static_cast<std::size_t>(lastPos_));
  }

  TextScreen& screen_;
  Platform& platform_;
  EditOptions& options_;
  const int row_, col_;
  std::string& text_;
  int width_ = 1;
  int lastPos_ = 1;
  int attribute_ = 0;
  int pos_ = 1;
  // How many cells from the field's column the last drawing covered.
  std::size_t drawn_ = 0;
  bool insert_ = false;
  std::string tail_;
};

}  // namespace

void EditField(TextScreen& screen, Platform& platform, const ColorScheme& colors, EditOptions& options, int row,
               int col, int& result, std::string& text) {
  FieldEditor editor(screen, platform, colors, options, row, col, text);
  result += editor.Run();
}

KeyPeek PeekKey(Platform& platform) { return platform.keyboard.Peek(); }

}  // namespace velmaro
