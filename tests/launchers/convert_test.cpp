// Text conversion of the converting launchers: the byte rule, block edges, the temporary file
// and files that cannot be converted completely.
#include "launchers/convert.h"

#include "launchers/launcher_state.h"
#include "tests/platform/win/tiny_disk.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

using namespace testsupport;

namespace {

// 'Convert()' - runs ConvertTextFile on a file with these bytes; the bytes afterwards.
std::string Convert(const TempDir& dir, const std::string& bytes, std::int16_t spaces, std::int16_t lf,
                    const std::string& name = "12345678.dat")
{
    WriteFile(dir / name, bytes);
    PrintFile = dir / name;
    SpacesByTab = spaces;
    ConvertLf = lf;
    ConvertTextFile();
    return ReadFile(dir / name);
}

TEST(ConvertTextFile, ByteRule)
{
    std::string block(1999, 'x');
    struct Case { const char* what; std::string in; std::int16_t spaces; std::int16_t lf; std::string out; };
    const Case cases[] = {
        {"defaults", "a\tb\n", 5, 1, "a     b\r\n"},
        {"CR LF becomes CR CR LF", "x\r\n", 5, 1, "x\r\r\n"},
        {"nothing to do", "a\tb\r\nc\n", 0, 0, "a\tb\r\nc\n"},
        {"empty file", "", 5, 1, ""},
        {"twenty blanks", "\t", 20, 1, std::string(20, ' ')},
        {"LF only", "a\nb", 3, 1, "a\r\nb"},
        {"TAB only", "a\tb", 3, 1, "a   b"},
        {"LF unchanged", "a\n\t", 1, 0, "a\n "},
        {"other bytes pass", std::string("\r\f\x1a\xff\x80", 5), 5, 1, std::string("\r\f\x1a\xff\x80", 5)},
        {"LF ends a block, TAB starts the next", block + "\n\t" + "z", 2, 1, block + "\r\n  z"},
        {"exactly one block", std::string(2000, 'y'), 5, 1, std::string(2000, 'y')},
        {"three reads", std::string(4000, 'y') + "\n", 5, 1, std::string(4000, 'y') + "\r\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        EXPECT_EQ(Convert(dir, c.in, c.spaces, c.lf), c.out) << c.what;
        EXPECT_FALSE(FileExists(dir / "12345678.tmp")) << c.what;
    }
}

TEST(ConvertTextFile, TemporaryPath)
{
    // A name without an extension loses its last four characters all the same.
    TempDir dir;
    EXPECT_EQ(Convert(dir, "a\tb\n", 1, 1, "JOB1"), "a b\r\n");
    EXPECT_FALSE(FileExists(dir / ".tmp"));
}

TEST(ConvertTextFile, FilesThatCannotBeConvertedStay)
{
    // A read-only file: the delete fails, so does the rename; the converted copy stays beside.
    TempDir dir;
    WriteFile(dir / "ro.dat", "a\n");
    chmod((dir / "ro.dat").c_str(), 0444);
    PrintFile = dir / "ro.dat";
    SpacesByTab = 5;
    ConvertLf = 1;
    ConvertTextFile();
    EXPECT_EQ(ReadFile(dir / "ro.dat"), "a\n");
    EXPECT_EQ(ReadFile(dir / "ro.tmp"), "a\r\n");

    // A missing file: nothing is made.
    PrintFile = dir / "missing.dat";
    ConvertTextFile();
    EXPECT_FALSE(FileExists(dir / "missing.tmp"));

    // A file whose temporary path is its own name is not emptied.
    EXPECT_EQ(Convert(dir, "keep\n", 5, 1, "job.tmp"), "keep\n");
}

TEST(ConvertTextFile, AFullDiskNeverReplacesTheFile)
{
    TinyDisk disk("64k");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    std::string text;
    while (text.size() < 30000) text += "a line\twith a tab\n";
    WriteFile(disk / "12345678.dat", text);   // the converted copy does not fit beside it
    PrintFile = disk / "12345678.dat";
    SpacesByTab = 20;
    ConvertLf = 1;
    ConvertTextFile();
    EXPECT_EQ(ReadFile(disk / "12345678.dat"), text);
    EXPECT_FALSE(FileExists(disk / "12345678.tmp"));
}

}  // namespace
