// The _l file calls and OpenFile: results, read-only files, collected writes, reads served from
// a read ahead, and a full disk.
#include "platform/win/files.h"

#include "platform/win/paths.h"
#include "platform/win/text_case.h"
#include "tests/platform/win/tiny_disk.h"
#include "tests/support/special_files.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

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

// 'Pattern()' - count bytes that differ from their neighbours, so a byte out of place shows.
std::string Pattern(std::size_t count, unsigned seed = 0)
{
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>(i * 131 + (i >> 11) + seed);
    return bytes;
}

// 'ReadInPieces()' - the file's bytes from the handle's position on, read 'piece' bytes at a time.
std::string ReadInPieces(HFILE file, std::size_t piece)
{
    std::string bytes;
    std::string buffer(piece, '\0');
    for (;;) {
        UINT got = _lread(file, buffer.data(), static_cast<UINT>(piece));
        if (got == 0 || got == static_cast<UINT>(HFILE_ERROR))
            return bytes;
        bytes.append(buffer.data(), got);
    }
}

TEST(FileReads, SmallAndLargeReadsGiveTheFileInOrder)
{
    // Pieces that end inside a read ahead, exactly at its end and beyond it, and reads of the
    // read ahead's size and more that go to the file at once.
    DriveSandbox drive;
    const std::string content = Pattern(3 * 65536 + 1234);
    WriteFile(drive.host("PIECES.DAT"), content);
    for (std::size_t piece : {1u, 2000u, 4096u, 65535u, 65536u, 65537u, 300000u}) {
        HFILE file = _lopen("C:\\PIECES.DAT", OF_READ);
        ASSERT_NE(file, HFILE_ERROR);
        EXPECT_EQ(ReadInPieces(file, piece), content) << "pieces of " << piece;
        EXPECT_EQ(_lread(file, nullptr, 0), 0u);
        EXPECT_EQ(_lclose(file), 0);
    }

    // _hread mixes with _lread on one handle.
    HFILE file = _lopen("C:\\PIECES.DAT", OF_READ);
    std::string buffer(100000, '\0');
    EXPECT_EQ(_lread(file, buffer.data(), 10), 10u);
    EXPECT_EQ(_hread(file, buffer.data() + 10, 99990), 99990);
    EXPECT_EQ(buffer, content.substr(0, 100000));
    EXPECT_EQ(_lclose(file), 0);
}

TEST(FileReads, ASeekAfterReadsReadsFromTheNewPosition)
{
    // Positions behind, inside and beyond the bytes read so far, by each origin; each seek's
    // result and the bytes that follow it.
    DriveSandbox drive;
    const std::string content = Pattern(200000, 7);
    WriteFile(drive.host("SEEK.DAT"), content);
    struct Case {
        const char* what;
        LONG offset;
        int origin;
        LONG position;
    };
    const Case cases[] = {
        {"back to the start", 0, FILE_BEGIN, 0},
        {"back within the piece", 1500, FILE_BEGIN, 1500},
        {"to where reading stopped", 2000, FILE_BEGIN, 2000},
        {"ahead within the read ahead", 60000, FILE_BEGIN, 60000},
        {"beyond the read ahead", 150000, FILE_BEGIN, 150000},
        {"back by the current", -500, FILE_CURRENT, 1500},
        {"ahead by the current", 70000, FILE_CURRENT, 72000},
        {"nowhere by the current", 0, FILE_CURRENT, 2000},
        {"from the end", -10, FILE_END, 199990},
    };
    for (const Case& c : cases) {
        HFILE file = _lopen("C:\\SEEK.DAT", OF_READ);
        ASSERT_NE(file, HFILE_ERROR);
        char piece[2000];
        ASSERT_EQ(_lread(file, piece, sizeof piece), sizeof piece);
        EXPECT_EQ(_llseek(file, c.offset, c.origin), c.position) << c.what;
        EXPECT_EQ(ReadInPieces(file, 2000), content.substr(static_cast<std::size_t>(c.position))) << c.what;
        EXPECT_EQ(win::Seek64(file, c.position, FILE_BEGIN), c.position) << c.what;
        EXPECT_EQ(ReadInPieces(file, 777), content.substr(static_cast<std::size_t>(c.position))) << c.what;
        EXPECT_EQ(_lclose(file), 0);
    }

    // A seek that fails leaves the position where reading stopped.
    HFILE file = _lopen("C:\\SEEK.DAT", OF_READ);
    char piece[2000];
    ASSERT_EQ(_lread(file, piece, sizeof piece), sizeof piece);
    EXPECT_EQ(_llseek(file, -5000, FILE_CURRENT), HFILE_ERROR);
    EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), 2000);
    EXPECT_EQ(ReadInPieces(file, 2000), content.substr(2000));
    EXPECT_EQ(_lclose(file), 0);
}

