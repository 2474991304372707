#include "platform/files/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/files/descriptor.h"

namespace velmaro {

namespace {

std::string Failure(const std::string& what, const std::string& path, int error) {
  return what + " " + path + ": " + std::strerror(error);
}

// Largest text file the program reads: the configuration is one short line.
constexpr std::size_t kMaxTextFile = 64 * 1024;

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

class PosixRecordFile : public RecordFile {
 public:
  PosixRecordFile(int fd, std::string path, bool readOnly, bool created)
      : fd_(fd), path_(std::move(path)), readOnly_(readOnly), created_(created) {}
  ~PosixRecordFile() override { CloseDescriptor(fd_); }
  bool ReadOnly() const override { return readOnly_; }
  bool Created() const override { return created_; }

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
    if (readOnly_) {
      error = "cannot write " + path_ + ": the file is read-only";
      return false;
    }
    if (!WriteAll(fd_, data.data(), data.size(), static_cast<off_t>(offset), true) || ::fsync(fd_) != 0) {
      error = Failure("cannot write", path_, errno);
      return false;
    }
    return true;
  }

 private:
  int fd_;
  std::string path_;
  bool readOnly_;
  bool created_;
};

// The temporary file ReplaceTextFile writes beside path: the process id in
// its name, so that one left behind tells whose it was.
const std::string kTemporaryMark = ".tmp";

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a path names after its symbolic links are followed (the path
// itself when it is none); a link to a file not yet there names that file.
std::string LinkTarget(const std::string& path) {
  std::string target = path;
  // As many links as the system follows in one path.
  for (int depth = 0; depth < 40; ++depth) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    std::string link(4096, '\0');
    const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) return target;
    link.resize(static_cast<std::size_t>(length));
    target = link[0] == '/' ? link : DirectoryOf(target) + "/" + link;
  }
  return target;
}

// Flushes the directory entry of a rename to the disk; a system that cannot
// sync a directory has nothing to flush.
void SyncDirectory(const std::string& directory) {
  FdCloser fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

// The process id in a temporary file's name after the mark, 0 for none.
pid_t TemporaryOwner(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
  pid_t pid = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || pid > 100'000'000) return 0;
    pid = pid * 10 + (name[i] - '0');
  }
  return pid;
}

// The kind of an entry from its attributes; hidden by its name.
void Describe(const struct stat& info, DirectoryEntry& entry) {
  entry.regular = S_ISREG(info.st_mode);
  entry.directory = S_ISDIR(info.st_mode);
  entry.readOnly = (info.st_mode & S_IWUSR) == 0;
}

}  // namespace

int PosixFiles::OpenDescriptor(const std::string& path, int flags, mode_t mode) {
  return ::open(path.c_str(), flags, mode);
}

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
  // A link stays a link: the file it points to is the one replaced.
  return ReplaceAt(path, LinkTarget(path), content, false, error);
}

bool PosixFiles::ReplaceTextFileItself(const std::string& path, const std::string& content, std::string& error) {
  // The temporary beside the name and renamed over it: rename replaces a
  // link, never the file it points to.
  return ReplaceAt(path, path, content, true, error);
}

bool PosixFiles::ReplaceAt(const std::string& path, const std::string& target, const std::string& content,
                           bool exclusive, std::string& error) {
  const std::string temporary = target + kTemporaryMark + std::to_string(::getpid());
  if (exclusive) ::unlink(temporary.c_str());
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL | O_NOFOLLOW : O_TRUNC);
  FdCloser fd(OpenDescriptor(temporary, flags, 0644));
  if (fd.get() < 0) {
    error = Failure("cannot create", temporary, errno);
    return false;
  }
  if (!WriteAll(fd.get(), content.data(), content.size(), 0, false) || ::fsync(fd.get()) != 0) {
    error = Failure("cannot write", temporary, errno);
    ::unlink(temporary.c_str());
    return false;
  }
  fd.reset();
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    error = Failure("cannot replace", path, errno);
    ::unlink(temporary.c_str());
    return false;
  }
  SyncDirectory(DirectoryOf(target));
  return true;
}

