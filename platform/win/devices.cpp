// The host print system's printers as WIN.INI's [devices] presents them.
#include "platform/win/devices.h"

#include <cups/cups.h>

namespace win {

namespace {

// Driver name and port prefix of a CUPS destination's [devices] entry: "CUPS,CUPS:queue".
constexpr char kCupsDeviceValuePrefix[] = "CUPS,CUPS:";

// 'NoPassword()' - the answer to a password question of the scheduler: none (nobody to ask).
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

}  // namespace

// 'PrintSystemDevices()' - every printer and class of the CUPS scheduler, as "queue=CUPS,CUPS:queue".
std::vector<DeviceEntry> PrintSystemDevices()
{
    cupsSetPasswordCB2(NoPassword, nullptr);
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
    std::vector<DeviceEntry> devices;
    if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
        for (ipp_attribute_t* attr = ippFirstAttribute(response); attr; attr = ippNextAttribute(response)) {
            if (ippGetGroupTag(attr) != IPP_TAG_PRINTER || ippGetValueTag(attr) != IPP_TAG_NAME)
                continue;
            const char* name = ippGetName(attr);
            if (!name || std::string(name) != "printer-name")
                continue;
            std::string queue = ippGetString(attr, 0, nullptr);
            devices.push_back({queue, kCupsDeviceValuePrefix + queue});
        }
    }
    ippDelete(response);
    return devices;
}

}  // namespace win
