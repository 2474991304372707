#pragma once
// The amateur bands the band keys tune to, and the band stack: the frequency
// and mode last used on each band, as the radio reported them. Pure data and
// its file text; the keys and the file live in the core (core/band_keys.h).

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "state/radio.h"

namespace velmaro {

// One band: its name, its edges (the widest of the three IARU regions', both
// ends included), the frequency and mode a first visit goes to (the band's
// usual calling frequency), and the key code of its band key.
struct Band {
  std::string_view name;
  Hertz low;
  Hertz high;
  Hertz calling;
  ModeId mode;
  int key;
};

inline constexpr std::size_t kBandCount = 15;

// The key codes of the band keys: the digits in the order of an Icom
// radio's band keypad (1 160 m to 0 6 m), "." for 60 m, and for the bands
// above 6 m the function keys that share no code with a command of the main
// screen (F1 59, F2 60, F4 62, F5 63; F3 is the "=" key).
inline constexpr int kF1 = 59, kF2 = 60, kF4 = 62, kF5 = 63;

inline constexpr std::array<Band, kBandCount> kBands = {{
    {"160m", 1'800'000, 2'000'000, 1'840'000, ModeId::kLsb, '1'},
    {"80m", 3'500'000, 4'000'000, 3'690'000, ModeId::kLsb, '2'},
    {"60m", 5'250'000, 5'450'000, 5'357'000, ModeId::kUsb, '.'},
    {"40m", 7'000'000, 7'300'000, 7'090'000, ModeId::kLsb, '3'},
    {"30m", 10'100'000, 10'150'000, 10'116'000, ModeId::kCw, '4'},
    {"20m", 14'000'000, 14'350'000, 14'285'000, ModeId::kUsb, '5'},
    {"17m", 18'068'000, 18'168'000, 18'130'000, ModeId::kUsb, '6'},
    {"15m", 21'000'000, 21'450'000, 21'285'000, ModeId::kUsb, '7'},
    {"12m", 24'890'000, 24'990'000, 24'950'000, ModeId::kUsb, '8'},
    {"10m", 28'000'000, 29'700'000, 28'360'000, ModeId::kUsb, '9'},
    {"6m", 50'000'000, 54'000'000, 50'150'000, ModeId::kUsb, '0'},
    {"4m", 70'000'000, 70'500'000, 70'200'000, ModeId::kUsb, kF1},
    {"2m", 144'000'000, 148'000'000, 144'300'000, ModeId::kUsb, kF2},
    {"1.25m", 219'000'000, 225'000'000, 222'100'000, ModeId::kUsb, kF4},
    {"70cm", 420'000'000, 450'000'000, 432'200'000, ModeId::kUsb, kF5},
}};

// The band a frequency lies in, or none.
std::optional<std::size_t> BandOf(Hertz hertz);
// The band whose key has this key code, or none.
std::optional<std::size_t> BandOfKey(int code);

struct BandEntry {
  Hertz frequency = 0;
  std::optional<ModeId> mode;  // none: the radio reported none
  bool operator==(const BandEntry&) const = default;
};

// What was last used on each band, by the index in kBands; none: the band
// was never used (its key goes to the calling frequency).
struct BandStack {
  std::array<std::optional<BandEntry>, kBandCount> entries{};
  // Whether this run has removed what a killed run's write left behind.
  bool temporariesSwept = false;
};

// The file of the band stack beside VELMARO.CNF.
inline constexpr const char* kBandStackFileName = "VELMARO.BND";

// The entry a band key tunes to: the last used, else the calling frequency.
BandEntry BandTarget(const BandStack& stack, std::size_t band);
// Notes a frequency and mode the radio reported; false when it lies in no
// band or changes nothing.
bool NoteBandUse(BandStack& stack, Hertz hertz, std::optional<ModeId> mode);

// The file's text: a line "NAME,HERTZ,MODE" per band used (MODE the memory
// file's mode field: the Kenwood digit or a letter, empty for none).
std::string BandStackText(const BandStack& stack);
// Reads a file's text; lines that name no band, a frequency outside their
// band or a bad mode are passed over, so a damaged file costs only those bands.
BandStack ParseBandStack(std::string_view text);

}  // namespace velmaro
