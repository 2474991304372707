/*
 * Simulates a radio at the far end of a serial line, in time that the caller passes in. Input
 * stamps each byte with the moment it has arrived whole; Advance takes these bytes in time order
 * through Receive, which asks the radio model for an answer, applies the named and random faults
 * and queues the reply through Send. Advance then returns the bytes whose transmission has ended,
 * and NextDue tells the caller when to come back. Both queues stay sorted because lineInFree_ and
 * lineOutFree_ carry the end of the last byte on each direction. ApplyControl and the parsers turn
 * text into changes of faults, junk, meter readings and status layout.
 */
#include "sim/sim_engine.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <utility>

#include "sim/sim_models.h"

namespace velmaro::sim {

namespace {

constexpr int kBitsPerByte = 11;  // start bit, 8 data bits, 2 stop bits
constexpr int kMaxDelayMs = 60000;

bool ReadChance(std::string_view text, double& chance) {
  double value = 0;
  auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The range test is written as a negated "inside" so that "nan", which from_chars accepts, fails
  // it too; value < 0 || value > 1 would let it pass.
  if (status != std::errc() || end != text.data() + text.size() || !(value >= 0 && value <= 1)) {
    return false;
  }
  chance = value;
  return true;
}

// The whole text has to be a number: "7x", an empty text and a value too large for Number all fail
// and leave number as it was. For an unsigned Number, from_chars refuses a minus sign.
template <typename Number>
bool ReadWhole(std::string_view text, Number& number) {
  Number value{};
  auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || status != std::errc() || end != text.data() + text.size()) return false;
  number = value;
  return true;
}

}  // namespace

bool ParseFaults(std::string_view list, FaultSettings& faults, std::string& error) {
  // Everything is collected here and copied out at the end, so a bad item leaves the caller's
  // faults unchanged, and a good list replaces earlier settings whole instead of adding to them.
  FaultSettings parsed;
  while (!list.empty()) {
    std::size_t comma = list.find(',');
    std::string_view item = list.substr(0, comma);
    // Commas separate items, so several names after mute= or refuse= have to be joined by "+":
    // "mute=RT,XT" would make "XT" an item of its own, which is refused as an unknown key.
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    if (item.empty()) continue;
    std::size_t equals = item.find('=');
    std::string_view key = item.substr(0, equals);
    std::string_view value = equals == std::string_view::npos ? std::string_view{} : item.substr(equals + 1);
    bool hasValue = equals != std::string_view::npos;
    // Stays false for an unknown key, so that case shares the error message below with bad values.
    bool good = false;
    if (key == "silent") {
      good = !hasValue;
      parsed.silent = true;
    } else if (key == "drop") {
      good = hasValue && ReadChance(value, parsed.drop);
    } else if (key == "garble") {
      good = hasValue && ReadChance(value, parsed.garble);
    } else if (key == "error") {
      good = hasValue && ReadChance(value, parsed.error);
    } else if (key == "delay") {
      int ms = 0;
      good = hasValue && ReadWhole(value, ms) && ms >= 0 && ms <= kMaxDelayMs;
      parsed.delayMs = ms;
    } else if (key == "mute" || key == "refuse") {
      good = hasValue && !value.empty();
      // The names are kept as text because no radio is known here; CommandFaults::Set checks them
      // later.
      parsed.commands.push_back({key == "mute" ? CommandFault::kMute : CommandFault::kRefuse, std::string(value)});
    } else if (key == "seed") {
      std::uint64_t seed = 0;
      good = hasValue && ReadWhole(value, seed);
      parsed.seed = seed;
    }
    if (!good) {
      error = "bad fault \"" + std::string(item) +
              "\" (expected drop=P, garble=P, error=P with P from 0 to 1, delay=MS up to " +
              std::to_string(kMaxDelayMs) + ", silent, seed=N, mute=NAMES, refuse=NAMES)";
      return false;
    }
  }
  faults = parsed;
  return true;
}

FaultPlayer::FaultPlayer(const FaultSettings& settings)
    : settings_(settings), random_(settings.seed ? *settings.seed : std::random_device{}()) {}

// The result is at least 0 and below 1, so a chance of 1 hits on every draw.
double FaultPlayer::Draw() {
  // 53 random bits as a fraction: the same on every standard library.
  return static_cast<double>(random_() >> 11) * 0x1.0p-53;
}

// A chance of 0 takes no number from the generator. The sequence a seed gives therefore depends on
// which faults are switched on.
bool FaultPlayer::Fails() { return settings_.error > 0 && Draw() < settings_.error; }

