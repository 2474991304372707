#pragma once
// The radio's status text ("IF" and its characters) and its fields, as the
// status poll, the pages and the rig server read them.

#include <string>
#include <string_view>

namespace velmaro {

// Positions of the status fields that the program reads (counted from 1):
// the sign of the RIT/XIT offset (its four digits follow), the flags, the
// mode digit and the function digit.
constexpr int kStatusOffsetSign = 19, kStatusRit = 24, kStatusXit = 25, kStatusChannel = 27, kStatusTransmit = 29,
              kStatusMode = 30, kStatusVfo = 31, kStatusSplit = 33;

// The reply to "LK;": "LK", the lock digit, ";".
constexpr int kLockReplyLength = 4;

// Characters of a status text counted from 1, blanks where the text is short.
std::string StatusField(const std::string& statusText, int position, int count);
// Whether the status character at position (from 1) is "1".
bool StatusFlag(const std::string& statusText, int position);
// The RIT/XIT offset of a status text in its shown form (+0.50 for 500 Hz).
std::string OffsetText(const std::string& statusText);
// The same offset in hertz, signed; 0 where the field holds no number.
int OffsetHertz(const std::string& statusText);

// The numeric value of a one-character field: its digit, 0 for anything else.
int DigitValue(std::string_view field);

}  // namespace velmaro
