// Profile calls: Windows' lexical rules for reads, in-place writes that keep every other line,
// lists of sections and keys, WIN.INI and its [devices].
#include "platform/win/profile.h"

#include "platform/win/paths.h"
#include "tests/platform/win/tiny_disk.h"
#include "tests/support/cups_fixture.h"
#include "tests/support/test_support.h"

#include <cups/cups.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

using namespace testsupport;

namespace {

// 'Read()' - GetPrivateProfileString into a 256-byte buffer.
std::string Read(const char* section, const char* key, const char* fallback, const std::string& file)
{
    char buffer[256];
    int length = GetPrivateProfileString(section, key, fallback, buffer, sizeof buffer, file.c_str());
    return std::string(buffer, static_cast<std::size_t>(length));
}

// A hand-edited file with CR LF line ends, comments, blanks and duplicates.
constexpr char kHandEdited[] =
    "; settings of the test\r\n"
    "[General]\r\n"
    "  Port = 515  \r\n"
    "spool=C:\\TMP\r\n"
    ";port=999\r\n"
    "port=777\r\n"
    "empty=\r\n"
    "Word=yes\r\n"
    "neg= -3\r\n"
    "num=42abc\r\n"
    "\r\n"
    "[ Queue1 ]\r\n"
    "name=lp\r\n";

TEST(ProfileRead, WindowsLexicalRules)
{
    DriveSandbox drive;
    std::string file = drive.host("lexical.ini");
    WriteFile(file, kHandEdited);

    struct Case { const char* section; const char* key; const char* fallback; std::string expected; };
    const Case cases[] = {
        {"general", "PORT", "x", "515"},          // case-blind names, blanks trimmed, first wins
        {"GENERAL", "spool", "x", "C:\\TMP"},
        {"general", ";port", "x", "x"},           // a comment line is no key
        {"general", "empty", "x", ""},            // an empty value is a value
        {"general", "missing", "dflt  ", "dflt"}, // the default loses its trailing blanks
        {"general", "missing", nullptr, ""},
        {"queue1", "name", "x", "lp"},            // blanks inside the brackets
        {"nosuch", "name", "x", "x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.section, c.key, c.fallback, file), c.expected) << c.section << "/" << c.key;

    struct IntCase { const char* key; int fallback; UINT expected; };
    const IntCase ints[] = {
        {"port", 1, 515u}, {"empty", 7, 7u}, {"word", 7, 0u}, {"missing", 9, 9u},
        {"neg", 5, static_cast<UINT>(-3)}, {"num", 0, 42u},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(GetPrivateProfileInt("general", c.key, c.fallback, file.c_str()), c.expected) << c.key;
}

TEST(ProfileRead, ListsAndSmallBuffers)
{
    DriveSandbox drive;
    std::string file = drive.host("lists.ini");
    WriteFile(file, kHandEdited);

    EXPECT_EQ(Read(nullptr, nullptr, "", file), std::string("General\0Queue1\0", 15));
    EXPECT_EQ(Read("general", nullptr, "", file), std::string("Port\0spool\0empty\0Word\0neg\0num\0", 30));

    char small[4];
    EXPECT_EQ(GetPrivateProfileString("general", "spool", "", small, sizeof small, file.c_str()), 3);
    EXPECT_STREQ(small, "C:\\");
    EXPECT_EQ(GetPrivateProfileString("general", nullptr, "", small, sizeof small, file.c_str()), 2);
    EXPECT_EQ(std::string(small, 4), std::string("Po\0\0", 4));
    EXPECT_EQ(Read("general", "port", "x", ""), "x");   // no file: the default
}

TEST(ProfileWrite, ChangesOneLineAndKeepsTheRest)
{
    DriveSandbox drive;
    std::string file = drive.host("write.ini");

    struct Case {
        const char* name;
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    };
    const Case cases[] = {
        {"replace keeps CR LF and other lines", kHandEdited, "GENERAL", "spool", "D:\\SPOOL",
         "; settings of the test\r\n[General]\r\n  Port = 515  \r\nspool=D:\\SPOOL\r\n;port=999\r\n"
         "port=777\r\nempty=\r\nWord=yes\r\nneg= -3\r\nnum=42abc\r\n\r\n[ Queue1 ]\r\nname=lp\r\n"},
        {"new key goes after the section's last entry", "[a]\nx=1\n\n[b]\ny=2\n", "A", "z", "3",
         "[a]\nx=1\nz=3\n\n[b]\ny=2\n"},
        {"new section at the end", "[a]\nx=1", "b", "k", "v", "[a]\nx=1\n\n[b]\nk=v\n"},
        {"null value deletes the key", "[a]\nx=1\ny=2\n", "a", "x", nullptr, "[a]\ny=2\n"},
        {"null key deletes the section", "[a]\nx=1\n[b]\ny=2\n", "a", nullptr, nullptr, "[b]\ny=2\n"},
        {"a new file gets CR LF", "", "s", "k", "v", "[s]\r\nk=v\r\n"},
    };
    for (const Case& c : cases) {
        if (*c.before) WriteFile(file, c.before);
        else std::remove(file.c_str());
        EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, file.c_str()), TRUE_) << c.name;
        EXPECT_EQ(ReadFile(file), c.after) << c.name;
    }
}

TEST(ProfileWrite, FailureIsReported)
{
    DriveSandbox drive;
    std::string file = drive.host("locked.ini");
    WriteFile(file, "[a]\nx=1\n");
    chmod(file.c_str(), 0444);
    EXPECT_EQ(WritePrivateProfileString("a", "x", "2", file.c_str()), FALSE_);   // read-only, even for root
    EXPECT_EQ(ReadFile(file), "[a]\nx=1\n");
    EXPECT_EQ(WritePrivateProfileString("a", "x", "2", "C:\\NO\\SUCH\\DIR\\f.ini"), FALSE_);
    EXPECT_EQ(WritePrivateProfileString("a", "x", "2", ""), FALSE_);
}

TEST(ProfileWrite, BareNamesAndWinIniLiveInTheWindowsDirectory)
{
    DriveSandbox drive;
    EXPECT_EQ(WritePrivateProfileString("s", "k", "v", "app.ini"), TRUE_);
    EXPECT_EQ(ReadFile(drive.host("WINDOWS/app.ini")), "[s]\r\nk=v\r\n");
    EXPECT_EQ(Read("S", "K", "", "APP.INI"), "v");

    EXPECT_EQ(WriteProfileString("windows", "spooler", "yes"), TRUE_);
    char buffer[32];
    EXPECT_EQ(GetProfileString("Windows", "Spooler", "", buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "yes");
    EXPECT_EQ(win::WinIniPath(), drive.host("WINDOWS/WIN.INI"));
}

TEST(ProfileRead, DevicesOfTheFileComeFirst)
{
    DriveSandbox drive;
    win::DriveRoot('C');   // makes C:\WINDOWS
    WriteFile(drive.host("WINDOWS/win.ini"), "[devices]\nOffice Laser 4=CUPS,CUPS:office\nEpson=EPSON,LPT1:\n");
    char buffer[256];
    int length = GetProfileString("devices", nullptr, "", buffer, sizeof buffer);
    std::string keys(buffer, static_cast<std::size_t>(length));
    EXPECT_EQ(keys.substr(0, 21), std::string("Office Laser 4\0Epson\0", 21));   // the print system's follow
    EXPECT_EQ(GetProfileString("DEVICES", "epson", "", buffer, sizeof buffer), 11);
    EXPECT_STREQ(buffer, "EPSON,LPT1:");
}

// 'BytesRead()' - bytes this process has read from files so far.
long long BytesRead()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// 'Age()' - sets a host file's or folder's modification time a minute back.
void Age(const std::string& hostPath)
{
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, hostPath.c_str(), times, 0), 0) << hostPath;
}

// 'Locale()' - the WIN.INI value of [intl] sShortDate, as the server's date texts read it.
std::string Locale()
{
    char buffer[64];
    int length = GetProfileString("intl", "sShortDate", "none", buffer, sizeof buffer);
    return std::string(buffer, static_cast<std::size_t>(length));
}

TEST(ProfileRead, WinIniIsReadOnceAndAgainWhenItOrItsFolderChanges)
{
    DriveSandbox drive;
    win::DriveRoot('C');   // makes C:\WINDOWS
    const std::string folder = drive.host("WINDOWS");
    const std::string winIni = drive.host("WINDOWS/WIN.INI");
    WriteFile(winIni, "[intl]\r\nsShortDate=d/M/yy\r\niTime=1\r\n");

    // Many calls, one read of the file (its 38 bytes; the look at the counter itself reads a few
    // hundred).
    EXPECT_EQ(Locale(), "d/M/yy");
    const long long before = BytesRead();
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(Locale(), "d/M/yy");
        EXPECT_EQ(GetProfileInt("intl", "iTime", 0), 1u);
    }
    EXPECT_LT(BytesRead() - before, 2000);

