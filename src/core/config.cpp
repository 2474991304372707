#include "core/config.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process/process.h"
#include "screen/file_lookup.h"
#include "state/session.h"

namespace velmaro {

namespace {

// The longest field taken from the file: the widest input field. A longer
// one (a runaway line) keeps its start-up value.
constexpr std::size_t kMaxFieldLength = 60;

// The four scan fields, in file order; the port is the fifth field.
constexpr std::array<std::string ScanSettings::*, 4> kScanFields = {
    &ScanSettings::lower, &ScanSettings::upper, &ScanSettings::increment, &ScanSettings::pause};

bool IsFieldEnd(char c) { return c == ',' || c == '\r' || c == '\n'; }

bool IsControl(char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }

// A field is taken when it is text that fits an input field; an empty one, a
// runaway one or one with control characters (a binary file) is not.
bool Usable(std::string_view field) {
  if (field.empty() || field.size() > kMaxFieldLength) return false;
  for (char c : field) {
    if (IsControl(c)) return false;
  }
  return true;
}

// Splits the first five fields off the content: each ends at a comma, a line
// end or the end of the file. Fields that are not there or not usable come
// back as nothing, so they keep their start-up values.
std::array<std::optional<std::string>, 5> ReadFields(const std::string& content) {
  std::array<std::optional<std::string>, 5> fields;
  std::size_t start = 0;
  for (auto& field : fields) {
    if (start >= content.size()) break;
    std::size_t end = start;
    while (end < content.size() && !IsFieldEnd(content[end])) ++end;
    const std::string_view text = std::string_view(content).substr(start, end - start);
    if (Usable(text)) field = std::string(text);
    // A CR LF pair is one line end.
    if (end + 1 < content.size() && content[end] == '\r' && content[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return fields;
}

// The name FindFile finds the file under (an ordinary file, first match,
// into a 13-blank buffer), or "" when it is not there. Names match without
// regard to case, so a file written as velmaro.cnf counts too.
std::string FoundConfigurationName(Files& files) {
  std::string name(13, ' ');
  int attributes = 0;
  int result = 0;
  FindFile(files, std::string(kConfigFileName) + '\0', attributes, name, kFindFirst, result);
  name.erase(name.find_last_not_of(' ') + 1);
  return name.substr(0, name.find('\0'));
}

}  // namespace

bool LoadConfiguration(Session& session) {
  Files& files = session.platform.files;
  const std::string found = FoundConfigurationName(files);
  if (found.empty()) return false;

  // The exact name first: it is the one the exit writes. A file that is
  // there but cannot be read keeps every start-up value; the next confirmed
  // exit replaces it.
  std::string content;
  std::string error;
  if (!files.ReadTextFile(kConfigFileName, content, error) && !files.ReadTextFile(found, content, error)) {
    return true;
  }

  const auto fields = ReadFields(content);
  RigState& rig = session.rig;
  for (std::size_t i = 0; i < kScanFields.size(); ++i) {
    if (fields[i]) rig.scan.*kScanFields[i] = *fields[i];
  }
  // A port field other than 1 or 2 (a port the file cannot have been
  // written with) keeps the start-up port, COM1, like any other bad field.
  if (fields[4] && (*fields[4] == "1" || *fields[4] == "2")) rig.port = *fields[4];
  return true;
}

void SaveConfiguration(Session& session) {
  const RigState& rig = session.rig;
  std::string line;
  for (auto field : kScanFields) line += rig.scan.*field + ",";
  line += rig.port + "\r\n";
  std::string error;
  if (!session.platform.files.ReplaceTextFile(kConfigFileName, line, error)) {
    throw FatalError{"the settings were not saved: " + error, 1};
  }
}

}  // namespace velmaro
