/*
 * Declares two scan entry points taking session and settings by mutable reference.
 */
#pragma once

#include <string>

namespace velmaro {

class Session;
struct ScanSettings;

void ScanPage(Session& session, ScanSettings& settings);
void RunScan(Session& session, ScanSettings& settings);

}  // namespace velmaro
