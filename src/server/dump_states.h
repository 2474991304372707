#pragma once
// What Hamlib's rigctld answers to "\dump_state" for each model.

#include <string_view>

namespace velmaro {

// The text for a model number (1 to 9), empty for any other.
std::string_view DumpStateFor(int model);

}  // namespace velmaro
