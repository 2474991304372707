#include "radio/freq_text.h"

#include <gtest/gtest.h>

#include <string>

namespace velmaro {
namespace {

struct Conversion {
  std::string text;
  int modelIndex;
  std::string digits;
};

// The VHF/UHF radios carry three megahertz digits: the TS-811 (2), the TS-711
// (3) and the TS-790A (7), and a radio not yet identified (0).
TEST(FreqToDigits, ConvertsEveryFormIntoElevenDigits) {
  const Conversion cases[] = {
      {"14.195.00", 1, "00014195000"},
      {"14.19501", 1, "00014195010"},
      {"7.05", 1, "00007050000"},
      {".5", 1, "00000500000"},
      {".031", 1, "00000031000"},
      {"14", 1, "00014000000"},
      {"14195", 1, "00014195000"},
      {"15.", 1, "00015000000"},
      {"7", 1, "00070000000"},  // read as 70 MHz
      {"144.2", 3, "00144200000"},
      {"144.200.05", 3, "00144200050"},  // three megahertz digits keep the 10 Hz digit
      {"430.100.05", 2, "00430100050"},
      {"429.10005", 7, "00429100050"},
      {"144.200.051", 3, "00144200050"},  // cut to ten characters first
      {"1296.100.10", 7, "01296100100"},
      {"1296.10001", 7, "01296100010"},
      {"1296.1", 7, "01296100000"},
      {"1240.000.00", 0, "01240000000"},
      {"144.200.05", 1, "00014420000"},  // two megahertz digits: cut to nine
      {"144.2", 1, "00014420000"},
      {"430.1", 2, "00430100000"},
      {"144.2", 0, "00144200000"},
      {"14.195.00", 9, "00014195000"},
      {"7.05", 5, "00007050000"},
      {"14..195", 1, "00014195000"},
      {"-1.195.00", 1, "000-1195000"},
      {"", 1, "00000000000"},
      {"", 3, "00000000000"},
  };
  for (const Conversion& c : cases) {
    std::string text = c.text;
    FreqToDigits(text, c.modelIndex);
    EXPECT_EQ(text, c.digits) << c.text << " with model " << c.modelIndex;
  }
}

TEST(FreqToDigits, ThreeDigitModelsAreTheVhfUhfRadios) {
  for (int model = 0; model <= 13; ++model) {
    const bool three = model == 0 || model == 2 || model == 3 || model == 7;
    EXPECT_EQ(HasThreeMegahertzDigits(model), three) << model;
  }
}

TEST(DigitsToDisplay, DropsTheUnitsAndLeadingZeros) {
  const std::pair<std::string, std::string> cases[] = {
      {"00014195000", "14.195.00"}, {"00007050000", "7.050.00"},    {"00144200000", "144.200.00"},
      {"00000500000", ".500.00"},   {"00000000000", ".000.00"},     {"01296100000", "1296.100.00"},
      {"00014195007", "14.195.00"}, {"000-1195000", "-1.195.00"},
  };
  for (const auto& [digits, display] : cases) EXPECT_EQ(DigitsToDisplay(digits), display) << digits;
}

TEST(DigitsToDisplay, ShortOrBlankDigitsKeepTheirShape) {
  EXPECT_EQ(DigitsToDisplay(std::string(11, ' ')), "     .   .  ");
  EXPECT_EQ(DigitsToDisplay("0001419"), "14.19 .  ");
}

TEST(DigitsToDisplay, UnitsOfHertzAreLostOnTheWayBack) {
  std::string text = DigitsToDisplay("00014195007");
  FreqToDigits(text, 1);
  EXPECT_EQ(text, "00014195000");
}

TEST(StripLeadingZeros, StopsAtTheFirstOtherCharacter) {
  const std::pair<std::string, std::string> cases[] = {
      {"00014.19500", "14.19500"}, {"000", ""}, {"", ""}, {"0.5", ".5"}, {"105", "105"}, {" 05", " 05"},
  };
  for (const auto& [text, stripped] : cases) {
    std::string changed = text;
    StripLeadingZeros(changed);
    EXPECT_EQ(changed, stripped) << text;
  }
}

TEST(FieldForms, TextsOfTenCharactersAreShownWhole) {
  struct Form {
    std::string display, readout, entry;
  };
  const Form cases[] = {
      {"14.195.00", "14.195.00 ", "14.195.00"},
      {"7.050.00", " 7.050.00 ", " 7.050.00"},
      {".500.00", "  .500.00 ", " .500.00"},
      {"144.200.00", "144.200.00", "144.200.00"},
      {"430.100.00", "430.100.00", "430.100.00"},
      {"1296.100.00", "1296.100.00", "1296.100.00"},
      {"", "          ", " "},
  };
  for (const Form& f : cases) {
    EXPECT_EQ(ReadoutForm(f.display), f.readout) << f.display;
    EXPECT_EQ(EntryForm(f.display), f.entry) << f.display;
  }
}

// Every readout form has the same width, so a shorter frequency written over a
// longer one in the VFO field leaves nothing of it behind.
TEST(FieldForms, ReadoutFormsHaveOneWidth) {
  for (const char* display : {"144.200.00", "14.195.00", "7.050.00", ".000.00", ""}) {
    EXPECT_EQ(ReadoutForm(display).size(), 10u) << display;
  }
}

TEST(FieldForms, EntryOfAWholeTenCharacterTextConvertsBack) {
  std::string text = EntryForm("144.200.00");
  FreqToDigits(text, 3);
  EXPECT_EQ(text, "00144200000");
  text = EntryForm("1296.100.05");
  FreqToDigits(text, 7);
  EXPECT_EQ(text, "01296100050");
}

// The VFO fields take 12 columns from the one before the field, so that
// 1296.100.00 fits with a blank before "Mhz." and every shorter form
// overwrites all of it.
TEST(FieldForms, VfoFieldFormsHaveOneWidth) {
  const std::pair<std::string, std::string> cases[] = {
      {"1296.100.00", "1296.100.00 "}, {"144.200.00", " 144.200.00 "}, {"14.195.00", " 14.195.00  "},
      {"7.050.00", "  7.050.00  "},    {"", "            "},
  };
  for (const auto& [display, field] : cases) EXPECT_EQ(VfoFieldForm(display), field) << display;
}

}  // namespace
// A radio that reaches 10 GHz and more: its typed frequencies, its readout
// and fields whole in megahertz (the 10 Hz digit left out).
TEST(TenGigahertz, TypedShownAndFieldForms) {
  const struct {
    const char* typed;
    const char* digits;
  } typed[] = {
      {"10368.1", "10368100000"}, {"10368.100.05", "10368100050"}, {"99999.999.99", "99999999990"},
      {"1296.1", "01296100000"},  {"432.1", "00432100000"},
  };
  for (const auto& c : typed) {
    std::string text = c.typed;
    FreqToDigitsWith(text, 5);
    EXPECT_EQ(text, c.digits) << c.typed;
  }
  const std::string display = DigitsToDisplay("10368100050");
  EXPECT_EQ(display, "10368.100.05");
  EXPECT_EQ(ShownWhole(display), "10368.100.0");
  EXPECT_EQ(ShownWhole("1296.100.00"), "1296.100.00");
  EXPECT_EQ(ReadoutForm(display), "10368.100.0");
  EXPECT_EQ(VfoFieldForm(display), "10368.100.0 ");
  EXPECT_EQ(EntryForm(display), "10368.100.0");
  EXPECT_EQ(MemoryPageFreqForm(display), "10368.100.0 ");
}

// A radio from HF to VHF/UHF: the digits before the first point are the
// megahertz; without a point, or with other characters, the rule above.
TEST(FreqToDigitsAtPoint, TheDigitsBeforeThePointAreTheMegahertz) {
  const struct {
    const char* typed;
    const char* digits;
  } cases[] = {
      {"144.3", "00144300000"},       {"14.2", "00014200000"},       {"7.05", "00007050000"},
      {".5", "00000500000"},          {"144.300.00", "00144300000"}, {"14.195.01", "00014195010"},
      {"430.100.05", "00430100050"},  {"1296.1", "01296100000"},     {"10368.1", "10368100000"},
      {"14.1950001", "00014195000"},  {"145.", "00145000000"},
      {"14195", "00014195000"},       {"7", "00070000000"},          {"144", "00014400000"},
      {"144.3x", "0001443x000"},  // not digits alone: the rule of two digits (and refused as a number)
  };
  for (const auto& c : cases) {
    std::string text = c.typed;
    FreqToDigitsAtPoint(text, 2);
    EXPECT_EQ(text, c.digits) << c.typed;
  }
}

TEST(TenGigahertz, MegahertzDigitsFromTheTopOfTheRange) {
  EXPECT_EQ(MegahertzDigitsFor(30000000), 2);
  EXPECT_EQ(MegahertzDigitsFor(74800000), 2);
  EXPECT_EQ(MegahertzDigitsFor(148000000), 3);
  EXPECT_EQ(MegahertzDigitsFor(1300000000), 4);
  EXPECT_EQ(MegahertzDigitsFor(10500000000), 5);
  EXPECT_EQ(MegahertzDigitsFor(99999999999), 5);
}

}  // namespace velmaro
