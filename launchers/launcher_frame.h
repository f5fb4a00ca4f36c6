// The launcher frame shared by DX_COOK, QX_COOK, DX_BIN and QX_BIN: settings, log, command line,
// the launcher's steps and its exit code.
#pragma once

#include <string>

// 'LauncherKind' - the four launchers.
enum class LauncherKind { DxCook, QxCook, DxBin, QxBin };

// 'LauncherMain()' - runs one launch on the command line (the words after the program's path)
// and gives the exit code.
int LauncherMain(LauncherKind kind, const std::string& commandLine);

// 'CommandLineOf()' - the command line of a program's arguments, joined by blanks.
std::string CommandLineOf(int argc, char** argv);
