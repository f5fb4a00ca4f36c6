// File search on the Windows search path, and the trailing-backslash routine of paths.
#pragma once

#include "shared/counted_text.h"

#include <string>

// The texts these routines take and give are counted texts of at most kTextMax characters.

// 'FindOnSearchPath()' - the full path of a bare file name as Windows finds it (current
// directory, Windows directory, system directory, program directory, PATH), or "" when the
// file is not found or cannot be opened for reading.
std::string FindOnSearchPath(const std::string& name);

// 'FirstSearchPlace()' - the full path that a bare file name has in the first place the search
// looks (the current directory), whether the file exists or not; "" when no such path can be
// formed (it would be too long).
std::string FirstSearchPlace(const std::string& name);

// 'StripTrailingBackslash()' - removes one backslash from the end of the path, if it has one.
void StripTrailingBackslash(std::string& path);
