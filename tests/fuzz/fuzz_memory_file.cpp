// LoadMemoryFile on a fuzzed file name and a fuzzed VELMARO.MEM, and one
// memory stored into it.
//
// Input: the file name up to the first line end (it may be empty and hold
// zero bytes, "*", "?", points; "/" is read as "_", so that no file is made
// outside the scratch directory), then the whole content of the file, which
// is written into a fresh current directory under that name and ".MEM",
// with the case of its letters turned when the content's first byte is odd.
// That byte (0 when empty) also picks the memory that is selected on the
// page and changed and stored after the load.
//
// Checked besides the sanitizers: a name that is empty, holds a zero byte,
// "*" or "?", or is too long for the system, is refused with a message, no
// file is open and the directory holds what it held; any other name loads,
// the file of that name in any case, and no second file is made. The file
// then holds at least 22 records: every byte that was there stays, the
// missing ones up to 1100 are zero bytes, nothing beyond 1100 changes; the
// table is the file's first 22 records, which the memory page lists
// whatever they hold; storing a memory changes exactly its 50 bytes, and the
// file loads again to the changed table.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "memory/memory_file.h"
#include "memory/memory_page.h"
#include "state/memory_state.h"
#include "support/test_rig.h"

namespace velmaro {
namespace {

constexpr FuzzCheck Require{"memory file"};

constexpr std::size_t kUsedBytes = static_cast<std::size_t>(kMemoryCount) * kMemoryRecordSize;
const std::string kExtension = ".MEM";
// The longest name of a directory entry on the systems the program runs on.
constexpr std::size_t kLongestEntry = 255;

std::string Image(const MemoryTable& table) {
  std::string image;
  for (const MemoryRecord& record : table) image.append(record.bytes.begin(), record.bytes.end());
  return image;
}

void Load(Session& session) {
  std::string error;
  Require(LoadMemoryFile(session, error), "a memory file that can be read and written loads");
  Require(session.memory.file != nullptr, "the loaded file stays open");
}

std::set<std::string> Entries(const test::TempDirectory& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory.path())) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::string TurnedCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

void Run(std::string_view input) {
  const std::size_t lineEnd = input.find('\n');
  std::string name(input.substr(0, lineEnd));
  std::replace(name.begin(), name.end(), '/', '_');
  const std::string_view content = lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);

  test::TestRig rig;
  Session& session = *rig.session;
  session.memory.memoryFileName = name;
  const bool refused = name.empty() || name.find_first_of(std::string_view("*?\0", 3)) != std::string::npos ||
                       name.size() + kExtension.size() > kLongestEntry;
  if (refused) {
    const std::set<std::string> before = Entries(rig.directory);
    std::string error;
    Require(!LoadMemoryFile(session, error), "a name that is empty, holds a zero byte, * or ?, or is too long fails");
    Require(!error.empty(), "a refused name says why");
    Require(session.memory.file == nullptr, "no file is open after a refused name");
    Require(Entries(rig.directory) == before, "a refused name leaves the directory as it was");
    return;
  }
  const unsigned char first = content.empty() ? 0 : static_cast<unsigned char>(content[0]);
  const std::string fileName = (first % 2 == 1 ? TurnedCase(name) : name) + kExtension;
  rig.directory.Write(fileName, std::string(content));

  Load(session);
  Require(Entries(rig.directory) == std::set<std::string>{fileName}, "the file of the name in any case is loaded");
  std::string expected(content);
  if (expected.size() < kUsedBytes) expected.resize(kUsedBytes, '\0');
  const std::string file = rig.directory.Read(fileName);
  Require(file.size() >= kUsedBytes, "the file holds at least 22 records");
  Require(file == expected, "bytes that were there stay; missing ones up to 1100 are zero bytes");
  Require(Image(session.memory.table) == file.substr(0, kUsedBytes), "the table is the first 22 records");
  for (const MemoryRecord& record : session.memory.table) {
    Require(record.InUse() == DecimalAboveZero(record.freqDigits()), "a memory is in use when its frequency is");
  }
  // Whatever the records hold, the memory page lists them (with the memory
  // that is changed below as the selected one, as the page always has one).
  const int n = 1 + first % kMemoryCount;
  session.memory.currentMemory = static_cast<std::int16_t>(n);
  ShowMemoryList(session, 1, kMemoryCount);

  MemoryRecord& record = session.memory.table[static_cast<std::size_t>(n - 1)];
  record.SetFreqDigits("00014195000");
  record.SetVfoDigit("0");
  record.SetModeDigit("2");
  record.SetComment(content.substr(0, std::min<std::size_t>(content.size(), 30)));
  record.SetSplitDigit("1");
  record.SetOtherFreqDigits("00007050000");
  std::string error;
  Require(StoreMemory(session, n, error), "a memory of the open file is stored");
  expected.replace(static_cast<std::size_t>(n - 1) * kMemoryRecordSize, kMemoryRecordSize,
                   std::string(record.bytes.begin(), record.bytes.end()));
  Require(rig.directory.Read(fileName) == expected, "storing a memory changes exactly its 50 bytes");

  const MemoryTable stored = session.memory.table;
  CloseMemoryFile(session);
  Load(session);
  Require(Image(session.memory.table) == Image(stored), "the file loads again to the stored table");
  Require(rig.directory.Read(fileName) == expected, "loading a whole file changes nothing");
}

}  // namespace
}  // namespace velmaro

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmaro::Run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
