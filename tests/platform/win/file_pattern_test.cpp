// Windows file patterns against host names by DOS rules: "*.*" takes every name, "*." the names
// without an extension, "?" stands for a name part's padding, letter case never counts.
#include "platform/win/file_pattern.h"

#include <gtest/gtest.h>

namespace {

struct PatternCase {
    const char* pattern;
    const char* name;
    bool matches;
};

const PatternCase kPatternCases[] = {
    // "*.*": every name, with or without a dot.
    {"*.*", "notes.txt", true},
    {"*.*", "Makefile", true},
    {"*.*", "README", true},
    {"*.*", "archive.tar.gz", true},
    {"*.*", ".profile", true},
    {"*.*", "trailing.", true},
    {"*", "Makefile", true},
    {"*", "notes.txt", true},
    // "*.": names without an extension only.
    {"*.", "Makefile", true},
    {"*.", "README", true},
    {"*.", "trailing.", true},            // a final dot is no extension
    {"*.", "notes.txt", false},
    {"*.", ".profile", false},
    {"README.", "readme", true},
    {"README.", "readme.txt", false},
    // "*.TXT": the extension, in any letter case; nothing without it.
    {"*.TXT", "notes.txt", true},
    {"*.TXT", "NOTES.TXT", true},
    {"*.TXT", "Notes.Txt", true},
    {"*.txt", "NOTES.TXT", true},
    {"*.TXT", "archive.old.txt", true},
    {"*.TXT", "notes.txt.bak", false},
    {"*.TXT", "notes.text", false},
    {"*.TXT", "txt", false},
    {"*.TXT", "notestxt", false},
    {"*.TXT", ".txt", true},
    // "X.*": the names of X with any extension, and X alone.
    {"README.*", "README", true},
    {"README.*", "readme.md", true},
    {"README.*", "README2", false},
    {"*.EXE", "qx_bin", false},           // a program name without .exe is the dialog's affair
    // '?': one character, or none where the name or its extension ends.
    {"?.TXT", "a.txt", true},
    {"?.TXT", "ab.txt", false},
    {"FILE?.TXT", "file1.txt", true},
    {"FILE?.TXT", "file.txt", true},
    {"FILE?.TXT", "file12.txt", false},
    {"*.T??", "notes.txt", true},
    {"*.T??", "notes.t", true},
    {"*.T??", "notes.tex2", false},
    {"A?B", "a.b", false},                // '?' never takes the dot
    {"A?B", "axb", true},
    {"????????.???", "lineprep", true},
    {"????????.???", "job.dat", true},
    {"*.TXT", "notes", false},
    {"A.B", "a", false},
    {"README.*", "README.", true},
    // Bytes beside A to Z are exact; an empty pattern takes nothing.
    {"\xC4*.TXT", "\xE4.txt", false},
    {"\xC4*.TXT", "\xC4x.txt", true},
    {"", "notes.txt", false},
    {"", "", false},
};

}  // namespace

TEST(FilePattern, DosRulesHoldForEveryCase)
{
    for (const PatternCase& c : kPatternCases)
        EXPECT_EQ(win::MatchesFilePattern(c.name, c.pattern), c.matches)
            << "pattern \"" << c.pattern << "\" against \"" << c.name << "\"";
}

TEST(FilePattern, AFiltersPatternsAreTriedInTurn)
{
    EXPECT_TRUE(win::MatchesFilePatterns("letter.doc", "*.TXT;*.DOC"));
    EXPECT_TRUE(win::MatchesFilePatterns("letter.doc", "*.TXT; *.DOC "));
    EXPECT_TRUE(win::MatchesFilePatterns("notes.txt", "*.TXT;*.DOC"));
    EXPECT_FALSE(win::MatchesFilePatterns("Makefile", "*.TXT;*.DOC"));
    EXPECT_TRUE(win::MatchesFilePatterns("Makefile", "*.TXT;*.*"));
    EXPECT_FALSE(win::MatchesFilePatterns("notes.txt", ""));
    EXPECT_FALSE(win::MatchesFilePatterns("notes.txt", ";;"));
}

TEST(FilePattern, AProgramWithoutExtensionIsListedUnderExe)
{
    EXPECT_TRUE(win::MatchesHostFile("qx_bin", true, "*.EXE"));
    EXPECT_TRUE(win::MatchesHostFile("QX_BIN", true, "QX_?IN.EXE"));
    EXPECT_FALSE(win::MatchesHostFile("qx_bin", false, "*.EXE"));      // not a program
    EXPECT_FALSE(win::MatchesHostFile("run.sh", true, "*.EXE"));       // a program with an extension
    EXPECT_TRUE(win::MatchesHostFile("dx_bin.exe", false, "*.EXE"));   // the name itself
    EXPECT_FALSE(win::MatchesHostFile("qx_bin", true, "*.COM"));
    EXPECT_TRUE(win::MatchesHostFile("notes.txt", false, "*.EXE;*.TXT"));
}
