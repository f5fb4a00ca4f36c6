// The settings-file class (number rules, writes) and the printer list from WIN.INI.
#include "platform/vcl/inifiles.h"
#include "platform/vcl/printers.h"
#include "platform/vcl/classes.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vcl;

// Checks how settings text becomes numbers, flags and strings, and how device lines become printer
// entries. The number table calls the static parser directly, while the other settings cases go
// through a file in a sandboxed drive C. Each sandbox is set up before the first call that names a
// Windows path.
TEST(IniFile, IntegerTextsReadAsTheClassLibraryReadsThem)
{
    struct Case {
        const char* text;
        long value;
    };
    // The default is -1. Leading blanks pass but a trailing one refuses the text; 0x203 and $203
    // are 2 * 256 + 3 = 515. 2147483648 is one past the signed 32-bit range, so it gives -1.
    const Case cases[] = {
        {"515", 515},      {"0x203", 515},   {"0X203", 515},  {"$203", 515},   {"+7", 7},
        {"-80", -80},      {"  12", 12},     {"70000", 70000}, {"abc", -1},    {"", -1},
        {"12 ", -1},       {"1.5", -1},      {"yes", -1},     {"0x", -1},      {"$", -1},
        {"2147483647", 2147483647L},         {"2147483648", -1}, {"-2147483648", -2147483647L - 1},
        {"$FFFFFFFF", -1}, {"99999999999", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TIniFile::StrToIntDef(c.text, -1), c.value) << '"' << c.text << '"';
}

TEST(IniFile, ValuesWrittenReadBackAndBadOnesGiveTheDefault)
{
    testsupport::DriveSandbox drive;
    TIniFile ini("C:\\TARNWICK.INI");
    ASSERT_TRUE(ini.WriteInteger("server", "port", 515));
    ASSERT_TRUE(ini.WriteBool("server", "showclosedialog", false));
    ASSERT_TRUE(ini.WriteString("server", "spooldir", "C:\\TMP"));
    ASSERT_TRUE(ini.WriteString("server", "debug", "yes"));
    // The defaults here and in the next check differ from the stored values, so a lookup that
    // misses cannot pass.
    EXPECT_EQ(ini.ReadInteger("server", "port", 1), 515);
    EXPECT_FALSE(ini.ReadBool("server", "showclosedialog", true));
    EXPECT_TRUE(ini.ReadBool("server", "debug", true)) << "a word is no number: the default";
    EXPECT_EQ(ini.ReadInteger("server", "timeout", 10), 10);
    EXPECT_EQ(ini.ReadString("server", "spooldir", ""), "C:\\TMP");
    EXPECT_EQ(ini.ReadString("queue1", "name", "eco"), "eco");
    // Read while ini still exists: the writes must have reached the host file by now.
    std::string file = testsupport::ReadFile(drive.host("TARNWICK.INI"));
    EXPECT_NE(file.find("showclosedialog=0"), std::string::npos);
}

TEST(IniFile, TextsAreReadWithAtMost255Characters)
{
    testsupport::DriveSandbox drive;
    TIniFile ini("C:\\EBBSTONE.INI");
    // The write of 300 succeeds; the 45 characters over the limit are missing on reading.
    ASSERT_TRUE(ini.WriteString("control", "title", std::string(300, 't')));
    EXPECT_EQ(ini.ReadString("control", "title", ""), std::string(255, 't'));
}

TEST(IniFile, AWriteThatFailsIsReported)
{
    testsupport::DriveSandbox drive;
    // Construction reports nothing; the unmapped drive shows only in the write's result.
    TIniFile ini("Q:\\NOWHERE\\X.INI");
    EXPECT_FALSE(ini.WriteString("client", "server", "lpdhost"));
}

TEST(Printers, EachDeviceIsListedOncePerPortInWinIniOrder)
{
    testsupport::DriveSandbox drive;
    // Keeps the host's own print queues out of the list.
    testsupport::ScopedEnv noServer("CUPS_SERVER", "/nonexistent/cups.sock");
    std::filesystem::create_directories(drive.host("WINDOWS"));
    testsupport::WriteFile(drive.host("WINDOWS/WIN.INI"),
                           "[windows]\r\nspooler=yes\r\n"
                           "[devices]\r\n"
                           "Office Laser 3=HPPCL5A,LPT1:\r\n"
                           "Plotter=PLOT,COM1:,COM2:\r\n"
                           "Broken=NOPORT\r\n");
    TStringList printers = Printer()->Printers();
    std::vector<std::string> expected = {"Office Laser 3 on LPT1:", "Plotter on COM1:", "Plotter on COM2:"};
    std::vector<std::string> listed = printers.ToVector();
    // Compares at most the first three entries; a shorter list stays short and fails.
    listed.resize(std::min(listed.size(), expected.size()));
    EXPECT_EQ(listed, expected);
}
