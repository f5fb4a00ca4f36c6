// The client's settings: the keys of ebbstone.ini as the start-up reads them, and the save of
// the setup dialog: its order, the key it never writes, a file made where none was found, and a
// write that fails half-way.
#include "client/settings.h"

#include "tests/client/client_sandbox.h"
#include "tests/platform/win/tiny_disk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

using SettingsSandbox = ClientSandbox;

// 'Fields()' - every value as "key=value", in the order of the start-up, for readable diffs.
std::vector<std::string> Fields(const TClientSettings& s)
{
    auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    // The list is written out by hand: a field added to the settings must be added here as well,
    // or the tests that compare through Fields will not notice a difference in it.
    return {"port=" + std::to_string(s.port), "server=" + s.server, "queue=" + s.queue, "user=" + s.user,
            "debug=" + flag(s.debug), "deleteafterprinted=" + flag(s.deleteafterprinted),
            "fileformat=" + std::to_string(s.fileformat), "indent=" + std::to_string(s.indent),
            "width=" + std::to_string(s.width), "printbannerpage=" + flag(s.printbannerpage),
            "mailwhenprinted=" + flag(s.mailwhenprinted), "class=" + s.class_, "title=" + s.title,
            "jobname=" + s.jobname, "troffrfont=" + s.troffrfont, "troffifont=" + s.troffifont,
            "troffbfont=" + s.troffbfont, "troffsfont=" + s.troffsfont};
}

// Both texts must be defined above kReadCases, which uses them: objects of one source file are
// initialised in the order of their definition, and the table would otherwise copy strings that do
// not exist yet.
const std::string kLong(300, 'x');
const std::string kCut(255, 'x');

struct ReadCase {
    const char* what;
    std::string file;            // the whole of ebbstone.ini
    // Fields that a case does not name keep the defaults of TClientSettings, so each case names
    // only what its file changes.
    TClientSettings expected;
};

// The number cases follow 16-bit storage: 70000 - 65536 = 4464, and 65535 has all 16 bits set,
// which reads as -1. Named fields must stand in the order of their declaration; the last case
// gives all of them by position, so reordering the struct would shift its values.
const ReadCase kReadCases[] = {
    {"an empty file gives every default", "", {}},
    {"the defaults", "[client]\r\n[control]\r\n[others]\r\n",
     {.port = 515, .server = "localhost", .queue = "eco", .user = "tquill", .debug = false,
      .deleteafterprinted = false, .fileformat = 2, .indent = 80, .width = 132, .printbannerpage = true,
      .mailwhenprinted = true}},
    {"hexadecimal after 0x", "[client]\r\nport=0x203\r\n", {.port = 515}},
    {"hexadecimal after 0X", "[client]\r\nport=0X203\r\n", {.port = 515}},
    {"hexadecimal after $", "[client]\r\nport=$203\r\n", {.port = 515}},
    {"decimal", "[client]\r\nport=721\r\n", {.port = 721}},
    {"letters give the default", "[client]\r\nport=abc\r\n", {.port = 515}},
    {"an empty value gives the default", "[client]\r\nport=\r\n", {.port = 515}},
    {"a number with letters after it gives the default", "[client]\r\nport=515x\r\n", {.port = 515}},
    {"70000 keeps its low 16 bits", "[client]\r\nport=70000\r\n", {.port = 4464}},
    {"65535 is -1 in 16 bits", "[client]\r\nport=65535\r\n", {.port = -1}},
    {"a negative indent keeps its sign", "[control]\r\nindent=-8\r\n", {.indent = -8}},
    {"a plus sign", "[control]\r\nwidth=+60\r\n", {.width = 60}},
    {"fileformat beyond the items is read as it stands", "[control]\r\nfileformat=15\r\n", {.fileformat = 15}},
    {"a boolean written as a word reads as its default", "[control]\r\nprintbannerpage=yes\r\nmailwhenprinted=true\r\n", {}},
    {"booleans as numbers: 0 off, others on",
     "[client]\r\ndebug=7\r\n[control]\r\nprintbannerpage=0\r\n[others]\r\ndeleteafterprinted=1\r\n",
     {.debug = true, .deleteafterprinted = true, .printbannerpage = false}},
    {"an empty text is empty, not the default", "[client]\r\nqueue=\r\nuser=\r\n", {.queue = "", .user = ""}},
    {"texts are cut at 255 characters",
     "[client]\r\nserver=" + kLong + "\r\n[control]\r\nclass=" + kLong + "\r\ntroffsfont=" + kLong + "\r\n",
     {.server = kCut, .class_ = kCut, .troffsfont = kCut}},
    {"a key of another section is not read", "[client]\r\nclass=C1\r\n[control]\r\nport=99\r\n", {}},
    {"section and key names in any letter case", "[CLIENT]\r\nQueue=lp\r\n[Control]\r\nJOBNAME=j\r\n",
     {.queue = "lp", .jobname = "j"}},
    {"every key set",
     "[client]\r\nport=5515\r\nserver=127.0.0.1\r\nqueue=lp\r\nuser=guest\r\ndebug=1\r\n"
     "[control]\r\nfileformat=9\r\nindent=4\r\nwidth=72\r\nprintbannerpage=0\r\nmailwhenprinted=0\r\n"
     "class=C\r\ntitle=T\r\njobname=J\r\ntroffrfont=R\r\ntroffifont=I\r\ntroffbfont=B\r\ntroffsfont=S\r\n"
     "[others]\r\ndeleteafterprinted=1\r\n",
     {5515, "127.0.0.1", "lp", "guest", true, true, 9, 4, 72, false, false, "C", "T", "J", "R", "I", "B", "S"}},
};

