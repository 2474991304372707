#include "server/recordings.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "server/recorded_texts.h"
#include "text/lines.h"

namespace velmaro {

namespace {

constexpr int kModels = 9;

std::string FileName(std::string_view stem, int model) {
  return std::string(stem) + "_" + std::to_string(model) + ".txt";
}

// The lines of recorded_requests.txt, blank lines left out.
std::vector<std::string_view> Requests() {
  std::vector<std::string_view> lines;
  for (const std::string_view line : SplitLines(RecordedText("recorded_requests.txt"))) {
    if (line.find_first_not_of(" \t\r") != std::string_view::npos) lines.push_back(line);
  }
  return lines;
}

using Answers = std::vector<std::pair<std::string, std::string>>;

// answers_N.txt holds "> REQUEST" and then rigctld's answer, for each
// request in the order of recorded_requests.txt; an answer runs to the next
// request's marker. A marker is looked for only where the next request's is
// due, so an answer holding "> " at a line's start stays whole.
Answers Split(std::string_view data, const std::vector<std::string_view>& requests) {
  Answers answers;
  std::size_t position = 0;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const std::string marker = "> " + std::string(requests[i]) + "\n";
    const std::size_t found = data.find(marker, position);
    if (found == std::string_view::npos) break;
    const std::size_t start = found + marker.size();
    std::size_t end = data.size();
    if (i + 1 < requests.size()) {
      end = data.find("> " + std::string(requests[i + 1]) + "\n", start);
      if (end == std::string_view::npos) end = data.size();
    }
    std::string answer;
    for (const char c : data.substr(start, end - start)) {
      if (c != '\0' && c != '\x01') answer += c;
    }
    answers.emplace_back(std::string(requests[i]), std::move(answer));
    position = end;
  }
  return answers;
}

const std::array<Answers, kModels>& AllAnswers() {
  static const std::array<Answers, kModels> all = [] {
    std::array<Answers, kModels> models;
    const std::vector<std::string_view> requests = Requests();
    for (int model = 1; model <= kModels; ++model) {
      models[static_cast<std::size_t>(model - 1)] = Split(RecordedText(FileName("answers", model)), requests);
    }
    return models;
  }();
  return all;
}

}  // namespace

std::string_view DumpStateFor(int model) {
  if (model < 1 || model > kModels) return {};
  return RecordedText(FileName("dump_state", model));
}

std::optional<std::string_view> RecordedAnswer(int model, std::string_view request) {
  if (model < 1 || model > kModels) return std::nullopt;
  for (const auto& [recorded, answer] : AllAnswers()[static_cast<std::size_t>(model - 1)]) {
    if (recorded == request) return std::string_view(answer);
  }
  return std::nullopt;
}

}  // namespace velmaro
