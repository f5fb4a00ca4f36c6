// The spool files of a job and their names: an eight-digit base name drawn at random, ".cnt" for
// the control file and ".dat" for a data file in the spool directory, ".tmp" beside a data file
// for the banner page's temporary file; and the removal of old spool files at start.
#pragma once

#include "server/slot_sizes.h"
#include "shared/temp_extension.h"

#include <string>
#include <string_view>

constexpr int kBaseNameDigits = 8;             // decimal digits of a spool base name
constexpr char kControlExtension[] = ".cnt";   // a job's control file
constexpr char kDataExtension[] = ".dat";      // a job's data file
// The banner page's temporary file takes kTempExtension, ".tmp", as the text conversion's does.

// 'SpoolBaseName' - a base name: eight digits, zero-terminated.
using SpoolBaseName = char[kBaseNameDigits + 1];

// 'SeedSpoolNames()' - seeds the generator of the spool base names from the time of day.
void SeedSpoolNames();

// 'DrawBaseName()' - eight decimal digits, each drawn with equal chances.
void DrawBaseName(SpoolBaseName& baseName);

// 'SetSpoolPath()' - SpoolDir + "\" + base name + extension, as text and zero-terminated. The
// path is kept whole: cut at 255 characters, a long spool directory would give the control and
// the data file one name. SpoolDir holds at most 255 characters, so the path fits pathZ.
void SetSpoolPath(const char* baseName, const char* extension, std::string& path, char (&pathZ)[kPathZSize]);

// 'TemporaryPathOf()' - the banner's temporary path of a data file: ".dat" (in any letter case)
// replaced by ".tmp", appended when the path has no ".dat" ending. Returns the length written,
// zero-terminated, or -1 when it does not fit targetSize.
int TemporaryPathOf(std::string_view dataPath, char* target, int targetSize);

// 'DeleteOldSpoolFiles()' - deletes the files of SpoolDir that end in ".dat", ".cnt" or ".tmp"
// (in any letter case), in that order; every failure is ignored.
void DeleteOldSpoolFiles();