std::string FaultPlayer::Shape(std::string reply) {
  if (reply.empty()) return reply;
  // An empty reply is how a loss is passed on: Send ignores it, so it neither occupies the line
  // nor shows up in the trace.
  if (settings_.drop > 0 && Draw() < settings_.drop) return {};
  if (settings_.garble > 0 && Draw() < settings_.garble) {
    // Draw stays below 1, so the index stays inside the reply: 0.5 on a reply of 10 bytes picks
    // index 5.
    std::size_t at = static_cast<std::size_t>(Draw() * static_cast<double>(reply.size()));
    // Runs from 1 to 255. A flip of 0 would leave the byte unaltered, and the XOR with any other
    // value changes it; a draw of 0.5 gives 1 + 127 = 128, which inverts the top bit.
    unsigned flip = 1 + static_cast<unsigned>(Draw() * 255);
    reply[at] = static_cast<char>(static_cast<unsigned char>(reply[at]) ^ flip);
  }
  return reply;
}

namespace {

std::string UpperText(std::string_view text) {
  std::string upper;
  for (char c : text) upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return upper;
}

// Unpaced, the endless line goes out in pieces of this size, one per
// kEndlessPause, so that it cannot take the host's whole processor.
constexpr std::size_t kEndlessPiece = 1024;
// Seconds between two pieces; with 1024 bytes each that makes about 100 kB a second.
constexpr double kEndlessPause = 0.01;

}  // namespace

// Writes junk on a match and leaves it alone otherwise; error quotes the text as it was passed in.
bool ParseJunk(std::string_view text, JunkKind& junk, std::string& error) {
  const std::string upper = UpperText(text);
  if (upper == "OFF") {
    junk = JunkKind::kOff;
  } else if (upper == "NUL") {
    junk = JunkKind::kNul;
  } else if (upper == "HIGH") {
    junk = JunkKind::kHigh;
  } else if (upper == "ENDLESS") {
    junk = JunkKind::kEndless;
  } else {
    error = "bad junk \"" + std::string(text) + "\" (expected nul, high, endless or off)";
    return false;
  }
  return true;
}

bool CommandFaults::Set(const SimPersonality& radio, CommandFault fault, std::string_view names,
                        std::string& error) {
  // Works on a copy, so that a bad name late in the list does not leave the earlier ones half
  // applied.
  std::vector<std::pair<std::string, CommandFault>> named = named_;
  bool any = false;
  while (!names.empty()) {
    const std::size_t end = names.find_first_of(",+");
    std::string_view name = names.substr(0, end);
    names = end == std::string_view::npos ? std::string_view{} : names.substr(end + 1);
    // For a name of blanks alone the search gives npos; the min turns that into the full length,
    // which empties the name and lets the test below skip it.
    name.remove_prefix(std::min(name.find_first_not_of(" \t"), name.size()));
    name.remove_suffix(name.size() - (name.find_last_not_of(" \t") + 1));
    if (name.empty()) continue;
    any = true;
    // ALL is special just for kAnswer. With the other faults it goes to NormalName like any name.
    // Names after ALL in the same list are still handled.
    if (fault == CommandFault::kAnswer && UpperText(name) == "ALL") {
      named.clear();
      continue;
    }
    std::string normal;
    if (!radio.NormalName(name, normal, error)) return false;
    // Dropping the old entry first keeps one entry per name and moves a renewed one to the end.
    // kAnswer adds nothing back, since having no entry already means a normal answer.
    std::erase_if(named, [&](const auto& entry) { return entry.first == normal; });
    if (fault != CommandFault::kAnswer) named.emplace_back(normal, fault);
  }
  if (!any) {
    error = "no command named";
    return false;
  }
  named_ = std::move(named);
  return true;
}

// Compares by prefix, so a short stored name covers every command whose name begins with it. When
// several stored names match, the first in the list decides.
CommandFault CommandFaults::Of(const SimPersonality& radio, std::string_view command) const {
  if (named_.empty()) return CommandFault::kAnswer;
  const std::string name = radio.CommandName(command);
  for (const auto& [prefix, fault] : named_) {
    if (name.starts_with(prefix)) return fault;
  }
  return CommandFault::kAnswer;
}

