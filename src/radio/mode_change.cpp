/*
 * Shows a pop-up list of modes, moves a highlight with the arrow keys and sends the chosen digit
 * to the radio. ChangeMode draws the box once, then repaints the items before each key it waits
 * for. Enter sends the selection; any other key but the arrows just ends the loop.
 */
#include "radio/mode_change.h"

#include <string>

#include "models/models.h"
#include "models/modes.h"
#include "radio/send_command.h"
#include "screen/keys.h"
#include "state/session.h"

namespace velmaro {

namespace {

// Item i of the list is mode i under the radio's name for it, one column in
// on five columns.
constexpr int kItemWidth = 5;
constexpr int kModeCount = static_cast<int>(kModes.size());

std::string ListItem(const RadioModel& model, int digit) {
  std::string item = " " + std::string(ModeNameOn(model, digit));
  // Pads or cuts to the fixed width, so the highlight is equally long on each row.
  item.resize(kItemWidth, ' ');
  return item;
}
constexpr int kShadowAttribute = 7;  // light grey on black
constexpr int kKeyDown = 80, kKeyUp = 72, kKeyEnter = 13;

}  // namespace

void DrawShadowBox(Session& session, int left, int right, int top, int bottom) {
  TextScreen& screen = session.screen;
  const ColorScheme& colors = session.rig.colors;
  screen.DrawFrame(colors.frame, 3, colors.inverse, 0, top, left, bottom, right);
  for (int row = top + 1; row <= bottom + 1; ++row) screen.PaintAttr(0, row, right + 1, kShadowAttribute, 2);
  // For the box from 34,13 to 47,23 this shades row 24 from column 35 for 13 columns, up to the
  // side shadow at 48.
  screen.PaintAttr(0, bottom + 1, left + 1, kShadowAttribute, right - left);
}

void ChangeMode(Session& session) {
  const RigState& rig = session.rig;
  const RadioModel& model = ModelFor(rig.modelIndex);
  const std::string& digit = rig.modeDigit;
  // Anything but a single digit starts at 0, which highlights no item; Down then goes to 1, Up to
  // the last.
  int selection = digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9' ? digit[0] - '0' : 0;
  DrawShadowBox(session, 34, 47, 13, 23);
  int code = 0;
  for (;;) {
    for (int item = 1; item <= kModeCount; ++item) {
      const int attribute = item == selection ? rig.colors.inverse : rig.colors.frame;
      session.screen.PutTextAttr(ListItem(model, item), 0, 14 + item, 38, attribute);
    }
    code = KeyCode(WaitForKey(session.platform));
    if (code == kKeyDown) {
      selection = selection >= kModeCount ? 1 : selection + 1;
    } else if (code == kKeyUp) {
      selection = selection <= 1 ? kModeCount : selection - 1;
    } else {
      break;
    }
  }
  if (code == kKeyEnter) SendCommand(session, "MD" + std::to_string(selection));
}

}  // namespace velmaro
