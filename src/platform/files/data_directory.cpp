#include "platform/files/data_directory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/files/descriptor.h"

namespace velmaro {

namespace {

std::string CurrentDirectoryText() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return ".";
  return buffer;
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return CurrentDirectoryText() + "/" + path;
}

bool EnterDataDirectory(const std::string& directory, std::string& error) {
  if (::chdir(directory.c_str()) != 0) {
    error = "cannot use the directory " + directory + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string DataDirectoryProblem() {
  // Saving replaces VELMARO.CNF through a new file, so the test is whether a
  // new file can be made here (access() would pass root on a read-only
  // place): an unnamed one where the file system has them, else a named one
  // removed at once.
  int fd = ::open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    const std::string probe = ".velmaro-write-test-" + std::to_string(::getpid());
    fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) ::unlink(probe.c_str());
  }
  if (fd >= 0) {
    CloseDescriptor(fd);
    return {};
  }
  const int error = errno;
  return "settings and memories are not saved: cannot write in " + CurrentDirectoryText() + " (" +
         std::strerror(error) + ")";
}

}  // namespace velmaro
