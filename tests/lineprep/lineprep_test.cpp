// LINEPREP as a program: conversion in place, argument rules, exit codes and error reports,
// the temporary file and a full disk.
#include "tests/platform/win/tiny_disk.h"
#include "tests/support/special_files.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// 'Lineprep()' - runs the program with these words in the folder, drive C: kept in a sandbox.
ProcessResult Lineprep(const std::vector<std::string>& words, const std::string& cwd, const std::string& driveC)
{
    // The words go in as separate argv entries, so a blank or TAB inside one of them is still
    // there when the program sees it; the argument-splitting checks depend on that.
    std::vector<std::string> argv{Program("lineprep")};
    argv.insert(argv.end(), words.begin(), words.end());
    RunOptions options;
    options.cwd = cwd;
    options.env["WIN16_DRIVE_C"] = driveC;
    return RunProcess(argv, options);
}

TEST(Lineprep, ConvertsInPlaceWithTheArgumentRules)
{
    struct Case { const char* what; std::string in; std::string spaces; std::string lf; std::string out; };
    // The first case traced: the TAB in "a\tb\n" becomes five blanks and the LF gains a CR, which
    // gives "a     b\r\n". An LF that already follows a CR gains one as well, hence "x\r\r\n".
    const Case cases[] = {
        {"defaults", "a\tb\n", "5", "1", "a     b\r\n"},
        {"CR LF becomes CR CR LF", "x\r\n", "5", "1", "x\r\r\n"},
        {"abc gives 0: TAB kept", "a\tb", "abc", "1", "a\tb"},
        {"-1 gives 5", "\t", "-1", "1", std::string(5, ' ')},
        {"$10 gives 16", "\t", "$10", "1", std::string(16, ' ')},
        {"99 gives 20", "\t", "99", "1", std::string(20, ' ')},
        {"a huge number gives 20", "\t", "99999999999", "1", std::string(20, ' ')},
        {"LF flag not a number: LF kept", "a\n", "5", "yes", "a\n"},
        {"LF flag 2 gives 1", "a\n", "5", "2", "a\r\n"},
        {"LF flag -1 gives 0", "a\n", "5", "-1", "a\n"},
        {"many blocks", std::string(4500, 'x') + "\n", "5", "1", std::string(4500, 'x') + "\r\n"},
    };
    for (const Case& c : cases) {
        // A fresh folder per case keeps a temporary file left by one case from being blamed on the
        // next.
        TempDir dir;
        WriteFile(dir / "FILE.TXT", c.in);
        ProcessResult result = Lineprep({dir / "FILE.TXT", c.spaces, c.lf}, dir.path(), dir.path());
        EXPECT_EQ(result.exitCode, 0) << c.what;
        EXPECT_EQ(result.out, "") << c.what;
        EXPECT_EQ(ReadFile(dir / "FILE.TXT"), c.out) << c.what;
        EXPECT_FALSE(FileExists(dir / "FILE.tmp")) << c.what;
    }
}

// The exit code is 0 here just as after a conversion, so the unchanged file is what shows that
// nothing was done.
TEST(Lineprep, WrongNumberOfArgumentsDoesNothing)
{
    TempDir dir;
    WriteFile(dir / "f.txt", "a\tb\n");
    // The last call is a single argument that splits into four words, one more than the three the
    // program takes.
    const std::vector<std::vector<std::string>> calls = {
        {}, {dir / "f.txt", "5"}, {dir / "f.txt", "5", "1", "extra"}, {dir / "f.txt 5 1 extra"},
    };
    for (const auto& words : calls) {
        ProcessResult result = Lineprep(words, dir.path(), dir.path());
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(ReadFile(dir / "f.txt"), "a\tb\n");
    }
    // Words are split at blanks and control codes inside an argument too.
    ProcessResult result = Lineprep({dir / "f.txt\t5", "1"}, dir.path(), dir.path());
    // Two arguments split into three words, path, 5 and 1, so this call does convert.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "f.txt"), "a     b\r\n");
}

