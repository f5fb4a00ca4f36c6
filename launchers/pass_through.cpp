// Pass-through printing of DX_COOK and DX_BIN: the file's bytes unchanged to the printer
// through the driver's pass-through escape, then the file is deleted.
#include "launchers/pass_through.h"

#include "launchers/launcher_end.h"
#include "launchers/launcher_log.h"
#include "launchers/launcher_state.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "platform/win/printing.h"
#include "platform/win/profile.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// The PASSTHROUGH record: a 16-bit count, low byte first, then up to 2048 bytes.
constexpr UINT kBlockSize = 2048;
constexpr std::size_t kCountSize = 2;
constexpr std::size_t kTransferBufferSize = kCountSize + kBlockSize;

// The [devices] entry of WIN.INI: driver name, comma, port or ports.
constexpr char kDevicesSection[] = "devices";
constexpr int kDeviceEntrySize = 64;
constexpr char kDriverEnd = ',';

// EPSPRINTING's input: on.
constexpr WORD kEpsPrintingOn = 1;

// 'DriverName()' - the driver part of the printer's [devices] entry ("" when it has none).
std::string DriverName(const std::string& printer)
{
    char entry[kDeviceEntrySize] = {};
    GetProfileString(kDevicesSection, printer.c_str(), "", entry, sizeof entry);
    std::string driver = entry;
    return driver.substr(0, driver.find(kDriverEnd));
}

// 'DocumentName()' - the name part of a path: the text after its last backslash or colon.
std::string DocumentName(const std::string& path)
{
    std::size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// 'Supports()' - asks the driver whether it supports an escape.
int Supports(HDC dc, int escape)
{
    WORD asked = static_cast<WORD>(escape);
    return Escape(dc, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<LPCSTR>(&asked), nullptr);
}

// 'KeepFile()' - ends a transfer that did not reach the printer: the document is withdrawn, so
// that no half job prints, and the file stays for another try.
[[noreturn]] void KeepFile(HDC dc, HFILE file)
{
    AbortDoc(dc);
    DeleteDC(dc);
    _lclose(file);
    EndLauncher(kExitDone);
}

}  // namespace

void PassThroughPrint()
{
    // Open the file; when that fails nothing is printed and the file stays.
    OFSTRUCT fileInfo{};
    HFILE file = OpenFile(PrintFile.c_str(), &fileInfo, OF_READ);
    if (file == HFILE_ERROR)
        EndLauncher(kExitDone);

    // The transfer buffer, taken once for every block.
    std::vector<BYTE> buffer;
    try {
        buffer.assign(kTransferBufferSize, 0);
    } catch (const std::bad_alloc&) {
        _lclose(file);
        EndLauncher(kExitDone);
    }

    // The driver of the printer's [devices] entry, and the printer's device context with it.
    std::string driver = DriverName(PrinterName);
    HDC dc = CreateDC(driver.c_str(), PrinterName.c_str(), PortName.c_str(), nullptr);

    // A printer without pass-through keeps the file; nothing is logged.
    if (Supports(dc, PASSTHROUGH) == 0) {
        _lclose(file);
        DeleteDC(dc);
        EndLauncher(kExitDone);
    }

    // A PostScript driver adds no header of its own in front of the bytes.
    if (Supports(dc, EPSPRINTING) > 0) {
        WORD on = kEpsPrintingOn;
        Escape(dc, EPSPRINTING, sizeof on, reinterpret_cast<LPCSTR>(&on), nullptr);
    }

    // The document carries the name part of the file.
    std::string documentName = DocumentName(PrintFile);
    DOCINFO info{sizeof(DOCINFO), documentName.c_str(), nullptr};
    if (StartDoc(dc, &info) <= 0)
        KeepFile(dc, file);

    // Blocks of 2048 bytes until a shorter one (0 bytes when the length is a multiple of 2048).
    UINT count = 0;
    do {
        count = _lread(file, buffer.data() + kCountSize, kBlockSize);
        if (count == static_cast<UINT>(HFILE_ERROR))
            KeepFile(dc, file);
        buffer[0] = static_cast<BYTE>(count & 0xFF);
        buffer[1] = static_cast<BYTE>(count >> 8);
        if (Escape(dc, PASSTHROUGH, 0, reinterpret_cast<LPCSTR>(buffer.data()), nullptr) < 0)
            KeepFile(dc, file);
    } while (count == kBlockSize);

    // End the document, release everything, close the log, delete the file; a job that
    // the print system did not take keeps its file.
    if (EndDoc(dc) <= 0)
        KeepFile(dc, file);
    _lclose(file);
    buffer.clear();
    DeleteDC(dc);
    CloseLauncherLog();
    win::DeleteFile(PrintFile);
    EndLauncher(kExitDone);
}
