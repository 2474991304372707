// Faults that the fuzz targets of tests/fuzz found, each kept as an input in
// tests/fuzz/corpus and shown here on the unit-test fakes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/terminal/key_codes.h"
#include "screen/edit_field.h"
#include "sim/sim_civ.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using keys::Extended;

// corpus/edit_field/typed_past_a_full_field: End or Right on a full field
// puts the cursor after its last position; a character typed there was
// appended, so the text grew past the field and was drawn over what stands
// next to it. It takes the last position instead, with the full-field tone.
TEST(FuzzRegressionTest, ATypedCharacterNeverGrowsTheTextPastTheField) {
  struct Case {
    const char* name;
    std::string entry;
    std::vector<std::string> keys;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"after End", "ABC", {Extended(keys::kEnd), "X", "\r"}, "ABX"},
      {"after Right", "ABC", {Extended(keys::kRight), Extended(keys::kRight), Extended(keys::kRight), "X", "Y", "\r"},
       "ABY"},
      {"the fuzzer's input: width 0", "", {"M", Extended(keys::kRight), "9", Extended(keys::kUp)}, "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestRig rig;
    const int col = 20;
    // The full-field marker stands just after the field; the cell after it is not the field's.
    const int beyond = col + static_cast<int>(std::max<std::size_t>(c.entry.size(), 1)) + 1;
    rig.session->screen.PutText("|", 0, 10, beyond);
    for (const std::string& key : c.keys) rig.keyboard.Press(key);
    std::string text = c.entry;
    int result = 1;
    EditField(rig.session->screen, rig.session->platform, rig.session->rig.colors, rig.session->rig.edit, 10, col,
              result, text);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(rig.tone.Pitches().back(), 3000);
    EXPECT_EQ(rig.Text(10, beyond, 1), "|");
  }
}

// corpus/sim_radio/short_panel_frame: a front-panel line of the simulated
// IC-7300 that begins like a frame (FE FE) but holds fewer than five bytes
// was cut at its fourth byte, past its end, which threw and ended
// velmaro-sim. Such a line is refused, as is any frame without its end.
TEST(FuzzRegressionTest, AShortFrameOnTheIc7300FrontPanelIsRefused) {
  for (const char* line : {"0; ; FEFEAA", "FE FE", "FE FE 94", "FE FE 94 E0", "FEFE94E0FD"}) {
    SCOPED_TRACE(line);
    sim::CivRadio radio;
    EXPECT_FALSE(radio.FrontPanel(line));
    EXPECT_EQ(radio.state().vfoA, 14195000);
  }
}

}  // namespace
}  // namespace velmaro
