// Terminal input bytes into the key decoder.
//
// Input: the first byte chooses how the rest is cut into reads and how far
// apart in time the reads come; the rest is what the terminal sent.
//
// Checked besides the sanitizers: every key is a PC key text the program
// knows; no read yields more keys than it had bytes; cutting the bytes into
// reads that follow each other quickly gives the keys of one whole read (as
// long as that read does not fill the key buffer); a
// peek shows the key that is taken next; nothing is left pending once the
// sequence time-out has passed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/terminal/key_codes.h"
#include "platform/terminal/key_decoder.h"

namespace velmaro {
namespace {

constexpr FuzzCheck Require{"key decoder"};

bool IsKnownScanCode(int scan) {
  if (keys::IsAltScanCode(scan)) return true;
  if (scan >= keys::kF1 && scan <= keys::kF10) return true;
  constexpr int kOthers[] = {keys::kUp,  keys::kDown, keys::kLeft, keys::kRight, keys::kPgUp,
                             keys::kPgDn, keys::kHome, keys::kEnd,  keys::kIns,   keys::kDel,
                             15 /* Shift+Tab */};
  for (int known : kOthers) {
    if (scan == known) return true;
  }
  return false;
}

void RequireKeyText(const std::string& key) {
  Require(key.size() == 1 || key.size() == 2, "a key text of one or two characters");
  if (key.size() == 1) {
    Require(key[0] != '\0', "a plain key is never the zero character");
  } else {
    Require(key[0] == '\0', "a two-character key starts with the zero character");
    Require(IsKnownScanCode(static_cast<unsigned char>(key[1])), "an extended key has a known scan code");
  }
}

// A small generator, so that one input byte gives a whole cut of the input.
struct Generator {
  std::uint32_t state;
  std::uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

struct Read {
  std::string_view bytes;
  double gap;  // seconds since the read before
};

// Cuts bytes into reads of 1 to 8 bytes; with slow set some of the gaps are
// longer than the sequence time-out.
std::vector<Read> Cut(std::string_view bytes, std::uint8_t choice, bool slow) {
  Generator generator{0x9E3779B9u ^ (choice * 0x01000193u) ^ 1u};
  constexpr double kFastGap = KeyDecoder::kSequenceTimeout / 5;
  constexpr double kSlowGaps[] = {0, kFastGap, KeyDecoder::kSequenceTimeout * 1.5, 1.0};
  std::vector<Read> reads;
  while (!bytes.empty()) {
    const std::size_t length = std::min<std::size_t>(bytes.size(), 1 + generator.Next() % 8);
    const double gap = slow ? kSlowGaps[generator.Next() % 4] : kFastGap;
    reads.push_back({bytes.substr(0, length), gap});
    bytes.remove_prefix(length);
  }
  return reads;
}

// Feeds the reads and takes every key after each one, checking each on the way.
std::vector<std::string> Decode(const std::vector<Read>& reads) {
  KeyDecoder decoder;
  std::vector<std::string> keys;
  double now = 100.0;
  std::size_t bytesFed = 0;
  for (const Read& read : reads) {
    now += read.gap;
    decoder.Feed(read.bytes, now);
    bytesFed += read.bytes.size();
    const double resolve = decoder.NextResolveTime();
    Require(resolve == kNever || resolve > now, "a partial sequence resolves after its last byte");
    for (;;) {
      const std::string front = decoder.Front(now);
      const std::string key = decoder.Next(now);
      Require(front == key, "the peek shows the key that is taken next");
      if (key.empty()) break;
      RequireKeyText(key);
      keys.push_back(key);
    }
    Require(!decoder.HasKey(), "no key waits once all are taken");
    Require(keys.size() <= bytesFed, "no more keys than bytes");
  }
  now += KeyDecoder::kSequenceTimeout * 2;
  for (std::string key = decoder.Next(now); !key.empty(); key = decoder.Next(now)) {
    RequireKeyText(key);
    keys.push_back(key);
  }
  Require(decoder.NextResolveTime() == kNever, "nothing is pending after the time-out");
  Require(keys.size() <= bytesFed, "no more keys than bytes");
  return keys;
}

}  // namespace
}  // namespace velmaro

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmaro;
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::string> whole = Decode({{bytes, 0}});
  const std::vector<std::string> fast = Decode(Cut(bytes, data[0], false));
  // One read of more keys than wait at most drops the rest, as a full
  // keyboard buffer does; the reads taken one by one lose none.
  Require(whole.size() <= KeyDecoder::kMaxWaitingKeys + 1, "one read leaves at most a full buffer of keys");
  if (whole.size() < KeyDecoder::kMaxWaitingKeys) {
    Require(fast == whole, "reads that follow quickly give the keys of one whole read");
  }
  Decode(Cut(bytes, data[0], true));
  return 0;
}
