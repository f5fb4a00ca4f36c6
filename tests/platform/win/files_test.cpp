// The _l file calls and OpenFile: results, read-only files, collected writes and a full disk.
#include "platform/win/files.h"

#include "platform/win/paths.h"
#include "platform/win/text_case.h"
#include "tests/platform/win/tiny_disk.h"
#include "tests/support/special_files.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

using namespace testsupport;

namespace {

TEST(FileCalls, WriteSeekReadRoundTrip)
{
    DriveSandbox drive;
    HFILE file = _lcreat("C:\\ROUND.DAT", ATTR_NORMAL);
    ASSERT_NE(file, HFILE_ERROR);
    for (char c : std::string("hello, world")) EXPECT_EQ(_lwrite(file, &c, 1), 1u);   // collected
    EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), 12);
    EXPECT_EQ(_llseek(file, 7, FILE_BEGIN), 7);
    char buffer[16] = {};
    EXPECT_EQ(_lread(file, buffer, sizeof buffer), 5u);
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(_lread(file, buffer, sizeof buffer), 0u);
    EXPECT_EQ(_llseek(file, 5, FILE_BEGIN), 5);
    EXPECT_EQ(_lwrite(file, "", 0), 0u);   // no bytes: the file ends here
    EXPECT_EQ(_llseek(file, 0, FILE_END), 5);
    EXPECT_EQ(_hwrite(file, "!", 1), 1);
    EXPECT_EQ(_lclose(file), 0);
    EXPECT_EQ(ReadFile(drive.host("ROUND.DAT")), "hello!");

    file = _lopen("c:\\round.dat", OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_EQ(_hread(file, buffer, 3), 3);
    EXPECT_EQ(_lwrite(file, "x", 1), static_cast<UINT>(HFILE_ERROR));   // opened for reading
    EXPECT_EQ(_lclose(file), 0);
    EXPECT_EQ(ReadFile(drive.host("ROUND.DAT")), "hello!");
}

TEST(FileCalls, AFileNeverGetsOneOfTheDeviceHandles)
{
    // A program started with its standard input closed: the first file would take descriptor
    // 0, which the programs read as "no file open".
    DriveSandbox drive;
    int savedInput = dup(0);
    ASSERT_GE(savedInput, 0);
    close(0);
    HFILE created = _lcreat("C:\\FIRST.DAT", ATTR_NORMAL);
    HFILE opened = _lopen("C:\\FIRST.DAT", OF_READ);
    dup2(savedInput, 0);
    close(savedInput);
    EXPECT_GE(created, 5);
    EXPECT_GE(opened, 5);
    EXPECT_EQ(_lwrite(created, "x", 1), 1u);
    EXPECT_EQ(_lclose(created), 0);
    EXPECT_EQ(_lclose(opened), 0);
    EXPECT_EQ(ReadFile(drive.host("FIRST.DAT")), "x");
}

