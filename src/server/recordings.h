#pragma once
// What Hamlib's rigctld answers, for each model (1 to 9), read from the
// recordings built into the program (server/recorded_texts.h): the
// "\dump_state" text, and the answers to the requests whose answer does not
// depend on the radio's state (the lists a "?" asks for, "\dump_caps", the
// fixed texts).

#include <optional>
#include <string_view>

namespace velmaro {

// "\dump_state" as rigctld writes it for the model (rigctld -m 20NN against
// velmaro-sim); empty for a model number other than 1 to 9. Its range lists
// are the driver's Region 1 lists where it has them (the TS-811, TS-711 and
// TS-790 then read narrower than the A versions their records in the model
// table take), and where it has none (TS-440S, TS-950S) the Region 2 lists.
std::string_view DumpStateFor(int model);

// The answer to a request in its recorded form: "\" and the long name, and
// the arguments, each after one blank ("\set_mode ?"); a leading "+" for the
// extended response. Nothing for a request that was not recorded, or a
// model number other than 1 to 9. The stray NUL and 0x01 bytes rigctld
// writes into its answers to "\get_vfo_list" and "\get_modes" are left out.
std::optional<std::string_view> RecordedAnswer(int model, std::string_view request);

}  // namespace velmaro
