#pragma once

#include <sys/types.h>

#include "platform/files/files.h"

namespace velmaro {

class PosixFiles : public Files {
 public:
  bool ReadTextFile(const std::string& path, std::string& content, std::string& error) override;
  bool ReplaceTextFile(const std::string& path, const std::string& content, std::string& error) override;
  bool AppendTextFile(const std::string& path, const std::string& text, std::string& error) override;
  bool ReplaceTextFileItself(const std::string& path, const std::string& content, std::string& error) override;
  std::unique_ptr<RecordFile> OpenRecordFile(const std::string& path, std::string& error) override;
  bool RemoveFile(const std::string& path, std::string& error) override;
  bool ListDirectory(const std::string& directory, const std::function<bool(const std::string& name)>& wanted,
                     std::vector<DirectoryEntry>& entries, int& errorCode) override;
  bool FindEntry(const std::string& path, DirectoryEntry& entry, int& errorCode) override;
  std::string CurrentDirectory() override;
  void RemoveStaleTemporaries(const std::string& path) override;

 protected:
  // Opens a file as open(2) does; a test stands a failure in here.
  virtual int OpenDescriptor(const std::string& path, int flags, mode_t mode);

 private:
  // Writes content to a temporary beside target and renames it over target;
  // path names the file in messages. exclusive: the temporary is made anew
  // (O_EXCL, no link of its name followed).
  bool ReplaceAt(const std::string& path, const std::string& target, const std::string& content, bool exclusive,
                 std::string& error);
};

}  // namespace velmaro