TEST(FileCalls, FailuresGiveHfileError)
{
    DriveSandbox drive;
    WriteFile(drive.host("ro.txt"), "keep");
    chmod(drive.host("ro.txt").c_str(), 0444);
    std::filesystem::create_directory(drive.host("dir"));

    struct Case { const char* what; HFILE result; };
    const Case cases[] = {
        {"open a missing file", _lopen("C:\\missing.txt", OF_READ)},
        {"open read-only for writing", _lopen("C:\\RO.TXT", OF_WRITE)},
        {"open read-only for both", _lopen("C:\\RO.TXT", OF_READWRITE)},
        {"create over a read-only file", _lcreat("C:\\ro.txt", ATTR_NORMAL)},
        {"create in a missing folder", _lcreat("C:\\no\\such.txt", ATTR_NORMAL)},
        {"open a folder", _lopen("C:\\dir", OF_READ)},
        {"unmapped drive", _lopen("Q:\\x.txt", OF_READ)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, HFILE_ERROR) << c.what;
    EXPECT_EQ(ReadFile(drive.host("ro.txt")), "keep");
    EXPECT_EQ(_lclose(-1), HFILE_ERROR);

    HFILE readOnly = _lopen("C:\\ro.txt", OF_READ);   // reading a read-only file is fine
    EXPECT_NE(readOnly, HFILE_ERROR);
    _lclose(readOnly);
}

// A FIFO, a folder, a Unix socket and a device are no files a Windows program can open: every
// call fails at once (a FIFO without a peer would hold an open for ever), reports access denied
// and leaves the name as it was; a regular file beside them opens as before.
TEST(FileCalls, NamesThatAreNoFilesAreRefusedAtOnce)
{
    DriveSandbox drive;
    SpecialNames specials(drive.root());
    FifoWatchdog watchdog(specials.of(SpecialKind::Fifo).host);
    WriteFile(drive.host("plain"), "text");

    struct Case { std::string what; std::string path; bool file; bool own; };
    std::vector<Case> cases = {{"a regular file", "C:\\PLAIN", true, true}};
    for (const SpecialName& name : specials.all()) {
        // Its own names by a Windows path in another letter case; the system's device as it is.
        std::string windows = name.own ? win::UpperCaseAZ(win::WindowsPath(name.host)) : name.host;
        cases.push_back({name.what, windows, false, name.own});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + " as " + c.path);
        const char* path = c.path.c_str();
        EXPECT_EQ(win::FileExists(path), c.file);
        for (int mode : {OF_READ, OF_WRITE, OF_READWRITE}) {
            HFILE file = _lopen(path, mode);
            EXPECT_EQ(file != HFILE_ERROR, c.file) << "mode " << mode;
            if (file != HFILE_ERROR) _lclose(file);
        }
        for (UINT style : {OF_EXIST, OF_READ, OF_READWRITE}) {
            OFSTRUCT info{};
            HFILE file = OpenFile(path, &info, style);
            EXPECT_EQ(file != HFILE_ERROR, c.file) << "style " << style;
            if (!c.file) {
                EXPECT_EQ(info.nErrCode, 5) << "style " << style;
            }
            if (file != HFILE_ERROR && style != OF_EXIST) _lclose(file);
        }
        if (!c.own) continue;   // the system's own device is neither emptied nor deleted
        HFILE created = _lcreat(path, ATTR_NORMAL);
        EXPECT_EQ(created != HFILE_ERROR, c.file);
        if (created != HFILE_ERROR) _lclose(created);
        OFSTRUCT info{};
        HFILE made = OpenFile(path, &info, OF_CREATE);
        EXPECT_EQ(made != HFILE_ERROR, c.file);
        if (made != HFILE_ERROR) _lclose(made);
        if (!c.file) {
            EXPECT_EQ(info.nErrCode, 5);
            EXPECT_FALSE(win::DeleteFile(path));
            EXPECT_EQ(OpenFile(path, &info, OF_DELETE), HFILE_ERROR);
        }
    }
    EXPECT_TRUE(specials.Unchanged());
    EXPECT_FALSE(watchdog.fired()) << "a call waited on the FIFO";
    EXPECT_TRUE(win::DeleteFile("C:\\plain"));
}

// OpenFile's search passes over a name that is no file and goes on to the next place.
TEST(OpenFileSearch, ANameThatIsNoFileIsPassedOver)
{
    DriveSandbox drive;
    TempDir cwd;
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(cwd.path());
    win::DriveRoot('C');
    ASSERT_TRUE(MakeFifo(cwd / "job.ini"));
    FifoWatchdog watchdog(cwd / "job.ini");

    OFSTRUCT info{};
    EXPECT_EQ(OpenFile("job.ini", &info, OF_EXIST), HFILE_ERROR);
    EXPECT_EQ(info.nErrCode, 2);
    WriteFile(drive.host("WINDOWS/JOB.INI"), "windows");
    EXPECT_NE(OpenFile("job.ini", &info, OF_EXIST), HFILE_ERROR);
    EXPECT_STREQ(info.szPathName, "C:\\WINDOWS\\JOB.INI");
    EXPECT_FALSE(watchdog.fired());
    std::filesystem::current_path(old);
}

