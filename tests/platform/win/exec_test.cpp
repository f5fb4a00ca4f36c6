// WinExec: results, the words a program receives, the show state and the notepad and control
// stand-ins.
#include "platform/win/exec.h"

#include "platform/win/paths.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

using namespace testsupport;

namespace {

// A program that writes its arguments, one a line, and its show state into files beside it.
constexpr char kProbeScript[] =
    "#!/bin/sh\n"
    "dir=${0%/*}\n"
    "for word in \"$@\"; do printf '%s\\n' \"$word\"; done > \"$dir/args.tmp\"\n"
    "printf '%s' \"$WIN16_SHOW\" > \"$dir/show.txt\"\n"
    "/bin/mv \"$dir/args.tmp\" \"$dir/args.txt\"\n";

// 'InstallProbe()' - the probe as C:\BIN\PROBE; its folder on the host.
std::string InstallProbe(const DriveSandbox& drive)
{
    std::string dir = drive.host("BIN");
    mkdir(dir.c_str(), 0755);
    WriteFile(dir + "/PROBE", kProbeScript);
    chmod((dir + "/PROBE").c_str(), 0755);
    return dir;
}

// 'ArgsOf()' - the words the probe received, after it has run.
std::string ArgsOf(const std::string& dir)
{
    EXPECT_TRUE(WaitUntil([&] { return FileExists(dir + "/args.txt"); })) << "the probe did not run";
    return ReadFile(dir + "/args.txt");
}

TEST(WinExec, WordsArriveExactlyWithTheShowState)
{
    DriveSandbox drive;
    std::string dir = InstallProbe(drive);
    EXPECT_EQ(WinExec("c:\\bin\\probe C:\\TMP\\12345678.dat Office$Laser$4  LPT1:\t\x01opt ", SW_SHOWMINNOACTIVE), 33u);
    EXPECT_EQ(ArgsOf(dir), "C:\\TMP\\12345678.dat\nOffice$Laser$4\nLPT1:\nopt\n");
    EXPECT_EQ(ReadFile(dir + "/show.txt"), "7");
}

// 'SchedulerLines()' - the policy and slice lines of a process's scheduler report, or "" where
// the kernel reports no slice.
std::string SchedulerLines(const std::string& report)
{
    std::istringstream in(report);
    std::string line, lines;
    while (std::getline(in, line))
        if (line.rfind("policy ", 0) == 0 || line.rfind("se.slice ", 0) == 0) lines += line + "\n";
    return lines.find("se.slice") == std::string::npos ? "" : lines;
}

// The thread that starts programs asks for short turns for itself; a program it starts runs
// with the system's default turns, as one started from a shell.
TEST(WinExec, StartedProgramsRunWithTheDefaultTurns)
{
    std::string own = SchedulerLines(ReadFile("/proc/self/sched"));
    if (own.empty()) GTEST_SKIP() << "this kernel reports no scheduler slice";
    DriveSandbox drive;
    std::string dir = drive.host("BIN");
    mkdir(dir.c_str(), 0755);
    WriteFile(dir + "/TURNS", "#!/bin/sh\n/bin/cat /proc/$$/sched > \"${0%/*}/sched.tmp\"\n"
                              "/bin/mv \"${0%/*}/sched.tmp\" \"${0%/*}/sched.txt\"\n");
    chmod((dir + "/TURNS").c_str(), 0755);
    for (int start = 0; start < 2; ++start) {   // the first start creates the starter, the second reuses it
        unlink((dir + "/sched.txt").c_str());
        ASSERT_EQ(WinExec("C:\\BIN\\TURNS", SW_SHOWNORMAL), 33u);
        ASSERT_TRUE(WaitUntil([&] { return FileExists(dir + "/sched.txt"); })) << "the program did not run";
        EXPECT_EQ(SchedulerLines(ReadFile(dir + "/sched.txt")), own);
    }
}

// 'SignalLines()' - the blocked, ignored and caught signal masks of a process's status.
std::string SignalLines(const std::string& status)
{
    std::istringstream in(status);
    std::string line, lines;
    while (std::getline(in, line))
        if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0 || line.rfind("SigCgt:", 0) == 0)
            lines += line + "\n";
    return lines;
}

