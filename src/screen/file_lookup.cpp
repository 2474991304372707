#include "screen/file_lookup.h"

#include <cerrno>
#include <string_view>

#include "platform/files/files.h"

namespace velmaro {

namespace {

// The longest name an 8.3 listing holds, with its full stop.
constexpr std::size_t kMaxNameLength = 12;
constexpr std::size_t kNameFieldSize = kMaxNameLength + 1;

// Codes the file system of the PC gives for a failed search.
constexpr int kFailAccessDenied = 256 + 5;
constexpr int kFailDevice = 256 + 83;

struct ErrnoCode {
  int error;
  int result;
};
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOENT, kFindBadPath},
    {ENOTDIR, kFindBadPath},
    {EACCES, kFailAccessDenied},
    {EPERM, kFailAccessDenied},
};

int ResultForErrno(int error) {
  for (const ErrnoCode& code : kErrnoCodes) {
    if (code.error == error) return code.result;
  }
  return kFailDevice;
}

char Folded(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// "*" matches any run of characters, "?" any one; letters match without
// regard to case.
bool Matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Folded(pattern[p]) == Folded(name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// The attribute byte of a listed entry as the PC reports it.
int EntryAttributes(const DirectoryEntry& entry) {
  int attributes = entry.directory ? kAttrDirectory : kAttrArchive;
  if (entry.hidden) attributes |= kAttrHidden;
  if (entry.readOnly) attributes |= kAttrReadOnly;
  return attributes;
}

// An entry is found when every special kind it is of was asked for; entries
// that are neither files nor directories (devices, sockets) never are.
bool Wanted(const DirectoryEntry& entry, int mask) {
  if (!entry.regular && !entry.directory) return false;
  int kinds = 0;
  if (entry.hidden) kinds |= kAttrHidden;
  if (entry.directory) kinds |= kAttrDirectory;
  return (kinds & ~mask) == 0;
}

// The entries of the directory that match the pattern and the mask, the
// name found first left out; the names are matched before the directory is
// asked what each entry is.
bool ListMatches(Files& files, const std::string& directory, std::string_view namePattern, int mask,
                 std::size_t longest, const std::string& found, std::vector<FileSearch::Match>& matches,
                 int& errorCode) {
  const auto wanted = [&](const std::string& name) {
    return name.size() <= longest && name != found && Matches(namePattern, name);
  };
  std::vector<DirectoryEntry> entries;
  if (!files.ListDirectory(directory, wanted, entries, errorCode)) return false;
  for (const DirectoryEntry& entry : entries) {
    if (wanted(entry.name) && Wanted(entry, mask)) matches.push_back({entry.name, EntryAttributes(entry)});
  }
  return true;
}

void FindFirst(Files& files, FileSearch& search, const std::string& pattern, int& attributes,
               std::string& name, int& result) {
  search = FileSearch{};
  // Everything after the caller's zero byte is not part of the pattern.
  const std::string_view text = std::string_view(pattern).substr(0, pattern.find('\0'));
  std::string directory = ".";
  std::string_view namePattern = text;
  if (std::size_t slash = text.rfind('/'); slash != std::string_view::npos) {
    directory = slash == 0 ? "/" : std::string(text.substr(0, slash));
    namePattern = text.substr(slash + 1);
  }

  // An 8.3 name at most, or as long a name as the caller's buffer holds
  // with its zero byte.
  const std::size_t longest = name.size() > kNameFieldSize ? name.size() - 1 : kMaxNameLength;
  int errorCode = 0;
  // A plain name is tried as written; only a name that is not there so is
  // looked for in the listing, without regard to case.
  if (namePattern.find_first_of("*?") == std::string_view::npos && !namePattern.empty() &&
      namePattern.size() <= longest) {
    DirectoryEntry entry;
    if (files.FindEntry(std::string(text), entry, errorCode) && Wanted(entry, attributes)) {
      search.matches.push_back({std::string(namePattern), EntryAttributes(entry)});
      search.rest = FileSearch::Rest{directory, std::string(namePattern), attributes, longest};
      FindFile(files, search, pattern, attributes, name, kFindNext, result);
      return;
    }
  }
  if (!ListMatches(files, directory, namePattern, attributes, longest, "", search.matches, errorCode)) {
    result = ResultForErrno(errorCode);
    return;
  }
  if (search.matches.empty()) {
    result = kFindNoMatch;
    return;
  }
  FindFile(files, search, pattern, attributes, name, kFindNext, result);
}

}  // namespace

void FindFile(Files& files, FileSearch& search, const std::string& pattern, int& attributes,
              std::string& name, int mode, int& result) {
  if (mode == kFindFirst) {
    FindFirst(files, search, pattern, attributes, name, result);
    return;
  }
  if (search.next >= search.matches.size() && search.rest) {
    const FileSearch::Rest rest = *search.rest;
    search.rest.reset();
    int errorCode = 0;
    ListMatches(files, rest.directory, rest.pattern, rest.attributes, rest.longest, rest.pattern, search.matches,
                errorCode);
  }
  if (search.next >= search.matches.size()) {
    result = kFindNoMore;
    return;
  }
  const FileSearch::Match& match = search.matches[search.next++];
  if (name.size() < kNameFieldSize) name.resize(kNameFieldSize, ' ');
  name.replace(0, match.name.size() + 1, match.name + '\0');
  attributes = match.attributes;
  result = 0;
}

void FindFile(Files& files, const std::string& pattern, int& attributes, std::string& name, int mode,
              int& result) {
  static FileSearch searchArea;
  FindFile(files, searchArea, pattern, attributes, name, mode, result);
}

}  // namespace velmaro
