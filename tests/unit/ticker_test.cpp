#include "platform/ticker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/terminal/keyboard.h"
#include "support/fakes.h"

namespace velmaro {
namespace {

class TickerTest : public ::testing::Test {
 protected:
  TickerTest() {
    ticker.Arm([this] { runs.push_back(clock.now); });
  }

  // Services the ticker at every 0.1 s up to the time given, as a program
  // that waits in short steps does.
  void ServiceUntil(double until) {
    while (clock.now < until) {
      clock.now += 0.1;
      ticker.Service();
    }
  }

  test::FakeClock clock;
  Ticker ticker{clock};
  std::vector<double> runs;
};

TEST_F(TickerTest, TicksFallOncePerPeriodFromTheArming) {
  ticker.Service();
  EXPECT_TRUE(runs.empty());
  EXPECT_DOUBLE_EQ(ticker.NextDue(), 1001.0);
  ServiceUntil(1003.05);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_NEAR(runs[0], 1001.0, 0.11);
  EXPECT_NEAR(runs[1], 1002.0, 0.11);
  EXPECT_NEAR(runs[2], 1003.0, 0.11);
}

// A wait of many periods (a long transaction, a blocked terminal) runs the
// handler once; the missed ticks are not made up one by one, and the ticks
// keep their phase.
TEST_F(TickerTest, ALongWaitRunsTheMissedTickOnce) {
  for (double wait : {1.0, 1.5, 5.5, 200.0}) {
    SCOPED_TRACE(wait);
    runs.clear();
    const double start = ticker.NextDue() - 1.0;
    clock.now = start + wait;
    for (int i = 0; i < 5; ++i) ticker.Service();
    EXPECT_EQ(runs.size(), 1u);
    EXPECT_GT(ticker.NextDue(), clock.now);
    EXPECT_LE(ticker.NextDue(), clock.now + 1.0);
    // Still on the phase of the arming: whole seconds after 1000.
    EXPECT_DOUBLE_EQ(ticker.NextDue() - static_cast<double>(static_cast<long>(ticker.NextDue())), 0.0);
  }
}

// Ticks that fall due while the ticker is suspended are dropped: neither
// the suspended time nor the resumption runs the handler, and the next run
// comes at the next tick after the resumption.
TEST_F(TickerTest, SuspensionDropsTicks) {
  for (double suspended : {0.5, 1.0, 3.5}) {
    SCOPED_TRACE(suspended);
    runs.clear();
    clock.now = ticker.NextDue() - 0.2;
    ticker.Suspend();
    EXPECT_TRUE(ticker.Suspended());
    EXPECT_EQ(ticker.NextDue(), kNever);
    const double resumeAt = clock.now + suspended;
    ServiceUntil(resumeAt);
    ticker.Resume();
    EXPECT_FALSE(ticker.Suspended());
    ticker.Service();
    EXPECT_TRUE(runs.empty());
    const double next = ticker.NextDue();
    EXPECT_GT(next, clock.now);
    EXPECT_LE(next, clock.now + 1.0);
    clock.now = next;
    ticker.Service();
    EXPECT_EQ(runs.size(), 1u);
  }
}

TEST_F(TickerTest, SuspensionsNestAndResumeIsBalanced) {
  ticker.Suspend();
  ticker.Suspend();
  ticker.Resume();
  clock.now += 2.5;
  ticker.Service();
  EXPECT_TRUE(ticker.Suspended());
  EXPECT_TRUE(runs.empty());
  ticker.Resume();
  // One Resume too many does not leave the ticker owing a suspension.
  ticker.Resume();
  ticker.Suspend();
  EXPECT_TRUE(ticker.Suspended());
  ticker.Resume();
  EXPECT_FALSE(ticker.Suspended());
  clock.now = ticker.NextDue();
  ticker.Service();
  EXPECT_EQ(runs.size(), 1u);
}

// A handler that services the ticker again (a poll that waits for the radio)
// does not run itself from inside; while it runs no tick is due.
TEST_F(TickerTest, TheHandlerIsNeverEnteredTwice) {
  int depth = 0, deepest = 0, calls = 0;
  double dueInside = 0;
  ticker.Retarget([&] {
    ++calls;
    deepest = std::max(deepest, ++depth);
    dueInside = ticker.NextDue();
    clock.now += 3.0;
    ticker.Service();
    --depth;
  });
  clock.now += 1.0;
  ticker.Service();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(deepest, 1);
  EXPECT_EQ(dueInside, kNever);
  // The ticks that fell due inside the handler give one run afterwards.
  ticker.Service();
  EXPECT_EQ(calls, 2);
}

TEST_F(TickerTest, RetargetKeepsTheTiming) {
  clock.now += 0.6;
  int other = 0;
  ticker.Retarget([&] { ++other; });
  EXPECT_DOUBLE_EQ(ticker.NextDue(), 1001.0);
  clock.now = 1001.0;
  ticker.Service();
  EXPECT_EQ(other, 1);
  EXPECT_TRUE(runs.empty());
}

TEST(TickerUnarmed, NothingIsDueAndServiceDoesNothing) {
  test::FakeClock clock;
  Ticker ticker{clock};
  EXPECT_FALSE(ticker.Armed());
  EXPECT_EQ(ticker.NextDue(), kNever);
  clock.now += 10;
  ticker.Service();
  EXPECT_EQ(ticker.NextDue(), kNever);
}

}  // namespace
}  // namespace velmaro

namespace velmaro {
namespace {

// The step work runs wherever the ticker is serviced, after the tick, but not
// while the ticker is suspended nor from inside itself; the blocked work
// runs only where the program waits for one key.
TEST(TickerStepWork, RunsAtTheBoundariesOnly) {
  test::FakeClock clock;
  Ticker ticker{clock};
  std::vector<std::string> order;
  ticker.Arm([&] { order.push_back("tick"); });
  ticker.SetStepWork({[&] {
                        order.push_back("boundary");
                        ticker.Service();  // a boundary inside the work: not entered again
                      },
                      [&] { order.push_back("blocked"); }});
  ticker.Service();
  clock.now += 1.0;
  ticker.Service();
  ticker.Suspend();
  ticker.Service();
  ticker.Resume();
  ticker.ServiceBlocked();
  EXPECT_EQ(order, (std::vector<std::string>{"boundary", "tick", "boundary", "blocked"}));
}

}  // namespace
}  // namespace velmaro
