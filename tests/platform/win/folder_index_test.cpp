// The case-blind lookup of the path mapping in small folders and in large ones (whose names the
// mapping keeps): names found whatever their letter case after creates, renames and deletes by
// this process, by plain system calls and by other processes, changes made in quick succession,
// many folders, a folder replaced under its path, and lookups from several threads.
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "platform/win/text_case.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace testsupport;

namespace {

namespace fs = std::filesystem;

constexpr int kLargeFolder = 1000;   // names in a folder the mapping keeps
constexpr int kSmallFolder = 10;     // names in a folder it reads at each lookup

// 'Fill()' - 'count' files F00000.DAT ... in the host folder.
void Fill(const std::string& folder, int count)
{
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%05d.DAT", i);
        std::ofstream(folder + "/" + name) << "x";
    }
}

// 'Shell()' - runs the command in another process; whether it succeeded.
bool Shell(const std::string& command)
{
    return RunProcess({"/bin/sh", "-c", command}).exitCode == 0;
}

// 'Touch()' - a new empty file made with a plain system call.
void Touch(const std::string& hostPath)
{
    int fd = ::open(hostPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << hostPath;
    ::close(fd);
}

// The rules hold alike in a folder of few names and in one of many.
class CaseBlindLookup : public ::testing::TestWithParam<int> {
protected:
    DriveSandbox drive;
    std::string folder = drive.host("Spool");

    CaseBlindLookup() { Fill(folder, GetParam()); }

    // 'Found()' - the host path that the Windows path maps to.
    static std::string Found(const std::string& windowsPath) { return win::HostPath(windowsPath); }
    std::string Host(const std::string& name) const { return folder + "/" + name; }
};

TEST_P(CaseBlindLookup, ChangesByTheFileCallsAreSeenAtOnce)
{
    ASSERT_EQ(Found("C:\\SPOOL\\F00003.dat"), Host("F00003.DAT"));

    // Created.
    HFILE file = _lcreat("C:\\spool\\New.Job", ATTR_NORMAL);
    ASSERT_NE(file, HFILE_ERROR);
    _lclose(file);
    EXPECT_EQ(Found("C:\\SPOOL\\NEW.JOB"), Host("New.Job"));
    EXPECT_TRUE(win::FileExists("c:\\spool\\new.job"));

    // Renamed: the new name in any case, the old one no more.
    ASSERT_TRUE(win::RenameFile("C:\\SPOOL\\new.job", "C:\\Spool\\Moved.Job"));
    EXPECT_EQ(Found("C:\\SPOOL\\MOVED.JOB"), Host("Moved.Job"));
    EXPECT_FALSE(win::FileExists("C:\\SPOOL\\NEW.JOB"));
    EXPECT_EQ(Found("C:\\SPOOL\\NEW.JOB"), Host("NEW.JOB")) << "a missing name is taken as written";

    // Deleted.
    ASSERT_TRUE(win::DeleteFile("C:\\SPOOL\\moved.JOB"));
    EXPECT_FALSE(win::FileExists("C:\\SPOOL\\MOVED.JOB"));
    EXPECT_EQ(Found("C:\\SPOOL\\MOVED.JOB"), Host("MOVED.JOB"));
}

TEST_P(CaseBlindLookup, ChangesByPlainSystemCallsAreSeenAtOnce)
{
    EXPECT_EQ(Found("C:\\SPOOL\\LATE.DAT"), Host("LATE.DAT"));   // looked for before it exists
    Touch(Host("late.dat"));
    EXPECT_EQ(Found("C:\\SPOOL\\LATE.DAT"), Host("late.dat"));
    ASSERT_EQ(::rename(Host("late.dat").c_str(), Host("Later.Dat").c_str()), 0);
    EXPECT_EQ(Found("C:\\SPOOL\\LATE.DAT"), Host("LATE.DAT"));
    EXPECT_EQ(Found("C:\\SPOOL\\later.dat"), Host("Later.Dat"));
    ASSERT_EQ(::unlink(Host("Later.Dat").c_str()), 0);
    EXPECT_FALSE(win::FileExists("C:\\SPOOL\\LATER.DAT"));

    // A folder made, and a file moved in from another folder.
    ASSERT_EQ(::mkdir(Host("Sub").c_str(), 0777), 0);
    EXPECT_TRUE(win::DirectoryExists("C:\\SPOOL\\SUB"));
    Touch(drive.host("outside.dat"));
    ASSERT_EQ(::rename(drive.host("outside.dat").c_str(), Host("Inside.Dat").c_str()), 0);
    EXPECT_EQ(Found("C:\\SPOOL\\INSIDE.DAT"), Host("Inside.Dat"));
    EXPECT_FALSE(win::FileExists("C:\\OUTSIDE.DAT"));
}

TEST_P(CaseBlindLookup, ChangesByOtherProcessesAreSeenBetweenTwoLookups)
{
    EXPECT_FALSE(win::FileExists("C:\\SPOOL\\CHILD.DAT"));
    ASSERT_TRUE(Shell("touch '" + Host("Child.dat") + "'"));
    EXPECT_EQ(Found("C:\\SPOOL\\CHILD.DAT"), Host("Child.dat"));
    ASSERT_TRUE(Shell("mv '" + Host("Child.dat") + "' '" + Host("child.TXT") + "'"));
    EXPECT_FALSE(win::FileExists("C:\\SPOOL\\CHILD.DAT"));
    EXPECT_EQ(Found("C:\\SPOOL\\CHILD.txt"), Host("child.TXT"));
    ASSERT_TRUE(Shell("rm '" + Host("child.TXT") + "' '" + Host("F00001.DAT") + "'"));
    EXPECT_FALSE(win::FileExists("C:\\SPOOL\\CHILD.TXT"));
    EXPECT_FALSE(win::FileExists("C:\\SPOOL\\f00001.dat"));
    EXPECT_TRUE(win::FileExists("C:\\SPOOL\\f00002.dat"));
}

// Changes closer together than the file system's time stamps can tell apart.
TEST_P(CaseBlindLookup, ChangesInQuickSuccessionAreEachSeen)
{
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE(i);
        const std::string name = "Quick" + std::to_string(i);
        Touch(Host(name));
        ASSERT_EQ(Found("C:\\SPOOL\\" + win::UpperCaseAZ(name)), Host(name));
        ASSERT_EQ(::unlink(Host(name).c_str()), 0);
        Touch(Host(win::LowerCaseAZ(name)));
        ASSERT_EQ(Found("C:\\SPOOL\\" + win::UpperCaseAZ(name)), Host(win::LowerCaseAZ(name)));
        ASSERT_EQ(::unlink(Host(win::LowerCaseAZ(name)).c_str()), 0);
        ASSERT_FALSE(win::FileExists("C:\\SPOOL\\" + name));
    }
}