    // Every kind of change is seen at the next call.
    WriteFile(winIni, "[intl]\r\nsShortDate=M/d/yy\r\niTime=1\r\n");   // same size, in place
    EXPECT_EQ(Locale(), "M/d/yy");
    EXPECT_EQ(WriteProfileString("intl", "sShortDate", "yy.M.d"), TRUE_);
    EXPECT_EQ(Locale(), "yy.M.d");
    EXPECT_EQ(Locale(), "yy.M.d");
    Age(winIni);   // a program that sets the time back changes the file too
    EXPECT_EQ(Locale(), "yy.M.d");
    WriteFile(folder + "/new.ini", "[intl]\r\nsShortDate=d.M.yyyy\r\n");   // replaced by a rename
    ASSERT_EQ(std::rename((folder + "/new.ini").c_str(), winIni.c_str()), 0);
    EXPECT_EQ(Locale(), "d.M.yyyy");
    EXPECT_EQ(Locale(), "d.M.yyyy");
    ASSERT_EQ(std::remove(winIni.c_str()), 0);
    EXPECT_EQ(Locale(), "none");
    EXPECT_EQ(Locale(), "none");
    WriteFile(drive.host("WINDOWS/win.ini"), "[intl]\r\nsShortDate=yyyy-MM-dd\r\n");   // another letter case
    EXPECT_EQ(Locale(), "yyyy-MM-dd");

