/*
 * Checks the translation between code page 437 bytes and Unicode in both directions: sample codes
 * against a table, a sweep for distinct printable results, and a round trip from code to character
 * and back. The reverse lookup covers less than the forward one, so the two are not plain
 * inverses.
 */
#include "platform/terminal/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace velmaro {
namespace {

struct Glyph {
  int code;
  char32_t unicode;
};

TEST(Cp437, SpotChecks) {
  const Glyph kGlyphs[] = {
      {0, U' '},    {1, U'☺'},    {17, U'◄'},   {16, U'►'},   {24, U'↑'},   {25, U'↓'},
      {26, U'→'},   {27, U'←'},   {32, U' '},   {65, U'A'},   {126, U'~'},  {127, U'⌂'},
      {128, U'Ç'},  {176, U'░'},  {177, U'▒'},  {178, U'▓'},  {179, U'│'},  {180, U'┤'},
      {181, U'╡'},  {186, U'║'},  {187, U'╗'},  {188, U'╝'},  {190, U'╛'},  {191, U'┐'},
      {192, U'└'},  {196, U'─'},  {198, U'╞'},  {200, U'╚'},  {201, U'╔'},  {205, U'═'},
      {206, U'╬'},  {211, U'╙'},  {212, U'╘'},  {213, U'╒'},  {214, U'╓'},  {217, U'┘'},
      {218, U'┌'},  {219, U'█'},  {220, U'▄'},  {221, U'▌'},  {222, U'▐'},  {223, U'▀'},
      {224, U'α'},  {225, U'ß'},  {227, U'π'},  {248, U'°'},  {254, U'■'},  {255, U'\u00A0'},
  };
  for (const Glyph& glyph : kGlyphs) {
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(glyph.code)), glyph.unicode) << "code " << glyph.code;
  }
}

TEST(Cp437, EveryCodeHasItsOwnPrintableCharacter) {
  std::set<char32_t> seen;
  // Starts at 1 because code 0 maps to a space just as 32 does, and would fail the uniqueness
  // check.
  for (int code = 1; code < 256; ++code) {
    char32_t unicode = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    // Rules out the control ranges below 0x20 and from 0x7F to 0x9F; 0xA0 must pass, as code 255
    // gives the no-break space.
    EXPECT_TRUE(unicode >= 0x20 && (unicode < 0x7F || unicode >= 0xA0)) << "code " << code;
    EXPECT_TRUE(seen.insert(unicode).second) << "code " << code;
  }
}

TEST(Cp437, ReverseLookupOfTypedCharacters) {
  for (int code = 32; code < 256; ++code) {
    // Code 127 has a glyph but no way back: its reverse lookup gives -1.
    if (code == 127) continue;
    EXPECT_EQ(Cp437FromUnicode(Cp437ToUnicode(static_cast<std::uint8_t>(code))), code);
  }
  // Glyphs of control codes type nothing; neither do characters outside the set.
  EXPECT_EQ(Cp437FromUnicode(U'←'), -1);
  EXPECT_EQ(Cp437FromUnicode(U'⌂'), -1);
  EXPECT_EQ(Cp437FromUnicode(U'€'), -1);
  EXPECT_EQ(Cp437FromUnicode(0x1B), -1);
  // One past 0x10FFFF, the last Unicode code point.
  EXPECT_EQ(Cp437FromUnicode(0x110000), -1);
}

}  // namespace
}  // namespace velmaro