// Tries each control in turn. The words are matched with their trailing blank, so a bare "SMETER"
// is no control and comes back as kNotControl, for the caller to try as a radio command. error
// should come in empty, because the STATUS branch fills in its general message just when nothing
// is there yet.
ControlResult ApplyControl(SimEngine& engine, double now, std::string_view line, std::string& error) {
  const std::string upper = UpperText(line);
  const std::string_view text = upper;
  if (text.starts_with("JUNK ")) {
    JunkKind junk = JunkKind::kOff;
    if (!ParseJunk(text.substr(5), junk, error)) return ControlResult::kBad;
    engine.SetJunk(now, junk);
    return ControlResult::kDone;
  }
  if (text.starts_with("SMETER ")) {
    int reading = 0;
    const std::string_view digits = text.substr(7);
    auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), reading);
    if (digits.empty() || status != std::errc() || end != digits.data() + digits.size() || reading < 0 ||
        reading > kMaxSMeter) {
      error =
          "SMETER takes a reading from 0 to " + std::to_string(kMaxSMeter) + ", not \"" + std::string(digits) + "\"";
      return ControlResult::kBad;
    }
    // Sets the reading directly. While signals are set, FollowSignals computes it anew before the
    // next command is answered.
    engine.radio().state().sMeter = reading;
    return ControlResult::kDone;
  }
  if (text == "SIGNAL CLEAR") {
    engine.ClearSignals();
    return ControlResult::kDone;
  }
  if (text.starts_with("SIGNAL ")) {
    // HERTZ READING [WIDTH], blanks between.
    std::array<std::int64_t, 3> values{0, 0, 3000};
    std::string_view rest = text.substr(7);
    std::size_t count = 0;
    // Fills values from left to right: "7050000 12" ends with count 2 and keeps the width of 3000.
    // A fourth word stays in rest and is refused below.
    while (!rest.empty() && count < values.size()) {
      const std::size_t blank = rest.find(' ');
      const std::string_view word = rest.substr(0, blank);
      rest = blank == std::string_view::npos ? std::string_view{} : rest.substr(blank + 1);
      if (word.empty()) continue;
      auto [end, status] = std::from_chars(word.data(), word.data() + word.size(), values[count]);
      // A bad word pushes count past the array size, which both ends the loop and fails the check
      // after it.
      if (status != std::errc() || end != word.data() + word.size() || values[count] < 0) count = values.size() + 1;
      ++count;
    }
    if (count < 2 || count > values.size() || !rest.empty() || values[1] > kMaxSMeter) {
      error = "SIGNAL takes HERTZ READING [WIDTH], the reading from 0 to " + std::to_string(kMaxSMeter) + ", not \"" +
              std::string(text.substr(7)) + "\"";
      return ControlResult::kBad;
    }
    engine.AddSignal(values[0], static_cast<int>(values[1]), values[2]);
    return ControlResult::kDone;
  }
  struct Verb {
    std::string_view word;
    CommandFault fault;
  };
  // The blank belongs to each word, so cutting off word.size() characters leaves just the names,
  // and the error text below needs no blank of its own.
  static constexpr std::array<Verb, 3> kVerbs = {{
      {"MUTE ", CommandFault::kMute},
      {"REFUSE ", CommandFault::kRefuse},
      {"ANSWER ", CommandFault::kAnswer},
  }};
  for (const Verb& verb : kVerbs) {
    if (!text.starts_with(verb.word)) continue;
    if (!engine.SetCommandFault(verb.fault, text.substr(verb.word.size()), error)) {
      error = std::string(verb.word) + "takes command names split by commas: " + error;
      return ControlResult::kBad;
    }
    return ControlResult::kDone;
  }
  if (!text.starts_with("STATUS ")) return ControlResult::kNotControl;
  if (!engine.radio().HasStatusReply()) {
    error = "this radio has no status reply to shape: \"" + std::string(line) + "\"";
    return ControlResult::kBad;
  }
  const std::string_view what = text.substr(7);
  // Starts from the shape in force, so that PADDED alone keeps a length set earlier; NORMAL resets
  // both.
  StatusShape shape = engine.radio().statusShape();
  if (what == "NORMAL") {
    shape = {};
  } else if (what == "PADDED") {
    shape.padded = true;
  } else if (!what.starts_with("LENGTH ") || !ParseStatusShape(what.substr(7), shape, error)) {
    if (error.empty()) error = "bad status control \"" + std::string(line) + "\"";
    return ControlResult::kBad;
  }
  engine.radio().SetStatusShape(shape);
  return ControlResult::kDone;
}

