#include "models/models.h"

#include <algorithm>
#include <array>

#include "models/modes.h"

namespace velmaro {

namespace {

constexpr std::int64_t kMegahertz = 1000000;
constexpr std::int64_t kHf = 14195000;
constexpr std::int64_t kHfB = 7050000;
constexpr std::int64_t kTwoMetres = 144200000;
constexpr std::int64_t kSeventyCentimetres = 430100000;
constexpr int kUsb = 2;
constexpr int kFm = 4;

using enum VfoSelect;
using enum BankColumn;

// The status reply as velmaro-sim has always sent it; the radios whose
// unused positions the fact sheet leaves open keep it: five blanks for the
// step, bank "0", tone off, tone "00", a blank.
constexpr StatusLayout kCommonStatus{38, "     ", kZero, "000 "};
// The TS-940S reports its memory bank in column 26.
constexpr StatusLayout kBankStatus{38, "     ", kBankDigit, "000 "};
// The TS-440S leaves the step and the bank blank, and its interface text ends
// the fields at the split digit: columns 34-37 are blanks.
constexpr StatusLayout kTs440Status{38, "     ", kBlank, "    "};
// As a real TS-950SDX answers: step and bank blank, tone off, tone "08", and
// a blank for the repeater offset.
constexpr StatusLayout kTs950Status{38, "     ", kBlank, "008 "};

constexpr ModeEntry kLsb{1, "LSB"}, kUsbMode{2, "USB"}, kCw{3, "CW"}, kFmMode{4, "FM"}, kAm{5, "AM"},
    kFsk{6, "FSK"};

constexpr std::array kCommonModes = {kLsb, kUsbMode, kCw, kFmMode, kAm, kFsk, ModeEntry{7, "CWN"}};
constexpr std::array kSixModes = {kLsb, kUsbMode, kCw, kFmMode, kAm, kFsk};
constexpr std::array kVhfModes = {kLsb, kUsbMode, kCw, kFmMode};
// Mode 7 of the TS-140S is CW with the narrow filter, not reversed CW; it has no FSK.
constexpr std::array kTs140Modes = {kLsb, kUsbMode, kCw, kFmMode, kAm, ModeEntry{7, "CWN"}};
// The TS-790A's mode 7 is known only from Hamlib, which drives it as reversed
// CW; velmaro-sim has always taken it, so it stays.
constexpr std::array kTs790Modes = {kLsb, kUsbMode, kCw, kFmMode, ModeEntry{7, "CW-R"}};
constexpr std::array kTs850Modes = {kLsb, kUsbMode, kCw, kFmMode, kAm, kFsk, ModeEntry{7, "CW-R"},
                                    ModeEntry{9, "FSK-R"}};

// The receive ranges of Hamlib's drivers (rigs/kenwood/*.c). The VHF and UHF
// radios were sold in a Region 1 version (E) and a wider Region 2 version
// (A) that report the same ID: their records take the wider range, where
// rigctld's "\dump_state" gives the Region 1 list (TS-811: 430-440 MHz in
// ts811.c's rx_range_list1, 430-450 MHz in its rx_range_list2).
constexpr std::array kAnyFrequency = {FrequencyRange{0, 99999999999}};
constexpr std::array kTs940Range = {FrequencyRange{500000, 30 * kMegahertz}};
constexpr std::array kTs811Range = {FrequencyRange{430 * kMegahertz, 450 * kMegahertz}};
constexpr std::array kTs711Range = {FrequencyRange{144 * kMegahertz, 148 * kMegahertz}};
constexpr std::array kHfRange = {FrequencyRange{100000, 30 * kMegahertz}};
constexpr std::array kR5000Ranges = {FrequencyRange{100000, 30 * kMegahertz},
                                     FrequencyRange{108 * kMegahertz, 174 * kMegahertz}};
// Hamlib's ts140.c ends the range at 34999 kHz; the record takes every
// frequency below 35 MHz.
constexpr std::array kTs140Range = {FrequencyRange{50000, 34999999}};
// With the 23 cm option the TS-790A reaches 1.2 GHz (rows Hamlib's ts790.c
// keeps out of its caps).
constexpr std::array kTs790Ranges = {FrequencyRange{144 * kMegahertz, 148 * kMegahertz},
                                     FrequencyRange{430 * kMegahertz, 450 * kMegahertz},
                                     FrequencyRange{1240 * kMegahertz, 1300 * kMegahertz}};

// The step of one "RU"/"RD" is known only for the TS-850S (20 Hz); the others
// keep velmaro-sim's 10 Hz. The limits are those Hamlib gives each radio
// (the TS-440S's low end of -1.28 kHz as an owner found it).
constexpr OffsetControl kNoOffset{.present = false, .step = 0, .low = 0, .high = 0};
constexpr OffsetControl kCommonOffset{.present = true, .step = 10, .low = -9990, .high = 9990};
constexpr OffsetControl kVhfOffset{.present = true, .step = 10, .low = -9900, .high = 9900};
constexpr OffsetControl kTs440Offset{.present = true, .step = 10, .low = -1280, .high = 1270};
constexpr OffsetControl kTs140Offset{.present = true, .step = 10, .low = -1200, .high = 1200};
constexpr OffsetControl kTs850Offset{.present = true, .step = 20, .low = -1270, .high = 1270};

// AI, RT, XT and MD are set commands only on the nine radios: "AI;", "RT;",
// "XT;" and "MD;" are refused (the mode is read from the status). The TS-140S cannot report its channel through "MC;".
// Only the TS-850S and TS-950S have the filter command, only the R5000
// answers "PS;"; the S-meter read "SM;" is on the TS-850S, TS-950S and
// TS-790A. An unnamed radio answers every read, as velmaro-sim always did.
constexpr ExtraQueries kCommonQueries{.autoInfo = false, .offsetSwitch = false, .mode = false, .memoryChannel = true,
                                      .filter = false, .power = false, .sMeter = false};
constexpr ExtraQueries kTs790Queries{.autoInfo = false, .offsetSwitch = false, .mode = false, .memoryChannel = true,
                                     .filter = false, .power = false, .sMeter = true};
constexpr ExtraQueries kTs140Queries{.autoInfo = false, .offsetSwitch = false, .mode = false, .memoryChannel = false,
                                     .filter = false, .power = false, .sMeter = false};
constexpr ExtraQueries kR5000Queries{.autoInfo = false, .offsetSwitch = false, .mode = false, .memoryChannel = true,
                                     .filter = false, .power = true, .sMeter = false};
constexpr ExtraQueries kFilterQueries{.autoInfo = false, .offsetSwitch = false, .mode = false, .memoryChannel = true,
                                      .filter = true, .power = false, .sMeter = true};
constexpr ExtraQueries kUnnamedQueries{.autoInfo = true, .offsetSwitch = true, .mode = true, .memoryChannel = true,
                                       .filter = false, .power = false, .sMeter = false};

constexpr StartSettings kHfStart{kHf, kHfB, kUsb};
constexpr StartSettings kTwoMetreStart{kTwoMetres, kTwoMetres, kFm};
constexpr StartSettings kSeventyCentimetreStart{kSeventyCentimetres, kSeventyCentimetres, kFm};

// Nothing is known of the TS-850S's "FN2" or how the TS-950S selects memory
// mode; neither takes it. The R5000's status layout and the TS-850S's are
// not on record; they keep the common one.
constexpr std::array kModels = {
    RadioModel{
        .number = 1,
        .name = "TS-940S",
        .receiverOnly = false,
        .megahertzDigits = 2,
        .vfoSelect = kFunction,
        .memoryFunction = true,
        .memoryBank = kBankDigit,
        .status = kBankStatus,
        .modes = kSixModes,
        .ranges = kTs940Range,
        .rit = kCommonOffset,
        .xit = kCommonOffset,
        .queries = kCommonQueries,
        .start = kHfStart,
    },
    RadioModel{
        .number = 2,
        .name = "TS-811",
        .receiverOnly = false,
        .megahertzDigits = 3,
        .vfoSelect = kFunction,
        .memoryFunction = true,
        .memoryBank = kZero,
        .status = kCommonStatus,
        .modes = kVhfModes,
        .ranges = kTs811Range,
        .rit = kVhfOffset,
        .xit = kNoOffset,
        .queries = kCommonQueries,
        .start = kSeventyCentimetreStart,
    },
    RadioModel{
        .number = 3,
        .name = "TS-711",
        .receiverOnly = false,
        .megahertzDigits = 3,
        .vfoSelect = kFunction,
        .memoryFunction = true,
        .memoryBank = kZero,
        .status = kCommonStatus,
        .modes = kVhfModes,
        .ranges = kTs711Range,
        .rit = kVhfOffset,
        .xit = kNoOffset,
        .queries = kCommonQueries,
        .start = kTwoMetreStart,
    },
    RadioModel{
        .number = 4,
        .name = "TS-440S",
        .receiverOnly = false,
        .megahertzDigits = 2,
        .vfoSelect = kFunction,
        .memoryFunction = true,
        .memoryBank = kBlank,
        .status = kTs440Status,
        .modes = kSixModes,
        .ranges = kHfRange,
        .rit = kTs440Offset,
        .xit = kTs440Offset,
        .queries = kCommonQueries,
        .start = kHfStart,
    },
    RadioModel{
        .number = 5,
        .name = "R5000",
        .receiverOnly = true,
        .megahertzDigits = 2,
        .vfoSelect = kFunction,
        .memoryFunction = true,
        .memoryBank = kBlank,
        .status = kCommonStatus,
        .modes = kSixModes,
        .ranges = kR5000Ranges,
        .rit = kNoOffset,
        .xit = kNoOffset,
        .queries = kR5000Queries,
        .start = kHfStart,
    },
    RadioModel{
        .number = 6,
        .name = "TS-140S",
        .receiverOnly = false,
        .megahertzDigits = 2,
        .vfoSelect = kFunction,
        .memoryFunction = true,
        .memoryBank = kZero,
        .status = kCommonStatus,
        .modes = kTs140Modes,
        .ranges = kTs140Range,
        .rit = kTs140Offset,
        .xit = kNoOffset,
        .queries = kTs140Queries,
        .start = kHfStart,
    },
    RadioModel{
        .number = 7,
        .name = "TS-790A",
        .receiverOnly = false,
        .megahertzDigits = 3,
        .vfoSelect = kFunction,
        .memoryFunction = true,
        .memoryBank = kZero,
        .status = kCommonStatus,
        .modes = kTs790Modes,
        .ranges = kTs790Ranges,
        .rit = kVhfOffset,
        .xit = kNoOffset,
        .queries = kTs790Queries,
        .start = kTwoMetreStart,
    },
    RadioModel{
        .number = 8,
        .name = "TS-950S",
        .receiverOnly = false,
        .megahertzDigits = 2,
        .vfoSelect = kReceiveTransmit,
        .memoryFunction = false,
        .memoryBank = kBlank,
        .status = kTs950Status,
        .modes = kSixModes,
        .ranges = kHfRange,
        .rit = kCommonOffset,
        .xit = kCommonOffset,
        .queries = kFilterQueries,
        .start = kHfStart,
    },
    RadioModel{
        .number = 9,
        .name = "TS-850S",
        .receiverOnly = false,
        .megahertzDigits = 2,
        .vfoSelect = kBoth,
        .memoryFunction = false,
        .memoryBank = kZero,
        .status = kCommonStatus,
        .modes = kTs850Modes,
        .ranges = kHfRange,
        .rit = kTs850Offset,
        .xit = kTs850Offset,
        .queries = kFilterQueries,
        .start = kHfStart,
    },
};

// A radio that reports a number of none of the above: it speaks the common
// command set, takes any frequency and every mode of the mode list.
constexpr RadioModel kUnnamedRadio{
    .number = 0,
    .name = "",
    .receiverOnly = false,
    .megahertzDigits = 2,
    .vfoSelect = kFunction,
    .memoryFunction = false,
    .memoryBank = kZero,
    .status = kCommonStatus,
    .modes = kCommonModes,
    .ranges = kAnyFrequency,
    .rit = kCommonOffset,
    .xit = kCommonOffset,
    .queries = kUnnamedQueries,
    .start = kHfStart,
};
// Before a radio has answered "ID": as the unnamed radio, but a typed
// frequency is read with three megahertz digits.
constexpr RadioModel kUnidentified = [] {
  RadioModel model = kUnnamedRadio;
  model.megahertzDigits = 3;
  return model;
}();

}  // namespace

const RadioModel& ModelFor(int number) {
  if (number == 0) return kUnidentified;
  for (const RadioModel& model : kModels) {
    if (model.number == number) return model;
  }
  return kUnnamedRadio;
}

std::span<const RadioModel> AllModels() { return kModels; }

bool TakesMode(const RadioModel& model, int digit) {
  return std::any_of(model.modes.begin(), model.modes.end(), [&](const ModeEntry& m) { return m.digit == digit; });
}

std::string_view ModeNameOn(const RadioModel& model, int digit) {
  for (const ModeEntry& mode : model.modes) {
    if (mode.digit == digit) return mode.name;
  }
  return ModeName(digit);
}

int ModeDigitOf(const RadioModel& model, std::string_view name) {
  if (name.empty()) return 0;
  for (const ModeEntry& mode : model.modes) {
    if (mode.name == name) return mode.digit;
  }
  return ModeDigit(name);
}

bool InRange(const RadioModel& model, std::int64_t hertz) {
  return std::any_of(model.ranges.begin(), model.ranges.end(),
                     [&](const FrequencyRange& range) { return hertz >= range.low && hertz <= range.high; });
}

}  // namespace velmaro
