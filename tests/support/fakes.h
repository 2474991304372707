#pragma once
// Fakes of the platform services: a virtual clock that advances when the
// program waits, scripted keys, a terminal that keeps what was shown, tones
// recorded, and a link to the in-process simulated radio with line pacing.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/posix_files.h"
#include "platform/platform.h"
#include "sim/sim_radio.h"

namespace velmaro::test {

// Thrown when the program would wait for ever: nothing is scripted any more.
struct ScriptEnded {};

class FakeClock : public Clock {
 public:
  double Now() const override { return now; }
  // The time of day runs from 12:00:00 at virtual time 0.
  std::string TimeOfDay() const override;
  // UTC runs from 2027-01-03T12:00:00Z at virtual time 0 (for a day).
  std::string UtcDateTime() const override;
  double now = 1000.0;
};

class FakeKeyboard : public Keyboard {
 public:
  explicit FakeKeyboard(const Clock& clock) : clock_(clock) {}
  // Queues keys that are waiting from now on.
  void Press(const std::string& key) { PressAt(clock_.Now(), key); }
  void Type(const std::string& text);
  // Queues a key that arrives at the given virtual time.
  void PressAt(double when, const std::string& key);
  std::string ReadKey() override;
  KeyPeek Peek() override;
  double NextArrival() const override;
  bool Empty() const { return keys_.empty(); }

 private:
  struct Scripted {
    double when;
    std::string key;
  };
  const Clock& clock_;
  std::deque<Scripted> keys_;
};

class FakeTerminal : public Terminal {
 public:
  void Present(const CellPage& page, const CursorState& cursor) override {
    shown = page;
    shownCursor = cursor;
    ++presents;
  }
  bool ShowsColors() const override { return colors; }
  void SetDefaultColors(int foreground, int background) override {
    defaultForeground = foreground;
    defaultBackground = background;
  }
  // Whether the terminal hides the page (too small for it) now; never when unset.
  bool Hidden() override { return hides && hides(); }
  CellPage shown{};
  CursorState shownCursor;
  std::function<bool()> hides;
  int presents = 0;
  bool colors = true;
  int defaultForeground = 7;
  int defaultBackground = 0;
};

class FakeTone : public Tone {
 public:
  struct Played {
    int hertz;
    double seconds;
    double when;
  };
  explicit FakeTone(const Clock& clock) : clock_(clock) {}
  void Sound(int hertz, double seconds) override { played.push_back({hertz, seconds, clock_.Now()}); }
  std::vector<int> Pitches() const;
  std::vector<Played> played;

 private:
  const Clock& clock_;
};

// One line to an in-process simulated radio, kept across opens and closes:
// the radio, what went over the wire, and the faults to play.
struct SimLine {
  struct Command {
    double when;  // the virtual time the command's ";" reached the radio
    std::string text;
  };
  std::unique_ptr<sim::SimRadio> radio;
  int baud = 4800;  // 11 bits a byte in both directions; 0: no pacing
  std::string wire;  // every byte the program sent, in order
  std::vector<Command> commands;
  int opens = 0;
  // Faults: the radio does not answer; the link fails (device gone).
  bool silent = false;
  bool broken = false;
  // The interface holds clear-to-send low: every send fails, nothing is sent.
  bool clearToSendLow = false;
  // Replaces the radio's answer to a command (without ";") when it returns a value.
  std::function<std::optional<std::string>(const std::string& command)> answerOverride;

  std::vector<std::string> CommandTexts() const;
};

class SimLink : public SerialLink {
 public:
  SimLink(FakeClock& clock, SimLine& line) : clock_(clock), line_(line) {}
  bool Send(std::string_view bytes) override;
  int ReadByte() override;
  bool DiscardInput() override;
  double NextArrival() const override;
  bool ClearToSendLow() const override { return line_.clearToSendLow; }

 private:
  double ByteTime() const { return line_.baud > 0 ? 11.0 / line_.baud : 0.0; }
  void Deliver(const std::string& answer, double from);

  FakeClock& clock_;
  SimLine& line_;
  double lineOutFree_ = 0;
  std::string pendingCommand_;
  std::deque<std::pair<double, char>> incoming_;
};

// Opens "sim:N" devices and the devices a test attached radios to; other
// names, and the refused ones, fail like a missing device.
class FakeLinkOpener : public LinkOpener {
 public:
  explicit FakeLinkOpener(FakeClock& clock) : clock_(clock) {}
  std::unique_ptr<SerialLink> Open(const std::string& device, std::string& error) override;
  // A child rigctld: what customRigctld makes, or a failure to start it.
  std::unique_ptr<SerialLink> OpenRigctld(const RigctldStart& start, std::string& error) override;

  SimLine& Attach(const std::string& device, int model, int baud = 4800);
  SimLine* Line(const std::string& device);
  std::vector<std::string> opened;
  std::vector<std::string> refused;
  // Opens what a test makes itself (a fake rigctld) before anything else;
  // nullptr: the device is opened as usual.
  std::function<std::unique_ptr<SerialLink>(const std::string& device)> custom;
  std::function<std::unique_ptr<SerialLink>(const RigctldStart& start)> customRigctld;
  std::vector<RigctldStart> rigctldStarts;

 private:
  FakeClock& clock_;
  std::map<std::string, SimLine> lines_;
};

class FakeWaiter : public Waiter {
 public:
  explicit FakeWaiter(FakeClock& clock) : clock_(clock) {}
  void Wait(double deadline, Keyboard* keys, SerialLink* link) override;
  int waits = 0;
  // A program still waiting past this virtual time ends with ScriptEnded: a
  // test whose program would poll for ever fails instead of running on.
  double giveUpAt = kNever;
  // Times at which a wait returns as if a descriptor of a wait source (a
  // network client) had become ready.
  std::vector<double> wakeups;

 private:
  FakeClock& clock_;
};

// Real files, with the failures a test asks for: opening a record file,
// reading or writing one, reading the configuration. With readOnlyRefused a
// file without write permission cannot be opened for writing, as the system
// refuses it to a user other than root, so tests of file modes hold when run
// as root; readWriteFailure refuses every opening of a memory file for
// writing with that error (EROFS: a read-only file system).
class FailingFiles : public PosixFiles {
 public:
  bool ReadTextFile(const std::string& path, std::string& content, std::string& error) override;
  std::unique_ptr<RecordFile> OpenRecordFile(const std::string& path, std::string& error) override;
  bool AppendTextFile(const std::string& path, const std::string& text, std::string& error) override;

  int openFailure = 0;
  int appendFailure = 0;  // every append (the transmit journal) fails with this error
  int readFailure = 0;
  int writeFailure = 0;
  bool partialWrite = false;  // a failing write puts the first half of its bytes in the file first
  bool configurationUnreadable = false;
  bool readOnlyRefused = false;
  int readWriteFailure = 0;
  int writes = 0;  // record writes tried

 protected:
  int OpenDescriptor(const std::string& path, int flags, mode_t mode) override;
};

}  // namespace velmaro::test
