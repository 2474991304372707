// The model table: what each of the nine radios is and takes, the records of
// unknown numbers, and a radio that is not one of the nine.

#include "models/models.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace velmaro {
namespace {

using enum VfoSelect;

struct Row {
  int number;
  std::string name;
  bool receiverOnly;
  int megahertzDigits;
  VfoSelect vfoSelect;
  bool memoryFunction;
  std::string modeDigits;  // the digits the radio takes
  std::string mode7;       // its name of mode 7 (the common name where it has none)
  bool xit;
  int ritStep;
};

TEST(ModelTable, EachRadioAsTheFactSheetGivesIt) {
  const std::vector<Row> rows = {
      {1, "TS-940S", false, 2, kFunction, true, "123456", "CWN", true, 10},
      {2, "TS-811", false, 3, kFunction, true, "1234", "CWN", false, 10},
      {3, "TS-711", false, 3, kFunction, true, "1234", "CWN", false, 10},
      {4, "TS-440S", false, 2, kFunction, true, "123456", "CWN", true, 10},
      {5, "R5000", true, 2, kFunction, true, "123456", "CWN", false, 0},
      {6, "TS-140S", false, 2, kFunction, true, "123457", "CWN", false, 10},
      {7, "TS-790A", false, 3, kFunction, true, "12347", "CW-R", false, 10},
      {8, "TS-950S", false, 2, kReceiveTransmit, false, "123456", "CWN", true, 10},
      {9, "TS-850S", false, 2, kBoth, false, "12345679", "CW-R", true, 20},
  };
  ASSERT_EQ(AllModels().size(), rows.size());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const RadioModel& model = ModelFor(row.number);
    EXPECT_EQ(model.number, row.number);
    EXPECT_EQ(model.name, row.name);
    EXPECT_EQ(model.receiverOnly, row.receiverOnly);
    EXPECT_EQ(model.megahertzDigits, row.megahertzDigits);
    EXPECT_EQ(model.vfoSelect, row.vfoSelect);
    EXPECT_EQ(SelectsReceiveTransmit(model), row.vfoSelect == kReceiveTransmit);
    EXPECT_EQ(model.memoryFunction, row.memoryFunction);
    std::string digits;
    for (int digit = 0; digit <= 9; ++digit) {
      if (TakesMode(model, digit)) digits += static_cast<char>('0' + digit);
    }
    EXPECT_EQ(digits, row.modeDigits);
    EXPECT_EQ(ModeNameOn(model, 7), row.mode7);
    EXPECT_EQ(model.xit.present, row.xit);
    EXPECT_EQ(model.rit.step, row.ritStep);
    // The nine take AI, RT, XT and MD as set commands only.
    EXPECT_FALSE(model.queries.autoInfo);
    EXPECT_FALSE(model.queries.offsetSwitch);
    EXPECT_FALSE(model.queries.mode);
    EXPECT_EQ(model.queries.filter, row.number == 8 || row.number == 9);
    EXPECT_EQ(model.queries.power, row.number == 5);
    EXPECT_EQ(model.status.length, 38);
    EXPECT_TRUE(InRange(model, model.start.vfoA));
    EXPECT_TRUE(InRange(model, model.start.vfoB));
    EXPECT_TRUE(TakesMode(model, model.start.mode));
  }
}

TEST(ModelTable, FrequencyRangesAtTheirEnds) {
  struct Range {
    int number;
    std::int64_t hertz;
    bool in;
  };
  const std::vector<Range> cases = {
      {1, 499999, false},     {1, 500000, true},      {1, 30000000, true},    {1, 30000001, false},
      {2, 429999999, false},  {2, 430000000, true},   {2, 450000000, true},   {2, 144200000, false},
      {3, 144000000, true},   {3, 148000000, true},   {3, 148000001, false},  {4, 100000, true},
      {4, 99999, false},      {5, 108000000, true},   {5, 174000000, true},   {5, 50000000, false},
      {6, 50000, true},       {6, 34999999, true},    {6, 35000000, false},   {7, 1240000000, true},
      {7, 1296100000, true},  {7, 1300000001, false}, {7, 440000000, true},   {7, 200000000, false},
      {8, 14195000, true},    {9, 30000000, true},    {9, 31000000, false},   {42, 0, true},
      {42, 99999999999, true},
  };
  for (const Range& c : cases) {
    EXPECT_EQ(InRange(ModelFor(c.number), c.hertz), c.in) << c.number << " at " << c.hertz;
  }
}

