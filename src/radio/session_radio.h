#pragma once
// The radio the pages work on, through the seam alone.

namespace velmaro {

class Radio;
class Session;

// The radio of the session: the link the program core chose and installed
// (core/startup), or else the Kenwood link, made on first use.
Radio& SessionRadio(Session& session);

}  // namespace velmaro
