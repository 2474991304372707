#pragma once
// Closing file descriptors: the one place that calls close(2) on them.

#include <unistd.h>

#include <utility>

namespace velmaro {

// Closes fd when it is open and leaves it -1, so that a second call, or a
// call on a descriptor never opened, does nothing.
inline void CloseDescriptor(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Owns one descriptor and closes it on every way out of its scope, unless
// released.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() { CloseDescriptor(fd_); }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  // Closes the descriptor now.
  void reset() { CloseDescriptor(fd_); }

 private:
  int fd_;
};

}  // namespace velmaro
