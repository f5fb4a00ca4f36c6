// The lines of a received control file, read from its spool file: for the banner page's job
// facts and for the names of the data files a job prints.
#pragma once

#include <functional>
#include <string_view>

// 'ControlLine' - what is done with one line (its bytes without the LF; a CR before the LF
// stays), at most its first 255 characters.
using ControlLine = std::function<void(const char* line, int length)>;

// 'ReadControlLines()' - hands each line of the control file to take, in order: a line ends at
// LF, and a 0x1A where a line would begin ends the file; a last line without LF counts too.
// False when the file cannot be opened or read.
bool ReadControlLines(std::string_view controlPath, const ControlLine& take);

// 'CountDataFileNames()' - how many different data files the control file names in its print
// lines (a lower-case letter) and unlink lines (U); at most 52 (dfA to dfZ and dfa to dfz), 0
// for a file that names none or cannot be read.
int CountDataFileNames(std::string_view controlPath);