// A started program begins with the signal mask of the thread that started it and the signals
// that were ignored still ignored, and with none of the starter's handlers: it is the program
// that the system loaded, however the start went about it.
TEST(WinExec, StartedProgramsGetTheCallersMaskAndNoHandlers)
{
    DriveSandbox drive;
    std::string dir = drive.host("BIN");
    mkdir(dir.c_str(), 0755);
    // The status of the program the script turns into (the shell's own handlers aside; a
    // command it forks would get the shell's mask instead).
    WriteFile(dir + "/SIGNALS", "#!/bin/sh\nexec /bin/cat /proc/self/status > \"${0%/*}/status.txt\"\n");
    chmod((dir + "/SIGNALS").c_str(), 0755);

    struct sigaction counting {}, ignoring {}, oldUsr1 {}, oldHup {};
    counting.sa_handler = [](int) {};
    ignoring.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGUSR1, &counting, &oldUsr1), 0);
    ASSERT_EQ(sigaction(SIGHUP, &ignoring, &oldHup), 0);
    sigset_t blocked, before;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &before), 0);

    for (int start = 0; start < 2; ++start) {   // the first start makes the program thread, the second reuses it
        unlink((dir + "/status.txt").c_str());
        ASSERT_EQ(WinExec("C:\\BIN\\SIGNALS", SW_SHOWNORMAL), 33u);
        // The lines after the signal masks tell that the status is written whole.
        ASSERT_TRUE(WaitUntil([&] {
            return FileExists(dir + "/status.txt") && ReadFile(dir + "/status.txt").find("CapInh:") != std::string::npos;
        }))
            << "the program did not run";
        // SIGHUP is bit 0, SIGUSR2 bit 11; the program catches nothing.
        std::string lines = SignalLines(ReadFile(dir + "/status.txt"));
        EXPECT_NE(lines.find("SigBlk:\t0000000000000800\n"), std::string::npos) << lines;
        EXPECT_NE(lines.find("SigIgn:\t0000000000000001\n"), std::string::npos) << lines;
        EXPECT_NE(lines.find("SigCgt:\t0000000000000000\n"), std::string::npos) << lines;
    }

    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGUSR1, &oldUsr1, nullptr);
    sigaction(SIGHUP, &oldHup, nullptr);
}

TEST(WinExec, FailuresGiveWindowsCodes)
{
    DriveSandbox drive;
    TempDir emptyPath;
    ScopedEnv path("PATH", emptyPath.path());
    InstallProbe(drive);
    WriteFile(drive.host("BIN/plain.txt"), "not a program");
    WriteFile(drive.host("BIN/garbage"), std::string("\x7f\x01\x02garbage", 10));
    chmod(drive.host("BIN/garbage").c_str(), 0755);
    WriteFile(drive.host("BIN/noshell"), "#!/nonexistent/sh -e\necho\n");   // its interpreter is missing
    chmod(drive.host("BIN/noshell").c_str(), 0755);
    WriteFile(drive.host("BIN/badshell"), "#! " + drive.host("BIN/plain.txt") + "\necho\n");   // not executable
    chmod(drive.host("BIN/badshell").c_str(), 0755);

    struct Case { const char* commandLine; UINT expected; };
    const Case cases[] = {
        {"C:\\BIN\\missing.exe arg", 2},
        {"no_such_program_anywhere", 2},
        {"", 2},
        {"C:\\NODIR\\probe", 3},
        {"Q:\\probe", 3},                 // a drive without a host directory
        {"C:\\BIN\\plain.txt", 5},        // not executable
        {"C:\\BIN", 5},                   // a folder
        {"C:\\BIN\\garbage", 11},
        {"C:\\BIN\\noshell", 2},
        {"C:\\BIN\\badshell", 5},
    };
    for (const Case& c : cases) EXPECT_EQ(WinExec(c.commandLine, SW_SHOWNORMAL), c.expected) << c.commandLine;
}

