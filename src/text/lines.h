#pragma once
// A text's lines: the one line splitter of the program, for the texts it
// reads whole (rigctld's answers and lists, the radio choice file, a child's
// messages).

#include <string_view>
#include <vector>

namespace velmaro {

// The lines of a text, each without its '\n': an empty line between two
// '\n' is a line, the end of the text after a last '\n' is none. A '\r'
// before the '\n' stays (the caller knows whether its text has them).
inline std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    lines.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

// The same with a '\r' at a line's end taken off (CR LF texts).
inline std::vector<std::string_view> SplitLinesDroppingCr(std::string_view text) {
  std::vector<std::string_view> lines = SplitLines(text);
  for (std::string_view& line : lines) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  return lines;
}

}  // namespace velmaro
