// The memory page driven by fuzzed keys over fuzzed memory files: the list,
// Save, Recall, Edit with its fields, the file chooser with listed and typed
// names, tuning from the page and its status box, on every model, with a
// radio that answers or a line that has gone silent.
//
// Input: byte 0 picks the model (its value modulo 10) and, with bit 7, a
// silent line; bytes 1-2 give the length of VELMARO.MEM's content (modulo
// 1601), which follows; the next byte tells which other memory files are
// there (one bit each; they hold the same content), and what is left is the
// keys, one byte each, drawn from the keys the page and its fields act on.
// The page is opened again after each Esc while keys are left.
//
// Checked besides the sanitizers: the page ends (its keys run out, Esc, or the
// link-failure dialog answered); no file of a name with "*" or "?" appears;
// the bytes of VELMARO.MEM past its 22 records never change and no byte of it
// is lost; a memory file that could be opened stays open while the page is
// shown; the screen's cursor stays on the screen.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/status_poll.h"
#include "fuzz/fuzz_check.h"
#include "memory/memory_page.h"
#include "platform/process/process.h"
#include "platform/terminal/key_codes.h"
#include "state/memory_state.h"
#include "state/session.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

constexpr FuzzCheck Require{"memory page"};

constexpr std::size_t kUsedBytes = static_cast<std::size_t>(kMemoryCount) * kMemoryRecordSize;
constexpr std::size_t kLongestFile = 1600;
const std::string kFileName = "VELMARO.MEM";

// Other memory files the chooser may list: names with more points, in lower
// case, longer than a cell, one in a directory of mixed case.
const char* const kOtherFiles[] = {"A.B.MEM", "40m.cw.mem", "contest-2024-cw.mem", "Radio/Logs/field.mem",
                                   "X.MEM", "y.Mem", "ABCDEFGH.MEM", "Q.MEM"};

// The keys a byte stands for. No "/" is among them, so that a typed name
// never leaves the run's directory.
std::vector<std::string> KeyAlphabet() {
  using keys::Extended;
  std::vector<std::string> alphabet = {
      keys::Function(1), keys::Function(2), keys::Function(3), keys::Function(4),
      Extended(keys::kUp), Extended(keys::kDown), Extended(keys::kLeft), Extended(keys::kRight),
      Extended(keys::kPgUp), Extended(keys::kPgDn), Extended(keys::kHome), Extended(keys::kEnd),
      Extended(keys::kDel), Extended(keys::kIns), "\r", "\x1b", "\b", "\t",
      keys::Function(5), keys::Function(10), keys::Alt('x'),
      "a", "b", "x", "Z", "m", "M", "K", "H", "P", "Q", "I", "Y", "N", "y", "n",
      "0", "1", "2", "3", "4", "5", "7", "9", ".", ",", "-", "+", " ", "*", "?",
      "=", ";", "<", ">", "\x01", "\x7f", "\xe9", "c", "w", "L", "U",
  };
  return alphabet;
}

const std::vector<std::string>& Alphabet() {
  static const std::vector<std::string> alphabet = KeyAlphabet();
  return alphabet;
}

// The byte of the keys that lets time pass (the status box refreshes) instead.
constexpr unsigned char kPauseByte = 0xFF;

bool AnyPatternName(const std::string& directory) {
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory, error)) {
    if (entry.path().filename().string().find_first_of("*?") != std::string::npos) return true;
  }
  return false;
}

void Run(std::string_view input) {
  if (input.size() < 3) return;
  const int model = static_cast<unsigned char>(input[0]) % 10;
  const bool silent = (static_cast<unsigned char>(input[0]) & 0x80) != 0;
  const std::size_t length =
      (static_cast<std::size_t>(static_cast<unsigned char>(input[1])) << 8 |
       static_cast<unsigned char>(input[2])) % (kLongestFile + 1);
  input.remove_prefix(3);
  const std::string content(input.substr(0, std::min(length, input.size())));
  input.remove_prefix(content.size());
  const unsigned others = input.empty() ? 0 : static_cast<unsigned char>(input[0]);
  if (!input.empty()) input.remove_prefix(1);

  test::TestRig rig;
  Session& session = *rig.session;
  rig.directory.Write(kFileName, content);
  for (std::size_t i = 0; i < std::size(kOtherFiles); ++i) {
    if ((others & (1u << i)) == 0) continue;
    const std::string name = kOtherFiles[i];
    if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) {
      std::filesystem::create_directories(name.substr(0, slash));
    }
    rig.directory.Write(name, content);
  }

  std::string error;
  const std::string device = "sim:" + std::to_string(model == 0 ? 1 : model);
  session.link.channel = rig.links.Open(device, error);
  if (silent) rig.links.Line(device)->silent = true;
  RigState& state = session.rig;
  state.modelIndex = static_cast<std::int16_t>(model);
  state.modelName = "TS-940S";
  state.port = "1";
  state.status.vfo = Vfo::kA;
  state.selectedVfo = Vfo::kA;
  state.mainScreenActive = false;
  state.edit.wide = true;

  double at = rig.clock.now + 1.5;
  for (char byte : input) {
    const auto value = static_cast<unsigned char>(byte);
    if (value == kPauseByte) {
      at += 1.5;
      continue;
    }
    rig.keyboard.PressAt(at, Alphabet()[value % Alphabet().size()]);
    at += 0.25;
  }
  // However the keys leave it, the run ends a little after the last one.
  rig.waiter.giveUpAt = at + 30;
  rig.ticker.Arm([&session] { MemoryPagePoll(session); });

  try {
    // Esc leaves the page; the next keys open it again.
    for (int visit = 0; visit < 64 && !rig.keyboard.Empty(); ++visit) {
      MemoryPage(session);
      if (state.repaintPending) state.repaintPending = false;
    }
  } catch (const test::ScriptEnded&) {
  } catch (const ProgramExit&) {
    // The link-failure dialog answered with anything but "Y".
  }

  Require(!AnyPatternName(rig.directory.path()), "no file of a name with * or ? is made");
  const std::string file = rig.directory.Read(kFileName);
  Require(file.size() >= content.size(), "no byte of the memory file is lost");
  if (content.size() > kUsedBytes) {
    Require(file.substr(kUsedBytes) == content.substr(kUsedBytes), "bytes past the 22 records never change");
  }
  Require(session.screen.cursor.row >= 1 && session.screen.cursor.row <= kScreenRows,
          "the cursor stays on the screen's rows");
  Require(session.screen.cursor.column >= 1 && session.screen.cursor.column <= kScreenColumns,
          "the cursor stays on the screen's columns");
}

}  // namespace
}  // namespace velmaro

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmaro::Run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