TEST(WinExec, NotepadAndControlStandIns)
{
    DriveSandbox drive;
    TempDir emptyPath;
    ScopedEnv path("PATH", emptyPath.path());
    std::string dir = InstallProbe(drive);
    {
        ScopedEnv notepad("WIN16_NOTEPAD", std::nullopt);
        ScopedEnv control("WIN16_CONTROL", std::nullopt);
        EXPECT_EQ(WinExec("notepad c:\\help.txt", SW_SHOWNORMAL), 2u);   // no viewer beside this program
        EXPECT_EQ(WinExec("CONTROL.EXE printers", SW_SHOWNORMAL), 2u);

        // Control Panel: the print system's web pages through xdg-open, else the printer
        // settings tool when both are installed; a desktop editor never stands in for notepad.
        for (const char* name : {"xdg-open", "gedit"}) {
            WriteFile(emptyPath / name, kProbeScript);
            chmod((emptyPath / name).c_str(), 0755);
        }
        EXPECT_EQ(WinExec("notepad c:\\help.txt", SW_SHOWNORMAL), 2u);
        EXPECT_EQ(WinExec("control", SW_SHOWNORMAL), 33u);
        EXPECT_EQ(ArgsOf(emptyPath.path()), "http://localhost:631/\n");
        std::remove((emptyPath / "args.txt").c_str());
        WriteFile(emptyPath / "system-config-printer", kProbeScript);
        chmod((emptyPath / "system-config-printer").c_str(), 0755);
        EXPECT_EQ(WinExec("control", SW_SHOWNORMAL), 33u);
        EXPECT_EQ(ArgsOf(emptyPath.path()), "");
    }
    ScopedEnv notepad("WIN16_NOTEPAD", dir + "/PROBE");
    EXPECT_EQ(WinExec("NOTEPAD.EXE c:\\Help.Txt", SW_SHOWNORMAL), 33u);
    EXPECT_EQ(ArgsOf(dir), drive.host("Help.Txt") + "\n");   // the file as the host names it

    std::remove((dir + "/args.txt").c_str());
    ScopedEnv control("WIN16_CONTROL", dir + "/PROBE --printers");
    EXPECT_EQ(WinExec("control", SW_SHOWNORMAL), 33u);
    EXPECT_EQ(ArgsOf(dir), "--printers\n");
}

// The one splitting of a command line, for WinExec and for the programs it starts: at every
// run of bytes 0 to 32; a byte above 127 (a Latin-1 no-break space) is part of a word.
TEST(WinExec, CommandLineWordsSplitAtEveryRunOfControlsAndBlanks)
{
    using Words = std::vector<std::string>;
    struct Case { std::string line; Words words; };
    const Case cases[] = {
        {"", {}},
        {" \t\r\n ", {}},
        {"one", {"one"}},
        {"  a  b\t\tc ", {"a", "b", "c"}},
        {std::string("a\0b", 3), {"a", "b"}},
        {"x\x01y\x1fz", {"x", "y", "z"}},
        {"a\xA0" "b \x7f", {"a\xA0" "b", "\x7f"}},
    };
    for (const Case& c : cases) EXPECT_EQ(win::SplitWords(c.line), c.words) << c.line;
}

TEST(WinExec, StartShowStateComesFromTheEnvironment)
{
    struct Case { const char* value; UINT expected; };
    const Case cases[] = {{"7", 7}, {"0", 0}, {"", SW_SHOWNORMAL}, {"abc", SW_SHOWNORMAL}, {"99", SW_SHOWNORMAL}};
    for (const Case& c : cases) {
        ScopedEnv show("WIN16_SHOW", c.value);
        EXPECT_EQ(win::StartShowState(), c.expected) << c.value;
    }
    ScopedEnv show("WIN16_SHOW", std::nullopt);
    EXPECT_EQ(win::StartShowState(), SW_SHOWNORMAL);
}

}  // namespace