TEST(ClientSettings, KeysAreReadWithTheRulesOfTheSettingsFile)
{
    for (const ReadCase& c : kReadCases) {
        // Each case gets a sandbox of its own, so no file is left over from the case before.
        // ClientSettings, however, is global and outlives the sandbox.
        SettingsSandbox box;
        WriteFile(box.ini(), c.file);
        ClientSettings.port = 1;   // left from an earlier read: every key is read anew
        ClientSettings.title = "old";
        EXPECT_TRUE(OpenClientSettings()) << c.what;
        EXPECT_EQ(ClientSettingsPath, box.ini()) << c.what;
        ReadClientSettings();
        // The comparison covers all fields, not just the one a case is about, so a key that spills
        // into another field fails too.
        EXPECT_EQ(Fields(ClientSettings), Fields(c.expected)) << c.what;
    }
}

TEST(ClientSettings, NoSettingsFileGivesEveryDefault)
{
    SettingsSandbox box;
    // A value that is no default shows that the read really resets the field, although there is no
    // file to read it from.
    ClientSettings.queue = "old";
    EXPECT_FALSE(OpenClientSettings());
    EXPECT_EQ(ClientSettingsPath, "");
    // This must stop the test on failure, as the read that follows relies on the opened settings.
    ASSERT_NE(ClientSettingsFile, nullptr) << "a settings-file object on the empty path";
    ReadClientSettings();
    EXPECT_EQ(Fields(ClientSettings), Fields(TClientSettings{}));
    // The line above compares with a default-constructed struct and would also pass if both sides
    // were wrong in the same way; this one pins a default to its literal text.
    EXPECT_EQ(ClientSettings.server, "localhost");
}

TEST(ClientSettings, TheBundledSettingsPointAtTheBundledServer)
{
    SettingsSandbox box;
    // The shipped file is copied into the sandbox, so it goes through the same search and read as
    // a user's own file, and the source tree is left alone.
    WriteFile(box.ini(), ReadFile(SourcePath("data/ebbstone.ini")));
    ASSERT_TRUE(OpenClientSettings());
    ReadClientSettings();
    vcl::TIniFile server(SourcePath("data/tarnwick.ini"));
    // The server's side is read straight from its own settings file, so changing the port in only
    // one of the two files fails here. The queue below must likewise match the name in section
    // queue1.
    EXPECT_EQ(ClientSettings.port, server.ReadInteger("server", "port", 515)) << "the two files must agree";
    EXPECT_EQ(ClientSettings.server, "127.0.0.1");
    EXPECT_EQ(ClientSettings.queue, server.ReadString("queue1", "name", ""));
    EXPECT_FALSE(ClientSettings.deleteafterprinted) << "a first run keeps the user's file";
}

