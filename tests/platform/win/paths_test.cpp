// Drive and path mapping: drive letters, letter case, separators, the Windows directories and
// the file-system helpers.
#include "platform/win/paths.h"

#include "tests/support/locale_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

using namespace testsupport;

namespace {

// Expected host paths are built from the sandbox's own root, so the cases hold wherever that root
// lies. Each level is looked up in turn: in C:\tmp\JOB.DAT the drive gives the root, tmp finds TMP
// and JOB.DAT finds Job.Dat.
TEST(PathMapping, DriveLetterCaseAndSeparatorsNameOneDirectory)
{
    DriveSandbox drive;
    // The upper-case folder must exist before the table runs: a level that is not found keeps the
    // spelling it was given, so c:\tmp would map to tmp and not to TMP.
    ASSERT_TRUE(win::CreateDirectory("C:\\TMP"));
    WriteFile(drive.host("TMP/Job.Dat"), "x");

    struct Case { const char* windowsPath; std::string host; };
    const Case cases[] = {
        {"C:\\TMP", drive.host("TMP")},
        {"c:\\tmp", drive.host("TMP")},
        {"c:/Tmp/", drive.host("TMP")},
        {"C:\\tmp\\JOB.DAT", drive.host("TMP/Job.Dat")},
        {"C:\\tmp\\New.Name", drive.host("TMP/New.Name")},           // new names as written
        {"C:\\Missing\\Sub\\File", drive.host("Missing/Sub/File")},
        {"C:", drive.root()},
        {"/var/spool/lpd", "/var/spool/lpd"},                         // native paths pass through
        {"\\var\\spool", "/var/spool"},
    };
    for (const Case& c : cases) EXPECT_EQ(win::HostPath(c.windowsPath), c.host) << c.windowsPath;
    EXPECT_TRUE(win::FileExists("c:\\TMP\\job.dat"));
    EXPECT_TRUE(win::DirectoryExists("c:\\tmp"));
    // A folder is found by its path but does not count as a file.
    EXPECT_FALSE(win::FileExists("c:\\tmp"));
}

// The case-blind lookup folds A to Z alone: under Latin-5 Turkish, where the C library folds
// I to a dotless i, "file.dat" still finds FILE.DAT and drive i: is still a drive.
TEST(PathMapping, LetterCaseOfNamesDoesNotFollowTheLocale)
{
    DriveSandbox drive;
    WriteFile(drive.host("FILE.DAT"), "x");
    // Drive I: gets the same root as C:, so both letters must reach the one FILE.DAT.
    ScopedEnv driveI("WIN16_DRIVE_I", drive.root());
    ScopedLocale turkish("tr_TR", "ISO-8859-9");
    // Without the Turkish locale the expectations below would pass without showing anything, so
    // the test stops here.
    ASSERT_TRUE(turkish.ok());
    EXPECT_EQ(win::HostPath("C:\\file.dat"), drive.host("FILE.DAT"));
    EXPECT_EQ(win::HostPath("i:\\File.Dat"), drive.host("FILE.DAT"));
}

// Every missing level is made; what exists, a drive alone and trailing separators are no
// failure; a level that cannot be made is.
TEST(FileHelpers, ForceDirectoriesMakesEveryMissingLevel)
{
    DriveSandbox drive;
    struct Case { const char* windowsPath; bool made; const char* host; };
    // The rows run in order on one sandbox: the third finds the SPOOL and A made by the first, so
    // its new folder lands in SPOOL/A/C and no lower-case twin appears.
    const Case cases[] = {
        {"C:\\SPOOL\\A\\B", true, "SPOOL/A/B"},
        {"C:\\SPOOL\\A\\B", true, "SPOOL/A/B"},           // exists already
        {"c:\\spool\\a\\C\\", true, "SPOOL/A/C"},       // found whatever its case
        {"C:\\TWO\\\\\\", true, "TWO"},                  // several trailing backslashes
        {"C:/SLASH/X/", true, "SLASH/X"},
        {"C:", true, ""},
        {"C:\\", true, ""},
        {"", true, ""},
        {"Q:\\NOWHERE", false, nullptr},                      // a drive that is not mapped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win::ForceDirectories(c.windowsPath), c.made) << c.windowsPath;
        // An empty host stands for the drive's root; only the unmapped drive has a null one, as
        // there is no folder to look for.
        if (c.host != nullptr) {
            EXPECT_TRUE(std::filesystem::is_directory(drive.host(c.host))) << c.windowsPath;
        }
    }
    WriteFile(drive.host("FILE"), "x");
    EXPECT_FALSE(win::ForceDirectories("C:\\FILE\\SUB")) << "a file in the way";
}

// A relative Windows path maps to a relative host path, leading dot included, while the way back
// gives a full path. That one stays a host path because the folder lies under no mapped drive.
TEST(PathMapping, RelativePathsAreFoundWhateverTheirCase)
{
    DriveSandbox drive;
    TempDir dir;
    WriteFile(dir / "Sample.TXT", "x");
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    EXPECT_EQ(win::HostPath("sample.txt"), "Sample.TXT");
    EXPECT_EQ(win::HostPath(".\\SAMPLE.txt"), "./Sample.TXT");
    EXPECT_EQ(win::WindowsPath("Sample.TXT"), dir / "Sample.TXT");
    // The current folder belongs to the whole process, so it is put back for the tests that
    // follow.
    std::filesystem::current_path(old);
}

TEST(PathMapping, DrivesComeFromTheEnvironment)
{
    DriveSandbox drive;
    TempDir other;
    // The trailing slash is deliberate: the drive's root is expected without it, so joined paths
    // get a single separator.
    ScopedEnv d("WIN16_DRIVE_D", other.path() + "/");
    ScopedEnv e("WIN16_DRIVE_E", std::nullopt);
    EXPECT_EQ(win::DriveRoot('d'), other.path());
    EXPECT_EQ(win::HostPath("D:\\a.txt"), other / "a.txt");
    // A drive without a mapping gives an empty host path.
    EXPECT_EQ(win::HostPath("E:\\a.txt"), "");
    EXPECT_EQ(win::WindowsPath(other / "dir/a.txt"), "D:\\dir\\a.txt");
    // The root of a drive maps back with its backslash, whereas a path outside every drive is
    // returned unchanged.
    EXPECT_EQ(win::WindowsPath(drive.root()), "C:\\");
    EXPECT_EQ(win::WindowsPath("/usr/bin/env"), "/usr/bin/env");
}

TEST(PathMapping, DefaultDriveCIsMadeUnderTheHomeDirectory)
{
    TempDir home;
    ScopedEnv homeEnv("HOME", home.path());
    ScopedEnv drive("WIN16_DRIVE_C", std::nullopt);
    // This lookup also makes the default drive with its Windows folders, which the next check
    // relies on; x.ini itself need not exist.
    EXPECT_EQ(win::HostPath("C:\\x.ini"), home / ".win16/drive_c/x.ini");
    EXPECT_TRUE(std::filesystem::is_directory(home / ".win16/drive_c/WINDOWS/SYSTEM"));
}

TEST(PathMapping, WindowsAndSystemDirectories)
{
    DriveSandbox drive;
    char buffer[64];
    // On success the length leaves out the terminating null: C:\WINDOWS is 10 characters. With a
    // buffer too small the result counts it, hence 11 below.
    EXPECT_EQ(GetWindowsDirectory(buffer, sizeof buffer), 10u);
    EXPECT_STREQ(buffer, "C:\\WINDOWS");
    EXPECT_EQ(GetSystemDirectory(buffer, sizeof buffer), 17u);
    EXPECT_STREQ(buffer, "C:\\WINDOWS\\SYSTEM");
    EXPECT_EQ(GetWindowsDirectory(buffer, 5), 11u);   // too small: the size needed
    EXPECT_TRUE(win::DirectoryExists("C:\\WINDOWS\\SYSTEM"));
}

TEST(FileHelpers, ReadOnlyFilesAreNeitherDeletedNorReplaced)
{
    DriveSandbox drive;
    WriteFile(drive.host("locked.txt"), "keep");
    WriteFile(drive.host("free.txt"), "old");
    WriteFile(drive.host("new.txt"), "new");
    // POSIX asks for write permission on the folder, not on the file, to remove or replace a name,
    // so the refusals below must come from the win calls themselves.
    chmod(drive.host("locked.txt").c_str(), 0444);

    EXPECT_TRUE(win::IsReadOnly("C:\\LOCKED.TXT"));
    EXPECT_FALSE(win::IsReadOnly("C:\\free.txt"));
    EXPECT_FALSE(win::DeleteFile("C:\\locked.txt"));
    // The refused rename must leave new.txt in place, since the rename that succeeds further down
    // starts from it.
    EXPECT_FALSE(win::RenameFile("C:\\new.txt", "C:\\locked.txt"));
    EXPECT_EQ(ReadFile(drive.host("locked.txt")), "keep");

    EXPECT_TRUE(win::RenameFile("C:\\NEW.TXT", "C:\\free.txt"));   // replaces a writable file
    EXPECT_EQ(ReadFile(drive.host("free.txt")), "new");
    EXPECT_FALSE(win::FileExists("C:\\new.txt"));
    EXPECT_TRUE(win::DeleteFile("C:\\free.txt"));
    EXPECT_FALSE(win::DeleteFile("C:\\free.txt"));
    EXPECT_FALSE(win::RenameFile("C:\\gone.txt", "C:\\other.txt"));
}

TEST(FileHelpers, ProgramPathIsTheRunningTest)
{
    // The name is that of the test's executable, so renaming the build target means changing it
    // here too.
    EXPECT_EQ(win::ProgramFileName(), "win_paths_test");
    EXPECT_EQ(win::ProgramDirectory() + "/" + win::ProgramFileName(), win::ProgramPath());
}

}  // namespace
