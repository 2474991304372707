/*
 * Reads and replaces whole text files, opens files for access at given offsets, and lists
 * directories through POSIX calls. The file operations report failure as false or nullptr plus a
 * message built from errno, while a directory listing hands back the bare error number.
 * OpenRecordFile passes its descriptor to a PosixRecordFile, which then owns it; the text
 * functions hold theirs in an FdCloser. Reads and writes go on after a partial transfer and are
 * repeated on EINTR.
 */
#include "platform/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/descriptor.h"

namespace velmaro {

namespace {

std::string Failure(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + std::strerror(error);
}

// Largest text file the program reads: the configuration is one short line.
constexpr std::size_t kMaxTextFile = 64 * 1024;

// Offset counts only when positioned is true; otherwise the bytes go to the descriptor's current
// position. If 60 of 100 bytes at offset 200 are taken, the next pwrite sends 40 at 260. On false,
// part of the data may already be written, and errno still tells why.
bool WriteAll(int fd, const char* data, std::size_t size, off_t offset, bool positioned) {
  while (size > 0) {
    ssize_t n = positioned ? ::pwrite(fd, data, size, offset) : ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Owns the descriptor and closes it on destruction. Each access names its own offset, so no file
// position carries over between calls.
class PosixRecordFile : public RecordFile {
 public:
  PosixRecordFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixRecordFile() override { CloseDescriptor(fd_); }

  // Reaching the end of the file is success with a shorter out: 16 bytes asked at offset 96 of a
  // 100-byte file give 4. Callers must check the size.
  bool Read(std::size_t offset, std::size_t size, std::string& out, std::string& error) override {
    out.assign(size, '\0');
    std::size_t got = 0;
    while (got < size) {
      ssize_t n = ::pread(fd_, out.data() + got, size - got, static_cast<off_t>(offset + got));
      if (n < 0) {
        if (errno == EINTR) continue;
        error = Failure("cannot read", path_, errno);
        out.resize(got);
        return false;
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
  }

  bool Write(std::size_t offset, const std::string& data, std::string& error) override {
    // True is returned only once fsync has succeeded too, so a write error held back by the system
    // is still reported.
    if (!WriteAll(fd_, data.data(), data.size(), static_cast<off_t>(offset), true) || ::fsync(fd_) != 0) {
      error = Failure("cannot write", path_, errno);
      return false;
    }
    return true;
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace

bool PosixFiles::ReadTextFile(const std::string& path, std::string& content, std::string& error) {
  FdCloser fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    error = Failure("cannot open", path, errno);
    return false;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) == 0 && S_ISDIR(info.st_mode)) {
    error = Failure("cannot read", path, EISDIR);
    return false;
  }
  content.clear();
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = Failure("cannot read", path, errno);
      return false;
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
    if (content.size() >= kMaxTextFile) break;
  }
  return true;
}

bool PosixFiles::ReplaceTextFile(const std::string& path, const std::string& content, std::string& error) {
  // The temporary file lies beside the target because rename cannot cross file systems; the
  // process ID keeps two running programs from sharing one.
  std::string temporary = path + ".tmp" + std::to_string(::getpid());
  FdCloser fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) {
    error = Failure("cannot create", temporary, errno);
    return false;
  }
  if (!WriteAll(fd.get(), content.data(), content.size(), 0, false) || ::fsync(fd.get()) != 0) {
    // The message is made before unlink, which could change errno.
    error = Failure("cannot write", temporary, errno);
    ::unlink(temporary.c_str());
    return false;
  }
  fd.reset();
  // Rename swaps the file in one step, so a reader opening path finds the old content or the new,
  // never a half-written mix.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    error = Failure("cannot replace", path, errno);
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::unique_ptr<RecordFile> PosixFiles::OpenRecordFile(const std::string& path, std::string& error) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = Failure("cannot open", path, errno);
    return nullptr;
  }
  struct stat info {};
  // Devices and pipes can open without error, so the type is checked here.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = Failure("cannot open", path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    CloseDescriptor(fd);
    return nullptr;
  }
  return std::make_unique<PosixRecordFile>(fd, path);
}

bool PosixFiles::ListDirectory(const std::string& directory, std::vector<DirectoryEntry>& entries,
                               int& errorCode) {
  entries.clear();
  errorCode = 0;
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) {
    errorCode = errno;
    return false;
  }
  int dirFd = ::dirfd(dir);
  // readdir returns null both at the end and on an error; only errno, cleared beforehand, tells
  // them apart.
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    DirectoryEntry found;
    found.name = entry->d_name;
    if (found.name == "." || found.name == "..") continue;
    struct stat info {};
    // Flag 0 follows symbolic links, so a link to a directory counts as a directory. An entry
    // whose target is missing is still listed, with its default flags.
    if (::fstatat(dirFd, entry->d_name, &info, 0) == 0) {
      found.regular = S_ISREG(info.st_mode);
      found.directory = S_ISDIR(info.st_mode);
      found.readOnly = (info.st_mode & S_IWUSR) == 0;
    }
    found.hidden = found.name[0] == '.';
    entries.push_back(found);
    // A failed fstatat must not pass for a readdir error.
    errno = 0;
  }
  errorCode = errno;
  ::closedir(dir);
  return errorCode == 0;
}

std::string PosixFiles::CurrentDirectory() {
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return ".";
  return buffer;
}

}  // namespace velmaro