// Values unlike every default, and the file they give when saved into an empty file.
TClientSettings Changed()
{
    // The values go by position, in the order Fields lists them. The fifth, debug, is true on
    // purpose: the saved text below has no debug line, which shows that the save leaves it out
    // even when it is set.
    return {-2, "printhost", "laser", "guest", true, true, -1, -80, 60, false, false,
            "C1", "Title one", "Job one", "R", "I", "B", "S"};
}
// The save writes deleteafterprinted before class, yet class stands above it here: a key joins its
// section where that already exists, and [others] was added after [control]. A blank line
// separates the sections.
constexpr char kSavedFromEmpty[] =
    "[client]\r\nport=-2\r\nserver=printhost\r\nqueue=laser\r\nuser=guest\r\n\r\n"
    "[control]\r\nfileformat=-1\r\nindent=-80\r\nwidth=60\r\nprintbannerpage=0\r\nmailwhenprinted=0\r\n"
    "class=C1\r\ntitle=Title one\r\njobname=Job one\r\ntroffrfont=R\r\ntroffifont=I\r\ntroffbfont=B\r\n"
    "troffsfont=S\r\n\r\n"
    "[others]\r\ndeleteafterprinted=1\r\n";

TEST(SaveClientSettings, WritesEveryKeyButDebugInItsSectionAndKeepsOtherLines)
{
    {
        SettingsSandbox box;
        WriteFile(box.ini(), "");
        OpenClientSettings();
        // The whole struct is replaced without a read first, so the saved text depends on these
        // values alone.
        ClientSettings = Changed();
        ASSERT_TRUE(SaveClientSettings());
        EXPECT_EQ(ReadFile(box.ini()), kSavedFromEmpty) << "sections in the order their first key is written";
    }
    {
        SettingsSandbox box;
        WriteFile(box.ini(), "; hand-written\r\n[client]\r\ndebug=1\r\nport=515\r\n[others]\r\nnote=kept\r\n");
        OpenClientSettings();
        ReadClientSettings();
        // The file says 1 and the struct now says 0. The 1 found after the save can therefore only
        // be the old line, left as it was.
        ClientSettings.debug = false;   // never written
        ClientSettings.port = 721;
        ASSERT_TRUE(SaveClientSettings());
        vcl::TIniFile ini(box.ini());
        EXPECT_EQ(ini.ReadString("client", "debug", ""), "1");
        EXPECT_EQ(ini.ReadString("client", "port", ""), "721");
        EXPECT_EQ(ini.ReadString("others", "note", ""), "kept");
        // The file had no such key, so the read gave the default, off, and the save added it as 0
        // to the existing section.
        EXPECT_EQ(ini.ReadString("others", "deleteafterprinted", ""), "0");
        // Searching backwards from position 0 can match only at the start, so this is a test for a
        // prefix. It shows that port was replaced in its place, with the comment and debug still
        // before it; the keys added later in the section are left out of the comparison.
        EXPECT_EQ(ReadFile(box.ini()).rfind("; hand-written\r\n[client]\r\ndebug=1\r\nport=721\r\n", 0), 0u);
    }
}

TEST(SaveClientSettings, WithoutAFileFoundAtStartCreatesEbbstoneIniInTheCurrentDirectory)
{
    SettingsSandbox box;
    // With the directory present, a save that chose it could succeed there. Otherwise the check
    // below that it holds no ebbstone.ini would pass merely because the directory was missing.
    std::filesystem::create_directories(box.drive.host("WINDOWS"));
    EXPECT_FALSE(OpenClientSettings());
    ReadClientSettings();
    ClientSettings = Changed();
    ASSERT_TRUE(SaveClientSettings());
    // The path was empty after the failed open; the save itself has set it to the file it made.
    EXPECT_EQ(ClientSettingsPath, box.ini());
    EXPECT_EQ(ReadFile(box.ini()), kSavedFromEmpty);
    EXPECT_FALSE(FileExists(box.drive.host("WINDOWS/ebbstone.ini")));

    // The next start finds it there and reads what was saved (debug, never written, is off).
    ClientSettings = {};
    ASSERT_TRUE(OpenClientSettings());
    ReadClientSettings();
    TClientSettings saved = Changed();
    saved.debug = false;
    EXPECT_EQ(Fields(ClientSettings), Fields(saved));
}

