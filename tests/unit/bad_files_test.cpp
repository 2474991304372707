// Damaged, missing and unusable files, through the whole program: start-up
// with each kind of bad VELMARO.CNF, and the memory page with each kind of
// bad memory file. The program starts, the pages work, what is wrong is shown
// where the page has room for it, and no record that was stored is lost or
// changed.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/startup.h"
#include "platform/process/process.h"
#include "platform/terminal/key_codes.h"
#include "state/memory_state.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

using keys::Extended;
using keys::Function;
using test::FailingFiles;
using test::FakeTerminal;
using test::TestRig;

const std::string kEsc(1, keys::kEsc), kEnter(1, keys::kEnter);
const std::string kDown = Extended(keys::kDown), kDel = Extended(keys::kDel);
const std::string kTitle = " VELMARO Kenwood Radio Control V1.02 ";
const std::string kStartUpLine = ".030,30.0,1,0.5,1\r\n";
constexpr std::size_t kUsed = static_cast<std::size_t>(kMemoryCount) * kMemoryRecordSize;

// Keeps the text of every page the terminal was shown.
class RecordingTerminal : public FakeTerminal {
 public:
  void Present(const CellPage& page, const CursorState& cursor) override {
    FakeTerminal::Present(page, cursor);
    std::string text;
    for (const ScreenCell& cell : page) text += static_cast<char>(cell.character);
    if (pages.empty() || pages.back() != text) pages.push_back(text);
  }
  bool Showed(const std::string& text) const {
    for (const std::string& page : pages) {
      if (page.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Whether some page held text at (row, col).
  bool ShowedAt(const std::string& text, int row, int col) const {
    const std::size_t at = static_cast<std::size_t>((row - 1) * kScreenColumns + col - 1);
    for (const std::string& page : pages) {
      if (page.compare(at, text.size(), text) == 0) return true;
    }
    return false;
  }
  // Whether the main screen, whole, came after the last page that held text.
  bool MainScreenAfter(const std::string& text) const {
    bool after = false;
    bool main = false;
    for (const std::string& page : pages) {
      if (page.find(text) != std::string::npos) {
        after = true;
        main = false;
      } else if (after && page.compare(21, kTitle.size(), kTitle) == 0 &&
                 page.find("<Esc>  EXIT VELMARO Program") != std::string::npos) {
        main = true;
      }
    }
    return main;
  }
  std::vector<std::string> pages;
};

// A whole run on the fakes with its own files: keys from a little after the
// start, a second apart; the confirmed exit ends it.
struct WholeRun {
  // The exit status, or the message of a failure that ended the program.
  std::string Start(const std::vector<std::string>& keys) {
    rig.waiter.giveUpAt = rig.clock.now + 600;
    double at = rig.clock.now + 2;
    for (const std::string& key : keys) rig.keyboard.PressAt(at += 1, key);
    rig.keyboard.PressAt(at + 2, kEsc);
    rig.keyboard.PressAt(at + 3, "y");
    try {
      RunProgram(session);
    } catch (const ProgramExit& exit) {
      return "status " + std::to_string(exit.status);
    } catch (const FatalError& error) {
      return "status " + std::to_string(error.status) + ": " + error.message;
    } catch (const test::ScriptEnded&) {
      return "script ended";
    }
    return "returned";
  }
  std::vector<std::string> Commands() { return rig.links.Line("sim:1")->CommandTexts(); }

  TestRig rig;
  FailingFiles files;
  RecordingTerminal terminal;
  Platform platform{terminal, rig.keyboard, rig.clock, rig.waiter, rig.tone, files, rig.links, rig.ticker};
  Session session{platform, TestRig::DefaultOptions()};
};

// Every byte from 0 to 255 once: control characters and CR LF in every field.
std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

struct ConfigurationCase {
  const char* name;
  std::optional<std::string> content;  // nothing: a directory of that name
  bool unreadable;
  bool about;            // no file found: the about screen first
  std::string ending;    // the run's end
  std::string saved;     // the file afterwards ("" for a directory)
};

const ConfigurationCase kConfigurationCases[] = {
    {"empty", "", false, false, "status 0", kStartUpLine},
    {"fewer fields", "7.0,7.3\r\n", false, false, "status 0", "7.0,7.3,1,0.5,1\r\n"},
    {"a line of 1 MB", std::string(1 << 20, '7'), false, false, "status 0", kStartUpLine},
    {"binary", AllBytes(), false, false, "status 0", kStartUpLine},
    {"unreadable", "1.8,2.0,5,1.0,1\r\n", true, false, "status 0", kStartUpLine},
    {"a directory", std::nullopt, false, true, "status 1: the settings were not saved", ""},
};

TEST(BadConfiguration, StartUpGoesOnToTheMainScreenAndTheExitWritesASoundFile) {
  for (const ConfigurationCase& c : kConfigurationCases) {
    SCOPED_TRACE(c.name);
    WholeRun run;
    const std::string path = run.rig.directory.path() + "/" + kConfigFileName;
    if (c.content) {
      run.rig.directory.Write(kConfigFileName, *c.content);
    } else {
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    }
    run.files.configurationUnreadable = c.unreadable;
    std::vector<std::string> keys;
    if (c.about) keys.push_back("x");
    // The scan page shows the values that stand.
    keys.insert(keys.end(), {"p", kEsc});
    const std::string ending = run.Start(keys);
    EXPECT_EQ(ending.substr(0, c.ending.size()), c.ending) << ending;
    EXPECT_EQ(run.terminal.Showed(" HIT ANY KEY to run VELMARO "), c.about);
    EXPECT_TRUE(run.terminal.ShowedAt(kTitle, 1, 22));
    EXPECT_TRUE(run.terminal.Showed("<Esc>  EXIT VELMARO Program"));
    EXPECT_TRUE(run.terminal.Showed("Lower SCAN Freq: " + run.session.rig.scan.lower));
    if (c.content) {
      run.files.configurationUnreadable = false;
      EXPECT_EQ(run.rig.directory.Read(kConfigFileName), c.saved);
    } else {
      struct stat info {};
      ASSERT_EQ(::stat(path.c_str(), &info), 0);
      EXPECT_TRUE(S_ISDIR(info.st_mode)) << "the directory is left as it was";
    }
  }
}

// A port field that is not 1 or 2 starts on COM1 with the scan fields of the
// file; the exit writes them back with port 1.
TEST(BadConfiguration, APortFieldThatIsNotOneOrTwoStartsOnComOne) {
  for (const char* port : {"COMX", "3", "0", "-1", "1.5", "99999999999999999999"}) {
    SCOPED_TRACE(port);
    WholeRun run;
    run.rig.directory.Write(kConfigFileName, std::string("1.8,2.0,5,1.0,") + port + "\r\n");
    const std::string ending = run.Start({"p", kEsc});
    EXPECT_EQ(ending, "status 0");
    EXPECT_TRUE(run.terminal.Showed(" @ COM1: "));
    EXPECT_TRUE(run.terminal.Showed("Lower SCAN Freq: 1.8"));
    EXPECT_TRUE(run.terminal.Showed("SCAN Pause Time: 1.0"));
    EXPECT_EQ(run.rig.directory.Read(kConfigFileName), "1.8,2.0,5,1.0,1\r\n");
  }
}

// The process id of a process that has ended.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// A run killed between writing VELMARO.CNF's temporary file and renaming it
// left the temporary behind: the next start removes it, and only it.
TEST(BadConfiguration, TheTemporaryFilesOfEndedRunsGoAtTheNextStart) {
  const std::string dead = std::to_string(EndedProcess());
  struct Case {
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {std::string(kConfigFileName) + ".tmp" + dead, true},
      {std::string(kConfigFileName) + ".tmp1", false},  // a process that runs (init)
      {std::string(kConfigFileName) + ".tmpx" + dead, false},
      {std::string(kConfigFileName) + ".tmp", false},
      {"VELMARO.MEM.tmp" + dead, false},
  };
  WholeRun run;
  run.rig.directory.Write(kConfigFileName, kStartUpLine);
  for (const Case& c : cases) run.rig.directory.Write(c.name, "1,2,3,4,1\r\n");
  EXPECT_EQ(run.Start({}), "status 0");
  for (const Case& c : cases) EXPECT_EQ(run.rig.directory.Exists(c.name), !c.removed) << c.name;
  EXPECT_EQ(run.rig.directory.Read(kConfigFileName), kStartUpLine);
}

// Bytes of a file: a repeating pattern that no record of the program writes.
std::string Pattern(std::size_t size, unsigned seed = 7) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed * 17) % 256);
  return bytes;
}

