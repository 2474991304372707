// The simulated radios on their line: bytes from the wire into the Kenwood
// text radio (the nine, the TS-590SG) or the CI-V radio (the IC-7300), and
// front-panel lines.
//
// Input: the first byte picks the radio (0-9 a Kenwood model, 10 the
// TS-590SG, 11 and above the IC-7300); the second whether the rest comes from
// the wire (even) or is one front-panel line (odd); then the bytes.
//
// Checked besides the sanitizers: a Kenwood answer is whole commands, each
// ended by ";"; a CI-V answer is whole frames "FE FE xx 94 ... FD" with no
// FD inside; the VFOs stay within the radio's frequencies (those it starts
// on, or ones it takes); the RIT/XIT offset stays within ten kilohertz; the
// receive and transmit VFOs stay 0 or 1 and split says whether they differ.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "sim/sim_civ.h"
#include "sim/sim_models.h"
#include "sim/sim_personality.h"

namespace velmaro::sim {
namespace {

constexpr FuzzCheck Require{"simulated radio"};

void CheckKenwoodAnswer(std::string_view answer) {
  Require(answer.empty() || answer.back() == ';', "a Kenwood answer ends with \";\"");
}

void CheckCivAnswer(std::string_view answer) {
  while (!answer.empty()) {
    Require(answer.size() >= 6, "a CI-V answer is a whole frame");
    Require(answer[0] == '\xFE' && answer[1] == '\xFE', "a CI-V frame starts with FE FE");
    Require(static_cast<unsigned char>(answer[3]) == kIc7300Address, "a CI-V answer comes from 94");
    const std::size_t end = answer.find('\xFD', 4);
    Require(end != std::string_view::npos && end > 4, "a CI-V frame has a body and ends with FD");
    answer.remove_prefix(end + 1);
  }
}

void CheckState(const RadioState& state, int model) {
  for (std::int64_t vfo : {state.vfoA, state.vfoB}) {
    if (model == kIc7300) {
      Require(vfo >= 30000 && vfo <= 74800000, "the IC-7300 keeps its range");
    } else {
      Require(vfo >= 0 && vfo <= 99999999999, "a Kenwood VFO has 11 digits");
    }
  }
  Require(state.offset >= -9999 && state.offset <= 9999, "the offset stays within its limits");
  Require((state.rxVfo == 0 || state.rxVfo == 1) && (state.txVfo == 0 || state.txVfo == 1), "VFOs are A or B");
  if (model != kIc7300) Require(state.split == (state.rxVfo != state.txVfo), "split is the VFOs apart");
}

}  // namespace
}  // namespace velmaro::sim

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmaro::sim;
  if (size < 2) return 0;
  const int pick = data[0];
  const int model = pick <= 9 ? pick : pick == 10 ? kTs590sg : kIc7300;
  const bool panel = (data[1] & 1) != 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  std::unique_ptr<SimPersonality> radio = MakePersonality(model);
  if (panel) {
    radio->FrontPanel(bytes);
  } else {
    for (const std::string& command : radio->Take(bytes)) {
      const std::string answer = radio->Answer(command);
      if (model == kIc7300) {
        CheckCivAnswer(answer);
      } else {
        CheckKenwoodAnswer(answer);
      }
      CheckState(radio->state(), model);
    }
  }
  CheckState(radio->state(), model);
  return 0;
}
