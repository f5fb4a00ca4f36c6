// Text conversion of the converting launchers: each LF as CR LF and each TAB as blanks, through
// a temporary file that then takes the file's own name.
#pragma once

#include <cstdint>
#include <string>

constexpr std::int32_t kConvertBlockSize = 2000;   // bytes read from the file at a time

// 'ConvertTextFile()' - converts the file at PrintFile with SpacesByTab and ConvertLf and
// replaces it by its converted form; a file that cannot be converted completely stays as it was.
void ConvertTextFile();

// 'BlockHasByte()' - whether 'value' occurs among the first 'count' bytes of the block (false
// for a count of 0 or less).
bool BlockHasByte(const std::uint8_t* block, std::int32_t count, std::uint8_t value);

// 'ConvertTempPath()' - the path without its last four characters, then ".tmp" (".tmp" in the
// current directory for a path of four characters or fewer).
std::string ConvertTempPath(const std::string& path);
