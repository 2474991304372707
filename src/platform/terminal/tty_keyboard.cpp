#include "platform/terminal/tty_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/process/terminal_signals.h"
#include "platform/terminal/key_codes.h"

namespace velmaro {

namespace {
constexpr std::size_t kReadSize = 256;
}

void TtyKeyboard::ReadWaitingBytes() {
  // Keys already decoded come first; the rest waits in the terminal's buffer.
  if (decoder_.HasKey()) return;
  // The last wait watched the terminal and found nothing: no poll until the next wait.
  if (inputKnownAbsent_) return;
  pollfd input{fd_, POLLIN, 0};
  if (poll(&input, 1, 0) <= 0) return;
  // A terminal that has gone (closed without a hang-up signal reaching us)
  // reports a hang-up or an error, or reads the end of input, for ever.
  if ((input.revents & POLLIN) == 0) {
    if ((input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) terminal_signals::NoteTerminalLost();
    return;
  }
  char bytes[kReadSize];
  const ssize_t n = read(fd_, bytes, sizeof bytes);
  if (n > 0) {
    decoder_.Feed(std::string_view(bytes, static_cast<std::size_t>(n)), clock_.Now());
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    terminal_signals::NoteTerminalLost();
  }
}

std::string TtyKeyboard::ReadKey() {
  ReadWaitingBytes();
  return decoder_.Next(clock_.Now());
}

KeyPeek TtyKeyboard::Peek() {
  ReadWaitingBytes();
  return keys::PeekOf(decoder_.Front(clock_.Now()));
}

double TtyKeyboard::NextArrival() const { return decoder_.HasKey() ? -kNever : decoder_.NextResolveTime(); }

}  // namespace velmaro