// Among names that differ only in letter case the exact one wins, else the smallest.
TEST_P(CaseBlindLookup, TheExactNameFirstThenTheSmallest)
{
    for (const char* name : {"abc.dat", "ABC.dat", "Abc.dat"}) Touch(Host(name));
    EXPECT_EQ(Found("C:\\SPOOL\\abc.dat"), Host("abc.dat"));
    EXPECT_EQ(Found("C:\\SPOOL\\aBC.DAT"), Host("ABC.dat"));
    ASSERT_EQ(::unlink(Host("ABC.dat").c_str()), 0);
    EXPECT_EQ(Found("C:\\SPOOL\\aBC.DAT"), Host("Abc.dat"));
    ASSERT_EQ(::unlink(Host("Abc.dat").c_str()), 0);
    EXPECT_EQ(Found("C:\\SPOOL\\aBC.DAT"), Host("abc.dat"));
}

// A folder renamed away and another put under its path: lookups see the new one; the old one,
// under its new name, keeps its own names.
TEST_P(CaseBlindLookup, AFolderReplacedUnderItsPathIsTheNewOne)
{
    Touch(Host("Old.Only"));
    EXPECT_TRUE(win::FileExists("C:\\SPOOL\\OLD.ONLY"));
    ASSERT_EQ(::rename(folder.c_str(), drive.host("Before").c_str()), 0);
    Fill(folder, GetParam());
    Touch(Host("New.Only"));
    EXPECT_FALSE(win::FileExists("C:\\SPOOL\\OLD.ONLY"));
    EXPECT_TRUE(win::FileExists("C:\\SPOOL\\NEW.ONLY"));
    EXPECT_TRUE(win::FileExists("C:\\BEFORE\\OLD.ONLY"));
    EXPECT_FALSE(win::FileExists("C:\\BEFORE\\NEW.ONLY"));

    // Removed and made anew.
    fs::remove_all(folder);
    EXPECT_FALSE(win::FileExists("C:\\SPOOL\\NEW.ONLY"));
    Fill(folder, GetParam());
    EXPECT_FALSE(win::FileExists("C:\\SPOOL\\NEW.ONLY"));
    EXPECT_TRUE(win::FileExists("C:\\SPOOL\\F00000.DAT"));
}

