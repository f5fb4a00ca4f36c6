// Facts about this machine as Windows 3.1 reports them: versions, flags, free memory, free
// system resources, free disk space and the registered user and company.
#pragma once

#include "platform/win/types.h"

#include <cstdint>
#include <string>

// GetWinFlags bits.
constexpr DWORD WF_PMODE = 0x0001;
constexpr DWORD WF_CPU286 = 0x0002;
constexpr DWORD WF_CPU386 = 0x0004;
constexpr DWORD WF_CPU486 = 0x0008;
constexpr DWORD WF_STANDARD = 0x0010;
constexpr DWORD WF_ENHANCED = 0x0020;
constexpr DWORD WF_80x87 = 0x0400;

constexpr UINT GFSR_SYSTEMRESOURCES = 0;

// String resources of the USER module that hold the registered user and company.
constexpr UINT IDS_REGISTERED_USER = 514;
constexpr UINT IDS_REGISTERED_COMPANY = 515;

using HINSTANCE = UINT;

// 'GetVersion()' - low word: Windows 3.10 (major 3 in the low byte, minor 10 in the high
// byte); high word: MS-DOS 6.22 (major in the high byte, minor in the low byte).
DWORD GetVersion();

// 'GetWinFlags()' - protected and enhanced mode, the processor class (a modern processor is a
// 486, the highest class Windows 3.1 knows) and WF_80x87 when the processor has an FPU.
DWORD GetWinFlags();

// 'GetFreeSpace()' - free memory in bytes (the host's available memory), at most 0xFFFFFFFF.
DWORD GetFreeSpace(UINT flags);

// 'GetFreeSystemResources()' - percentage of free resources (the share of available memory).
UINT GetFreeSystemResources(UINT type);

// 'LoadLibrary()' - a module handle (32 or more) for "USER", else 2 (file not found).
HINSTANCE LoadLibrary(LPCSTR moduleName);
// 'LoadString()' - copies string resource 'id' of the module, cut to size - 1 characters and
// zero-terminated; returns the characters copied, 0 when there is no such string.
int LoadString(HINSTANCE module, UINT id, LPSTR buffer, int size);
void FreeLibrary(HINSTANCE module);

namespace win {

// 'FreeMemoryBytes()' - the host's available memory in bytes, full width.
std::int64_t FreeMemoryBytes();

// 'DiskFreeBytes()' - free bytes on the host file system that a drive maps to ('C' for C:),
// full width; -1 when the drive is not mapped or cannot be read.
std::int64_t DiskFreeBytes(char driveLetter);

// 'RegisteredUser()' - WIN16_REGISTERED_USER when set, else the login user's full name (the
// login name when the account has none). 'RegisteredCompany()' - WIN16_REGISTERED_COMPANY, else "".
std::string RegisteredUser();
std::string RegisteredCompany();

}  // namespace win
