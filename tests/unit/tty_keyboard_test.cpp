// The key reader and the waiter on a pipe in place of the terminal.
#include "platform/tty_keyboard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/key_codes.h"
#include "platform/poll_waiter.h"
#include "platform/process.h"
#include "platform/real_clock.h"
#include "platform/terminal_signals.h"
#include "support/fakes.h"

namespace velmaro {
namespace {

class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(fds_), 0); }
  ~Pipe() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int ReadEnd() const { return fds_[0]; }
  void Write(const std::string& bytes) { EXPECT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

 private:
  int fds_[2];
};

TEST(TtyKeyboard, ReadsKeysNotReads) {
  Pipe input;
  test::FakeClock clock;
  TtyKeyboard keyboard(input.ReadEnd(), clock);
  EXPECT_EQ(keyboard.ReadKey(), "");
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
  EXPECT_LT(keyboard.NextArrival(), clock.now);
}

TEST(PollWaiter, ReturnsWhenAKeyArrives) {
  Pipe input;
  RealClock clock;
  TtyKeyboard keyboard(input.ReadEnd(), clock);
  PollWaiter waiter(clock);
  int hooks = 0;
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
  EXPECT_EQ(keyboard.ReadKey(), "");
  double start = clock.Now();
  waiter.Wait(kNever, &keyboard, nullptr);
  EXPECT_LT(clock.Now() - start, 1.0);
  EXPECT_EQ(keyboard.ReadKey(), "\x1b");
}

TEST(PollWaiter, TheLinksNextArrivalIsADeadline) {
  RealClock clock;
  PollWaiter waiter(clock);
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
  waiter.SetBeforeBlock([] { kill(getpid(), SIGWINCH); });
  double start = clock.Now();
  waiter.Wait(start + 5, nullptr, nullptr);
  EXPECT_LT(clock.Now() - start, 1.0);
  EXPECT_TRUE(terminal_signals::TakeResized());
  EXPECT_FALSE(terminal_signals::TakeResized());
  terminal_signals::Uninstall();
}

}  // namespace
}  // namespace velmaro
