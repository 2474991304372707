/*
 * Runs a test on virtual time. Keys and link bytes are queued with the time they arrive, and
 * FakeWaiter::Wait moves the clock to the earliest of them, the deadline or a wakeup.
 * SimLink::Send runs the simulated radio at once and stamps its answer with the time the line
 * would need, while FakeLinkOpener keeps the line so that its radio survives a reopening.
 * FailingFiles stands apart from the clock: it works on real files until a test sets an error.
 */
#include "support/fakes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/terminal/key_codes.h"

namespace velmaro::test {

std::string FakeClock::TimeOfDay() const {
  // The clock's starting value of 1000 reads 12:16:40; the hours wrap at midnight.
  long seconds = static_cast<long>(std::floor(now)) + 12 * 3600;
  char text[16];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", (seconds / 3600) % 24, (seconds / 60) % 60,
                seconds % 60);
  return text;
}

std::string FakeClock::UtcDateTime() const {
  return "2027-01-03T" + TimeOfDay() + "Z";
}

void FakeKeyboard::Type(const std::string& text) {
  // Each byte becomes a key of its own, so a key with a longer code has to go through Press.
  for (char c : text) Press(std::string(1, c));
}

void FakeKeyboard::PressAt(double when, const std::string& key) {
  // Keeps the queue in time order, as the readers look only at its front. After a key at 1005, one
  // asked for at 1002 arrives at 1005.
  if (!keys_.empty()) when = std::max(when, keys_.back().when);
  keys_.push_back({when, key});
}

std::string FakeKeyboard::ReadKey() {
  if (keys_.empty() || keys_.front().when > clock_.Now()) return {};
  std::string key = keys_.front().key;
  keys_.pop_front();
  return key;
}

// Applies the same arrival test as ReadKey but leaves the key queued.
KeyPeek FakeKeyboard::Peek() {
  if (keys_.empty() || keys_.front().when > clock_.Now()) return {};
  return keys::PeekOf(keys_.front().key);
}

double FakeKeyboard::NextArrival() const { return keys_.empty() ? kNever : keys_.front().when; }

std::vector<int> FakeTone::Pitches() const {
  std::vector<int> pitches;
  for (const Played& p : played) pitches.push_back(p.hertz);
  return pitches;
}

std::vector<std::string> SimLine::CommandTexts() const {
  std::vector<std::string> texts;
  for (const Command& command : commands) texts.push_back(command.text);
  return texts;
}

bool SimLink::Send(std::string_view bytes) {
  if (line_.broken || line_.clearToSendLow) return false;
  line_.wire.append(bytes);
  // Bytes follow those still going out. At 4800 baud a byte takes 11/4800 s, about 2.3 ms, so
  // "FA;" sent at 1000 on an idle line reaches the radio at about 1000.0069. Send itself does not
  // move the clock.
  double at = std::max(clock_.Now(), lineOutFree_);
  for (char c : bytes) {
    at += ByteTime();
    pendingCommand_ += c;
    // An unfinished command stays in pendingCommand_ for the next Send to complete.
    if (c != ';') continue;
    line_.commands.push_back({at, pendingCommand_});
    // The radio carries the command out even when its answer is then replaced or, on a silent
    // line, dropped.
    std::string answer = line_.radio->Receive(pendingCommand_);
    if (line_.answerOverride) {
      if (auto replaced = line_.answerOverride(pendingCommand_.substr(0, pendingCommand_.size() - 1))) {
        answer = *replaced;
      }
    }
    pendingCommand_.clear();
    if (!line_.silent) Deliver(answer, at);
  }
  lineOutFree_ = at;
  return true;
}

void SimLink::Deliver(const std::string& answer, double from) {
  double at = from;
  // An answer starts after its command has arrived and after earlier answers have come in, which
  // keeps incoming_ in time order.
  if (!incoming_.empty()) at = std::max(at, incoming_.back().first);
  for (char c : answer) {
    at += ByteTime();
    incoming_.push_back({at, c});
  }
}

int SimLink::ReadByte() {
  if (line_.broken) return kLinkError;
  if (incoming_.empty() || incoming_.front().first > clock_.Now()) return kNoByte;
  char c = incoming_.front().second;
  incoming_.pop_front();
  return static_cast<unsigned char>(c);
}

// Drops only what has arrived by now; bytes still on their way are read later.
bool SimLink::DiscardInput() {
  if (line_.broken) return false;
  while (!incoming_.empty() && incoming_.front().first <= clock_.Now()) incoming_.pop_front();
  return true;
}

double SimLink::NextArrival() const {
  // Due at once, so a wait returns and the next ReadByte reports the error.
  if (line_.broken) return clock_.Now();
  return incoming_.empty() ? kNever : incoming_.front().first;
}

std::unique_ptr<SerialLink> FakeLinkOpener::Open(const std::string& device, std::string& error) {
  opened.push_back(device);
  if (custom) {
    if (std::unique_ptr<SerialLink> link = custom(device)) return link;
  }
  // "sim:9" attaches model 9, and a bare "sim" or "sim:" model 1. A line already there is kept, so
  // reopening finds the radio as it was left.
  if (!lines_.contains(device) && device.rfind("sim", 0) == 0) {
    Attach(device, device.size() > 4 ? std::atoi(device.c_str() + 4) : 1);
  }
  auto line = lines_.find(device);
  if (line == lines_.end() || std::find(refused.begin(), refused.end(), device) != refused.end()) {
    error = "cannot open " + device + ": No such file or directory";
    return nullptr;
  }
  ++line->second.opens;
  // The link holds a reference into lines_; a std::map keeps it valid while other devices are
  // added.
  return std::make_unique<SimLink>(clock_, line->second);
}

