#pragma once
// Directory search, one entry per call: find-first, then find-next.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace velmaro {

class Files;

constexpr int kFindFirst = 1, kFindNext = 2;
constexpr int kFindNoMatch = 258, kFindNoMore = 274, kFindBadPath = 259;

// Search attribute bits; ordinary files are always found.
constexpr int kAttrReadOnly = 1, kAttrHidden = 2, kAttrSystem = 4, kAttrVolume = 8, kAttrDirectory = 16,
              kAttrArchive = 32;

// The state of one search between its find-first and the find-next calls
// that follow it; a find-first replaces it.
struct FileSearch {
  struct Match {
    std::string name;
    int attributes = 0;
  };
  std::vector<Match> matches;
  std::size_t next = 0;
  // A name without wildcards that was found as written: the directory is
  // listed for its other spellings only when a find-next asks for them.
  struct Rest {
    std::string directory;
    std::string pattern;
    int attributes = 0;
    std::size_t longest = 0;
  };
  std::optional<Rest> rest;
};

// pattern ends with a zero byte that the caller appends; name receives the
// 8.3 name and a zero byte in its first 13 characters; result 0 on a match.
// A name longer than 12 characters is found only when the caller's buffer is
// longer than 13 and holds it with its zero byte.
// Failures come back as codes: 258 no match, 274 no more entries (also for a
// find-next without a search in progress), 259 no such directory, 256 + 5 no
// access, 256 + 83 any other failure of the directory read.
void FindFile(Files& files, FileSearch& search, const std::string& pattern, int& attributes,
              std::string& name, int mode, int& result);

// The same on the one search area of this module, for callers that do not
// keep a search of their own.
void FindFile(Files& files, const std::string& pattern, int& attributes, std::string& name, int mode,
              int& result);

}  // namespace velmaro
