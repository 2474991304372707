#include "sim/sim_radio.h"

namespace velmaro::sim {

SimRadio::SimRadio(int model) : model_(model) {}

std::string SimRadio::Receive(std::string_view bytes) {
  std::string answer;
  for (char c : bytes) {
    if (c != ';') {
      pending_ += c;
      continue;
    }
    answer += Execute(pending_, false);
    pending_.clear();
  }
  return answer;
}

void SimRadio::FrontPanel(std::string_view command) { Execute(command, true); }

std::string SimRadio::TakeUnsolicited() { return std::exchange(unsolicited_, {}); }

std::string SimRadio::Execute(std::string_view, bool) { return "?;"; }

}  // namespace velmaro::sim