TEST(ModelTable, StatusLayoutsOfTheRadiosThatDiffer) {
  EXPECT_EQ(ModelFor(4).status.tail, "    ");
  EXPECT_EQ(ModelFor(4).status.bank, BankColumn::kBlank);
  EXPECT_EQ(ModelFor(8).status.tail, "008 ");
  EXPECT_EQ(ModelFor(8).status.bank, BankColumn::kBlank);
  EXPECT_EQ(ModelFor(1).status.bank, BankColumn::kBankDigit);
  for (int number : {2, 3, 5, 6, 7, 9, 0, 42}) {
    SCOPED_TRACE(number);
    EXPECT_EQ(ModelFor(number).status.tail, "000 ");
    EXPECT_EQ(ModelFor(number).status.step, "     ");
    EXPECT_EQ(ModelFor(number).status.bank, BankColumn::kZero);
  }
}

// A number none of the nine reports gets the unnamed radio: the common
// command set, every mode of the list, any frequency; before "ID" (0) a
// typed frequency has three megahertz digits.
TEST(ModelTable, UnknownNumbersAndNoRadioYet) {
  for (int number : {10, 13, 42, 999, -5}) {
    SCOPED_TRACE(number);
    const RadioModel& model = ModelFor(number);
    EXPECT_EQ(&model, &ModelFor(13));
    EXPECT_EQ(model.name, "");
    EXPECT_FALSE(model.receiverOnly);
    EXPECT_EQ(model.megahertzDigits, 2);
    EXPECT_EQ(model.vfoSelect, kFunction);
    EXPECT_TRUE(model.queries.autoInfo);
    EXPECT_TRUE(model.queries.offsetSwitch);
    for (int digit = 1; digit <= 7; ++digit) EXPECT_TRUE(TakesMode(model, digit)) << digit;
    EXPECT_FALSE(TakesMode(model, 0));
    EXPECT_FALSE(TakesMode(model, 8));
  }
  EXPECT_EQ(ModelFor(0).megahertzDigits, 3);
  EXPECT_EQ(ModelFor(0).name, "");
}

TEST(ModelTable, ModeNamesAndDigitsFollowTheRadio) {
  const RadioModel& ts850 = ModelFor(9);
  EXPECT_EQ(ModeNameOn(ts850, 9), "FSK-R");
  EXPECT_EQ(ModeNameOn(ts850, 2), "USB");
  EXPECT_EQ(ModeNameOn(ts850, 8), "");
  EXPECT_EQ(ModeNameOn(ts850, 0), "");
  EXPECT_EQ(ModeDigitOf(ts850, "CW-R"), 7);
  EXPECT_EQ(ModeDigitOf(ts850, "FSK-R"), 9);
  // The common names still name their digits.
  EXPECT_EQ(ModeDigitOf(ts850, "CWN"), 7);
  EXPECT_EQ(ModeDigitOf(ts850, "LSB"), 1);
  EXPECT_EQ(ModeDigitOf(ts850, ""), 0);
  EXPECT_EQ(ModeDigitOf(ts850, "SSB"), 0);
  EXPECT_EQ(ModeDigitOf(ModelFor(1), "CW-R"), 0);
  EXPECT_EQ(ModeNameOn(ModelFor(6), 7), "CWN");
  // A radio without mode 7 shows the common name of a digit it reports.
  EXPECT_EQ(ModeNameOn(ModelFor(1), 7), "CWN");
}

// The record can hold a radio of another make: its own modes, ranges and
// commands, asked through the same functions.
TEST(ModelTable, DescribesARadioThatIsNotOneOfTheNine) {
  constexpr std::array modes = {ModeEntry{1, "LSB"}, ModeEntry{2, "USB"}, ModeEntry{8, "DATA"}};
  constexpr std::array ranges = {FrequencyRange{1800000, 2000000}, FrequencyRange{50000000, 54000000}};
  const RadioModel other{21,
                         "FT-OTHER",
                         false,
                         2,
                         kReceiveTransmit,
                         false,
                         BankColumn::kBlank,
                         {27, "     ", BankColumn::kBlank, ""},
                         modes,
                         ranges,
                         {true, 5, -500, 500},
                         {false, 0, 0, 0},
                         {false, false, true, false, false, false, false},
                         {1900000, 50100000, 2}};
  EXPECT_TRUE(TakesMode(other, 8));
  EXPECT_FALSE(TakesMode(other, 3));
  EXPECT_EQ(ModeNameOn(other, 8), "DATA");
  EXPECT_EQ(ModeDigitOf(other, "DATA"), 8);
  EXPECT_TRUE(InRange(other, 52000000));
  EXPECT_FALSE(InRange(other, 14000000));
  EXPECT_TRUE(SelectsReceiveTransmit(other));
}

}  // namespace
}  // namespace velmaro
