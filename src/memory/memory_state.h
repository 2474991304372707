#pragma once
// The memory page's state, kept for the whole run.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"

namespace velmaro {

constexpr int kMemoryCount = 22;
constexpr int kMemoryRecordSize = 50;

// The exact 50-byte image of one record of a memory file.
struct MemoryRecord {
  std::array<char, kMemoryRecordSize> bytes{};
};

using MemoryTable = std::array<MemoryRecord, kMemoryCount>;  // memory n is [n - 1]

struct MemoryPageState {
  std::string memoryFileName;
  std::int16_t currentMemory = 0;
  MemoryTable table{};
  std::unique_ptr<RecordFile> file;  // open while the page is shown
};

}  // namespace velmaro
