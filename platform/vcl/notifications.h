// Windows notifications, queued to every form and handled by the message loop (nested loops
// included). The printing layer calls these when the printer list or the spooler's count of
// unfinished jobs changes; a change of WIN.INI on disk sends WM_WININICHANGE with an empty name.
#pragma once

#include <string>

namespace vcl {

// 'PostWinIniChange()' - WM_WININICHANGE with the section's name ("" = no name) to every form.
void PostWinIniChange(const std::string& section);
// 'PostSpoolerStatus()' - WM_SPOOLERSTATUS with the status and the job count to every form.
void PostSpoolerStatus(int status, int jobs);

}  // namespace vcl