TEST(FileReads, AFileChangedBetweenReadsIsReadAsItIsNow)
{
    // Another program cuts the file, or writes into it, while a handle reads it piece after
    // piece: the next piece, and a seek back among the bytes read, see the file as it is now.
    DriveSandbox drive;
    const std::string content = Pattern(100000, 5);
    const std::string path = drive.host("CHANGED.DAT");
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string expected;   // from byte 2000 on
    };
    const std::string rewritten = "rewritten in place";
    const Case cases[] = {
        {"cut", [&] { std::filesystem::resize_file(path, 5001); }, content.substr(2000, 3001)},
        {"written", [&] {
             std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
             out.seekp(2500);
             out.write(rewritten.data(), static_cast<std::streamsize>(rewritten.size()));
         },
         content.substr(2000, 500) + rewritten + content.substr(2500 + rewritten.size())},
    };
    for (const Case& c : cases) {
        for (bool seekBack : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (seekBack ? ", then a seek back" : ""));
            WriteFile(path, content);
            HFILE file = _lopen("C:\\CHANGED.DAT", OF_READ);
            ASSERT_NE(file, HFILE_ERROR);
            char piece[2000];
            ASSERT_EQ(_lread(file, piece, sizeof piece), sizeof piece);
            if (seekBack) {
                ASSERT_EQ(_lread(file, piece, 1000), 1000u);
            }
            // A change by another program shows in the file's modification time only once
            // the clock has moved on.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            c.change();
            if (seekBack) {
                EXPECT_EQ(_llseek(file, 2000, FILE_BEGIN), 2000);
            }
            EXPECT_EQ(ReadInPieces(file, 2000), c.expected);
            EXPECT_EQ(_lclose(file), 0);
        }
    }
}

TEST(FileReads, ReadsAndWritesOfOneHandleSeeEachOthersBytes)
{
    DriveSandbox drive;
    const std::string content = Pattern(100000, 3);
    WriteFile(drive.host("MIXED.DAT"), content);
    HFILE file = _lopen("C:\\MIXED.DAT", OF_READWRITE);
    ASSERT_NE(file, HFILE_ERROR);

    // A write after reads goes where the reading stopped, not where the read ahead ended.
    char piece[2000];
    ASSERT_EQ(_lread(file, piece, sizeof piece), sizeof piece);
    EXPECT_EQ(_lwrite(file, "WRITTEN", 7), 7u);
    EXPECT_EQ(_llseek(file, 0, FILE_CURRENT), 2007);
    ASSERT_EQ(_lread(file, piece, 10), 10u);
    EXPECT_EQ(std::string(piece, 10), content.substr(2007, 10));

    // A read after writes sees them, also those still collected.
    EXPECT_EQ(_llseek(file, 1990, FILE_BEGIN), 1990);
    ASSERT_EQ(_lread(file, piece, 20), 20u);
    EXPECT_EQ(std::string(piece, 20), content.substr(1990, 10) + "WRITTEN" + content.substr(2007, 3));
    EXPECT_EQ(_lwrite(file, "abc", 3), 3u);
    EXPECT_EQ(_llseek(file, 2010, FILE_BEGIN), 2010);
    ASSERT_EQ(_lread(file, piece, 5), 5u);
    EXPECT_EQ(std::string(piece, 5), "abc" + content.substr(2013, 2));

    // A write of no bytes after reads ends the file where reading stopped.
    EXPECT_EQ(_llseek(file, 50000, FILE_BEGIN), 50000);
    ASSERT_EQ(_lread(file, piece, 100), 100u);
    EXPECT_EQ(_lwrite(file, "", 0), 0u);
    EXPECT_EQ(_lclose(file), 0);
    std::string expected = content.substr(0, 50100);
    expected.replace(2000, 7, "WRITTEN");
    expected.replace(2010, 3, "abc");
    EXPECT_EQ(ReadFile(drive.host("MIXED.DAT")), expected);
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
