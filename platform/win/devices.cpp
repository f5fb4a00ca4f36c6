// The host print system's printers as WIN.INI's [devices] presents them.
#include "platform/win/devices.h"

namespace win {

// 'PrintSystemDevices()' - no print system is asked yet.
std::vector<DeviceEntry> PrintSystemDevices() { return {}; }

}  // namespace win
