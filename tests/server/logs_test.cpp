// The log and trace files: append or create, buffering and flush, CR LF lines, the gates of
// trace and log lines, and the date and time texts.
#include "server/logs.h"

#include "platform/vcl/sysutils.h"
#include "platform/win/profile.h"
#include "server/settings.h"
#include "tests/platform/win/tiny_disk.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

using namespace testsupport;

namespace {

// Checks what the log and trace files hold on disk after lines are written, held back, flushed or
// refused. The fixture gives each test a fresh drive and points the global paths and switches at
// it; a test then opens the files, writes through Log() or Trace(), flushes and reads the result
// back from the host folder. The two file objects are global as well, so they have to be closed
// between tests. Status text and the date and time formats are tested on the same fixture.
struct LogSandbox : ::testing::Test {
    DriveSandbox drive;
    void SetUp() override
    {
        LogPath = "C:\\tarnwick.log";
        DebugPath = "C:\\debug.log";
        UseLogFile = true;
        DebugLevel = 1;
    }
    void TearDown() override
    {
        // Runs before the sandbox drive is destroyed. A file left open would carry over into the
        // next test, because both objects outlive the fixture.
        ConnectionLog.Close();
        DebugFile.Close();
    }
    std::string logFile() const { return drive.host("tarnwick.log"); }
    std::string debugFile() const { return drive.host("debug.log"); }
};

TEST_F(LogSandbox, TheLogIsAppendedToAndTheTraceFileEmptied)
{
    WriteFile(logFile(), "earlier\r\n");
    WriteFile(debugFile(), "old trace\r\n");
    OpenLog();
    OpenDebugFile();
    EXPECT_EQ(ReadFile(debugFile()), "");
    Log("Server up");
    FlushLog();
    EXPECT_EQ(ReadFile(logFile()), "earlier\r\nServer up\r\n");
}

TEST_F(LogSandbox, AMissingLogIsCreated)
{
    OpenLog();
    Log("first");
    FlushLog();
    EXPECT_EQ(ReadFile(logFile()), "first\r\n");
}

TEST_F(LogSandbox, LinesReachTheDiskAtTheFlushOrWhenTheBufferFills)
{
    OpenLog();
    Log("held back");
    // The line is still in memory; the file exists but is empty.
    EXPECT_EQ(ReadFile(logFile()), "");
    FlushLog();
    EXPECT_EQ(ReadFile(logFile()), "held back\r\n");
    std::string line(300, 'x');
    for (int i = 0; i < 10; ++i)
        Log(line);
    EXPECT_GT(ReadFile(logFile()).size(), 1000u);   // a full buffer goes out by itself
    ConnectionLog.Close();
    EXPECT_EQ(ReadFile(logFile()).size(), 11u + 10 * 302);
}

TEST_F(LogSandbox, AFullDiskHoldsTheLinesBackUntilThereIsRoomAgain)
{
    TinyDisk disk("64k");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    // A host path this time, since the small disk lies outside the sandbox drive.
    LogPath = disk / "tarnwick.log";
    DebugPath = disk / "debug.log";
    OpenLog();
    OpenDebugFile();
    Log("before");
    FlushLog();
    std::string filler = disk.Fill();

    // The disk refuses: nothing throws, the lines wait, whatever a refused write left is cut.
    std::string longLine(3000, 'w');
    EXPECT_NO_THROW({
        Log("while full 1");
        Log(longLine);
        FlushLog();
        Trace("trace while full");
        FlushTrace();
        Log("while full 2");
        FlushLog();
    });
    // Only the start is compared: the line written before the disk filled up must survive,
    // whatever follows it at this point.
    EXPECT_EQ(ReadFile(LogPath).substr(0, 8), "before\r\n");

    // Room again: the held-back lines follow the last good line, once each, and later lines too.
    std::filesystem::remove(filler);
    Log("after");
    FlushLog();
    FlushTrace();
    // An exact match, so a retry that repeated a line or left half of one behind would fail.
    EXPECT_EQ(ReadFile(LogPath), "before\r\nwhile full 1\r\n" + longLine + "\r\nwhile full 2\r\nafter\r\n");
    EXPECT_EQ(ReadFile(DebugPath), "trace while full\r\n");
}

TEST_F(LogSandbox, LinesBeyondWhatCanBeHeldBackAreDroppedWhole)
{
    TinyDisk disk("64k");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    LogPath = disk / "tarnwick.log";
    OpenLog();
    std::string filler = disk.Fill();
    std::string line(999, 'x');
    // 40 lines of 1001 bytes with their CR LF make 40,040 bytes, more than the log is expected to
    // hold back.
    for (int i = 0; i < 40; ++i)   // 40 KB of lines into a disk without room
        Log(line);
    FlushLog();
    std::filesystem::remove(filler);
    Log("after");
    ConnectionLog.Close();
    std::string log = ReadFile(LogPath);
    // An assertion, because the size calculation below relies on the 7 bytes of "after" and its CR
    // LF being there.
    ASSERT_TRUE(log.ends_with(line + "\r\nafter\r\n"));
    EXPECT_EQ((log.size() - 7) % 1001, 0u) << "only whole lines";
    // At least 8008 bytes, so a fair number of lines must be kept and not just the newest.
    EXPECT_GE(log.size(), 8 * 1001u);
}

struct GateCase {
    bool useLogFile;
    int debugLevel;
    bool logged;
    bool traced;
};

// The two switches are independent: each row sets both, and neither file may react to the other's
// switch.
const GateCase kGateCases[] = {
    {true, 0, true, false},
    {false, 1, false, true},
    {true, 2, true, true},
    {false, 0, false, false},
};

TEST_F(LogSandbox, LogLinesNeedUseLogFileAndTraceLinesDebugLevelOneOrTwo)
{
    OpenLog();
    OpenDebugFile();
    for (const GateCase& c : kGateCases) {
        UseLogFile = c.useLogFile;
        DebugLevel = static_cast<std::int16_t>(c.debugLevel);
        // The files grow from row to row, so growth is measured and not content.
        size_t logBefore = ReadFile(logFile()).size();
        size_t traceBefore = ReadFile(debugFile()).size();
        Log("log line");
        Trace("trace line");
        // Both are flushed in every row; a line left in the buffer would otherwise be counted for
        // the next one.
        FlushLog();
        FlushTrace();
        EXPECT_EQ(ReadFile(logFile()).size() > logBefore, c.logged) << c.useLogFile << c.debugLevel;
        EXPECT_EQ(ReadFile(debugFile()).size() > traceBefore, c.traced) << c.useLogFile << c.debugLevel;
    }
}

TEST_F(LogSandbox, LoggingTurnedOnLaterOpensTheLogAtItsFirstLine)
{
    UseLogFile = true;
    WriteFile(logFile(), "kept\r\n");
    // There was no OpenLog() before this: Log() opens the file itself and appends to what is
    // there.
    Log("after setup");
    FlushLog();
    EXPECT_EQ(ReadFile(logFile()), "kept\r\nafter setup\r\n");
}

TEST_F(LogSandbox, TracingWithoutATraceFileWritesNothing)
{
    DebugLevel = 2;
    // Unlike Log(), Trace() does not open its file; without OpenDebugFile() the line is dropped.
    Trace("nowhere");
    FlushTrace();
    EXPECT_FALSE(FileExists(debugFile()));
}

TEST_F(LogSandbox, AFileThatCannotBeOpenedRaisesAFileError)
{
    LogPath = "C:\\NO\\SUCH\\DIR\\tarnwick.log";
    EXPECT_THROW(OpenLog(), vcl::EInOutError);
    // A failed open must leave the object closed, as TearDown() still calls Close() on it.
    EXPECT_FALSE(ConnectionLog.IsOpen());
}

TEST_F(LogSandbox, ASecondCloseDoesNothing)
{
    OpenLog();
    Log("x");
    ConnectionLog.Close();
    EXPECT_NO_THROW(ConnectionLog.Close());
    EXPECT_EQ(ReadFile(logFile()), "x\r\n");
}

TEST_F(LogSandbox, StatusGoesThroughTheHookAndIsKept)
{
    std::string shown;
    SetStatusHook([&](const std::string& text) { shown = text; });
    SetStatus("Server is up.");
    EXPECT_EQ(shown, "Server is up.");
    EXPECT_EQ(StatusText(), "Server is up.");
    // The hook holds a reference to the local string, so it has to be removed before the test
    // ends.
    SetStatusHook(nullptr);
    SetStatus("Server is down.");
    EXPECT_EQ(StatusText(), "Server is down.");
}

TEST_F(LogSandbox, DateAndTimeFollowTheLocaleOfWinIni)
{
    // US defaults: M/d/yy and h:mm:ss AM.
    EXPECT_TRUE(std::regex_match(DateText(), std::regex(R"(\d{1,2}/\d{1,2}/\d{2})"))) << DateText();
    EXPECT_TRUE(std::regex_match(TimeText(), std::regex(R"(\d{1,2}:\d{2}:\d{2} (AM|PM))"))) << TimeText();
    // The formats are read again at each call, so these settings take effect at once. With a
    // 24-hour clock, leading zeros and a dot as separator, 9:05:07 AM becomes 09.05.07.
    WriteProfileString("intl", "sShortDate", "dd.MM.yyyy");
    WriteProfileString("intl", "iTime", "1");
    WriteProfileString("intl", "iTLZero", "1");
    WriteProfileString("intl", "sTime", ".");
    EXPECT_TRUE(std::regex_match(DateText(), std::regex(R"(\d{2}\.\d{2}\.\d{4})"))) << DateText();
    EXPECT_TRUE(std::regex_match(TimeText(), std::regex(R"(\d{2}\.\d{2}\.\d{2})"))) << TimeText();
}

}  // namespace