TEST(Lineprep, FailuresEndWithTheDosErrorNumber)
{
    TempDir dir;
    WriteFile(dir / "ro.txt", "a\n");
    // Root passes the permission bits when opening a file, so error 5 for root has to come from
    // the mode itself, not from a failed open.
    chmod((dir / "ro.txt").c_str(), 0444);
    WriteFile(dir / "job.tmp", "keep\n");
    std::filesystem::create_directory(dir / "blocked.tmp");
    WriteFile(dir / "blocked.txt", "a\n");
    ASSERT_TRUE(MakeFifo(dir / "pipe.txt"));
    std::filesystem::create_directory(dir / "folder.txt");
    ASSERT_TRUE(MakeFifo(dir / "piped.tmp"));
    WriteFile(dir / "piped.txt", "a\n");

    // tempLeft is a path that must not exist afterwards. It is empty where the temporary name is
    // taken beforehand by the file itself, a folder or a FIFO, since that entry is meant to stay.
    struct Case { const char* what; std::string path; int exitCode; std::string tempLeft; };
    const Case cases[] = {
        {"missing file", dir / "missing.txt", 2, dir / "missing.tmp"},
        {"missing folder", dir / "no/such.txt", 3, dir / "no/such.tmp"},
        {"read-only file, even for root", dir / "ro.txt", 5, dir / "ro.tmp"},
        {"temporary path is the file itself", dir / "job.tmp", 5, ""},
        {"temporary file cannot be made", dir / "blocked.txt", 5, ""},
        {"a FIFO is no file", dir / "pipe.txt", 5, dir / "pipe.tmp"},
        {"a folder is no file", dir / "folder.txt", 5, dir / "folder.tmp"},
        {"temporary path is a FIFO", dir / "piped.txt", 5, ""},
    };
    for (const Case& c : cases) {
        ProcessResult result = Lineprep({c.path, "5", "1"}, dir.path(), dir.path());
        // Opening a FIFO without a peer can block for good, so a hang shows up here as a timeout.
        EXPECT_FALSE(result.timedOut) << c.what;
        EXPECT_EQ(result.exitCode, c.exitCode) << c.what;
        EXPECT_NE(result.out.find("error " + std::to_string(c.exitCode)), std::string::npos) << c.what << ": " << result.out;
        EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << c.what;
        if (!c.tempLeft.empty()) {
            EXPECT_FALSE(FileExists(c.tempLeft)) << c.what;
        }
    }
    EXPECT_EQ(ReadFile(dir / "ro.txt"), "a\n");
    EXPECT_EQ(ReadFile(dir / "job.tmp"), "keep\n");
    EXPECT_EQ(ReadFile(dir / "blocked.txt"), "a\n");
    EXPECT_EQ(ReadFile(dir / "piped.txt"), "a\n");
    // Still being FIFOs shows that neither was removed nor replaced by a regular file.
    EXPECT_TRUE(IsKind(dir / "pipe.txt", SpecialKind::Fifo));
    EXPECT_TRUE(IsKind(dir / "piped.tmp", SpecialKind::Fifo));
}

TEST(Lineprep, ShortPathUsesTmpInTheCurrentDirectory)
{
    TempDir dir;
    WriteFile(dir / "A.B", "a\tb\n");
    ProcessResult result = Lineprep({"A.B", "1", "1"}, dir.path(), dir.path());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(ReadFile(dir / "A.B"), "a b\r\n");
    EXPECT_FALSE(FileExists(dir / ".tmp"));

    // With a folder named .tmp in the way the report names it.
    std::filesystem::create_directory(dir / ".tmp");
    result = Lineprep({"A.B", "1", "1"}, dir.path(), dir.path());
    EXPECT_EQ(result.exitCode, 5);
    // The blank before the name tells a bare ".tmp" from the tail of a longer name such as
    // "A.tmp".
    EXPECT_NE(result.out.find(" .tmp"), std::string::npos) << result.out;
}

TEST(Lineprep, AFullDiskNeverReplacesTheFile)
{
    TinyDisk disk("64k");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    // Whole 18-byte lines are added until 30006 bytes are reached, 1667 lines. With 20 blanks for
    // the TAB and a CR added, a line grows to 38 bytes and the result to 63346, which does not fit
    // in 64k beside the original.
    std::string text;
    while (text.size() < 30000) text += "a line\twith a tab\n";
    WriteFile(disk / "BIG.TXT", text);
    ProcessResult result = Lineprep({disk / "BIG.TXT", "20", "1"}, disk.path(), disk.path());
    EXPECT_EQ(result.exitCode, 29);   // write fault
    EXPECT_NE(result.out.find("error 29"), std::string::npos) << result.out;
    EXPECT_EQ(ReadFile(disk / "BIG.TXT"), text);
}

}  // namespace
