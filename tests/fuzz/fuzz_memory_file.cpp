// LoadMemoryFile on a fuzzed VELMARO.MEM, and one memory stored into it.
//
// Input: the whole content of the file, written into a fresh current
// directory. Its first byte (0 when empty) also picks the memory that is
// selected on the page and changed and stored after the load.
//
// Checked besides the sanitizers: the load succeeds; the file then holds at
// least 22 records: every byte that was there stays, the missing ones up to
// 1100 are zero bytes, nothing beyond 1100 changes; the table is the file's
// first 22 records, which the memory page lists whatever they hold; storing
// a memory changes exactly its 50 bytes, and the file loads again to the
// changed table.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
const std::string kFileName = "VELMARO.MEM";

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

void Run(std::string_view content) {
  test::TestRig rig;
  Session& session = *rig.session;
  rig.directory.Write(kFileName, std::string(content));
  session.memory.memoryFileName = "VELMARO";

  Load(session);
  std::string expected(content);
  if (expected.size() < kUsedBytes) expected.resize(kUsedBytes, '\0');
  const std::string file = rig.directory.Read(kFileName);
  Require(file.size() >= kUsedBytes, "the file holds at least 22 records");
  Require(file == expected, "bytes that were there stay; missing ones up to 1100 are zero bytes");
  Require(Image(session.memory.table) == file.substr(0, kUsedBytes), "the table is the first 22 records");
  for (const MemoryRecord& record : session.memory.table) {
    Require(record.InUse() == DecimalAboveZero(record.freqDigits()), "a memory is in use when its frequency is");
  }
  // Whatever the records hold, the memory page lists them (with the memory
  // that is changed below as the selected one, as the page always has one).
  const int n = 1 + (content.empty() ? 0 : static_cast<unsigned char>(content[0])) % kMemoryCount;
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
  Require(rig.directory.Read(kFileName) == expected, "storing a memory changes exactly its 50 bytes");

  const MemoryTable stored = session.memory.table;
  CloseMemoryFile(session);
  Load(session);
  Require(Image(session.memory.table) == Image(stored), "the file loads again to the stored table");
  Require(rig.directory.Read(kFileName) == expected, "loading a whole file changes nothing");
}

}  // namespace
}  // namespace velmaro

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmaro::Run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
