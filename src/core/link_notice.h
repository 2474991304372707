#pragma once
// What the user sees of a link that waits or has failed: the "I/O Waiting!"
// notice in the title bar and the link-failure dialog, painted here for the
// link, which reports through its LinkObserver and draws nothing itself.

namespace velmaro {

class Session;

// Gives the session's link the observer that paints the notice and the
// dialog on the session's screen and reads the dialog's answer.
void InstallLinkObserver(Session& session);

}  // namespace velmaro
