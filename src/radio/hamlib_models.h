#pragma once
// The radios Hamlib drives, as "rigctld -l" lists them, and the one that a
// --rig word names. Pure: the list's text in, the choice out.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmaro {

struct HamlibModel {
  int number = 0;
  std::string maker;
  std::string name;
};

// The rows of "rigctld -l" (or "rigctl -l"): the columns as its header
// places them; rows that do not read are left out.
std::vector<HamlibModel> ParseModelList(std::string_view text);

// What a --rig word names: a model number, or a name as the list gives it,
// alone or after its maker ("Icom IC-7300"), with case, blanks and hyphens
// ignored ("ic7300", "IC 7300", "ic-7300"). A name that is some model's
// whole name wins over the longer names that hold it; else the one model
// whose name holds the word. number 0: none or several, the candidates
// (those that hold the word) in the list's order; for a name that no model
// holds, the nearest name (fewest letters to change, the first of equals).
struct ModelChoice {
  int number = 0;
  std::vector<HamlibModel> candidates;
  std::optional<HamlibModel> nearest;
};
ModelChoice ChooseModel(const std::vector<HamlibModel>& models, std::string_view word);

// "  3073  Icom  IC-7300" lines of the candidates, for the message.
std::string ModelLines(const std::vector<HamlibModel>& models);

}  // namespace velmaro
