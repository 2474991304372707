// Text that the user types, that a memory file holds or that the
// configuration file gives never becomes a command of its own on the wire: a
// ";" inside a frequency text would end the command there and let the rest
// ("TX;") key the transmitter. Frequencies go to the radio as numbers, so such
// a text is not sent at all.

#include <gtest/gtest.h>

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

using test::TestRig;

const std::string kDevice = "sim:1";
const std::string kF2 = std::string(1, '\0') + static_cast<char>(keys::kF1 + 1);
const std::string kEnter(1, keys::kEnter);
const std::string kEsc(1, keys::kEsc);

struct InjectionCase {
  const char* name;
  std::string configuration;
  std::string memoryFile;  // VELMARO.MEM before the run ("" for none)
  std::vector<std::string> keys;
};

// A record whose frequency field holds a command end and a command.
std::string MemoryFileWithCommandInFrequency() {
  std::string file(static_cast<std::size_t>(kMemoryCount) * kMemoryRecordSize, '\0');
  const std::string record = std::string("0001;TX;000") + "0" + "2" + std::string(25, ' ') + "0" +
                             std::string(11, '0');
  // Memory 6, the one the page selects first.
  file.replace(5 * kMemoryRecordSize, kMemoryRecordSize, record);
  return file;
}

std::vector<std::string> Typed(const std::string& text) {
  std::vector<std::string> keys;
  for (char c : text) keys.emplace_back(1, c);
  return keys;
}

std::vector<std::string> Join(std::vector<std::string> first, const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

const std::vector<InjectionCase> kCases = {
    {"typed into the VFO A field", ".030,30.0,1,0.5,1\r\n", "", Join({"a"}, Join(Typed("1;TX;"), {kEnter}))},
    {"recalled from a damaged memory file", ".030,30.0,1,0.5,1\r\n", MemoryFileWithCommandInFrequency(),
     {"o", kF2, kEsc}},
    {"typed into a memory and recalled", ".030,30.0,1,0.5,1\r\n", "",
     Join(Join({"o", std::string(1, '\0') + static_cast<char>(keys::kF1 + 2)}, Typed("2;TX;")),
          {kEnter, kEnter, kEnter, kEnter, kF2, kEsc})},
    // The VFO stands above the upper limit, so the scan sends the lower one.
    {"a scan limit from the configuration file", "1;TX;,2,1,0.5,1\r\n", "", {"p", " ", "x", kEsc}},
};

TEST(CommandInjection, NoTextBecomesACommandOfItsOwn) {
  for (const InjectionCase& c : kCases) {
    SCOPED_TRACE(c.name);
    TestRig rig;
    rig.waiter.giveUpAt = rig.clock.now + 600;
    rig.directory.Write(kConfigFileName, c.configuration);
    if (!c.memoryFile.empty()) rig.directory.Write("VELMARO.MEM", c.memoryFile);
    double at = rig.clock.now + 3;
    for (const std::string& key : c.keys) rig.keyboard.PressAt(at += 1.5, key);
    // The confirmed exit ends the run.
    rig.keyboard.PressAt(at + 1.5, kEsc);
    rig.keyboard.PressAt(at + 3, "y");
    int status = -1;
    try {
      RunProgram(*rig.session);
    } catch (const ProgramExit& exit) {
      status = exit.status;
    } catch (const test::ScriptEnded&) {
    }
    EXPECT_EQ(status, 0);
    const test::SimLine& line = *rig.links.Line(kDevice);
    EXPECT_FALSE(line.radio->state().transmitting);
    for (const std::string& command : line.CommandTexts()) EXPECT_NE(command, "TX;");
    // A text that names no frequency never reaches the wire: every frequency
    // command is "F", the letter and 11 digits.
    for (const std::string& command : line.CommandTexts()) {
      if (!command.starts_with("FA") && !command.starts_with("FB")) continue;
      if (command.size() == 3) continue;  // a query
      EXPECT_EQ(command.size(), 14u) << command;
      EXPECT_EQ(command.find_first_not_of("0123456789", 2), 13u) << command;
    }
  }
}

}  // namespace
}  // namespace velmaro
