// File search on the Windows search path, and the trailing-backslash routine.
#include "shared/search_path.h"

#include "platform/win/paths.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

using namespace testsupport;

namespace {

// Puts the test in a fresh current directory and a PATH of its own for its lifetime.
struct SearchSandbox {
    DriveSandbox drive;
    TempDir cwd;
    TempDir pathDir;
    std::filesystem::path old = std::filesystem::current_path();
    ScopedEnv path{"PATH", pathDir.path()};
    SearchSandbox()
    {
        std::filesystem::current_path(cwd.path());
        win::DriveRoot('C');   // makes C:\WINDOWS
    }
    ~SearchSandbox() { std::filesystem::current_path(old); }
};

TEST(FindOnSearchPath, FindsInSearchOrder)
{
    SearchSandbox box;
    std::string programDir = win::ProgramDirectory();
    std::string programFile = programDir + "/search_order_probe.ini";
    WriteFile(programFile, "program");
    WriteFile(box.pathDir / "search_order_probe.ini", "path");
    WriteFile(box.pathDir / "path_only.ini", "path");

    // The program's directory comes before PATH.
    EXPECT_EQ(FindOnSearchPath("search_order_probe.ini"), programFile);
    EXPECT_EQ(FindOnSearchPath("path_only.ini"), box.pathDir / "path_only.ini");

    // The Windows directory comes before the program's directory.
    WriteFile(box.drive.host("WINDOWS/search_order_probe.ini"), "windows");
    EXPECT_EQ(FindOnSearchPath("search_order_probe.ini"), "C:\\WINDOWS\\search_order_probe.ini");

    // The current directory comes before the Windows directory.
    WriteFile(box.cwd / "search_order_probe.ini", "cwd");
    EXPECT_EQ(FindOnSearchPath("search_order_probe.ini"), box.cwd / "search_order_probe.ini");
    std::filesystem::remove(programFile);
}

TEST(FindOnSearchPath, MissingOrUnreadableGivesTheEmptyText)
{
    SearchSandbox box;
    EXPECT_EQ(FindOnSearchPath("found_nowhere.ini"), "");
    EXPECT_EQ(FindOnSearchPath(""), "");
    WriteFile(box.cwd / "locked.ini", "x");
    chmod((box.cwd / "locked.ini").c_str(), 0);
    if (getuid() != 0) {
        EXPECT_EQ(FindOnSearchPath("locked.ini"), "");   // root reads anything
    }
}

TEST(FirstSearchPlace, IsTheCurrentDirectoryWhereTheSearchThenFindsTheFile)
{
    SearchSandbox box;
    WriteFile(box.drive.host("WINDOWS/first_place_probe.ini"), "windows");
    std::string first = FirstSearchPlace("first_place_probe.ini");
    EXPECT_EQ(first, box.cwd / "first_place_probe.ini") << "also while a later place holds the file";
    WriteFile(first, "cwd");
    EXPECT_EQ(FindOnSearchPath("first_place_probe.ini"), first);

    // Under the mapped drive C: the path is a Windows one.
    std::filesystem::create_directories(box.drive.host("WORK"));
    std::filesystem::current_path(box.drive.host("WORK"));
    EXPECT_EQ(FirstSearchPlace("first_place_probe.ini"), "C:\\WORK\\first_place_probe.ini");
}

TEST(StripTrailingBackslash, RemovesOneBackslash)
{
    struct Case { std::string path; std::string expected; };
    const Case cases[] = {
        {"C:\\TMP\\", "C:\\TMP"}, {"C:\\", "C:"}, {"C:\\TMP", "C:\\TMP"}, {"", ""},
        {"C:\\TMP\\\\", "C:\\TMP\\"},
    };
    for (Case c : cases) {
        StripTrailingBackslash(c.path);
        EXPECT_EQ(c.path, c.expected);
    }
}

}  // namespace
