// The key reader and the waiter on a pipe in place of the terminal.
#include "platform/terminal/tty_keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/poll_waiter.h"
#include "platform/process/emergency_receive.h"
#include "platform/process/process.h"
#include "platform/process/terminal_signals.h"
#include "platform/terminal/key_codes.h"
#include "platform/terminal/terminal_output.h"
#include "platform/time/real_clock.h"
#include "support/fakes.h"

namespace velmaro {
namespace {

// Stands in for the terminal's input: the keyboard reads one end and the test types into the
// other. Closing the write end early gives the reader an end of input.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(fds_), 0); }
  ~Pipe() {
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  int ReadEnd() const { return fds_[0]; }
  void CloseWriteEnd() {
    close(fds_[1]);
    // Marks the end as closed, so that the destructor does not close a descriptor number that may
    // by then belong to something else.
    fds_[1] = -1;
  }
  void Write(const std::string& bytes) { EXPECT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

 private:
  int fds_[2];
};

TEST(TtyKeyboard, ReadsKeysNotReads) {
  Pipe input;
  test::FakeClock clock;
  TtyKeyboard keyboard(input.ReadEnd(), clock);
  EXPECT_EQ(keyboard.ReadKey(), "");
  // Five bytes in one write must come out as three keys, the escape sequence as one of them; the
  // empty string before and after means that no key is waiting.
  input.Write("a\x1b[A\r");
  EXPECT_EQ(keyboard.ReadKey(), "a");
  EXPECT_EQ(keyboard.ReadKey(), keys::Extended(keys::kUp));
  EXPECT_EQ(keyboard.ReadKey(), "\r");
  EXPECT_EQ(keyboard.ReadKey(), "");
}

TEST(TtyKeyboard, PeekKeepsTheKeyAndReportsAlt) {
  Pipe input;
  test::FakeClock clock;
  TtyKeyboard keyboard(input.ReadEnd(), clock);
  EXPECT_EQ(keyboard.Peek().scan, 0);
  // Esc directly followed by a letter is read as Alt with that letter. Peek reports it with scan
  // code 45, and the ReadKey after it still returns the same key.
  input.Write("\x1bx");
  KeyPeek peek = keyboard.Peek();
  EXPECT_EQ(peek.shift, kShiftAlt);
  EXPECT_EQ(peek.scan, 45);
  EXPECT_EQ(keyboard.ReadKey(), keys::Alt('x'));
  input.Write("\t");
  peek = keyboard.Peek();
  EXPECT_EQ(peek.shift, 0);
  EXPECT_EQ(peek.scan, 15);
  EXPECT_EQ(peek.character, '\t');
  EXPECT_EQ(keyboard.ReadKey(), "\t");
}

TEST(TtyKeyboard, LoneEscArrivesAfterItsTimeout) {
  Pipe input;
  test::FakeClock clock;
  TtyKeyboard keyboard(input.ReadEnd(), clock);
  EXPECT_EQ(keyboard.NextArrival(), kNever);
  input.Write("\x1b");
  // The Esc may be the start of a longer sequence, so it is held back. The fake clock moves only
  // when the test sets it, which lets the key fall due exactly at the end of the timeout.
  EXPECT_EQ(keyboard.ReadKey(), "");
  EXPECT_EQ(keyboard.NextArrival(), clock.now + KeyDecoder::kSequenceTimeout);
  clock.now = keyboard.NextArrival();
  EXPECT_EQ(keyboard.ReadKey(), "\x1b");
}

TEST(TtyKeyboard, AWaitingKeyIsDueAtOnce) {
  Pipe input;
  test::FakeClock clock;
  TtyKeyboard keyboard(input.ReadEnd(), clock);
  input.Write("ab");
  EXPECT_EQ(keyboard.ReadKey(), "a");
  // A time before now makes a wait return at once. The b may already have left the pipe with the
  // a, and then the descriptor alone would not show it.
  EXPECT_LT(keyboard.NextArrival(), clock.now);
}

TEST(PollWaiter, ReturnsWhenAKeyArrives) {
  Pipe input;
  RealClock clock;
  TtyKeyboard keyboard(input.ReadEnd(), clock);
  PollWaiter waiter(clock);
  int hooks = 0;
  // The key is written from the hook, after Wait has been entered, so it is the wait itself that
  // has to notice it; the count shows that the hook ran once for this wait.
  waiter.SetBeforeBlock([&] {
    ++hooks;
    input.Write("k");
  });
  double start = clock.Now();
  waiter.Wait(start + 5, &keyboard, nullptr);
  EXPECT_LT(clock.Now() - start, 1.0);
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(keyboard.ReadKey(), "k");
}

TEST(PollWaiter, BlocksUntilTheDeadline) {
  RealClock clock;
  PollWaiter waiter(clock);
  double start = clock.Now();
  waiter.Wait(start + 0.05, nullptr, nullptr);
  EXPECT_GE(clock.Now(), start + 0.05);
  EXPECT_LT(clock.Now(), start + 1.0);
}

TEST(PollWaiter, BlocksUntilALoneEscResolves) {
  Pipe input;
  RealClock clock;
  TtyKeyboard keyboard(input.ReadEnd(), clock);
  PollWaiter waiter(clock);
  input.Write("\x1b");
  // This read takes the Esc out of the pipe. The wait below has no deadline and no byte to wake
  // it, so only the keyboard's NextArrival can end it.
  EXPECT_EQ(keyboard.ReadKey(), "");
  double start = clock.Now();
  waiter.Wait(kNever, &keyboard, nullptr);
  EXPECT_LT(clock.Now() - start, 1.0);
  EXPECT_EQ(keyboard.ReadKey(), "\x1b");
}

TEST(PollWaiter, TheLinksNextArrivalIsADeadline) {
  RealClock clock;
  PollWaiter waiter(clock);
  // A link that never delivers a byte and only names a due time, so nothing but NextArrival can
  // end a wait without a deadline.
  class DueLink : public SerialLink {
   public:
    explicit DueLink(double due) : due_(due) {}
    bool Send(std::string_view) override { return true; }
    int ReadByte() override { return kNoByte; }
    bool DiscardInput() override { return true; }
    double NextArrival() const override { return due_; }

   private:
    double due_;
  } link(clock.Now() + 0.03);
  double start = clock.Now();
  waiter.Wait(kNever, nullptr, &link);
  EXPECT_GE(clock.Now(), start + 0.03);
  EXPECT_LT(clock.Now(), start + 1.0);
}

// A signal that ends the program ends it in the waiter, also when it came
// while the screen was drawn, just before the wait.
TEST(PollWaiter, AnEndingSignalEndsTheProgramFromTheWait) {
  termios none{};
  terminal_signals::Install(-1, -1, none);
  RealClock clock;
  PollWaiter waiter(clock);
  waiter.SetBeforeBlock([] { kill(getpid(), SIGTERM); });
  // Stays -1 if Wait returns normally, which the check below tells apart from the expected 128 +
  // 15 = 143.
  int status = -1;
  try {
    waiter.Wait(kNever, nullptr, nullptr);
  } catch (const ProgramExit& exit) {
    status = exit.status;
  }
  terminal_signals::Uninstall();
  EXPECT_EQ(status, 128 + SIGTERM);
}

TEST(PollWaiter, AResizeWakesTheWait) {
  termios none{};
  terminal_signals::Install(-1, -1, none);
  RealClock clock;
  PollWaiter waiter(clock);
  // SIGWINCH is ignored by default, so it takes the installed handler to end this wait before its
  // five seconds are over.
  waiter.SetBeforeBlock([] { kill(getpid(), SIGWINCH); });
  double start = clock.Now();
  waiter.Wait(start + 5, nullptr, nullptr);
  EXPECT_LT(clock.Now() - start, 1.0);
  EXPECT_TRUE(terminal_signals::TakeResized());
  // Taking the resize clears it: one signal is reported once.
  EXPECT_FALSE(terminal_signals::TakeResized());
  terminal_signals::Uninstall();
}

// A terminal as a pty: the program holds the slave, the master side closes
// as a terminal window or a tmux server does.
class ClosingPty {
 public:
  ClosingPty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
      // O_NOCTTY keeps the pty from becoming the test's controlling terminal, whose closing could
      // raise a real SIGHUP and hide what the waiter finds by itself. O_NONBLOCK keeps reads from
      // the slave from hanging.
      slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
  }
  ~ClosingPty() {
    CloseMaster();
    if (slave_ >= 0) close(slave_);
  }
  ClosingPty(const ClosingPty&) = delete;
  ClosingPty& operator=(const ClosingPty&) = delete;
  int Slave() const { return slave_; }
  // Can be called again: the destructor calls it also after a test has closed the master.
  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

// The end of the program as on SIGHUP, with the armed receive command sent:
// what one wait does after the terminal went away.
struct Ending {
  int status = -1;
  std::string sent;  // what reached the radio's side
  double seconds = 0;
};

// Runs the given wait with signal handling installed and a pipe in the radio's place, then
// collects the exit status, the bytes sent and the time taken. It restores the global handlers and
// the receive command before returning, so that the next case starts afresh.
Ending WaitAfterTheLoss(const std::function<void(PollWaiter&, Keyboard*)>& wait, Keyboard* keys) {
  termios none{};
  terminal_signals::Install(-1, -1, none);
  int line[2];
  // Non-blocking, so that the read below returns with nothing instead of hanging when no command
  // was sent.
  EXPECT_EQ(pipe2(line, O_NONBLOCK), 0);
  SetEmergencyReceive(line[1], "RX;");
  RealClock clock;
  PollWaiter waiter(clock);
  Ending ending;
  const double start = clock.Now();
  try {
    // The waits of a page that reads keys until one comes: one ends it.
    for (int i = 0; i < 1000; ++i) wait(waiter, keys);
  } catch (const ProgramExit& exit) {
    ending.status = exit.status;
  }
  ending.seconds = clock.Now() - start;
  terminal_signals::Uninstall();
  // Disarmed before the pipe is closed, or a later ending could write to a descriptor number that
  // is no longer this pipe.
  ClearEmergencyReceive();
  // Larger than the command, so that one sent twice would show as "RX;RX;" and fail the
  // comparison.
  char bytes[16];
  const ssize_t n = read(line[0], bytes, sizeof bytes);
  if (n > 0) ending.sent.assign(bytes, static_cast<std::size_t>(n));
  close(line[0]);
  close(line[1]);
  return ending;
}

// A terminal gone without a hang-up signal reaching the program: the end of
// input, a hang-up on the keyboard's descriptor, a failing output. The next
// wait (with or without the keyboard) ends the program as SIGHUP does, with
// the receive command sent first, and at once: no wait returns early for
// ever.
TEST(PollWaiter, ALostTerminalEndsTheProgramAsAHangUp) {
  struct Case {
    const char* name;
    // Builds its own pipe or pty when called and keeps it alive until the wait is over.
    std::function<Ending()> run;
  };
  const std::vector<Case> cases = {
      {"the input ends (pipe closed), keys read",
       [] {
         Pipe input;
         test::FakeClock clock;
         TtyKeyboard keyboard(input.ReadEnd(), clock);
         input.CloseWriteEnd();
         return WaitAfterTheLoss(
             [](PollWaiter& waiter, Keyboard* keys) {
               if (keys->ReadKey().empty()) waiter.Wait(kNever, keys, nullptr);
             },
             &keyboard);
       }},
      {"the input ends, keys read between waits for the link only",
       [] {
         Pipe input;
         test::FakeClock clock;
         TtyKeyboard keyboard(input.ReadEnd(), clock);
         input.CloseWriteEnd();
         return WaitAfterTheLoss(
             [](PollWaiter& waiter, Keyboard* keys) {
               keys->ReadKey();
               // The wait is not given the keyboard, so the end of input that ReadKey met has to
               // reach the waiter by another way. Should it not, the short deadline lets the
               // rounds run out and the status stays -1.
               waiter.Wait(RealClock().Now() + 0.001, nullptr, nullptr);
             },
             &keyboard);
       }},
      {"the terminal's pty closes, keys read",
       [] {
         ClosingPty pty;
         test::FakeClock clock;
         TtyKeyboard keyboard(pty.Slave(), clock);
         pty.CloseMaster();
         return WaitAfterTheLoss(
             [](PollWaiter& waiter, Keyboard* keys) {
               if (keys->ReadKey().empty()) waiter.Wait(kNever, keys, nullptr);
             },
             &keyboard);
       }},
      {"the terminal's pty closes, only waited on",
       [] {
         ClosingPty pty;
         test::FakeClock clock;
         TtyKeyboard keyboard(pty.Slave(), clock);
         pty.CloseMaster();
         // Nothing calls ReadKey here: the loss has to be found during the wait, from the hang-up
         // on the descriptor.
         return WaitAfterTheLoss([](PollWaiter& waiter, Keyboard* keys) { waiter.Wait(kNever, keys, nullptr); },
                                 &keyboard);
       }},
      {"the terminal's pty closes with output waiting",
       [] {
         ClosingPty pty;
         // Lives longer than the waiter inside WaitAfterTheLoss, which matters because a
         // ProgramExit out of Wait skips RemoveSource.
         TerminalOutput output(pty.Slave());
         pty.CloseMaster();
         return WaitAfterTheLoss(
             [&output](PollWaiter& waiter, Keyboard*) {
               waiter.AddSource(&output);
               output.Write("screen");
               waiter.Wait(RealClock().Now() + 0.001, nullptr, nullptr);
               waiter.RemoveSource(&output);
             },
             nullptr);
       }},
  };
  for (const Case& c : cases) {
    const Ending ending = c.run();
    // SIGHUP is 1, so the status is 129 although no such signal was sent.
    EXPECT_EQ(ending.status, 128 + SIGHUP) << c.name;
    EXPECT_EQ(ending.sent, "RX;") << c.name;
    EXPECT_LT(ending.seconds, 0.5) << c.name;
  }
}

}  // namespace
}  // namespace velmaro
