#pragma once
// Files as the program needs them: one-line text files, files of fixed
// records, directory listings. Failures come back as values with a message.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmaro {

class RecordFile {
 public:
  virtual ~RecordFile() = default;
  // Reads up to size bytes at offset into out (shorter at the end of file).
  virtual bool Read(std::size_t offset, std::size_t size, std::string& out, std::string& error) = 0;
  // Writes data at offset and flushes it to the file.
  virtual bool Write(std::size_t offset, const std::string& data, std::string& error) = 0;
  // Whether the file could only be opened for reading: every Write fails.
  virtual bool ReadOnly() const { return false; }
  // Whether opening made the file: there was none of that name before.
  virtual bool Created() const { return false; }
};

struct DirectoryEntry {
  std::string name;
  bool regular = false;
  bool directory = false;
  bool hidden = false;
  bool readOnly = false;
};

class Files {
 public:
  virtual ~Files() = default;
  virtual bool ReadTextFile(const std::string& path, std::string& content, std::string& error) = 0;
  // Replaces the file atomically (temporary file, then rename); a symbolic
  // link stays and the file it points to is replaced.
  virtual bool ReplaceTextFile(const std::string& path, const std::string& content, std::string& error) = 0;
  // Adds text at the end of the file, making it when there is none.
  virtual bool AppendTextFile(const std::string& path, const std::string& text, std::string& error) = 0;
  // The same, but a symbolic link of that name is not followed: the link
  // itself is replaced by the file, and what it points to stays as it was.
  virtual bool ReplaceTextFileItself(const std::string& path, const std::string& content, std::string& error) = 0;
  // Removes the temporary files that ReplaceTextFile of a process that has
  // ended left beside path (a kill between writing and renaming).
  virtual void RemoveStaleTemporaries(const std::string& /*path*/) {}
  // Opens for reading and writing, creating an empty file when none exists;
  // a file that may only be read is opened read-only.
  virtual std::unique_ptr<RecordFile> OpenRecordFile(const std::string& path, std::string& error) = 0;
  // Removes the file of that name (not a directory).
  virtual bool RemoveFile(const std::string& path, std::string& error) = 0;
  // Lists the entries of a directory whose names are wanted (every entry
  // when wanted is empty), in directory order; only those are asked for
  // their kind. errorCode: 0, or an errno value.
  virtual bool ListDirectory(const std::string& directory, const std::function<bool(const std::string& name)>& wanted,
                             std::vector<DirectoryEntry>& entries, int& errorCode) = 0;
  // The entry of one path, without listing its directory; entry.name is the
  // last part of the path. errorCode: 0, or an errno value (ENOENT: none).
  virtual bool FindEntry(const std::string& path, DirectoryEntry& entry, int& errorCode) = 0;
  virtual std::string CurrentDirectory() = 0;
};

}  // namespace velmaro
