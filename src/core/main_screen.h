#pragma once

namespace velmaro {

class Session;

void PaintMainScreen(Session& session);
void PaintLowerScreen(Session& session);
void ShowTransmitting(Session& session);

}  // namespace velmaro
