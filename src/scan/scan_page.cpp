// Placeholder until this subsystem is built; replaced by its implementation.
#include "scan/scan_page.h"

namespace velmaro {

void ScanPage(Session&, ScanSettings&) {}
void RunScan(Session&, ScanSettings&) {}

}  // namespace velmaro
