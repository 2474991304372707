#include "page/mode_change.h"

#include <string>
#include <vector>

#include "radio/session_radio.h"
#include "screen/keys.h"
#include "state/session.h"

namespace velmaro {

namespace {

// The list shows seven modes at a time, from row 15; more page. Each item is
// the radio's name for the mode one column in, on five columns from column
// 38 where every name has up to four characters (the Kenwoods'), else on ten
// from column 36.
constexpr int kPageSize = 7;
constexpr int kFirstItemRow = 15;
constexpr int kItemWidth = 5, kItemColumn = 38;
constexpr int kWideItemWidth = 10, kWideItemColumn = 36;

bool NamesFit(const std::vector<ModeInfo>& list) {
  for (const ModeInfo& mode : list) {
    if (mode.name.size() + 1 > kItemWidth) return false;
  }
  return true;
}
constexpr int kShadowAttribute = 7;  // light grey on black
constexpr int kKeyDown = 80, kKeyUp = 72, kKeyEnter = 13;

}  // namespace

void DrawShadowBox(Session& session, int left, int right, int top, int bottom) {
  TextScreen& screen = session.screen;
  const ColorScheme& colors = session.rig.colors;
  screen.DrawFrame(colors.frame, 3, colors.inverse, 0, top, left, bottom, right);
  for (int row = top + 1; row <= bottom + 1; ++row) screen.PaintAttr(0, row, right + 1, kShadowAttribute, 2);
  screen.PaintAttr(0, bottom + 1, left + 1, kShadowAttribute, right - left);
}

void ChangeMode(Session& session) {
  const RigState& rig = session.rig;
  Radio& radio = SessionRadio(session);
  const std::vector<ModeInfo>& list = radio.Caps().modeList;
  const int count = static_cast<int>(list.size());
  const ModeId current = rig.status.mode.value_or(ModeId::kNone);
  // The item of the mode in use; -1 when the list does not have it.
  int selection = -1;
  for (int i = 0; i < count; ++i) {
    if (list[static_cast<std::size_t>(i)].id == current) selection = i;
  }
  const bool narrow = NamesFit(list);
  const int width = narrow ? kItemWidth : kWideItemWidth;
  const int column = narrow ? kItemColumn : kWideItemColumn;
  DrawShadowBox(session, 34, 47, 13, 23);
  int code = 0;
  for (;;) {
    const int first = selection < 0 ? 0 : selection / kPageSize * kPageSize;
    for (int row = 0; row < kPageSize; ++row) {
      const int index = first + row;
      std::string item;
      if (index < count) item = " " + list[static_cast<std::size_t>(index)].name;
      item.resize(static_cast<std::size_t>(width), ' ');
      const int attribute = index == selection ? rig.colors.inverse : rig.colors.frame;
      session.screen.PutTextAttr(item, 0, kFirstItemRow + row, column, attribute);
    }
    {
      const UserWait waiting(session.rig);
      code = KeyCode(WaitForKey(session.platform));
    }
    if (count > 0 && code == kKeyDown) {
      selection = selection < 0 || selection >= count - 1 ? 0 : selection + 1;
    } else if (count > 0 && code == kKeyUp) {
      selection = selection <= 0 ? count - 1 : selection - 1;
    } else if (code != kKeyDown && code != kKeyUp) {
      break;
    }
  }
  if (code == kKeyEnter) radio.SetMode(selection < 0 ? current : list[static_cast<std::size_t>(selection)].id);
}

}  // namespace velmaro
