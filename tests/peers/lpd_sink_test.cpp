// The benchmark's LPD receiver with real clients: rlpr's jobs land in its folder byte for byte
// and are counted; a job cut off is discarded with its files; names stay inside the folder.
#include "peers/lpd_sink.h"
#include "tests/support/loopback_client.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace std::string_literals;
using lpdpeer::LpdSink;
using testsupport::LoopbackClient;
using testsupport::PatternBytes;
using testsupport::ProcessResult;
using testsupport::RunProcess;
using testsupport::TempDir;

namespace {

// 'Listing()' - the names in a folder, sorted.
std::vector<std::string> Listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // The directory iterator gives entries in no fixed order. Sorted, a job's cfA name comes
    // before its dfA name, so a test can index the list.
    std::sort(names.begin(), names.end());
    return names;
}

// 'Rlpr()' - rlpr -N sends the files as one job to the sink.
ProcessResult Rlpr(int port, const std::vector<std::string>& files)
{
    // The sink is constructed without a port number, so the one it listens on has to be passed to
    // rlpr here.
    std::vector<std::string> argv = {"/usr/bin/rlpr", "-N", "-Plp@127.0.0.1", "--port=" + std::to_string(port),
                                     "--timeout=5"};
    argv.insert(argv.end(), files.begin(), files.end());
    return RunProcess(argv);
}

}  // namespace

TEST(LpdSink, RlprJobLandsInTheFolderAndCounts)
{
    TempDir in, out;
    std::string job = PatternBytes(300000);
    testsupport::WriteFile(in / "job.bin", job);
    LpdSink sink(out.path());

    ProcessResult sent = Rlpr(sink.port(), {in / "job.bin"});
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    // The exit of rlpr does not show that the sink has counted the job, so the counts are read
    // after this wait.
    ASSERT_TRUE(sink.WaitForJobs(1, 5s));
    lpdpeer::SinkCounts counts = sink.Counts();
    EXPECT_EQ(counts.connections, 1u);
    EXPECT_EQ(counts.discarded, 0u);
    // The count covers the data file's 300000 bytes and leaves out the control file that came with
    // them.
    EXPECT_EQ(counts.dataBytes, job.size());

    // Control file and data file, under the names of their subcommand lines.
    std::vector<std::string> names = Listing(out.path());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].substr(0, 10), "000001-cfA");
    EXPECT_EQ(names[1].substr(0, 10), "000001-dfA");
    EXPECT_EQ(testsupport::ReadFile(out / names[1]), job);
    // The slash binds tighter than the plus, so the path with its newline is built first. The
    // newlines on both sides make this match a whole line of the control file: N followed by the
    // source path.
    EXPECT_NE(testsupport::ReadFile(out / names[0]).find("\nN" + in / "job.bin\n"), std::string::npos);
}

TEST(LpdSink, JobOfTwoDataFilesCountsOnceWithBoth)
{
    TempDir in, out;
    testsupport::WriteFile(in / "a", PatternBytes(1000));
    testsupport::WriteFile(in / "b", PatternBytes(2345));
    LpdSink sink(out.path());
    ProcessResult sent = Rlpr(sink.port(), {in / "a", in / "b"});
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    ASSERT_TRUE(sink.WaitForJobs(1, 5s));
    EXPECT_EQ(sink.Counts().jobs, 1u);
    // 1000 + 2345 bytes: both data files add to the sum, while the job counts once.
    EXPECT_EQ(sink.Counts().dataBytes, 3345u);
}

// The subcommand announces 100 bytes, but the client leaves its block after sending 60, so the
// data file never completes. The sink must count a discarded connection, no job, and leave nothing
// in the folder.
TEST(LpdSink, JobCutOffIsDiscardedWithItsFiles)
{
    TempDir out;
    LpdSink sink(out.path());
    {
        LoopbackClient client(sink.port());
        ASSERT_TRUE(client.Send("\x02lp\n"));
        EXPECT_EQ(client.Ack(), "\0"s);
        // The literal is split because a hex escape takes every hex digit that follows; joined,
        // the digits of 100 would become part of it.
        ASSERT_TRUE(client.Send("\x03" "100 dfA001host\n"));
        EXPECT_EQ(client.Ack(), "\0"s);
        ASSERT_TRUE(client.Send(std::string(60, 'x')));
    }
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sink.Counts().discarded == 1; }));
    EXPECT_EQ(sink.Counts().jobs, 0u);
    EXPECT_TRUE(Listing(out.path()).empty());
}

TEST(LpdSink, FileEndOtherThanZeroIsRefused)
{
    TempDir out;
    LpdSink sink(out.path());
    LoopbackClient client(sink.port());
    ASSERT_TRUE(client.Send("\x02lp\n\x03" "2 dfA001host\nab\x01"));
    bool closed = false;
    // One reply for each step: 0x00 for the command, 0x00 for the subcommand, 0x01 for the file
    // ended by 0x01. Then the sink closes the connection.
    EXPECT_EQ(client.Receive(&closed, 2s), "\0\0\x01"s);
    EXPECT_TRUE(closed);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return sink.Counts().discarded == 1; }));
    EXPECT_TRUE(Listing(out.path()).empty());
}

TEST(LpdSink, AnnouncedNamesStayInsideTheFolder)
{
    // The sink's folder sits one level down, so a file that escaped through "../" would show up in
    // the parent's listing.
    TempDir parent;
    std::string out = parent / "out";
    std::filesystem::create_directory(out);
    LpdSink sink(out);
    {
        LoopbackClient client(sink.port());
        // The s suffix keeps the closing 0x00 in the string; a plain literal would be cut there
        // and the file would never end.
        ASSERT_TRUE(client.Send("\x02lp\n\x03" "2 ../escaped\nok\0"s));
        EXPECT_EQ(client.Receive(nullptr, 2s, 3), "\0\0\0"s);
    }
    ASSERT_TRUE(sink.WaitForJobs(1, 5s));
    EXPECT_EQ(Listing(parent.path()), std::vector<std::string>{"out"});
    // The slash is dropped and the dots stay, which makes the announced name a plain file name
    // behind the job's prefix.
    EXPECT_EQ(Listing(out), std::vector<std::string>{"000001-..escaped"});
}

TEST(LpdSink, QueueStateIsOneLine)
{
    TempDir out;
    LpdSink sink(out.path());
    ProcessResult listed = RunProcess({"/usr/bin/rlpq", "-N", "-Plp@127.0.0.1", "--port=" + std::to_string(sink.port())});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("no entries\n"), std::string::npos) << listed.out;
    EXPECT_EQ(sink.Counts().jobs, 0u);
}