// The keys of one visit to the memory page: all the way round the list, an
// edit of memory 6 (VFO B, 7.050 MHz, CW), its recall, and out.
std::vector<std::string> MemoryVisit() {
  std::vector<std::string> keys = {"o"};
  for (int i = 0; i < kMemoryCount; ++i) keys.push_back(kDown);
  keys.push_back(Function(3));
  auto field = [&keys](int deletes, const std::string& text) {
    for (int i = 0; i < deletes; ++i) keys.push_back(kDel);
    for (char c : text) keys.emplace_back(1, c);
    keys.push_back(kEnter);
  };
  field(12, "7.05");
  field(5, "CW");
  field(3, "B");
  field(26, "BADFILE");
  keys.push_back(Function(2));
  keys.push_back(kEsc);
  return keys;
}

// Memory 6 as the visit edits it, over the split and other-VFO bytes it had.
std::string EditedRecord6(const std::string& before) {
  std::string record = "00007050000" "1" "3" "BADFILE                  ";
  return record + before.substr(38, 12);
}

struct MemoryCase {
  const char* name;
  std::optional<std::string> file;  // nothing: a directory named VELMARO.MEM
  int openFailure;
  int readFailure;
  int writeFailure;
  std::string note;  // "": the file works; else what the note box says
  std::string reason;
  int readWriteFailure = 0;
};

