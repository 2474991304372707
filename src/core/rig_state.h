#pragma once
// The program-wide state record and the two records it holds.

#include <cstdint>
#include <string>

namespace velmaro {

// Chosen once at start-up from the display type.
struct ColorScheme {
  int background = 1;
  int normal = 15;
  std::uint8_t frame = 0x1F;
  std::uint8_t inverse = 0x70;
  std::uint8_t alert = 0x9F;
};

ColorScheme ColorSchemeFor(bool colorDisplay);

struct ScanSettings {
  std::string lower = ".030";
  std::string upper = "30.0";
  std::string increment = "1";
  std::string pause = "0.5";
};

struct RigState {
  std::int16_t modelIndex = 0;
  std::string modelName;
  std::string port;
  std::string otherPort;
  std::string statusText;
  std::string lastStatus;
  std::string vfoDigit;
  std::string freqDigits;
  std::string modeDigit;
  std::string otherFreqDigits;
  std::string splitDigit;
  std::string vfoAText;
  std::string vfoBText;
  std::string currentVfo;
  std::string modeName;
  std::string offsetText;
  // When the last good status reply came (monotonic seconds); -1: none yet,
  // or a key has changed the radio since.
  double statusTime = -1;
  bool lockOn = false;
  bool splitOn = false;
  bool ritOn = false;
  bool xitOn = false;
  bool transmitting = false;
  bool pollEnabled = true;
  bool repaintPending = false;
  bool mainScreenActive = false;
  bool editUpperCase = false;
  bool editInverse = false;
  bool editWide = false;

  ColorScheme colors;
  ScanSettings scan;
};

}  // namespace velmaro
