#pragma once
// The platform services of a real run: the terminal on standard input and
// output, real links, the monotonic clock, the terminal bell.

#include <memory>

#include "platform/links/posix_links.h"
#include "platform/platform.h"
#include "platform/terminal/terminal.h"

namespace velmaro {

class WireTrace;

// Owns the terminal state (raw mode, alternate screen, cursor) and restores
// it on every exit path: destruction, exit, SIGINT, SIGTERM, SIGHUP.
class RealPlatform {
 public:
  // With links.tracePath set, every link is recorded there; a trace file
  // that cannot be written ends start-up (FatalError) before the terminal
  // is taken.
  explicit RealPlatform(const TerminalOptions& options, const LinkOptions& links = {});
  ~RealPlatform();
  RealPlatform(const RealPlatform&) = delete;
  RealPlatform& operator=(const RealPlatform&) = delete;

  Platform& platform();
  // The --trace file's trace; nullptr without one.
  WireTrace* trace();
  // Puts the terminal back as it was (safe to call more than once).
  void Restore();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmaro
