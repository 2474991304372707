#pragma once
// The places on the screen that more than one file writes, one name each.
// Rows 1-25 and columns 1-80, as TextScreen counts them.

namespace velmaro {

struct ScreenPosition {
  int row;
  int col;
};

namespace fields {

// The main screen; the scan page keeps its upper part.
inline constexpr ScreenPosition kRadioTitle{2, 3};     // the model name, " @ COM", the port and ": "
inline constexpr ScreenPosition kTransmitting{2, 35};  // "TRANSMITTING", 12 columns
inline constexpr ScreenPosition kClients{2, 50};       // "Clients: " and the number of network clients, 11 columns
inline constexpr ScreenPosition kKeyer{2, 48};         // while transmitting: who keyed and how long, 22 columns over the clients field
inline constexpr int kKeyerWidth = 22;
inline constexpr ScreenPosition kClock{2, 71};         // the time of day, hh:mm:ss
inline constexpr ScreenPosition kVfoA{6, 62};          // the frequency of VFO A, and its entry field
inline constexpr ScreenPosition kVfoB{7, 62};          // the same of VFO B
inline constexpr ScreenPosition kSplit{7, 3};          // "SPLIT"
inline constexpr ScreenPosition kLock{8, 3};           // "LOCK"
inline constexpr ScreenPosition kRit{9, 59};           // the RIT offset, or "off", after "RIT: "
inline constexpr ScreenPosition kXit{10, 54};          // "XIT: " and the offset
inline constexpr ScreenPosition kMode{13, 67};         // the mode name, in the inverse attribute

// The frequency field of VFO A or VFO B by its letter.
constexpr ScreenPosition VfoField(char letter) { return letter == 'A' ? kVfoA : kVfoB; }

// The current status box of the memory page.
inline constexpr ScreenPosition kMemoryFreq{21, 61};       // "Freq.: " and the frequency
inline constexpr ScreenPosition kMemoryFreqValue{21, 68};  // the frequency after "Freq.: "
inline constexpr ScreenPosition kMemoryVfo{22, 61};        // "VFO..: " and the VFO
inline constexpr ScreenPosition kMemoryMode{23, 61};       // "MODE.: " and the mode
// The page covers the title bar: "TRANSMITTING" (12 columns) stands here.
inline constexpr ScreenPosition kMemoryTransmitting{24, 61};

}  // namespace fields

}  // namespace velmaro
