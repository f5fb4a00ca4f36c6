// The server's settings: the keys of tarnwick.ini as the start-up reads them, the queue
// sections, and the save of the setup dialog.
#include "server/settings.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

using namespace testsupport;

namespace {

// A current directory of its own (where tarnwick.ini is found first) on a drive of its own.
struct SettingsSandbox {
    DriveSandbox drive;
    TempDir cwd;
    // Members are initialised before the constructor's body runs, so this holds the directory from
    // before the change. At the end the destructor's body goes back there first, and only then is
    // cwd destroyed, when it is no longer the current directory.
    std::filesystem::path old = std::filesystem::current_path();
    SettingsSandbox() { std::filesystem::current_path(cwd.path()); }
    ~SettingsSandbox() { std::filesystem::current_path(old); }
    // Only builds the path; the file exists once a test writes it, which is how a test runs
    // without settings.
    std::string ini() const { return cwd / "tarnwick.ini"; }
};

// 'ServerValues' - the nine settings values, with their defaults.
struct ServerValues {
    int port = 515;
    bool showCloseDialog = true;
    bool useLogFile = true;
    std::string spoolDir = "C:\\TMP";
    bool blockedSetup = true;
    bool deleteOldFiles = false;
    bool useHostsLpd = false;
    int timeout = 10;
    int debug = 0;
};

// The text in what names the case in a failure message. Members that expected does not name keep
// the defaults of ServerValues, so each case also checks that the keys it leaves out get their
// defaults.
struct SettingsCase {
    const char* what;
    const char* serverSection;   // lines of section [server]
    ServerValues expected;
};

// Worked port values: 0x203 is 2 * 256 + 3 = 515; 66051 - 65536 = 515; 65535 read as a signed
// 16-bit number is 65535 - 65536 = -1. The last row is filled by position, so it depends on the
// order of the members of ServerValues.
const SettingsCase kSettingsCases[] = {
    {"empty section gives the defaults", "", {}},
    {"hexadecimal after 0x", "port=0x203", {.port = 515}},
    {"hexadecimal after 0X", "port=0X203", {.port = 515}},
    {"hexadecimal after $", "port=$203", {.port = 515}},
    {"decimal", "port=721", {.port = 721}},
    {"not a number gives the default", "port=abc", {.port = 515}},
    {"empty value gives the default", "port=", {.port = 515}},
    {"above 65535 keeps the low 16 bits", "port=66051", {.port = 515}},
    {"65535 is -1 in 16 bits", "port=65535", {.port = -1}},
    {"overflowing 32 bits gives the default", "port=99999999999", {.port = 515}},
    {"debug 3 becomes 0", "debug=3", {.debug = 0}},
    {"debug -1 becomes 0", "debug=-1", {.debug = 0}},
    {"debug 2 stays", "debug=2", {.debug = 2}},
    {"debug 1 stays", "debug=1", {.debug = 1}},
    {"a word is the boolean's default", "showclosedialog=yes", {.showCloseDialog = true}},
    {"0 is false", "showclosedialog=0", {.showCloseDialog = false}},
    {"7 is true", "showclosedialog=7", {.showCloseDialog = true}},
    {"one trailing backslash removed", "spooldir=D:\\SPOOL\\", {.spoolDir = "D:\\SPOOL"}},
    {"of two trailing backslashes one removed", "spooldir=D:\\SPOOL\\\\", {.spoolDir = "D:\\SPOOL\\"}},
    {"no trailing backslash", "spooldir=/var/spool/lpd", {.spoolDir = "/var/spool/lpd"}},
    {"timeout 0 used unchanged", "timeout=0", {.timeout = 0}},
    {"negative timeout used unchanged", "timeout=-5", {.timeout = -5}},
    {"every key set", "port=1515\nshowclosedialog=0\nuselogfile=0\nspooldir=C:\\SPOOL\nblockedsetup=0\n"
                      "deleteoldfiles=1\nusehostslpd=1\ntimeout=30\ndebug=2",
     {1515, false, false, "C:\\SPOOL", false, true, true, 30, 2}},
};

TEST(ServerSettings, KeysOfSectionServerReadWithTheirDefaultsAndRanges)
{
    for (const SettingsCase& c : kSettingsCases) {
        // Each case gets a new directory and file, but the settings are globals that outlive it. A
        // load must therefore set the absent keys too: after the case with port 721, "port=abc"
        // has to bring back 515.
        SettingsSandbox box;
        WriteFile(box.ini(), std::string("[server]\r\n") + c.serverSection + "\r\n");
        EXPECT_TRUE(LoadSettings()) << c.what;
        EXPECT_EQ(SettingsPath, box.ini()) << c.what;
        const ServerValues& e = c.expected;
        EXPECT_EQ(ServerPort, e.port) << c.what;
        EXPECT_EQ(ShowCloseDialog, e.showCloseDialog) << c.what;
        EXPECT_EQ(UseLogFile, e.useLogFile) << c.what;
        EXPECT_EQ(SpoolDir, e.spoolDir) << c.what;
        EXPECT_EQ(BlockedSetup, e.blockedSetup) << c.what;
        EXPECT_EQ(DeleteOldFiles, e.deleteOldFiles) << c.what;
        EXPECT_EQ(UseHostsLpd, e.useHostsLpd) << c.what;
        EXPECT_EQ(TimeoutSeconds, e.timeout) << c.what;
        EXPECT_EQ(DebugLevel, e.debug) << c.what;
    }
}

TEST(ServerSettings, NoSettingsFileGivesTheDefaultsAndTenEmptyQueues)
{
    SettingsSandbox box;
    // False reports that no file was found; the settings must hold their defaults all the same,
    // whatever an earlier test left in them.
    EXPECT_FALSE(LoadSettings());
    EXPECT_EQ(SettingsPath, "");
    LoadQueues();
    EXPECT_EQ(ServerPort, 515);
    EXPECT_TRUE(ShowCloseDialog);
    EXPECT_TRUE(UseLogFile);
    EXPECT_EQ(SpoolDir, "C:\\TMP");
    EXPECT_TRUE(BlockedSetup);
    EXPECT_FALSE(DeleteOldFiles);
    EXPECT_FALSE(UseHostsLpd);
    EXPECT_EQ(TimeoutSeconds, 10);
    EXPECT_EQ(DebugLevel, 0);
    // Queues are numbered from 1, as in the section names, so the loop includes kQueueCount.
    for (int q = 1; q <= kQueueCount; ++q)
        EXPECT_EQ(QueueTable[q].name, "") << "queue " << q;
}

TEST(QueueTable, ASectionWithOnlyANameDefinesThatQueueWithEverythingElseEmpty)
{
    SettingsSandbox box;
    WriteFile(box.ini(), "[queue3]\r\nname=lp3\r\n");
    LoadSettings();
    // Set between the two loads so that LoadQueues has something to clear: the section has no
    // banner key, and the flag check below fails if the old value survives.
    QueueTable[3].banner = true;   // left from an earlier load
    LoadQueues();
    for (int q = 1; q <= kQueueCount; ++q) {
        const QueueDefinition& queue = QueueTable[q];
        EXPECT_EQ(queue.name, q == 3 ? "lp3" : "") << "queue " << q;
        // The joined text is empty only when each of the four texts is, so one check covers them;
        // the flags below are joined with "or" for the same reason.
        EXPECT_EQ(queue.launch + queue.driver + queue.port + queue.options, "") << "queue " << q;
        EXPECT_FALSE(queue.writecontrolfile || queue.uselogfile || queue.launchminimized ||
                     queue.banner || queue.ffattheend) << "queue " << q;
    }
}

TEST(QueueTable, EveryKeyOfAQueueSectionIsRead)
{
    SettingsSandbox box;
    // The number has two digits, so the section name must be matched whole and not as queue 1.
    // Every flag is 1 and every text is filled, so a key that is not read shows up as false or
    // empty.
    WriteFile(box.ini(), "[queue10]\r\nname=Laser\r\nlaunch=C:\\DX_COOK.EXE\r\ndriver=HP LaserJet\r\n"
                         "port=LPT1:\r\noptions=-x\r\nwritecontrolfile=1\r\nuselogfile=1\r\n"
                         "launchminimized=1\r\nbanner=1\r\nffattheend=1\r\n");
    LoadSettings();
    LoadQueues();
    const QueueDefinition& q = QueueTable[10];
    EXPECT_EQ(q.name, "Laser");
    EXPECT_EQ(q.launch, "C:\\DX_COOK.EXE");
    EXPECT_EQ(q.driver, "HP LaserJet");
    EXPECT_EQ(q.port, "LPT1:");
    EXPECT_EQ(q.options, "-x");
    EXPECT_TRUE(q.writecontrolfile && q.uselogfile && q.launchminimized && q.banner && q.ffattheend);
}

TEST(QueueTable, TextsLongerThan255CharactersAreCut)
{
    SettingsSandbox box;
    // Of the 300 characters the first 255 stay and 45 are dropped.
    WriteFile(box.ini(), "[queue1]\r\nname=" + std::string(300, 'q') + "\r\n");
    LoadSettings();
    LoadQueues();
    EXPECT_EQ(QueueTable[1].name, std::string(255, 'q'));
}

// blockedsetup=0 lets the save write. timeout, debug and the uselogfile of queue1 differ from what
// the test later puts in memory, so a save that wrote them would change the file. usehostslpd,
// spooldir and the server's uselogfile are absent, so finding them afterwards shows that the save
// added them.
const char kSavedFile[] =
    "[server]\r\nport=515\r\nblockedsetup=0\r\ntimeout=33\r\ndebug=2\r\nshowclosedialog=1\r\n"
    "[queue1]\r\nname=lp\r\nuselogfile=1\r\n"
    "[queue2]\r\nname=old\r\nuselogfile=0\r\n";

TEST(SaveSettings, WritesWhatTheDialogChangesAndKeepsTheKeysItNeverWrites)
{
    SettingsSandbox box;
    WriteFile(box.ini(), kSavedFile);
    LoadSettings();
    LoadQueues();
    // The edits stand in for the dialog's and must follow both loads, which would overwrite them.
    ServerPort = 1721;
    ShowCloseDialog = false;
    DeleteOldFiles = true;
    TimeoutSeconds = 99;   // never written
    DebugLevel = 0;        // never written
    QueueTable[1].uselogfile = false;   // never written
    QueueTable[2].name = "new";
    QueueTable[2].driver = "HP LaserJet";
    QueueTable[2].banner = true;
    ASSERT_TRUE(SaveSettings());

    // Reads back from the file, not from the globals. The empty default keeps an absent key apart
    // from a written "0".
    vcl::TIniFile ini(box.ini());
    EXPECT_EQ(ini.ReadString("server", "port", ""), "1721");
    EXPECT_EQ(ini.ReadString("server", "showclosedialog", ""), "0");
    EXPECT_EQ(ini.ReadString("server", "deleteoldfiles", ""), "1");
    EXPECT_EQ(ini.ReadString("server", "usehostslpd", ""), "0");
    EXPECT_EQ(ini.ReadString("server", "uselogfile", ""), "1");
    EXPECT_EQ(ini.ReadString("server", "spooldir", ""), "C:\\TMP");
    EXPECT_EQ(ini.ReadString("server", "blockedsetup", ""), "0");
    // The file's 33 and 2 survive although memory holds 99 and 0.
    EXPECT_EQ(ini.ReadString("server", "timeout", ""), "33");
    EXPECT_EQ(ini.ReadString("server", "debug", ""), "2");
    EXPECT_EQ(ini.ReadString("queue1", "uselogfile", ""), "1");
    EXPECT_EQ(ini.ReadString("queue2", "uselogfile", ""), "0");
    EXPECT_EQ(ini.ReadString("queue2", "name", ""), "new");
    EXPECT_EQ(ini.ReadString("queue2", "driver", ""), "HP LaserJet");
    EXPECT_EQ(ini.ReadString("queue2", "banner", ""), "1");
    EXPECT_EQ(ini.ReadString("queue2", "ffattheend", ""), "0");
    // With "missing" as the default, an empty answer means that the key was written with no value,
    // while "missing" means that it was not written at all.
    EXPECT_EQ(ini.ReadString("queue10", "name", "missing"), "");   // sections added
    EXPECT_EQ(ini.ReadString("queue10", "uselogfile", "missing"), "missing");
}

TEST(SaveSettings, WithBlockedSetupWritesNothing)
{
    SettingsSandbox box;
    WriteFile(box.ini(), "[server]\r\nblockedsetup=1\r\n");
    LoadSettings();
    LoadQueues();
    ServerPort = 2000;
    QueueTable[1].name = "lp";
    // A blocked save counts as success, so the result alone does not tell whether anything was
    // written; the comparison of the whole file does. The edited port stays in memory.
    EXPECT_TRUE(SaveSettings());
    EXPECT_EQ(ReadFile(box.ini()), "[server]\r\nblockedsetup=1\r\n");
    EXPECT_EQ(ServerPort, 2000);
}

TEST(SaveSettings, AFailedWriteReportsFailure)
{
    SettingsSandbox box;
    // Setup must not be blocked here, since a blocked save returns true without trying to write.
    WriteFile(box.ini(), "[server]\r\nblockedsetup=0\r\n");
    LoadSettings();
    // Made read-only after the load, so that only the save meets the failure. The old content must
    // then still be there in full.
    chmod(box.ini().c_str(), 0444);
    EXPECT_FALSE(SaveSettings());
    EXPECT_EQ(ReadFile(box.ini()), "[server]\r\nblockedsetup=0\r\n");
}

TEST(SaveSettings, WithoutASettingsFileCreatesOneInTheProgramDirectory)
{
    SettingsSandbox box;
    TempDir programDir;
    LoadSettings();
    ProgramDir = programDir.path();
    // With no file the load leaves setup blocked, its default, and the save would create nothing.
    BlockedSetup = false;
    QueueTable[1].name = "lp";
    ASSERT_TRUE(SaveSettings());
    // The save also records the new file's path, which was empty after the load. It is a Windows
    // path with a backslash, while the next line opens the same file by its host path.
    EXPECT_EQ(SettingsPath, ProgramDir + "\\tarnwick.ini");
    vcl::TIniFile ini(programDir / "tarnwick.ini");
    EXPECT_EQ(ini.ReadString("queue1", "name", ""), "lp");
    // The port was not edited, so the new file also receives settings that still have their
    // defaults.
    EXPECT_EQ(ini.ReadString("server", "port", ""), "515");
}

}  // namespace