TEST(SaveClientSettings, AReadOnlyFileTakesNoKey)
{
    SettingsSandbox box;
    WriteFile(box.ini(), "[client]\r\nport=515\r\n");
    chmod(box.ini().c_str(), 0444);
    OpenClientSettings();
    ClientSettings = Changed();
    EXPECT_FALSE(SaveClientSettings());
    // The bytes are compared rather than the keys, so an added section or a changed line end would
    // fail as well as a changed port.
    EXPECT_EQ(ReadFile(box.ini()), "[client]\r\nport=515\r\n");
}

// The keys in the order of the save, with their sections.
struct Key {
    const char* section;
    const char* name;
};
// The order matters, not just the set: the test below expects new values up to one point in this
// list and old ones after it. Note deleteafterprinted, which is written between two keys of
// [control] although it belongs to [others].
const Key kSaveOrder[] = {
    {"client", "port"}, {"client", "server"}, {"client", "queue"}, {"client", "user"},
    {"control", "fileformat"}, {"control", "indent"}, {"control", "width"}, {"control", "printbannerpage"},
    {"control", "mailwhenprinted"}, {"others", "deleteafterprinted"}, {"control", "class"},
    {"control", "title"}, {"control", "jobname"}, {"control", "troffrfont"}, {"control", "troffifont"},
    {"control", "troffbfont"}, {"control", "troffsfont"},
};

TEST(SaveClientSettings, TheFirstFailedWriteEndsTheSaveAndTheKeysBeforeItStayWritten)
{
    // A disk of two pages: a write needs room for the file and its new copy, so the first write
    // that makes the file longer than one page fails: the class, grown to 255 characters.
    TinyDisk disk("8k");
    if (!disk.mounted())
        GTEST_SKIP() << "this machine does not let the test mount a file system";
    SettingsSandbox box;
    // The settings file is looked for in the current directory, so the test moves onto the small
    // disk after the sandbox has been set up.
    std::filesystem::current_path(disk.path());
    std::string file = "[client]\r\nport=111\r\nserver=old\r\nqueue=old\r\nuser=old\r\n"
                       "[control]\r\nfileformat=3\r\nindent=11\r\nwidth=11\r\nprintbannerpage=1\r\n"
                       "mailwhenprinted=1\r\nclass=old\r\ntitle=old\r\njobname=old\r\ntroffrfont=old\r\n"
                       "troffifont=old\r\ntroffbfont=old\r\ntroffsfont=old\r\n"
                       "[others]\r\ndeleteafterprinted=0\r\n[filler]\r\n";
    // The filler brings the file to 4096 - 200 + 4 = 3900 bytes, the 4 being "x=" and the line
    // end. That leaves 196 bytes in the first page. Growing class from 3 to 255 characters adds
    // 252 and gives 4152, which needs a second page while the old copy still holds one of the two.
    file += "x=" + std::string(4096 - 200 - file.size(), 'f') + "\r\n";
    WriteFile(disk / "ebbstone.ini", file);
    ASSERT_TRUE(OpenClientSettings());
    // Every other new value is as long as the old one, such as 222 for 111 and new for old, so the
    // file keeps its size until class is written. The keys after class would fit again if the save
    // went on, so their old values prove that it stopped.
    ClientSettings = {222, "new", "new", "new", false, true, 4, 22, 22, false, false,
                      std::string(255, 'c'), "new", "new", "new", "new", "new", "new"};
    EXPECT_FALSE(SaveClientSettings());

    // A new object reads the file back, so the check is on what reached the disk and not on the
    // values in ClientSettings.
    vcl::TIniFile ini(disk / "ebbstone.ini");
    std::vector<std::string> written;
    // The default "?" occurs nowhere in the file, so a key lost in the failed write would show up
    // as such instead of passing for an old value.
    for (const Key& key : kSaveOrder)
        written.push_back(std::string(key.name) + "=" + ini.ReadString(key.section, key.name, "?"));
    // The first ten keys of the save order are new and the last seven, from class on, are old.
    EXPECT_EQ(written, (std::vector<std::string>{
                           "port=222", "server=new", "queue=new", "user=new", "fileformat=4", "indent=22",
                           "width=22", "printbannerpage=0", "mailwhenprinted=0", "deleteafterprinted=1",
                           "class=old", "title=old", "jobname=old", "troffrfont=old", "troffifont=old",
                           "troffbfont=old", "troffsfont=old"}));
}

}  // namespace
