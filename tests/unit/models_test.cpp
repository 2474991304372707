// The model table: what each of the nine radios is and takes, the records of
// unknown numbers, and a radio that is not one of the nine.

#include "models/models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "server/recordings.h"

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

// The frequency ranges and modes of a "\dump_state" text: the lines of its
// first two lists (receive and transmit), each "low high modes low-power
// high-power vfo antenna".
struct DumpRange {
  std::int64_t low;
  std::int64_t high;
  unsigned modes;  // Hamlib's mode bits
  bool receive;    // no power given: a receive range
};

std::vector<DumpRange> DumpRanges(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string line;
  for (int i = 0; i < 3; ++i) std::getline(in, line);  // protocol, model, region
  std::vector<DumpRange> ranges;
  for (int listsEnded = 0; listsEnded < 2 && std::getline(in, line);) {
    if (line == "0 0 0 0 0 0 0") {
      ++listsEnded;
      continue;
    }
    std::istringstream fields(line);
    double low = 0, high = 0;
    std::string modes;
    int lowPower = 0, highPower = 0;
    fields >> low >> high >> modes >> lowPower >> highPower;
    ranges.push_back({static_cast<std::int64_t>(low), static_cast<std::int64_t>(high),
                      static_cast<unsigned>(std::stoul(modes, nullptr, 16)), lowPower < 0 && highPower < 0});
  }
  return ranges;
}

// Hamlib's mode bits (rig.h RIG_MODE_*) by the radios' mode digits.
unsigned HamlibModeBit(int digit) {
  constexpr std::array<unsigned, 10> kBits = {0, 0x8, 0x4, 0x2, 0x20, 0x1, 0x10, 0x80, 0, 0x100};
  return digit >= 0 && digit < 10 ? kBits[static_cast<std::size_t>(digit)] : 0;
}

bool WithinModel(const RadioModel& model, std::int64_t low, std::int64_t high) {
  return std::ranges::any_of(model.ranges, [&](const FrequencyRange& r) { return r.low <= low && high <= r.high; });
}

// The model table and the recorded "\dump_state" of each radio (rigctld's
// own text, which the rig server answers) tell the same radio: the same
// modes, no frequency offered to a client that the radio's record does not
// take, and the same receive ranges, but where the record holds the radio's
// fuller range than the one Hamlib's rigctld writes, each with its reason.
TEST(ModelTable, AgreesWithEveryRecordedDumpState) {
  struct Wider {
    int number;
    std::vector<FrequencyRange> ranges;  // the record's, where it is wider than the dump's
    const char* why;
  };
  constexpr std::int64_t kMHz = 1000000;
  const std::vector<Wider> wider = {
      // rigctld writes the driver's Region 1 list (the E versions); the
      // Region 2 list (the A versions) is wider, and both report the same ID.
      {2, {{430 * kMHz, 450 * kMHz}}, "TS-811A: Hamlib ts811.c rx_range_list2"},
      {3, {{144 * kMHz, 148 * kMHz}}, "TS-711A: Hamlib ts711.c rx_range_list2"},
      {7,
       {{144 * kMHz, 148 * kMHz}, {430 * kMHz, 450 * kMHz}, {1240 * kMHz, 1300 * kMHz}},
       "TS-790A: Hamlib ts790.c rx_range_list2, and the 23 cm option its caps leave out"},
      // Hamlib ends the range at 34999 kHz; the record takes every frequency below 35 MHz.
      {6, {{50000, 34999999}}, "TS-140S: below 35 MHz"},
  };
  for (int number = 1; number <= 9; ++number) {
    const RadioModel& model = ModelFor(number);
    SCOPED_TRACE(std::string(model.name));
    const std::vector<DumpRange> dump = DumpRanges(DumpStateFor(number));
    ASSERT_FALSE(dump.empty());

    // Every mode the dump offers the radio takes, and no other. Where the
    // driver has no Region 1 list (TS-440S, TS-950S) rigctld writes the
    // Region 2 lists in each other's place: the ranges without a power are
    // the receive ranges wherever they stand.
    unsigned dumpModes = 0;
    for (const DumpRange& range : dump) {
      if (range.receive) dumpModes |= range.modes;
    }
    unsigned modelModes = 0;
    for (const ModeEntry& mode : model.modes) modelModes |= HamlibModeBit(mode.digit);
    EXPECT_EQ(dumpModes, modelModes);

    std::vector<FrequencyRange> receive;
    for (const DumpRange& range : dump) {
      EXPECT_TRUE(WithinModel(model, range.low, range.high)) << range.low << "-" << range.high;
      EXPECT_EQ(range.modes & ~modelModes, 0u) << range.low << "-" << range.high;
      if (range.receive) receive.push_back({range.low, range.high});
    }
    const auto fuller = std::ranges::find(wider, number, &Wider::number);
    const std::vector<FrequencyRange> expected = fuller != wider.end() ? fuller->ranges : receive;
    ASSERT_EQ(model.ranges.size(), expected.size()) << (fuller != wider.end() ? fuller->why : "");
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(model.ranges[i].low, expected[i].low) << i;
      EXPECT_EQ(model.ranges[i].high, expected[i].high) << i;
    }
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
