// Launcher start: the LauncherCommandLine of a completed job and its start with WinExec.
#pragma once

#include <string_view>

constexpr int kLauncherLineMax = 500;   // characters of a LauncherCommandLine

// What the server shows after a launcher start (a job's, or the setup dialog's test).
constexpr char kLaunchedText[] = "Launched program succesfully!";
constexpr char kLaunchErrorText[] = "Error launching program. Return code = ";   // + the result

// 'LauncherWords' - the five words of a LauncherCommandLine, in their order.
struct LauncherWords {
    std::string_view launcher;   // the queue's launch path
    std::string_view printFile;  // the job's data file, full path
    std::string_view printer;    // the queue's driver with every blank written as '$'
    std::string_view port;       // the queue's port
    std::string_view options;    // the queue's options text, may be empty
};

// 'BuildLauncherCommand()' - writes the five words separated by single blanks, zero-terminated,
// into target. A line that would pass 500 characters is not cut (a cut word would start the
// wrong program or print the wrong file): target is left empty and the result is false.
bool BuildLauncherCommand(const LauncherWords& words, char (&target)[kLauncherLineMax + 1]);

// 'SplitsLauncherWord()' - whether a word would not reach the launcher whole: the launchers
// split their command line at every character with code 32 or below and know no quoting.
bool SplitsLauncherWord(std::string_view word);
