#pragma once

namespace velmaro {

class Session;

constexpr const char* kConfigFileName = "VELMARO.CNF";

// Reads VELMARO.CNF into the scan settings and the port; whether it existed.
bool LoadConfiguration(Session& session);
// Writes VELMARO.CNF from the scan settings and the port (replaced atomically).
void SaveConfiguration(Session& session);

}  // namespace velmaro
