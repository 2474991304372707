#pragma once

#include <string>

namespace velmaro {

class Session;

void MemoryPage(Session& session);
void ShowMemoryList(Session& session, int first, int last);
void ClearArea(Session& session, int left, int right, int top, int bottom);

// Lets the user pick a file matching the pattern; result: 101 Esc, 1 taken
// from the list, 1 plus the editor's exit code when typed.
void ChooseFile(Session& session, const std::string& pattern, const std::string& typeWord, int& result,
                std::string& fileName);

}  // namespace velmaro
