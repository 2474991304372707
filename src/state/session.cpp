/*
 * Presents the session's screen through a hook set on the waiter.
 */
#include "state/session.h"

#include <utility>

namespace velmaro {

Session::Session(Platform& platform_, SessionOptions options_) : platform(platform_), options(std::move(options_)) {
  // The hook holds this, so it must not run after the session is gone.
  platform.waiter.SetBeforeBlock([this] { Present(); });
}

void Session::Present() { platform.terminal.Present(screen.Page(0), screen.cursor); }

}  // namespace velmaro
