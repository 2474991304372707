#pragma once
// Terminal input bytes to PC key texts.
//
// A pure state machine: bytes and the time they arrived go in, key texts come
// out. A read() may carry several keys, half a sequence or garbage; partial
// sequences wait for their rest until a short time passes without input.

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace velmaro {

class KeyDecoder {
 public:
  // How long a partial sequence waits for its next byte. A lone Esc becomes
  // the Esc key after this time; "Esc O" becomes Alt+O.
  static constexpr double kSequenceTimeout = 0.05;
  // Longer sequences are garbage and are dropped.
  static constexpr std::size_t kMaxSequence = 32;
  // Keys beyond this many waiting are dropped, as by a full keyboard buffer.
  static constexpr std::size_t kMaxWaitingKeys = 256;

  void Feed(std::string_view bytes, double now);
  // Takes the next key ("" when none waits); a partial sequence whose time
  // is up is resolved first.
  std::string Next(double now);
  // The next key without taking it ("" when none waits).
  std::string Front(double now);
  bool HasKey() const { return !keys_.empty(); }
  // When the partial sequence held now resolves without more input; kNever
  // when none is held.
  double NextResolveTime() const;

 private:
  void Decode();
  void ResolveTimedOut(double now);
  void Push(std::string key);

  std::string pending_;
  double lastByte_ = 0;
  std::deque<std::string> keys_;
};

}  // namespace velmaro
