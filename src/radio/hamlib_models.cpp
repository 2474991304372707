/*
 * Reads a printed table of radios and finds the one that a typed word stands for. The header line
 * fixes where the columns begin, and the rows after it are cut at those places. The choice folds
 * the word and the names to one spelling, then weighs whole names first, names that hold the word
 * next, and edit distance last. The functions share no state. A number of 0 stands for "no single
 * model", which is why rows numbered 0 or less are dropped.
 */
#include "radio/hamlib_models.h"
#include "text/lines.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace velmaro {

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// A name as --rig compares it: lower case, without blanks and hyphens.
std::string Key(std::string_view text) {
  std::string key;
  for (char c : Lower(text)) {
    if (c != ' ' && c != '\t' && c != '-') key += c;
  }
  return key;
}

// The letters to insert, remove or change to turn a into b.
std::size_t Distance(const std::string& a, const std::string& b) {
  // One row of the edit table is enough: before step i, row[j] is the cost of turning the first i
  // - 1 letters of a into the first j of b. "ic7200" to "ic7300" costs 1.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] is saved before it is overwritten, because the next column needs it as its
      // diagonal.
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string_view Column(std::string_view line, std::size_t begin, std::size_t end) {
  if (begin >= line.size()) return {};
  return Trim(line.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
}

}  // namespace

std::vector<HamlibModel> ParseModelList(std::string_view text) {
  std::vector<HamlibModel> models;
  std::size_t makerAt = std::string_view::npos, nameAt = std::string_view::npos, versionAt = std::string_view::npos;
  for (const std::string_view line : SplitLines(text)) {
    if (makerAt == std::string_view::npos) {
      // The header: " Rig #  Mfg                    Model                   Version ..."
      makerAt = line.find("Mfg");
      nameAt = line.find("Model");
      versionAt = line.find("Version");
      if (makerAt == std::string_view::npos || nameAt == std::string_view::npos || nameAt < makerAt) {
        // A line that lacks a title is no header; clearing makerAt keeps the search going on the
        // next line.
        makerAt = std::string_view::npos;
      }
      continue;
    }
    const std::string_view numberText = Column(line, 0, makerAt);
    HamlibModel model;
    const auto [last, status] = std::from_chars(numberText.data(), numberText.data() + numberText.size(), model.number);
    // The number has to fill its whole column, so blank lines and notes among the rows fall out
    // here.
    if (status != std::errc() || last != numberText.data() + numberText.size() || model.number <= 0) continue;
    model.maker = Column(line, makerAt, nameAt);
    model.name = Column(line, nameAt, versionAt);
    if (model.name.empty()) continue;
    models.push_back(std::move(model));
  }
  return models;
}

ModelChoice ChooseModel(const std::vector<HamlibModel>& models, std::string_view word) {
  ModelChoice choice;
  word = Trim(word);
  int number = 0;
  const auto [last, status] = std::from_chars(word.data(), word.data() + word.size(), number);
  // A word that is a number throughout is looked up by model number alone: "7300" does not find an
  // IC-7300, and an unlisted number returns with neither candidates nor a nearest name.
  if (status == std::errc() && last == word.data() + word.size()) {
    for (const HamlibModel& model : models) {
      if (model.number == number) choice.number = number;
    }
    return choice;
  }
  const std::string wanted = Key(word);
  if (wanted.empty()) return choice;
  std::vector<HamlibModel> whole;
  std::size_t nearest = std::string::npos;
  for (const HamlibModel& model : models) {
    const std::string name = Key(model.name);
    const std::string full = Key(model.maker) + name;
    if (name == wanted || full == wanted) whole.push_back(model);
    if (name.find(wanted) != std::string::npos || full.find(wanted) != std::string::npos) {
      choice.candidates.push_back(model);
    }
    const std::size_t distance = std::min(Distance(wanted, name), Distance(wanted, full));
    if (distance < nearest) {
      nearest = distance;
      choice.nearest = model;
    }
  }
  if (whole.size() == 1) {
    choice.number = whole.front().number;
  } else if (whole.empty() && choice.candidates.size() == 1) {
    choice.number = choice.candidates.front().number;
  } else if (!whole.empty()) {
    // Several models share the whole name, so the longer names that merely hold the word leave the
    // candidates.
    choice.candidates = whole;
  }
  if (choice.number != 0 || !choice.candidates.empty()) choice.nearest.reset();
  if (choice.number != 0) choice.candidates.clear();
  return choice;
}

std::string ModelLines(const std::vector<HamlibModel>& models) {
  std::string lines;
  for (const HamlibModel& model : models) {
    char number[16];
    std::snprintf(number, sizeof number, "%6d  ", model.number);
    lines += number + model.maker + "  " + model.name + "\n";
  }
  return lines;
}

}  // namespace velmaro