TEST_P(CaseBlindLookup, RelativePathsInTheCurrentFolder)
{
    fs::path old = fs::current_path();
    fs::current_path(folder);
    Touch(Host("Here.Dat"));
    EXPECT_EQ(Found("HERE.DAT"), "Here.Dat");
    ASSERT_EQ(::unlink(Host("Here.Dat").c_str()), 0);
    EXPECT_EQ(Found("HERE.DAT"), "HERE.DAT");
    fs::current_path(old);
}

// Several threads create, look up and delete names in the one folder at the same time.
TEST_P(CaseBlindLookup, LookupsFromSeveralThreads)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 100;
    std::vector<std::thread> threads;
    std::vector<int> wrong(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                const std::string name = "T" + std::to_string(t) + "n" + std::to_string(i) + ".dat";
                const std::string windows = "C:\\SPOOL\\" + win::UpperCaseAZ(name);
                HFILE file = _lcreat(("C:\\SPOOL\\" + name).c_str(), ATTR_NORMAL);
                if (file == HFILE_ERROR) ++wrong[t];
                else _lclose(file);
                if (win::HostPath(windows) != Host(name)) ++wrong[t];
                if (!win::DeleteFile(windows)) ++wrong[t];
                if (win::FileExists(windows)) ++wrong[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

INSTANTIATE_TEST_SUITE_P(FolderSizes, CaseBlindLookup, ::testing::Values(kSmallFolder, kLargeFolder),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == kSmallFolder ? std::string("SmallFolder") : std::string("LargeFolder");
                         });

// More large folders than the mapping keeps at a time, each changed while others were looked
// into: every lookup still gives each folder's own names.
TEST(CaseBlindLookupMany, ManyLargeFolders)
{
    constexpr int kFolders = 40;
    DriveSandbox drive;
    for (int f = 0; f < kFolders; ++f) Fill(drive.host("D" + std::to_string(f)), 300);
    for (int pass = 0; pass < 3; ++pass) {
        for (int f = 0; f < kFolders; ++f) {
            SCOPED_TRACE("pass " + std::to_string(pass) + " folder " + std::to_string(f));
            const std::string windows = "C:\\d" + std::to_string(f) + "\\";
            const std::string host = drive.host("D" + std::to_string(f)) + "/";
            const std::string mine = "Pass" + std::to_string(pass);
            const std::string before = "Pass" + std::to_string(pass - 1);
            EXPECT_EQ(win::HostPath(windows + "f00299.dat"), host + "F00299.DAT");
            EXPECT_EQ(win::FileExists(windows + "PASS" + std::to_string(pass - 1)), pass > 0);
            Touch(host + mine);
            if (pass > 0) {
                ASSERT_EQ(::unlink((host + before).c_str()), 0);
            }
            EXPECT_EQ(win::HostPath(windows + "PASS" + std::to_string(pass)), host + mine);
            EXPECT_FALSE(win::FileExists(windows + "PASS" + std::to_string(pass - 1)));
        }
    }
}

// More changes between two lookups than the system holds reports of: the lookup is still right.
TEST(CaseBlindLookupMany, MoreChangesThanTheSystemReportsAtOnce)
{
    DriveSandbox drive;
    const std::string folder = drive.host("Big");
    Fill(folder, kLargeFolder);
    EXPECT_TRUE(win::FileExists("C:\\BIG\\F00000.DAT"));
    int held = 16384;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> held;
    const int changes = std::min(held, 200000) / 2 + 100;   // each file made and removed
    for (int i = 0; i < changes; ++i) {
        const std::string name = folder + "/c" + std::to_string(i);
        Touch(name);
        ::unlink(name.c_str());
    }
    Touch(folder + "/After.Flood");
    ASSERT_EQ(::unlink((folder + "/F00000.DAT").c_str()), 0);
    EXPECT_EQ(win::HostPath("C:\\BIG\\AFTER.FLOOD"), folder + "/After.Flood");
    EXPECT_FALSE(win::FileExists("C:\\BIG\\F00000.DAT"));
    EXPECT_FALSE(win::FileExists("C:\\BIG\\C5"));
    EXPECT_TRUE(win::FileExists("C:\\BIG\\F00001.DAT"));
}

}  // namespace
