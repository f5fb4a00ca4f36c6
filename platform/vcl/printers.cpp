// The printer list from WIN.INI's [devices] section, one entry per printer and port.
#include "platform/vcl/classes.h"
#include "platform/vcl/printers.h"
#include "platform/win/profile.h"

#include <vector>

namespace vcl {

// Room for the key list of [devices] and for one device's value.
constexpr int kKeyListSize = 32768;
constexpr int kValueSize = 256;
// What joins a device and its port in an entry.
constexpr const char* kOnWord = " on ";

// 'Trim()' - without blanks at either end.
static std::string Trim(const std::string& text)
{
    std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// 'TPrinter::Printers()' - "device on port" for each port of each device ("driver,port,port...").
TStringList TPrinter::Printers() const
{
    TStringList printers;
    std::vector<char> keys(kKeyListSize, '\0');
    int length = GetProfileString("devices", nullptr, "", keys.data(), kKeyListSize);
    for (int i = 0; i < length && keys[static_cast<std::size_t>(i)] != '\0';) {
        std::string device(&keys[static_cast<std::size_t>(i)]);
        i += static_cast<int>(device.size()) + 1;
        char value[kValueSize] = {};
        GetProfileString("devices", device.c_str(), "", value, kValueSize);
        std::string text(value);
        std::size_t comma = text.find(',');
        if (comma == std::string::npos)
            continue;   // a driver without a port
        std::string ports = text.substr(comma + 1);
        std::size_t start = 0;
        while (start <= ports.size()) {
            std::size_t end = ports.find(',', start);
            std::string port = Trim(ports.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (!port.empty())
                printers.Add(device + kOnWord + port);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    return printers;
}

TPrinter* Printer()
{
    static TPrinter printer;
    return &printer;
}

}  // namespace vcl
