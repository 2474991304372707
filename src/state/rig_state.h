#pragma once
// The program-wide state record and the scan settings it holds.

#include <cstdint>
#include <string>

#include "screen/color_scheme.h"
#include "screen/edit_field.h"

namespace velmaro {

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
  bool lockOn = false;
  bool splitOn = false;
  bool ritOn = false;
  bool xitOn = false;
  bool transmitting = false;
  bool pollEnabled = true;
  bool repaintPending = false;
  bool mainScreenActive = false;
  // The options of the next input field; every page sets those it needs.
  EditOptions edit;

  ColorScheme colors;
  ScanSettings scan;
};

}  // namespace velmaro
