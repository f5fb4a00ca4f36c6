// LauncherCommandLine: five words with single blanks, and no line beyond 500 characters.
#include "server/launch.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs a table of word sets through BuildLauncherCommand and compares both its result and the text
// left in the buffer. A line that would be too long is refused whole, never shortened.
struct LineCase {
    const char* name;
    LauncherWords words;
    bool built;
    std::string line;
};

class LauncherLines : public ::testing::TestWithParam<LineCase> {};

// Four words of 100, one of 96 and four blanks make exactly 500; one more character tips the line
// over.
const std::string k100(100, 'a');
const std::string k96(96, 'b');

}  // namespace

TEST_P(LauncherLines, Line)
{
    // One extra place for the closing zero byte.
    char target[kLauncherLineMax + 1];
    EXPECT_EQ(BuildLauncherCommand(GetParam().words, target), GetParam().built);
    // Read after a refusal too, so the function must leave an empty, terminated string there.
    EXPECT_EQ(std::string(target), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LauncherLines,
    ::testing::Values(
        LineCase{"FiveWordsEmptyOptionsEndInABlank",
                 {"C:\\LPD\\DX_COOK.EXE", "C:\\TMP\\12345678.dat", "Office$Laser$4", "LPT1:", ""},
                 true, "C:\\LPD\\DX_COOK.EXE C:\\TMP\\12345678.dat Office$Laser$4 LPT1: "},
        LineCase{"WithOptions", {"l", "d", "p", "o", "x y"}, true, "l d p o x y"},
        LineCase{"EmptyPrinterAndPortLeaveBlanksSideBySide", {"l", "d", "", "", ""}, true, "l d   "},
        LineCase{"ExactlyFiveHundred", {k100, k100, k100, k100, k96}, true,
                 k100 + " " + k100 + " " + k100 + " " + k100 + " " + k96},
        LineCase{"FiveHundredAndOneIsNotBuilt", {k100, k100, k100, k100, k96 + "c"}, false, ""},
        LineCase{"FiveLongWordsAreNotBuilt",
                 {std::string(255, 'l'), std::string(255, 'd'), std::string(255, 'p'),
                  std::string(255, 'o'), std::string(255, 'x')},
                 false, ""}),
    [](const auto& info) { return std::string(info.param.name); });