std::unique_ptr<SerialLink> FakeLinkOpener::OpenRigctld(const RigctldStart& start, std::string& error) {
  rigctldStarts.push_back(start);
  if (customRigctld) {
    if (std::unique_ptr<SerialLink> link = customRigctld(start)) return link;
  }
  error = "rigctld did not start";
  return nullptr;
}

SimLine& FakeLinkOpener::Attach(const std::string& device, int model, int baud) {
  // Attaching again replaces the radio and baud rate but keeps the line's recorded traffic, open
  // count and faults.
  SimLine& line = lines_[device];
  line.radio = std::make_unique<sim::SimRadio>(model);
  line.baud = baud;
  return line;
}

SimLine* FakeLinkOpener::Line(const std::string& device) {
  auto line = lines_.find(device);
  return line == lines_.end() ? nullptr : &line->second;
}

void FakeWaiter::Wait(double deadline, Keyboard* keys, SerialLink* link) {
  ++waits;
  RunBeforeBlock();
  if (clock_.now >= giveUpAt) throw ScriptEnded{};
  double until = deadline;
  if (keys != nullptr) until = std::min(until, keys->NextArrival());
  if (link != nullptr) until = std::min(until, link->NextArrival());
  for (double wakeup : wakeups) {
    // Past wakeups are skipped; otherwise each later wait would return without moving the clock.
    if (wakeup > clock_.now) until = std::min(until, wakeup);
  }
  if (until == kNever) throw ScriptEnded{};
  // A deadline or arrival already past must not turn the clock back.
  clock_.now = std::max(clock_.now, until);
  // What arrived meanwhile is taken by the sources (the Hamlib link).
  ServiceSources();
}

namespace {

// Returns false in every case, so a caller can fail and fill in error in one statement.
bool FileFailure(const std::string& what, const std::string& path, int failure, std::string& error) {
  error = what + " " + path + ": " + std::strerror(failure);
  return false;
}

// Asks the owner for the failure at each call, so a test can switch one on while the file is open.
// The owner must outlive this object.
class FailingRecordFile : public RecordFile {
 public:
  FailingRecordFile(std::unique_ptr<RecordFile> real, FailingFiles& owner, std::string path)
      : real_(std::move(real)), owner_(owner), path_(std::move(path)) {}
  bool ReadOnly() const override { return real_->ReadOnly(); }
  bool Created() const override { return real_->Created(); }
  bool Read(std::size_t offset, std::size_t size, std::string& out, std::string& error) override {
    if (owner_.readFailure != 0) return FileFailure("cannot read", path_, owner_.readFailure, error);
    return real_->Read(offset, size, out, error);
  }
  bool Write(std::size_t offset, const std::string& data, std::string& error) override {
    ++owner_.writes;
    if (owner_.writeFailure != 0) {
      // Ten bytes leave five in the file, as a write cut short would; the error this write may set
      // is replaced on the next line.
      if (owner_.partialWrite) real_->Write(offset, data.substr(0, data.size() / 2), error);
      return FileFailure("cannot write", path_, owner_.writeFailure, error);
    }
    return real_->Write(offset, data, error);
  }

 private:
  std::unique_ptr<RecordFile> real_;
  FailingFiles& owner_;
  std::string path_;
};

}  // namespace

bool FailingFiles::ReadTextFile(const std::string& path, std::string& content, std::string& error) {
  if (configurationUnreadable) return FileFailure("cannot read", path, EACCES, error);
  return PosixFiles::ReadTextFile(path, content, error);
}

bool FailingFiles::AppendTextFile(const std::string& path, const std::string& text, std::string& error) {
  if (appendFailure != 0) return FileFailure("cannot write", path, appendFailure, error);
  return PosixFiles::AppendTextFile(path, text, error);
}

int FailingFiles::OpenDescriptor(const std::string& path, int flags, mode_t mode) {
  // The access mode is a field, not a single flag, so it is masked before comparing; read-only
  // openings skip the refusals.
  if ((flags & O_ACCMODE) != O_RDONLY) {
    struct stat status {};
    const bool exists = ::stat(path.c_str(), &status) == 0;
    int failure = 0;
    // Looks at the owner's write bit itself, because root would be let through by the system.
    if (readOnlyRefused && exists && S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0) failure = EACCES;
    if (readWriteFailure != 0 && path.ends_with(".MEM")) failure = readWriteFailure;
    if (failure != 0) {
      // Fails as open does, with -1 and the reason in errno.
      errno = failure;
      return -1;
    }
  }
  return PosixFiles::OpenDescriptor(path, flags, mode);
}

std::unique_ptr<RecordFile> FailingFiles::OpenRecordFile(const std::string& path, std::string& error) {
  // An asked-for failure comes before the real opening, so the file on disk is not touched.
  if (openFailure != 0) {
    FileFailure("cannot open", path, openFailure, error);
    return nullptr;
  }
  std::unique_ptr<RecordFile> real = PosixFiles::OpenRecordFile(path, error);
  if (real == nullptr) return nullptr;
  return std::make_unique<FailingRecordFile>(std::move(real), *this, path);
}

}  // namespace velmaro::test
