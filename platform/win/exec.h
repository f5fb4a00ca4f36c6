// Starting programs: WinExec on the host.
//
// The first word is the program (a Windows path, or a bare name looked up like OpenFile does and
// then on PATH); the rest is split into arguments at every run of characters with code 32 or
// below (no shell, no quoting). The program is started without waiting. "notepad" maps to
// WIN16_NOTEPAD, else to the suite's text viewer "notepad" beside the program; "control" to
// WIN16_CONTROL, else system-config-printer, else the print system's web pages through xdg-open;
// where none exists the result is 2.
// The show state reaches the program in the environment variable WIN16_SHOW (decimal).
#pragma once

#include "platform/win/types.h"

#include <string>
#include <string_view>
#include <vector>

// Results below 32 are errors: 2 file not found, 3 path not found, 5 access denied,
// 8 out of memory (also when no process can be made now, as under a process limit), 11 bad
// format. 33 on success. Returns in every case: a thread or process that cannot be made ends
// nothing (platform/win/program_thread.h).
UINT WinExec(LPCSTR commandLine, UINT show);

namespace win {

constexpr UINT kExecStarted = 32;   // WinExec results from this on: the program was started

// The extension of a Windows program; a host program may be named without it.
constexpr char kProgramExtension[] = ".exe";

// 'IsWordBreak()' - whether a character separates the words of a command line (code 32 or below).
constexpr bool IsWordBreak(char c) { return static_cast<unsigned char>(c) <= ' '; }

// 'SplitWords()' - the words of a command line as WinExec hands them on and as a started
// program takes them apart: split at every run of word breaks.
std::vector<std::string> SplitWords(std::string_view text);
// 'StartShowState()' - the show state this program was started with (WIN16_SHOW, else SW_SHOWNORMAL).
UINT StartShowState();
}  // namespace win
