// Facts about this machine in the form Windows 3.1 reports them.
#include "platform/win/paths.h"
#include "platform/win/sysinfo.h"
#include "platform/win/text_case.h"

#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// The versions this stand-in implements: Windows 3.10 on MS-DOS 6.22.
constexpr DWORD kWindowsMajor = 3;
constexpr DWORD kWindowsMinor = 10;
constexpr DWORD kDosMajor = 6;
constexpr DWORD kDosMinor = 22;

// The handle LoadLibrary gives for the USER module, and its failure result (file not found).
constexpr HINSTANCE kUserModule = 0x1000;
constexpr HINSTANCE kModuleNotFound = 2;

// Environment settings that stand for the Windows installation's registration.
constexpr const char* kUserVariable = "WIN16_REGISTERED_USER";
constexpr const char* kCompanyVariable = "WIN16_REGISTERED_COMPANY";

// 'MemInfoValue()' - one "Name: N kB" line of /proc/meminfo in bytes, or -1.
static std::int64_t MemInfoValue(const char* name)
{
    std::ifstream info("/proc/meminfo");
    std::string key;
    std::int64_t kilobytes = 0;
    std::string unit;
    while (info >> key >> kilobytes >> unit)
        if (key == std::string(name) + ":")
            return kilobytes * 1024;
    return -1;
}

// 'GetVersion()' - Windows 3.10 in the low word, DOS 6.22 in the high word.
DWORD GetVersion()
{
    DWORD windows = kWindowsMajor | (kWindowsMinor << 8);
    DWORD dos = (kDosMajor << 8) | kDosMinor;
    return windows | (dos << 16);
}

// 'HasFpu()' - true when the processor reports a floating-point unit.
static bool HasFpu()
{
    std::ifstream cpu("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpu, line))
        if (line.rfind("flags", 0) == 0 || line.rfind("Features", 0) == 0)
            return line.find(" fpu") != std::string::npos || line.find(" fp ") != std::string::npos ||
                   line.find(" vfp") != std::string::npos;
#if defined(__x86_64__) || defined(__i386__) || defined(__aarch64__)
    return true;   // every processor of these families has one
#else
    return false;
#endif
}

// 'GetWinFlags()' - enhanced protected mode on a 486, with the coprocessor when present.
DWORD GetWinFlags()
{
    DWORD flags = WF_PMODE | WF_ENHANCED | WF_CPU486;
    if (HasFpu())
        flags |= WF_80x87;
    return flags;
}

namespace win {

// 'FreeMemoryBytes()' - the memory programs can still have (MemAvailable, else MemFree).
std::int64_t FreeMemoryBytes()
{
    std::int64_t available = MemInfoValue("MemAvailable");
    if (available < 0)
        available = MemInfoValue("MemFree");
    return available < 0 ? 0 : available;
}

// 'DiskFreeBytes()' - free bytes for users of the file system under the drive's root.
std::int64_t DiskFreeBytes(char driveLetter)
{
    std::string root = DriveRoot(driveLetter);
    struct statvfs info {};
    if (root.empty() || statvfs(root.c_str(), &info) != 0)
        return -1;
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

// 'RegisteredUser()' - the configured name, else the account's full name (GECOS up to its
// first comma), else the login name.
std::string RegisteredUser()
{
    if (const char* configured = std::getenv(kUserVariable))
        return configured;
    struct passwd* account = getpwuid(getuid());
    if (!account)
        return "";
    std::string fullName = account->pw_gecos ? account->pw_gecos : "";
    fullName = fullName.substr(0, fullName.find(','));
    if (!fullName.empty())
        return fullName;
    return account->pw_name ? account->pw_name : "";
}

std::string RegisteredCompany()
{
    const char* configured = std::getenv(kCompanyVariable);
    return configured ? configured : "";
}

}  // namespace win

// 'GetFreeSpace()' - free memory in bytes, at most what 32 bits hold.
DWORD GetFreeSpace(UINT)
{
    std::int64_t bytes = win::FreeMemoryBytes();
    return static_cast<DWORD>(std::min<std::int64_t>(bytes, 0xFFFFFFFFLL));
}

// 'GetFreeSystemResources()' - the share of the machine's memory still available, in percent.
UINT GetFreeSystemResources(UINT)
{
    std::int64_t total = MemInfoValue("MemTotal");
    if (total <= 0)
        return 0;
    return static_cast<UINT>(std::clamp<std::int64_t>(win::FreeMemoryBytes() * 100 / total, 0, 100));
}

// 'LoadLibrary()' - only the USER module is known here.
HINSTANCE LoadLibrary(LPCSTR moduleName)
{
    std::string name = win::UpperCaseAZ(moduleName ? moduleName : "");
    if (name == "USER" || name == "USER.EXE")
        return kUserModule;
    return kModuleNotFound;
}

// 'LoadString()' - the registered user (514) and company (515) of the USER module.
int LoadString(HINSTANCE module, UINT id, LPSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = '\0';
    if (module != kUserModule)
        return 0;
    std::string text;
    if (id == IDS_REGISTERED_USER)
        text = win::RegisteredUser();
    else if (id == IDS_REGISTERED_COMPANY)
        text = win::RegisteredCompany();
    else
        return 0;
    std::size_t count = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

void FreeLibrary(HINSTANCE) {}