// At 4800 baud a byte takes 11 / 4800 s, about 2.29 ms. A baud of 0 gives a byte time of 0, which
// the rest of the engine takes as "no pacing".
SimEngine::SimEngine(int model, int baud, const FaultSettings& faults)
    : radio_(MakePersonality(model)),
      faults_(faults),
      byteTime_(baud > 0 ? static_cast<double>(kBitsPerByte) / baud : 0) {
  // Names the options could not check against this radio are left out.
  for (const NamedFault& named : faults.commands) {
    std::string error;
    commandFaults_.Set(*radio_, named.fault, named.names, error);
  }
}

void SimEngine::Input(double now, std::string_view bytes) {
  for (char c : bytes) {
    // A byte starts when the line is free, not before it was handed in. Three bytes given at 1.000
    // s and 4800 baud are stamped about 1.0023, 1.0046 and 1.0069, as if they had come one after
    // the other.
    lineInFree_ = std::max(lineInFree_, now) + byteTime_;
    incoming_.push_back({lineInFree_, c});
  }
}

bool SimEngine::FrontPanel(double now, std::string_view commands) {
  bool done = radio_->FrontPanel(commands);
  // The radio may report a change made at its panel by itself; such bytes share the outgoing line
  // with the replies and wait behind them.
  Send(now, radio_->TakeUnsolicited());
  return done;
}

void SimEngine::AddSignal(std::int64_t hertz, int reading, std::int64_t width) {
  // Saved for the first signal alone: later on sMeter may already hold a signal's reading, which
  // must not become the floor.
  if (signals_.empty()) signalFloor_ = radio_->state().sMeter;
  signals_.push_back({hertz, reading, width});
}

void SimEngine::ClearSignals() {
  // Without a signal signalFloor_ is stale, and copying it back would undo a reading set by
  // SMETER.
  if (!signals_.empty()) radio_->state().sMeter = signalFloor_;
  signals_.clear();
}

void SimEngine::FollowSignals() {
  if (signals_.empty()) return;
  RadioState& state = radio_->state();
  const std::int64_t tuned = state.rxVfo == 1 ? state.vfoB : state.vfoA;
  int reading = signalFloor_;
  for (const Signal& signal : signals_) {
    const std::int64_t away = tuned > signal.hertz ? tuned - signal.hertz : signal.hertz - tuned;
    // Doubles the distance instead of halving the width, which would round odd widths. With width
    // 3000, 1500 Hz away is still inside and 1501 is not. The strongest signal in reach wins, and
    // the floor is the least reading.
    if (2 * away <= signal.width) reading = std::max(reading, signal.reading);
  }
  state.sMeter = reading;
}

// Most bytes complete no command and do nothing visible here. Each completed one is traced, judged
// by the named faults, then by the random error, and its answer is queued.
void SimEngine::Receive(double at, char byte) {
  for (const std::string& command : radio_->Take(std::string_view(&byte, 1))) {
    Trace(at, '>', command);
    // Has to come before Answer, so that a meter query sees the reading for the frequency tuned by
    // now.
    FollowSignals();
    const CommandFault named = commandFaults_.Of(*radio_, command);
    // Skips Answer as well, so a muted command changes nothing in the radio.
    if (named == CommandFault::kMute) continue;
    std::string reply =
        named == CommandFault::kRefuse || faults_.Fails() ? radio_->Refusal() : radio_->Answer(command);
    if (junk_ == JunkKind::kNul) reply.assign(reply.size(), '\0');
    if (junk_ == JunkKind::kHigh) {
      for (char& c : reply) c = static_cast<char>(static_cast<unsigned char>(c) | 0x80);
    }
    // Junk is applied before Shape, so a garbled byte still differs from its junk value. The delay
    // moves the start of the reply, not the time at which the command took effect.
    Send(at + faults_.settings().delayMs / 1000.0, faults_.Shape(std::move(reply)));
    // Has no delay of its own, yet follows the reply because Send starts it when the line is free.
    Send(at, radio_->TakeUnsolicited());
  }
}

void SimEngine::SetJunk(double now, JunkKind junk) {
  // Setting ENDLESS again does not restart the text. The first time, it begins after the replies
  // already queued have left.
  if (junk == JunkKind::kEndless && junk_ != JunkKind::kEndless) {
    endlessFrom_ = std::max(now, lineOutFree_);
    endlessSent_ = 0;
  }
  junk_ = junk;
}

void SimEngine::Send(double ready, std::string bytes) {
  // The endless line leaves no room for replies.
  if (bytes.empty() || faults_.settings().silent || junk_ == JunkKind::kEndless) return;
  double start = std::max(ready, lineOutFree_);
  // Reserves the line for the whole reply: 38 bytes at 4800 baud hold it for about 87 ms. Later
  // replies start after that, so outgoing_ stays in order of start.
  lineOutFree_ = start + byteTime_ * static_cast<double>(bytes.size());
  outgoing_.push_back({start, std::move(bytes)});
}

