// Placeholder until this subsystem is built; replaced by its implementation.
#include "screen/edit_field.h"

namespace velmaro {

void EditField(Session&, int, int, int& result, std::string&) { result += kEditEsc; }
KeyPeek PeekKey(Platform&) { return {}; }

}  // namespace velmaro
