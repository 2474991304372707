#pragma once
// The recordings of what Hamlib's rigctld answers (tests/fixtures/rigctld),
// built into the program from those files when it is built: the one copy the
// program and its tests read.

#include <string_view>

namespace velmaro {

// The bytes of the recorded file of that name ("dump_state_1.txt",
// "answers_9.txt", "recorded_requests.txt"); empty for any other name.
std::string_view RecordedText(std::string_view name);

}  // namespace velmaro