double SimEngine::NextReplyStart() const {
  for (const Outgoing& reply : outgoing_) {
    if (!reply.traced) return reply.start;
  }
  return kNoDeadline;
}

std::string SimEngine::Advance(double now) {
  // Events in time order: a byte taken in, a reply that starts going out.
  for (;;) {
    double in = incoming_.empty() ? kNoDeadline : incoming_.front().at;
    double out = NextReplyStart();
    // With nothing queued both times are kNoDeadline, which ends the loop. They are read anew each
    // round because Receive may queue a reply that is itself due by now.
    if (std::min(in, out) > now) break;
    // On a tie the reply is traced first, before a new command can add its own line.
    if (out <= in) {
      for (Outgoing& reply : outgoing_) {
        if (reply.traced) continue;
        Trace(reply.start, '<', reply.bytes);
        reply.traced = true;
        break;
      }
    } else {
      Incoming next = incoming_.front();
      incoming_.pop_front();
      Receive(next.at, next.byte);
    }
  }
  std::string wire;
  while (!outgoing_.empty()) {
    Outgoing& reply = outgoing_.front();
    // A byte leaves when its last bit is out, hence sent + 1. With a byte time of 0 the whole
    // reply goes as soon as its start is reached.
    while (reply.sent < reply.bytes.size() &&
           reply.start + byteTime_ * static_cast<double>(reply.sent + 1) <= now) {
      wire += reply.bytes[reply.sent++];
    }
    if (reply.sent < reply.bytes.size()) break;
    outgoing_.pop_front();
  }
  if (junk_ == JunkKind::kEndless && !faults_.settings().silent && now >= endlessFrom_) {
    // Paced: every byte whose time has come; unpaced: one piece a pause.
    const double elapsed = now - endlessFrom_;
    // Counts all bytes due since endlessFrom_, not just the new ones. At 4800 baud half a second
    // makes 218; unpaced, 0.025 s makes (2 + 1) * 1024 = 3072.
    const std::uint64_t due = byteTime_ > 0 ? static_cast<std::uint64_t>(elapsed / byteTime_)
                                            : (static_cast<std::uint64_t>(elapsed / kEndlessPause) + 1) * kEndlessPiece;
    // Bytes the host could not send in time (the line was down, the host
    // was slow) are not made up in one burst.
    if (due > endlessSent_ + kEndlessPiece) endlessSent_ = due - kEndlessPiece;
    const std::string_view endless = radio_->EndlessText();
    // endlessSent_ runs on between calls, so the text continues where the last call stopped.
    // EndlessText must not be empty, or the modulo divides by zero.
    for (; endlessSent_ < due; ++endlessSent_) wire += endless[endlessSent_ % endless.size()];
  }
  return wire;
}

// Mirrors the conditions of Advance. If the two disagreed, the caller would wake too late, or wake
// at once again and again with nothing to do.
double SimEngine::NextDue() const {
  double due = incoming_.empty() ? kNoDeadline : incoming_.front().at;
  due = std::min(due, NextReplyStart());
  if (!outgoing_.empty()) {
    const Outgoing& reply = outgoing_.front();
    due = std::min(due, reply.start + byteTime_ * static_cast<double>(reply.sent + 1));
  }
  if (junk_ == JunkKind::kEndless && !faults_.settings().silent) {
    // Unpaced, 3072 bytes sent mean three pieces, so the next is due 0.03 s after the start.
    const double next = byteTime_ > 0 ? endlessFrom_ + byteTime_ * static_cast<double>(endlessSent_ + 1)
                                      : endlessFrom_ + kEndlessPause * static_cast<double>(endlessSent_ / kEndlessPiece);
    due = std::min(due, next);
  }
  return due;
}

// Also clears the radio's half-read command, which would otherwise join up with the first bytes
// after reconnecting. Times of 0 mean both directions are free at once. Junk, faults and trace
// lines stay.
void SimEngine::CutLine() {
  incoming_.clear();
  outgoing_.clear();
  radio_->ClearInput();
  lineInFree_ = 0;
  lineOutFree_ = 0;
}

std::vector<std::string> SimEngine::TakeTrace() { return std::exchange(trace_, {}); }

void SimEngine::Trace(double at, char direction, std::string_view bytes) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%.3f %c ", at, direction);
  trace_.push_back(stamp + radio_->TraceText(bytes));
}

}  // namespace velmaro::sim
