// Drive and path mapping: Windows paths (C:\TMP\JOB.DAT) onto host directories.
//
// Each drive letter maps to a host directory: WIN16_DRIVE_<LETTER> when set, else for C:
// ~/.win16/drive_c (created on first use). Backslashes become slashes, and on a mapped drive
// an existing file or directory is found whatever the letter case of its name; new names are
// created as written. A native absolute path (starting with / or \ after mapping of the
// separators when no drive is named) passes through. A relative path is taken relative to the
// process's current directory, with the same case-blind lookup.
#pragma once

#include "platform/win/types.h"

#include <string>
#include <string_view>
#include <vector>

namespace win {

// 'HostPath()' - the host path that a Windows path names ("" for a drive that is not mapped).
std::string HostPath(std::string_view windowsPath);

// 'WindowsPath()' - the Windows form of a host path: "C:\..." under a mapped drive's root,
// else the host path itself.
std::string WindowsPath(std::string_view hostPath);

// 'ProgramPath()' - the running executable's full host path; 'ProgramDirectory()' its folder.
std::string ProgramPath();
std::string ProgramDirectory();

// 'ProgramFileName()' - the executable's name without its directory, as Windows shows it in
// message box captions (for example "tarnwick.exe" is shown here as "tarnwick").
std::string ProgramFileName();

// 'DriveRoot()' - the host directory that a drive letter maps to ("" when not mapped).
std::string DriveRoot(char letter);

// File-system helpers with Windows paths; each returns false (or -1) on failure. A file is a
// regular file: a directory, a FIFO, a device or a socket is none (FileExists is false for it,
// DeleteFile leaves it).
bool FileExists(std::string_view windowsPath);
bool DirectoryExists(std::string_view windowsPath);
bool CreateDirectory(std::string_view windowsPath);   // one level, like MkDir
// 'ForceDirectories()' - creates the directory and every missing one above it (one that
// exists already counts as made; trailing separators do not count); false when a level can
// be neither found nor made.
bool ForceDirectories(std::string_view windowsPath);
bool DeleteFile(std::string_view windowsPath);      // a read-only file is not deleted
// 'RenameFile()' - moves the file; a file under the new name is replaced unless it is read-only.
bool RenameFile(std::string_view fromPath, std::string_view toPath);
bool IsReadOnly(std::string_view windowsPath);       // every write permission bit off

// 'PathDirectories()' - the host directories listed in PATH, in order, empty entries left out.
std::vector<std::string> PathDirectories();

// 'IsBareName()' - whether a file or program name has no drive and no directory part.
bool IsBareName(std::string_view name);

// 'FileNamesIn()' - the names of the files (not folders) of a directory; empty when it cannot be read.
std::vector<std::string> FileNamesIn(std::string_view windowsDirectory);
bool SameFile(std::string_view firstPath, std::string_view secondPath);   // one existing file

}  // namespace win

// 'GetWindowsDirectory()' - "C:\WINDOWS"; 'GetSystemDirectory()' - "C:\WINDOWS\SYSTEM".
// Both return the length copied (without the zero), or the size needed when the buffer is too small.
UINT GetWindowsDirectory(LPSTR buffer, UINT size);
UINT GetSystemDirectory(LPSTR buffer, UINT size);
