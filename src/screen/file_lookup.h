#pragma once
// Directory search, one entry per call: find-first, then find-next.

#include <string>

namespace velmaro {

class Files;

constexpr int kFindFirst = 1, kFindNext = 2;
constexpr int kFindNoMatch = 258, kFindNoMore = 274, kFindBadPath = 259;

// pattern ends with a zero byte that the caller appends; name receives the
// 8.3 name and a zero byte in its first 13 characters; result 0 on a match.
void FindFile(Files& files, const std::string& pattern, int& attributes, std::string& name, int mode,
              int& result);

}  // namespace velmaro
