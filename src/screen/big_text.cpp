#include "screen/big_text.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "screen/text_screen.h"

namespace velmaro {

namespace {

// The characters the font is drawn with and their code page 437 codes.
struct Stroke {
  char16_t drawn;
  std::uint8_t code;
};
constexpr Stroke kStrokes[] = {
    {u' ', 32},  {u'═', 205}, {u'║', 186}, {u'╔', 201}, {u'╗', 187}, {u'╚', 200},
    {u'╝', 188}, {u'╠', 204}, {u'╣', 185}, {u'╦', 203}, {u'╩', 202}, {u'╬', 206},
    {u'▀', 223},
};

constexpr std::uint8_t StrokeCode(char16_t drawn) {
  for (const Stroke& stroke : kStrokes) {
    if (stroke.drawn == drawn) return stroke.code;
  }
  // Reached only while the table below is compiled: a character that is not a stroke.
  throw "glyph drawn with a character outside the stroke table";
}

// A glyph as it is drawn: five rows, shorter rows padded with blanks.
struct Drawing {
  std::u16string_view rows[5];
  std::uint8_t width;
};

constexpr Glyph Encode(const Drawing& drawing) {
  Glyph glyph{};
  for (std::size_t r = 0; r < 5; ++r) {
    const std::u16string_view row = drawing.rows[r];
    if (row.size() > drawing.width) throw "glyph row wider than its width";
    for (std::size_t c = 0; c < 5; ++c) glyph.rows[r * 5 + c] = c < row.size() ? StrokeCode(row[c]) : 32;
  }
  glyph.width = drawing.width;
  return glyph;
}

// Codes 32 to 90, then 97 to 122. Strokes start with a tee or a corner at the
// top, end with a tee at the foot, and the fifth row is blank except for the
// descenders of the small letters (and the tail of Q, comma and semicolon).
constexpr Drawing kDrawings[] = {
    /*   */ {{u"", u"", u"", u"", u""}, 2},
    /* ! */ {{u"╦", u"║", u"", u"▀", u""}, 1},
    /* " */ {{u"║║", u"", u"", u"", u""}, 2},
    /* # */ {{u"╬═╬", u"║ ║", u"╬═╬", u"╩ ╩", u""}, 3},
    /* $ */ {{u"╔╬═", u"╚╬╗", u"═╬╝", u" ╩", u""}, 3},
    /* % */ {{u"▀ ╗", u" ╔╝", u"╔╝", u"╝ ▀", u""}, 3},
    /* & */ {{u"", u"", u"", u"", u""}, 0},
    /* ' */ {{u"║", u"", u"", u"", u""}, 1},
    /* ( */ {{u"╔", u"║", u"║", u"╚", u""}, 1},
    /* ) */ {{u"╗", u"║", u"║", u"╝", u""}, 1},
    /* * */ {{u"╚╗╔╝", u"═╬╬═", u"╔╝╚╗", u"", u""}, 4},
    /* + */ {{u" ╦", u"═╬═", u" ╩", u"", u""}, 3},
    /* , */ {{u"", u"", u"", u"╗", u"╝"}, 1},
    /* - */ {{u"", u"═══", u"", u"", u""}, 3},
    /* . */ {{u"", u"", u"", u"▀", u""}, 1},
    /* / */ {{u"  ╔╝", u" ╔╝", u"╔╝", u"╝", u""}, 4},
    /* 0 */ {{u"╔═╗", u"║ ║", u"║ ║", u"╚═╝", u""}, 3},
    /* 1 */ {{u"╗", u"║", u"║", u"╩", u""}, 1},
    /* 2 */ {{u"══╗", u"╔═╝", u"║", u"╚══", u""}, 3},
    /* 3 */ {{u"══╗", u" ═╣", u"  ║", u"══╝", u""}, 3},
    /* 4 */ {{u"║ ║", u"╚═╣", u"  ║", u"  ║", u""}, 3},
    /* 5 */ {{u"╔══", u"╚═╗", u"  ║", u"══╝", u""}, 3},
    /* 6 */ {{u"║", u"╠═╗", u"║ ║", u"╚═╝", u""}, 3},
    /* 7 */ {{u"══╗", u"  ║", u"  ║", u"  ║", u""}, 3},
    /* 8 */ {{u"╔═╗", u"╠═╣", u"║ ║", u"╚═╝", u""}, 3},
    /* 9 */ {{u"╔═╗", u"╚═╣", u"  ║", u"  ║", u""}, 3},
    /* : */ {{u"", u"▀", u"", u"▀", u""}, 1},
    /* ; */ {{u"", u"▀", u"", u"╗", u"╝"}, 1},
    /* < */ {{u" ╔", u"╔╝", u"╚╗", u" ╚", u""}, 2},
    /* = */ {{u"", u"═══", u"═══", u"", u""}, 3},
    /* > */ {{u"╗", u"╚╗", u"╔╝", u"╝", u""}, 2},
    /* ? */ {{u"══╗", u" ╔╝", u" ╩", u" ▀", u""}, 3},
    /* @ */ {{u"╔═╗", u"║╔╣", u"║╚╝", u"╚══", u""}, 3},
    /* A */ {{u"╔═╗", u"║ ║", u"╠═╣", u"╩ ╩", u""}, 3},
    /* B */ {{u"╦═╗", u"╠═╣", u"║ ║", u"╩═╝", u""}, 3},
    /* C */ {{u"╔══", u"║", u"║", u"╚══", u""}, 3},
    /* D */ {{u"╦═╗", u"║ ║", u"║ ║", u"╩═╝", u""}, 3},
    /* E */ {{u"╔══", u"╠═", u"║", u"╚══", u""}, 3},
    /* F */ {{u"╔══", u"╠═", u"║", u"╩", u""}, 3},
    /* G */ {{u"╔══", u"║", u"║ ╗", u"╚═╝", u""}, 3},
    /* H */ {{u"╦ ╦", u"║ ║", u"╠═╣", u"╩ ╩", u""}, 3},
    /* I */ {{u"╦", u"║", u"║", u"╩", u""}, 1},
    /* J */ {{u"  ╦", u"  ║", u"╗ ║", u"╚═╝", u""}, 3},
    /* K */ {{u"╦ ╦", u"║╔╝", u"╠╩╗", u"╩ ╩", u""}, 3},
    /* L */ {{u"╦", u"║", u"║", u"╩══", u""}, 3},
    /* M */ {{u"╔╗╔╗", u"║╚╝║", u"║  ║", u"╩  ╩", u""}, 4},
    /* N */ {{u"╔╗╦", u"║║║", u"║║║", u"╩╚╝", u""}, 3},
    /* O */ {{u"╔═╗", u"║ ║", u"║ ║", u"╚═╝", u""}, 3},
    /* P */ {{u"╔═╗", u"╠═╝", u"║", u"╩", u""}, 3},
    /* Q */ {{u"╔═╗", u"║ ║", u"║ ║", u"╚═╣", u"  ╩"}, 3},
    /* R */ {{u"╦═╗", u"╠╦╝", u"║╚╗", u"╩ ╩", u""}, 3},
    /* S */ {{u"╔══", u"╚═╗", u"╗ ║", u"╚═╝", u""}, 3},
    /* T */ {{u"═╦═", u" ║", u" ║", u" ╩", u""}, 3},
    /* U */ {{u"╦ ╦", u"║ ║", u"║ ║", u"╚═╝", u""}, 3},
    /* V */ {{u"╦  ╦", u"║  ║", u"╚╗╔╝", u" ╚╝", u""}, 4},
    /* W */ {{u"╦  ╦", u"║  ║", u"║╔╗║", u"╚╝╚╝", u""}, 4},
    /* X */ {{u"╦ ╦", u"╚╦╝", u"╔╩╗", u"╩ ╩", u""}, 3},
    /* Y */ {{u"╦ ╦", u"╚╦╝", u" ║", u" ╩", u""}, 3},
    /* Z */ {{u"══╗", u" ╔╝", u"╔╝", u"╚══", u""}, 3},
    /* a */ {{u"", u"══╗", u"╔═╣", u"╚═╩", u""}, 3},
    /* b */ {{u"╦", u"╠═╗", u"║ ║", u"╩═╝", u""}, 3},
    /* c */ {{u"", u"╔══", u"║", u"╚══", u""}, 3},
    /* d */ {{u"  ╦", u"╔═╣", u"║ ║", u"╚═╩", u""}, 3},
    /* e */ {{u"", u"╔═╗", u"╠═╝", u"╚══", u""}, 3},
    /* f */ {{u" ╔═", u"═╬═", u" ║", u" ╩", u""}, 3},
    /* g */ {{u"", u"╔═╗", u"║ ║", u"╚═╣", u"══╝"}, 3},
    /* h */ {{u"╦", u"╠═╗", u"║ ║", u"╩ ╩", u""}, 3},
    /* i */ {{u"▀", u"╦", u"║", u"╩", u""}, 1},
    /* j */ {{u" ▀", u" ╦", u" ║", u" ║", u"═╝"}, 2},
    /* k */ {{u"╦", u"║╔╝", u"╠╩╗", u"╩ ╩", u""}, 3},
    /* l */ {{u"╦", u"║", u"║", u"╚", u""}, 1},
    /* m */ {{u"", u"╔╦╗", u"║║║", u"╩╩╩", u""}, 3},
    /* n */ {{u"", u"╦═╗", u"║ ║", u"╩ ╩", u""}, 3},
    /* o */ {{u"", u"╔═╗", u"║ ║", u"╚═╝", u""}, 3},
    /* p */ {{u"", u"╔═╗", u"║ ║", u"╠═╝", u"╩"}, 3},
    /* q */ {{u"", u"╔═╗", u"║ ║", u"╚═╣", u"  ╩"}, 3},
    /* r */ {{u"", u"╦══", u"║", u"╩", u""}, 3},
    /* s */ {{u"", u"╔══", u"╚═╗", u"══╝", u""}, 3},
    /* t */ {{u" ╦", u"═╬═", u" ║", u" ╚═", u""}, 3},
    /* u */ {{u"", u"╦ ╦", u"║ ║", u"╚═╩", u""}, 3},
    /* v */ {{u"", u"╦ ╦", u"║ ║", u"╚═╝", u""}, 3},
    /* w */ {{u"", u"╦ ╦", u"║╦║", u"╚╩╝", u""}, 3},
    /* x */ {{u"", u"╚╦╝", u"╔╩╗", u"╩ ╩", u""}, 3},
    /* y */ {{u"", u"╦ ╦", u"║ ║", u"╚═╣", u"══╝"}, 3},
    /* z */ {{u"", u"══╗", u"╔═╝", u"╚══", u""}, 3},
};

constexpr int kFirstRunStart = 32, kFirstRunEnd = 90;
constexpr int kSecondRunStart = 97, kSecondRunEnd = 122;
constexpr std::size_t kGlyphCount = (kFirstRunEnd - kFirstRunStart + 1) + (kSecondRunEnd - kSecondRunStart + 1);
static_assert(std::size(kDrawings) == kGlyphCount);

constexpr std::array<Glyph, kGlyphCount> EncodeFont() {
  std::array<Glyph, kGlyphCount> font{};
  for (std::size_t i = 0; i < kGlyphCount; ++i) font[i] = Encode(kDrawings[i]);
  return font;
}

constexpr std::array<Glyph, kGlyphCount> kFont = EncodeFont();

// The readout's place in the VFO panel, and the stretch of its rows that gets
// end caps: columns 11 to 47, the whole panel a readout can take. A readout of
// 1000 MHz and more (eleven characters, 1296.100.00) starts two columns further
// left, so that its widest form (38 columns) ends at the panel border.
constexpr int kReadoutRow = 6, kReadoutColumn = 13, kReadoutLength = 10;
constexpr int kLongReadoutColumn = 11, kLongReadoutLength = 11;
// A long readout too wide to end at the panel border (99999.999.9, on a
// radio that reaches 99.999 GHz) starts further left, at most to here: the
// column after the VFO name.
constexpr int kWidestReadoutColumn = 8;
constexpr int kCapColumn = 11, kCapCount = 37;
constexpr int kVertical = 186, kTopCap = 187, kFootCap = 208;
// The VFO panel's right border, which a readout of ten wide characters reaches.
constexpr int kPanelBorderColumn = 48, kPanelBorder = 179;

// The last column a glyph may start in before the text continues five rows lower.
constexpr int kLastStartColumn = 77;

void CapStrokes(TextScreen& screen, int row, int cap) {
  std::string cells(kCapCount, ' ');
  screen.ReadText(cells, 0, row, kCapColumn, kCapCount);
  if (cells.find(static_cast<char>(kVertical)) == std::string::npos) return;
  ReplaceChar(cells, kVertical, cap);
  screen.PutText(cells, 0, row, kCapColumn);
}

// The columns a text takes when drawn on one row.
int DrawnWidth(std::string_view text) {
  int width = 0;
  for (char c : text) {
    const Glyph* glyph = BlockFont(static_cast<unsigned char>(c));
    width += glyph != nullptr ? glyph->width + 1 : 1;
  }
  return width;
}

}  // namespace

const Glyph* BlockFont(int code) {
  if (code >= kFirstRunStart && code <= kFirstRunEnd) return &kFont[static_cast<std::size_t>(code - kFirstRunStart)];
  if (code >= kSecondRunStart && code <= kSecondRunEnd) {
    return &kFont[static_cast<std::size_t>(kFirstRunEnd - kFirstRunStart + 1 + code - kSecondRunStart)];
  }
  return nullptr;
}

void BigText(TextScreen& screen, int page, int row, int col, int attribute, std::string_view text) {
  for (char c : text) {
    if (const Glyph* glyph = BlockFont(static_cast<unsigned char>(c))) {
      const std::size_t drawn = glyph->width + 1u;
      for (std::size_t r = 0; r < 5; ++r) {
        const auto* codes = reinterpret_cast<const char*>(&glyph->rows[r * 5]);
        screen.PutTextAttr(std::string_view(codes, drawn), page, row + static_cast<int>(r), col, attribute);
      }
      col += static_cast<int>(drawn);
    } else {
      // No glyph: a one-column gap whose cells keep what they hold.
      col += 1;
    }
    if (col > kLastStartColumn) {
      col = 1;
      row += 5;
    }
  }
}

void ShowBigFrequency(TextScreen& screen, const ColorScheme& colors, std::string_view text) {
  // The last ten characters, or eleven when the eleventh from the end is a
  // digit of a frequency of 1000 MHz and more rather than a leading blank.
  const bool longReadout = text.size() >= kLongReadoutLength && text[text.size() - kLongReadoutLength] != ' ';
  const std::size_t length = longReadout ? kLongReadoutLength : kReadoutLength;
  if (text.size() > length) text = text.substr(text.size() - length);
  int start = longReadout ? kLongReadoutColumn : kReadoutColumn;
  if (longReadout) start = std::max(kWidestReadoutColumn, std::min(start, kPanelBorderColumn + 1 - DrawnWidth(text)));
  // The two columns before a shorter readout are a long one's: blank them.
  for (int row = kReadoutRow; row < kReadoutRow + 5 && !longReadout; ++row) {
    screen.PutTextAttr(std::string(kReadoutColumn - kLongReadoutColumn, ' '), 0, row, kLongReadoutColumn,
                       colors.inverse);
  }
  // The columns before those are the widest readout's, where one stood.
  for (int row = kReadoutRow; row < kReadoutRow + 5; ++row) {
    for (int col = kWidestReadoutColumn; col < std::min(start, kLongReadoutColumn); ++col) {
      if (screen.Cell(0, row, col).character != ' ') screen.PutTextAttr(" ", 0, row, col, colors.inverse);
    }
  }
  BigText(screen, 0, kReadoutRow, start, colors.inverse, text);
  // A narrower readout than the last one must not leave glyph columns behind,
  // and a ten-character one (100 MHz and more) must not wipe the panel border
  // with the blank column of its last glyph.
  const int end = start + DrawnWidth(text);
  for (int row = kReadoutRow; row < kReadoutRow + 5; ++row) {
    for (int col = end; col < kPanelBorderColumn; ++col) screen.PutTextAttr(" ", 0, row, col, colors.inverse);
    if (end > kPanelBorderColumn) {
      screen.PutTextAttr(std::string(1, static_cast<char>(kPanelBorder)), 0, row, kPanelBorderColumn, colors.frame);
    }
  }
  // Feet first, then tops: the fourth and the first glyph row of the readout.
  CapStrokes(screen, kReadoutRow + 3, kFootCap);
  CapStrokes(screen, kReadoutRow, kTopCap);
}

}  // namespace velmaro
