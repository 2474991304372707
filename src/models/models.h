#pragma once
// What each radio can do: one capability record per model, read by the
// program and by velmaro-sim alike. The facts of the nine Kenwood radios come
// from the project's radio fact sheet (radios.md); where it leaves a point
// open, a record keeps what the program and the simulated radio did before
// the table existed, and says so.

#include <cstdint>
#include <span>
#include <string_view>

namespace velmaro {

// How a radio selects the VFO (or memory) it works on.
enum class VfoSelect {
  kFunction,         // "FN0"/"FN1" (one VFO for receive and transmit), split with "SP"
  kReceiveTransmit,  // "FR" receive VFO (and the transmit VFO too), "FT" a transmit VFO apart
  kBoth,             // both ways
};

// What a status reply carries in column 26 (the memory bank).
enum class BankColumn {
  kZero,       // always "0"
  kBlank,      // always a blank
  kBankDigit,  // the bank in use ("MCbcc" takes a bank digit)
};

// The status reply ("IF") as the radio sends it. The positions every radio
// fills the same way (frequency, offset, RIT, XIT, channel, transmit, mode,
// function, scan, split) come from the radio's state; these are the ones
// that differ.
struct StatusLayout {
  int length;               // bytes, ";" included
  std::string_view step;    // columns 14-18, five characters
  BankColumn bank;          // column 26
  std::string_view tail;    // columns 34-37: tone on/off, tone number, repeater offset
};

// One mode a radio takes: its digit and what the radio calls it.
struct ModeEntry {
  int digit;
  std::string_view name;
};

struct FrequencyRange {
  std::int64_t low;   // hertz, both ends included
  std::int64_t high;
};

// RIT or XIT: whether the radio has it, the offset one "RU"/"RD" moves and
// the limits of the offset (hertz).
struct OffsetControl {
  bool present;
  int step;
  int low;
  int high;
};

// The reads that general rig-control programs send besides the program's
// own commands; false: the radio answers "?;".
struct ExtraQueries {
  bool autoInfo;       // "AI;" (AI0/AI1 are taken by every radio)
  bool offsetSwitch;   // "RT;" and "XT;" (RT0/1 and XT0/1 are taken where the radio has them)
  bool mode;           // "MD;" (MDn is taken for every mode the radio has)
  bool memoryChannel;  // "MC;"
  bool filter;         // "FL;" and "FLnnnnnn;"
  bool power;          // "PS;"
  bool sMeter;         // "SM;", the S-meter reading
};

// Where velmaro-sim starts: VFO A, VFO B (hertz) and the mode digit.
struct StartSettings {
  std::int64_t vfoA;
  std::int64_t vfoB;
  int mode;
};

struct RadioModel {
  int number;             // what the radio reports to "ID"
  std::string_view name;  // as the program shows it; "" for a radio without a name
  bool receiverOnly;      // no transmit, split, RIT or XIT
  int megahertzDigits;    // megahertz digits of a typed frequency: 2, or 3 on the VHF/UHF radios
  VfoSelect vfoSelect;
  bool memoryFunction;    // "FN2" puts the radio in memory mode
  BankColumn memoryBank;  // what "MCbcc" takes in the bank column: a digit, or a blank
  StatusLayout status;
  std::span<const ModeEntry> modes;
  std::span<const FrequencyRange> ranges;
  OffsetControl rit;
  OffsetControl xit;
  ExtraQueries queries;
  StartSettings start;
};

// The record of the radio that reports this number to "ID": one of the table
// when the number is known, the record of an unnamed radio that speaks the
// common command set otherwise, and for 0 (no radio identified yet) one that
// takes frequencies with three megahertz digits.
const RadioModel& ModelFor(int number);

// Every record of the table, the radios by their number.
std::span<const RadioModel> AllModels();

// Whether the radio takes this mode digit ("MDn").
bool TakesMode(const RadioModel& model, int digit);

// The name of a mode digit on this radio: its own name where it takes the
// mode, the common name otherwise ("" for a digit no mode has).
std::string_view ModeNameOn(const RadioModel& model, int digit);

// The digit of a mode name on this radio (its own names first, then the
// common ones); 0 when no mode has that name.
int ModeDigitOf(const RadioModel& model, std::string_view name);

// Whether the radio tunes to this frequency (hertz).
bool InRange(const RadioModel& model, std::int64_t hertz);

// Whether the program selects VFOs on this radio with "FR"/"FT" (it has no
// "FN"); otherwise with "FN" and split with "SP".
inline bool SelectsReceiveTransmit(const RadioModel& model) {
  return model.vfoSelect == VfoSelect::kReceiveTransmit;
}

}  // namespace velmaro
