// Basic Windows 3.1 types and limits used by the stand-in calls.
#pragma once

#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using HFILE = int;
using LPSTR = char*;
using LPCSTR = const char*;

constexpr BOOL TRUE_ = 1;   // Windows' TRUE (named apart from any TRUE macro of a host header)
constexpr BOOL FALSE_ = 0;

constexpr HFILE HFILE_ERROR = -1;   // failure result of the _l file calls and of OpenFile

// Show states handed to WinExec.
constexpr UINT SW_HIDE = 0;
constexpr UINT SW_SHOWNORMAL = 1;
constexpr UINT SW_SHOWMINIMIZED = 2;
constexpr UINT SW_SHOWMAXIMIZED = 3;
constexpr UINT SW_SHOWNOACTIVATE = 4;
constexpr UINT SW_SHOW = 5;
constexpr UINT SW_MINIMIZE = 6;
constexpr UINT SW_SHOWMINNOACTIVE = 7;
constexpr UINT SW_SHOWNA = 8;
constexpr UINT SW_RESTORE = 9;
