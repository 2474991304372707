#include "memory/memory_file.h"

#include "screen/file_lookup.h"
#include "state/memory_state.h"
#include "state/session.h"

namespace velmaro {

namespace {

constexpr std::size_t kUsedBytes = static_cast<std::size_t>(kMemoryCount) * kMemoryRecordSize;
const std::string kExtension = ".MEM";

// Memory files are named in upper case, and the chooser lists names without
// regard to case: a file that exists in another case is that file.
std::string ExistingCaseOf(Files& files, const std::string& path) {
  if (path.find_first_of("*?") != std::string::npos) return path;
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = path.substr(directory.size());
  FileSearch search;
  // Room for a long name: one the chooser listed is found too.
  std::string name(256, ' ');
  int attributes = kAttrHidden;
  int result = 0;
  std::string other;
  for (FindFile(files, search, path + '\0', attributes, name, kFindFirst, result); result == 0;
       FindFile(files, search, path, attributes, name, kFindNext, result)) {
    const std::string found = name.substr(0, name.find('\0'));
    if (found == base) return path;
    if (other.empty()) other = found;
  }
  return other.empty() ? path : directory + other;
}

}  // namespace

bool LoadMemoryFile(Session& session, std::string& error) {
  MemoryPageState& memory = session.memory;
  CloseMemoryFile(session);
  memory.table = MemoryTable{};
  if (memory.memoryFileName.empty()) {
    error = "cannot open " + kExtension + ": no file name given";
    return false;
  }
  // The system would cut the name at a zero byte and open another file.
  if (memory.memoryFileName.find('\0') != std::string::npos) {
    error = "cannot open the file: the name holds a zero byte";
    return false;
  }
  // A pattern is not a name: opening it would create a file called A*.MEM.
  if (memory.memoryFileName.find_first_of("*?") != std::string::npos) {
    error = "cannot open " + memory.memoryFileName + kExtension + ": a file name cannot hold * or ?";
    return false;
  }
  Files& files = session.platform.files;
  const std::string path = ExistingCaseOf(files, memory.memoryFileName + kExtension);
  std::unique_ptr<RecordFile> file = files.OpenRecordFile(path, error);
  if (file == nullptr) return false;
  // A file made here that could not be filled (a full disk) is taken back:
  // no empty or cut memory file stays behind. A file that was there stays.
  const auto fail = [&] {
    if (file->Created()) {
      file.reset();
      std::string ignored;
      files.RemoveFile(path, ignored);
    }
    return false;
  };

  std::string image;
  if (!file->Read(0, kUsedBytes, image, error)) return fail();
  // A short file grows to 22 records of NUL bytes; bytes that exist stay.
  const std::size_t present = image.size();
  image.resize(kUsedBytes, '\0');
  // (A file that may only be read keeps its length: the records past its end read as empty.)
  if (present < kUsedBytes && !file->ReadOnly() && !file->Write(present, image.substr(present), error)) {
    return fail();
  }

  MemoryTable table{};
  for (int n = 0; n < kMemoryCount; ++n) {
    image.copy(table[static_cast<std::size_t>(n)].bytes.data(), kMemoryRecordSize,
               static_cast<std::size_t>(n) * kMemoryRecordSize);
  }
  memory.table = table;
  memory.file = std::move(file);
  return true;
}

bool StoreMemory(Session& session, int n, std::string& error) {
  MemoryPageState& memory = session.memory;
  if (memory.file == nullptr) {
    error = "no memory file is open";
    return false;
  }
  if (n < 1 || n > kMemoryCount) {
    error = "no memory " + std::to_string(n);
    return false;
  }
  const MemoryRecord& record = memory.table[static_cast<std::size_t>(n - 1)];
  return memory.file->Write(static_cast<std::size_t>(n - 1) * kMemoryRecordSize,
                            std::string(record.bytes.begin(), record.bytes.end()), error);
}

void CloseMemoryFile(Session& session) { session.memory.file.reset(); }

}  // namespace velmaro
