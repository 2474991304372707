#pragma once
// The memory page's state, kept for the whole run, and the record of one
// memory exactly as a memory file holds it.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files/files.h"
#include "state/radio.h"

namespace velmaro {

constexpr int kMemoryCount = 22;
constexpr int kMemoryRecordSize = 50;

// Where a field stands in the 50-byte record.
struct MemoryField {
  int offset;
  int width;
};
constexpr MemoryField kFreqDigitsField{0, 11};
constexpr MemoryField kVfoDigitField{11, 1};
constexpr MemoryField kModeDigitField{12, 1};
constexpr MemoryField kCommentField{13, 25};
constexpr MemoryField kSplitDigitField{38, 1};
constexpr MemoryField kOtherFreqDigitsField{39, 11};

// The exact 50-byte image of one record of a memory file. A field set from a
// shorter text is filled with blanks on the right, a longer one is cut.
struct MemoryRecord {
  std::array<char, kMemoryRecordSize> bytes{};

  std::string Field(MemoryField field) const {
    return std::string(bytes.data() + field.offset, static_cast<std::size_t>(field.width));
  }
  void SetField(MemoryField field, std::string_view text) {
    for (int i = 0; i < field.width; ++i) {
      bytes[static_cast<std::size_t>(field.offset + i)] =
          i < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(i)] : ' ';
    }
  }

  std::string freqDigits() const { return Field(kFreqDigitsField); }
  std::string vfoDigit() const { return Field(kVfoDigitField); }
  std::string modeDigit() const { return Field(kModeDigitField); }
  std::string comment() const { return Field(kCommentField); }
  std::string splitDigit() const { return Field(kSplitDigitField); }
  std::string otherFreqDigits() const { return Field(kOtherFreqDigitsField); }
  void SetFreqDigits(std::string_view text) { SetField(kFreqDigitsField, text); }
  void SetVfoDigit(std::string_view text) { SetField(kVfoDigitField, text); }
  void SetModeDigit(std::string_view text) { SetField(kModeDigitField, text); }
  void SetComment(std::string_view text) { SetField(kCommentField, text); }
  void SetSplitDigit(std::string_view text) { SetField(kSplitDigitField, text); }
  void SetOtherFreqDigits(std::string_view text) { SetField(kOtherFreqDigitsField, text); }

  // In use when the frequency digits, read as a decimal number, are above 0.
  bool InUse() const;
};

// A text read as a decimal number the way the program's number reading does:
// leading blanks skipped, the digits up to the first other character; 0 when
// there are none.
bool DecimalAboveZero(std::string_view text);

// The mode field of a record: the Kenwood mode digit ("1" to "9") where the
// mode has one, else a letter: "A" for ModeId::kFirstLettered, "B" for the
// next and so on to "Z", then "a" onwards (radio.h lists them); "" for no mode.
std::string ModeField(std::optional<ModeId> mode);
// The mode a record's mode field holds; none for a blank, "0" or any other
// character.
std::optional<ModeId> ModeOfField(std::string_view field);

using MemoryTable = std::array<MemoryRecord, kMemoryCount>;  // memory n is [n - 1]

struct MemoryPageState {
  std::string memoryFileName;
  std::int16_t currentMemory = 0;
  MemoryTable table{};
  std::unique_ptr<RecordFile> file;  // open while the page is shown
  // Why no file is open, while none is (the page shows it in its note box).
  std::string fileError;
};

}  // namespace velmaro
