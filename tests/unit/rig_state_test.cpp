#include "state/rig_state.h"

#include <gtest/gtest.h>

#include "platform/process/process.h"

namespace velmaro {
namespace {

TEST(PollPause, ThePollRunsAgainOnEveryWayOut) {
  RigState rig;
  {
    const PollPause pause(rig);
    EXPECT_FALSE(rig.pollEnabled);
  }
  EXPECT_TRUE(rig.pollEnabled);

  // The program ending from inside an operation (the link-failure dialog
  // answered "N") leaves through the scope too.
  try {
    const PollPause pause(rig);
    EndProgram(1);
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 1);
  }
  EXPECT_TRUE(rig.pollEnabled);

  // A pause inside a pause: the poll stays paused until the outer one ends.
  {
    const PollPause outer(rig);
    {
      const PollPause inner(rig);
      EXPECT_FALSE(rig.pollEnabled);
    }
    EXPECT_FALSE(rig.pollEnabled);
  }
  EXPECT_TRUE(rig.pollEnabled);
}

}  // namespace
}  // namespace velmaro
