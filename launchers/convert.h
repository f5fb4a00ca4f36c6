// Text conversion of the converting launchers: each LF as CR LF and each TAB as blanks, through
// a temporary file that then takes the file's own name (the pass of shared/convert_in_place.h on
// the Windows file calls).
#pragma once

#include "shared/convert_in_place.h"

// 'ConvertTextFile()' - converts the file at PrintFile with SpacesByTab and ConvertLf and
// replaces it by its converted form; a file that cannot be converted completely stays as it was.
void ConvertTextFile();
