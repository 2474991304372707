#pragma once

#include <cstddef>
#include <string>

namespace velmaro {

class Session;

void PaintMainScreen(Session& session);
// The title bar alone (rows 1-3 with the title and the clock), for the time
// while the radio is looked for; the main screen counts as shown.
void PaintTitleBar(Session& session);
void PaintLowerScreen(Session& session);
// The key help again, after the radio's capabilities changed: only the
// keys the radio has.
void PaintKeyHelp(Session& session);
void ShowTransmitting(Session& session);
// Who transmits and for how long, in the title bar over the clients field;
// blanked once when the transmission ends.
void ShowTransmitKeyer(Session& session);
// The radio's name and the port in the title bar ("TS-940S @ COM1: ").
void ShowRadioTitle(Session& session);
// Its text, as wide as it stands.
std::string RadioTitleText(Session& session);
// Whether the session's radio is reached through Hamlib (not the Kenwood link).
bool ThroughHamlib(const Session& session);
// The bottom border of the main screen with one line of text in it, centred
// and cut to kBottomNoticeWidth; with "" the bare border.
constexpr std::size_t kBottomNoticeWidth = 74;
void ShowBottomNotice(Session& session, const std::string& text);

}  // namespace velmaro