    // Another drive C: has a WIN.INI of its own.
    DriveSandbox other;
    EXPECT_EQ(Locale(), "none");
}

}  // namespace

namespace {

TEST(ProfileRead, PrintSystemQueuesFollowTheFilesDevices)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    cupsSetServer(nullptr);   // an earlier case of this program may have read the server already
    ASSERT_TRUE(cups->AddQueue("epson"));
    ASSERT_TRUE(cups->AddQueue("shared_q"));
    DriveSandbox drive;
    win::DriveRoot('C');
    WriteFile(drive.host("WINDOWS/WIN.INI"), "[devices]\nEpson=EPSON,LPT1:\n");

    char buffer[512];
    int length = GetProfileString("devices", nullptr, "", buffer, sizeof buffer);
    std::string keys(buffer, static_cast<std::size_t>(length));
    EXPECT_EQ(keys.find("Epson"), 0u);
    EXPECT_EQ(keys.find("epson"), std::string::npos);   // the file's entry of that name wins
    EXPECT_NE(keys.find(std::string("\0shared_q\0", 10)), std::string::npos);

    GetProfileString("devices", "shared_q", "", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "CUPS,CUPS:shared_q");
    GetProfileString("devices", "EPSON", "", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "EPSON,LPT1:");
    cups->RemoveQueue("epson");
    cups->RemoveQueue("shared_q");
}

}  // namespace

namespace {

TEST(ProfileWrite, AFullDiskLeavesTheFileAsItWas)
{
    // No room for another file nor for more bytes: the write fails and the file keeps its lines.
    TinyDisk disk("64k,nr_inodes=4");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    std::string file = disk / "full.ini";
    const std::string before = "[a]\r\nx=1\r\n" + std::string(2000, ';') + "\r\n";
    WriteFile(file, before);
    for (int i = 0; i < 8; ++i)
        std::ofstream(disk / ("inode" + std::to_string(i)));
    {
        std::ofstream filler(disk / "inode0", std::ios::binary);
        const std::string block(1024, 'f');
        for (int i = 0; i < 128 && filler; ++i) filler << block << std::flush;
    }
    EXPECT_EQ(WritePrivateProfileString("a", "y", std::string(8000, 'v').c_str(), file.c_str()), FALSE_);
    EXPECT_EQ(ReadFile(file), before);
}

}  // namespace
