// Windows file patterns (a file dialog's filters, a directory search's "*.dat") matched against
// host file names by DOS rules, not the shell's.
//
// '*' matches any run of characters, dots too; '?' matches one character, or none where the
// name or its extension ends (DOS pads names with blanks); a dot matches a dot, or the end of a
// name without an extension, so "*.*" is every name and "README.*" takes README; a pattern
// that ends in "." takes only names without an extension ("*." is every name without a dot).
// Letter case never counts (A to Z and a to z fold; other bytes are exact).
#pragma once

#include <string_view>

namespace win {

// 'MatchesFilePattern()' - whether a file name matches one Windows file pattern.
bool MatchesFilePattern(std::string_view name, std::string_view pattern);

// 'MatchesFilePatterns()' - whether a file name matches one of a filter's patterns, written as
// the class library writes them: "*.TXT;*.DOC" (blanks around a pattern do not count).
bool MatchesFilePatterns(std::string_view name, std::string_view patterns);

// 'MatchesHostFile()' - whether a host file is listed under a filter's patterns: its name
// matches, or it is a program whose name has no extension, which WinExec starts as NAME.EXE,
// and that name matches ("*.EXE" lists the launchers qx_bin and dx_bin).
bool MatchesHostFile(std::string_view hostName, bool executable, std::string_view patterns);

}  // namespace win
