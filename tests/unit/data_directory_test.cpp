// The files' directory (--dir) and the terminal check before start-up.

#include "platform/files/data_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/process/process.h"
#include "platform/terminal/terminal_capability.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

// The expected values need the temporary directory to be the current one, since relative names are
// resolved against it. Nothing is tidied on the way: "./pty" keeps its "./" in the middle of the
// result, and an empty name stays empty instead of turning into the directory.
TEST(DataDirectory, PathsKeepTheirMeaningAcrossTheChange) {
  test::TempDirectory directory;
  EXPECT_EQ(AbsolutePath("/dev/ttyUSB0"), "/dev/ttyUSB0");
  EXPECT_EQ(AbsolutePath("wire.log"), directory.path() + "/wire.log");
  EXPECT_EQ(AbsolutePath("./pty"), directory.path() + "/./pty");
  EXPECT_EQ(AbsolutePath(""), "");
}

TEST(DataDirectory, EnteringADirectory) {
  test::TempDirectory directory;
  ASSERT_EQ(::mkdir((directory.path() + "/data").c_str(), 0700), 0);
  std::string error;
  EXPECT_FALSE(EnterDataDirectory(directory.path() + "/none", error));
  EXPECT_EQ(error, "cannot use the directory " + directory.path() + "/none: No such file or directory");
  // The relative name also shows that the refused change above left the current directory alone:
  // "data" exists under the temporary directory.
  ASSERT_TRUE(EnterDataDirectory("data", error)) << error;
  EXPECT_EQ(AbsolutePath("x"), directory.path() + "/data/x");
  EXPECT_EQ(DataDirectoryProblem(), "") << "a directory of one's own takes files";
  EXPECT_FALSE(directory.Exists("data/.velmaro-write-test-" + std::to_string(::getpid())))
      << "the test leaves nothing behind";
}

// /proc takes no files, not even from root, whom access() would let pass.
TEST(DataDirectory, ADirectoryThatTakesNoFilesIsSaid) {
  test::TempDirectory directory;
  std::string error;
  ASSERT_TRUE(EnterDataDirectory("/proc", error)) << error;
  const std::string problem = DataDirectoryProblem();
  // Searching backwards from position 0 asks whether the message starts with this text. The reason
  // in brackets follows it and is left open.
  EXPECT_EQ(problem.rfind("settings and memories are not saved: cannot write in /proc (", 0), 0U) << problem;
}

TEST(TerminalCapability, ATerminalThatCannotPlaceTheCursorIsRefused) {
  const char* saved = std::getenv("TERM");
  // Copied at once, because setenv may change the string that getenv pointed to.
  const std::string previous = saved != nullptr ? saved : "";
  ::setenv("TERM", "dumb", 1);
  try {
    RequireCursorAddressing(STDERR_FILENO);
    ADD_FAILURE() << "TERM=dumb was taken";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.status, 1);
    EXPECT_NE(error.message.find("the terminal \"dumb\" cannot place the cursor"), std::string::npos)
        << error.message;
  }
  // The last name is made up: a terminal that is not known is let through, unlike "dumb".
  for (const char* term : {"xterm", "tmux-256color", "linux", "velmaro-no-such-terminal"}) {
    ::setenv("TERM", term, 1);
    EXPECT_NO_THROW(RequireCursorAddressing(STDERR_FILENO)) << term;
  }
  if (saved != nullptr) {
    ::setenv("TERM", previous.c_str(), 1);
  } else {
    ::unsetenv("TERM");
  }
}

}  // namespace
}  // namespace velmaro