const std::string kGood = Pattern(kUsed);

const MemoryCase kMemoryCases[] = {
    {"a short file", Pattern(120), 0, 0, 0, "", ""},
    {"a long file", Pattern(30 * kMemoryRecordSize), 0, 0, 0, "", ""},
    {"binary bytes", Pattern(kUsed, 3), 0, 0, 0, "", ""},
    {"a directory", std::nullopt, 0, 0, 0, "FILE NOT OPEN:", "Is a directory"},
    {"cannot be opened", kGood, EACCES, 0, 0, "FILE NOT OPEN:", "Permission denied"},
    {"read-only: shown, recalled, not saved", kGood, 0, 0, 0, "NOT SAVED:", "read-only", EACCES},
    {"on a read-only file system", kGood, 0, 0, 0, "NOT SAVED:", "read-only", EROFS},
    {"a short read-only file stays short", Pattern(120), 0, 0, 0, "NOT SAVED:", "read-only", EACCES},
    {"a disk that fails to read", kGood, 0, EIO, 0, "FILE NOT OPEN:", "Input/output"},
    {"a full disk", kGood, 0, 0, ENOSPC, "NOT SAVED:", "No space left on"},
    {"a short file on a full disk", Pattern(70), 0, 0, ENOSPC, "FILE NOT OPEN:", "No space left on"},
};

TEST(BadMemoryFile, ThePageWorksShowsWhatIsWrongAndKeepsEveryStoredRecord) {
  for (const MemoryCase& c : kMemoryCases) {
    SCOPED_TRACE(c.name);
    WholeRun run;
    run.rig.directory.Write(kConfigFileName, kStartUpLine);
    const std::string path = run.rig.directory.path() + "/VELMARO.MEM";
    if (c.file) {
      run.rig.directory.Write("VELMARO.MEM", *c.file);
    } else {
      ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    }
    run.files.openFailure = c.openFailure;
    run.files.readFailure = c.readFailure;
    run.files.writeFailure = c.writeFailure;
    run.files.readWriteFailure = c.readWriteFailure;

    EXPECT_EQ(run.Start(MemoryVisit()), "status 0");

    // The page was drawn whole, with the file's name, and went round the list.
    EXPECT_TRUE(run.terminal.Showed("TS-940S LOCAL MEMORY CONTROL"));
    EXPECT_TRUE(run.terminal.ShowedAt("FILE = VELMARO", 1, 65));
    EXPECT_TRUE(run.terminal.ShowedAt("CURRENT STATUS:", 19, 61));
    EXPECT_EQ(run.session.memory.currentMemory, 6);
    // The recall sent the edited memory whatever happened to the file.
    const std::vector<std::string> commands = run.Commands();
    const std::vector<std::string> recall = {"SP0;", "FN1;", "FB00007050000;", "MD3;"};
    EXPECT_NE(std::search(commands.begin(), commands.end(), recall.begin(), recall.end()), commands.end());
    EXPECT_TRUE(run.terminal.MainScreenAfter("LOCAL MEMORY CONTROL")) << "back on the main screen";

    if (c.note.empty()) {
      // The file holds its records, memory 6 as edited, and nothing else changed.
      std::string expected = *c.file;
      if (expected.size() < kUsed) expected.resize(kUsed, '\0');
      const std::string before = expected.substr(5 * kMemoryRecordSize, kMemoryRecordSize);
      expected.replace(5 * kMemoryRecordSize, kMemoryRecordSize, EditedRecord6(before));
      EXPECT_EQ(run.rig.directory.Read("VELMARO.MEM"), expected);
      EXPECT_FALSE(run.terminal.Showed("NOT SAVED:"));
      EXPECT_FALSE(run.terminal.Showed("FILE NOT OPEN:"));
    } else {
      // The note box says what is wrong, and the file is as it was.
      EXPECT_TRUE(run.terminal.ShowedAt(c.note, 13, 61));
      EXPECT_TRUE(run.terminal.ShowedAt("VELMARO.MEM", 14, 61));
      EXPECT_TRUE(run.terminal.Showed(c.reason));
      EXPECT_TRUE(run.terminal.ShowedAt("NOT SAVED:", 13, 61)) << "the edit is not reported as saved";
      if (c.file) {
        EXPECT_EQ(run.rig.directory.Read("VELMARO.MEM"), *c.file);
      } else {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
      }
    }
  }
}

}  // namespace
}  // namespace velmaro