bool PosixFiles::AppendTextFile(const std::string& path, const std::string& text, std::string& error) {
  FdCloser fd(OpenDescriptor(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (fd.get() < 0) {
    error = Failure("cannot open", path, errno);
    return false;
  }
  // One write: lines of a journal from one run never interleave.
  if (!WriteAll(fd.get(), text.data(), text.size(), 0, false)) {
    error = Failure("cannot write", path, errno);
    return false;
  }
  return true;
}

void PosixFiles::RemoveStaleTemporaries(const std::string& path) {
  const std::string target = LinkTarget(path);
  const std::string directory = DirectoryOf(target);
  const std::size_t slash = target.rfind('/');
  const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + kTemporaryMark;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (dirent* entry = ::readdir(dir)) {
    const pid_t owner = TemporaryOwner(entry->d_name, prefix);
    // Only the files of processes that are gone: another run may be writing its own.
    if (owner > 0 && owner != ::getpid() && ::kill(owner, 0) != 0 && errno == ESRCH) stale.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : stale) ::unlinkat(AT_FDCWD, (directory + "/" + name).c_str(), 0);
}

std::unique_ptr<RecordFile> PosixFiles::OpenRecordFile(const std::string& path, std::string& error) {
  // Exclusive creation first, so that the caller knows whether the file is
  // new (and can take back a new file it could not fill).
  int fd = OpenDescriptor(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  const bool created = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = OpenDescriptor(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  bool readOnly = false;
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    // A file that may only be read is still read: its memories can be recalled.
    const int writeError = errno;
    fd = OpenDescriptor(path, O_RDONLY | O_CLOEXEC, 0);
    readOnly = fd >= 0;
    if (fd < 0) errno = writeError;
  }
  if (fd < 0) {
    error = Failure("cannot open", path, errno);
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = Failure("cannot open", path, S_ISDIR(info.st_mode) ? EISDIR : EINVAL);
    CloseDescriptor(fd);
    return nullptr;
  }
  return std::make_unique<PosixRecordFile>(fd, path, readOnly, created);
}

bool PosixFiles::RemoveFile(const std::string& path, std::string& error) {
  if (::unlink(path.c_str()) != 0) {
    error = Failure("cannot remove", path, errno);
    return false;
  }
  return true;
}

bool PosixFiles::ListDirectory(const std::string& directory, const std::function<bool(const std::string& name)>& wanted,
                               std::vector<DirectoryEntry>& entries, int& errorCode) {
  entries.clear();
  errorCode = 0;
  DIR* dir = ::opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) {
    errorCode = errno;
    return false;
  }
  int dirFd = ::dirfd(dir);
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    DirectoryEntry found;
    found.name = entry->d_name;
    if (found.name == "." || found.name == ".." || (wanted && !wanted(found.name))) {
      errno = 0;
      continue;
    }
    struct stat info {};
    if (::fstatat(dirFd, entry->d_name, &info, 0) == 0) Describe(info, found);
    found.hidden = found.name[0] == '.';
    entries.push_back(found);
    errno = 0;
  }
  errorCode = errno;
  ::closedir(dir);
  return errorCode == 0;
}

bool PosixFiles::FindEntry(const std::string& path, DirectoryEntry& entry, int& errorCode) {
  entry = DirectoryEntry{};
  errorCode = 0;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    errorCode = errno;
    return false;
  }
  entry.name = path.substr(path.rfind('/') + 1);
  Describe(info, entry);
  entry.hidden = !entry.name.empty() && entry.name[0] == '.';
  return true;
}

std::string PosixFiles::CurrentDirectory() {
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return ".";
  return buffer;
}

}  // namespace velmaro
