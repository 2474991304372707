#pragma once
// What Hamlib's rigctld answers, for each model, to the requests whose answer
// does not depend on the radio's state: the lists a "?" asks for, the
// capabilities ("\dump_caps") and the fixed texts.

#include <optional>
#include <string_view>

namespace velmaro {

// The answer to a request in its recorded form: "\" and the long name, and
// the arguments, each after one blank ("\set_mode ?"); a leading "+" for the
// extended response. Nothing for a request that was not recorded, or a
// model number other than 1 to 9.
std::optional<std::string_view> RecordedAnswer(int model, std::string_view request);

}  // namespace velmaro
