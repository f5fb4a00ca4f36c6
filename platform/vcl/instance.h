// One running instance per program: a lock in the Windows directory of the mapped C: drive.
//
// The first instance holds a local socket named after the program in C:\WINDOWS; a later
// instance finds it there, asks it to bring its main form to the top and can then end. Runs
// with drives of their own (WIN16_DRIVE_C) never see each other.
#pragma once

#include <string>

namespace vcl {

// 'PreviousInstanceRunning()' - true when another instance of the program runs; false when
// this is the first one (it then takes the lock and answers later instances until it ends).
// Needs the application object. The name defaults to the program file's name.
bool PreviousInstanceRunning(const std::string& programName = "");

// 'BringPreviousInstanceToTop()' - asks the running instance to restore and raise its main
// form; true when it answered.
bool BringPreviousInstanceToTop(const std::string& programName = "");

}  // namespace vcl
