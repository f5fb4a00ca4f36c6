// The host print system's printers as WIN.INI's [devices] presents them.
#pragma once

#include <string>
#include <vector>

namespace win {

// One "name=driver,port" entry of [devices].
struct DeviceEntry {
    std::string name;    // printer name (the key)
    std::string value;   // "driver,port", for a print-system queue "CUPS,CUPS:queue"
};

// 'PrintSystemDevices()' - every destination of the print system, in its order; empty when the
// print system cannot be reached. The profile calls add these to WIN.INI's [devices] after the
// entries written in the file (an entry of the file with the same name wins).
std::vector<DeviceEntry> PrintSystemDevices();

}  // namespace win
