// Spooler hand-off of QX_COOK and QX_BIN: the file to the print spooler, one log line.
#include "launchers/spool_hand_off.h"

#include "launchers/launcher_log.h"
#include "launchers/launcher_state.h"
#include "platform/win/printing.h"

#include <cstdint>

namespace {

// Texts of the job title and the log lines.
constexpr char kTitlePrefix[] = "Printing ";
constexpr char kOkPrefix[] = "File ";
constexpr char kOkSuffix[] = " printed Ok!";
constexpr char kErrorPrefix[] = "Error printing ";
constexpr char kErrorCode[] = " . Code ";

// 'IsSpoolFailure()' - whether a spool result is one of the spooler's failure values.
bool IsSpoolFailure(WORD result)
{
    auto asSigned = static_cast<std::int16_t>(result);
    return result == 0 || (asSigned >= SP_OUTOFMEMORY && asSigned <= SP_ERROR) || result == SP_NOTREPORTED;
}

// 'BuildJobTitle()' - "Printing " and the full path or its directory part, cut to 255 characters.
std::string BuildJobTitle(JobTitle title)
{
    std::string shown = PrintFile;
    if (title == JobTitle::Directory) {
        std::size_t cut = PrintFile.find_last_of("\\:");
        shown = cut == std::string::npos ? "" : PrintFile.substr(0, cut + 1);
    }
    return (kTitlePrefix + shown).substr(0, kTextMax);
}

}  // namespace

void SpoolToPrinter(JobTitle title)
{
    // The job title, then the file handed to the spooler.
    std::string jobTitle = BuildJobTitle(title);
    WORD result = SpoolFile(PrinterName.c_str(), PortName.c_str(), jobTitle.c_str(), PrintFile.c_str());

    std::string line;
    if (IsSpoolFailure(result)) {
        // A refusal is logged with the result as an unsigned 16-bit number.
        line = kErrorPrefix + PrintFile + kErrorCode + std::to_string(result);
    } else {
        // Success is logged only once the spooler is done with the job. The file is the spooler's
        // now: the launcher leaves it, the spooler disposes of it.
        line = kOkPrefix + PrintFile + kOkSuffix;
        while (GetModuleUsage(result) > 0) {
            MSG message{};
            if (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessage(&message);
            }
        }
    }

    // The one line of this launch.
    WriteLauncherLog(line);
}
