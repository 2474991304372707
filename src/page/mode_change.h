/*
 * Mode list in a shadowed box; only Enter sets the mode.
 */
#pragma once

namespace velmaro {

class Session;

void ChangeMode(Session& session);
// The shadow reaches right + 2 and bottom + 1.
void DrawShadowBox(Session& session, int left, int right, int top, int bottom);

}  // namespace velmaro
