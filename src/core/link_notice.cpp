#include "core/link_notice.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/main_screen.h"
#include "radio/session_radio.h"
#include "screen/keys.h"
#include "screen/positions.h"
#include "state/session.h"

namespace velmaro {

namespace {

constexpr int kNoticeRow = 2;
constexpr int kNoticeColumn = 19;
constexpr std::string_view kNotice = "I/O Waiting!";
constexpr int kNoticeClearWidth = 13;
// The title line before the notice: the model name from column 3, then
// " @ COMn: " (9 characters).
constexpr int kTitleColumn = 3, kTitleTail = 9;

constexpr int kFailureTextRow = 15;
constexpr int kNoteRow = 16;
constexpr int kQuestionRow = 18;
constexpr int kDialogColumn = 15;
constexpr int kAnswerColumn = 47;
constexpr std::string_view kFailureText = "Timeout error... no response from IF232C Interface!";
// The same on the Hamlib link, whose note below says what failed.
constexpr std::string_view kOtherFailureText = "Link error... the radio's link through Hamlib failed!";
constexpr std::string_view kRetryQuestion = "Do you want to try again (Y/N)?";
// Below the failure text when the interface never raised clear-to-send.
constexpr int kClearToSendRow = 16;
constexpr std::string_view kClearToSendText = "Clear-to-send (CTS) stays low: check the RTS/CTS lines";
constexpr std::string_view kClearToSendAdvice = "of the cable, or start VELMARO with --flow=none.";

// While no radio answers, the device being tried stands after the notice,
// up to the title bar's clock.
constexpr int kTryingGap = 1;
constexpr int kTryingLastColumn = 69;

// The notice stands at column 19, after the title of a radio name of up to
// seven characters; after a longer title (Knwd <12>, a server's HOST:PORT)
// it moves right, so that it never writes over the title.
int NoticeColumn(Session& session) {
  const std::string& name = SessionRadio(session).Caps().name;
  const int title = name.empty() ? 0 : static_cast<int>(RadioTitleText(session).size());
  return std::max({kNoticeColumn, kTitleColumn + static_cast<int>(name.size()) + kTitleTail, kTitleColumn + title});
}

class ScreenLinkObserver : public LinkObserver {
 public:
  explicit ScreenLinkObserver(Session& session) : session_(session) {}

  bool Waiting(std::string_view deviceTried) override {
    session_.screen.PutTextAttr(kNotice, 0, kNoticeRow, NoticeColumn(session_), session_.rig.colors.alert);
    if (!deviceTried.empty()) ShowDeviceTried(std::string(deviceTried));
    // A key pressed while the notice is up drops the link; the key is used up.
    return !session_.platform.keyboard.ReadKey().empty();
  }

  void Answering(bool deviceWasShown) override {
    session_.screen.PutText(std::string(kNoticeClearWidth, ' '), 0, kNoticeRow, NoticeColumn(session_));
    if (deviceWasShown) ShowDeviceTried("");
  }

  bool AskToTryAgain(std::string_view note, bool clearToSendLow) override {
    TextScreen& screen = session_.screen;
    screen.Clear(session_.rig.colors.normal, session_.rig.colors.background);
    screen.PutText(ThroughHamlib(session_) ? kOtherFailureText : kFailureText, 0, kFailureTextRow, kDialogColumn);
    if (!note.empty()) {
      // Under the failure text, moved left as far as a long note needs.
      note = note.substr(0, kScreenColumns);
      const int column = std::min(kDialogColumn, kScreenColumns + 1 - static_cast<int>(note.size()));
      screen.PutText(note, 0, kNoteRow, column);
    } else if (clearToSendLow) {
      screen.PutText(kClearToSendText, 0, kClearToSendRow, kDialogColumn);
      screen.PutText(kClearToSendAdvice, 0, kClearToSendRow + 1, kDialogColumn);
    }
    screen.PutText(kRetryQuestion, 0, kQuestionRow, kDialogColumn);
    screen.ShowCursor(kQuestionRow, kAnswerColumn);
    session_.Present();
    const NoUserWait busy(session_.rig);
    const std::string key = WaitOneKey(session_.platform);
    return key == "Y" || key == "y";
  }

  // The title bar, whose clock runs while the radio is looked for.
  void Reconnecting() override {
    session_.screen.Clear(session_.rig.colors.normal, session_.rig.colors.background);
    if (session_.link.paintTitleBar) session_.link.paintTitleBar();
  }

  void Reconnected() override {
    session_.rig.repaintPending = true;
    session_.screen.Clear(session_.rig.colors.normal, session_.rig.colors.background);
  }

  // While the radio is looked for, the clock in the title bar keeps running;
  // the status poll does not run here (it would ask a radio that is not yet
  // there, and the connection may run inside the poll's own transaction).
  void Identifying() override {
    if (!session_.rig.mainScreenActive) return;
    session_.screen.PutText(session_.platform.clock.TimeOfDay(), 0, fields::kClock.row, fields::kClock.col);
  }

  // The key help follows what the radio has (drawn by the main loop, not
  // over a page or a list in front).
  void CapsChanged() override { session_.rig.keyHelpStale = true; }

  // The device being tried, in the title bar, while the radio is looked for.
  void Trying(std::string_view device) override {
    if (session_.rig.mainScreenActive) ShowDeviceTried("trying " + std::string(device));
  }

  void Identified() override {
    if (session_.rig.mainScreenActive) ShowRadioTitle(session_);
  }

 private:
  // The device text after the notice, the start of a long device cut off;
  // with text "" the blanks that take it away.
  void ShowDeviceTried(std::string text) {
    const int column = NoticeColumn(session_) + kNoticeClearWidth + kTryingGap;
    const std::size_t width = static_cast<std::size_t>(std::max(0, kTryingLastColumn - column + 1));
    if (text.size() > width && width > 10) text = "trying ..." + text.substr(text.size() - (width - 10));
    text.resize(width, ' ');
    session_.screen.PutText(text, 0, kNoticeRow, column);
  }

  Session& session_;
};

}  // namespace

void InstallLinkObserver(Session& session) { session.link.observer = std::make_unique<ScreenLinkObserver>(session); }

}  // namespace velmaro