TEST(FileCalls, CreateWithReadOnlyAttribute)
{
    DriveSandbox drive;
    HFILE file = _lcreat("C:\\new.txt", ATTR_READONLY);
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_EQ(_lwrite(file, "abc", 3), 3u);   // the handle itself may write
    EXPECT_EQ(_lclose(file), 0);
    EXPECT_TRUE(win::IsReadOnly("C:\\new.txt"));
    EXPECT_EQ(ReadFile(drive.host("new.txt")), "abc");
}

TEST(FileCalls, AFullDiskShowsAtTheLatestAtClose)
{
    TinyDisk disk;
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    std::string path = disk / "big.dat";
    HFILE file = _lcreat(path.c_str(), ATTR_NORMAL);
    ASSERT_NE(file, HFILE_ERROR);
    bool failed = false;
    const std::string block(1000, 'x');
    for (int i = 0; i < 200 && !failed; ++i)   // 200 KB into 64 KB
        failed = _lwrite(file, block.data(), static_cast<UINT>(block.size())) != block.size();
    bool closeFailed = _lclose(file) == HFILE_ERROR;
    EXPECT_TRUE(failed || closeFailed);

    // Bytes that stay collected fail at close.
    HFILE small = _lcreat((disk / "small.dat").c_str(), ATTR_NORMAL);
    if (small != HFILE_ERROR) {
        EXPECT_EQ(_lwrite(small, "abc", 3), 3u);
        EXPECT_EQ(_lclose(small), HFILE_ERROR);
    }
}

TEST(OpenFileSearch, OrderAndRecord)
{
    DriveSandbox drive;
    TempDir cwd;
    TempDir pathDir;
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(cwd.path());
    ScopedEnv path("PATH", pathDir.path() + ":/usr/bin:/bin");
    win::DriveRoot('C');   // makes C:\WINDOWS\SYSTEM

    WriteFile(cwd / "both.ini", "cwd");
    WriteFile(drive.host("WINDOWS/BOTH.INI"), "windows");
    WriteFile(drive.host("WINDOWS/win.only"), "windows");
    WriteFile(drive.host("WINDOWS/SYSTEM/sys.only"), "system");
    WriteFile(pathDir / "path.only", "path");

    struct Case { const char* name; std::string found; };
    const Case cases[] = {
        {"both.ini", win::WindowsPath(cwd / "both.ini")},   // current directory first
        {"WIN.ONLY", "C:\\WINDOWS\\win.only"},
        {"sys.only", "C:\\WINDOWS\\SYSTEM\\sys.only"},
        {"path.only", pathDir / "path.only"},
    };
    for (const Case& c : cases) {
        OFSTRUCT info{};
        EXPECT_NE(OpenFile(c.name, &info, OF_EXIST), HFILE_ERROR) << c.name;
        EXPECT_EQ(std::string(info.szPathName), c.found) << c.name;
        EXPECT_EQ(info.cBytes, sizeof info);
    }

    OFSTRUCT info{};
    EXPECT_EQ(OpenFile("nowhere.ini", &info, OF_EXIST), HFILE_ERROR);
    EXPECT_EQ(info.nErrCode, 2);
    EXPECT_EQ(OpenFile("C:\\NO\\DIR\\x.ini", &info, OF_EXIST), HFILE_ERROR);
    EXPECT_EQ(info.nErrCode, 3);

    HFILE file = OpenFile("win.only", &info, OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    char buffer[16] = {};
    EXPECT_EQ(_lread(file, buffer, sizeof buffer), 7u);
    EXPECT_STREQ(buffer, "windows");
    _lclose(file);
    std::filesystem::current_path(old);
}

}  // namespace
