#include "text/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmaro {
namespace {

struct LinesCase {
  std::string_view text;
  std::vector<std::string_view> lines;
  std::vector<std::string_view> withoutCr;
};

// An empty line inside a text is a line; after the last '\n' there is none;
// a '\r' stays unless it is asked away, and only at a line's end.
const LinesCase kCases[] = {
    {"", {}, {}},
    {"\n", {""}, {""}},
    {"a", {"a"}, {"a"}},
    {"a\n", {"a"}, {"a"}},
    {"a\n\nb", {"a", "", "b"}, {"a", "", "b"}},
    {"a\r\nb\r\n", {"a\r", "b\r"}, {"a", "b"}},
    {"a\rb\n\r", {"a\rb", "\r"}, {"a\rb", ""}},
};

TEST(SplitLines, TakesEachLineWithoutItsEnd) {
  for (const LinesCase& c : kCases) {
    EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
    EXPECT_EQ(SplitLinesDroppingCr(c.text), c.withoutCr) << c.text;
  }
}

}  // namespace
}  // namespace velmaro
