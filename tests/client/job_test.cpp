// The print job from the client's window over real loopback sockets, against a scripted server
// that controls what it answers at each step and how fast it reads: the elements and their
// bytes, the accept and refusal rules of each state, job numbers, chunks of 2000 bytes, a
// transfer that pauses while the server does not read, empty, read-only and deleted files, the
// gauge, and the wait for the server's acknowledgement of the data before "Printed Ok!".
#include "tests/client/client_window.h"
#include "tests/client/job_script.h"
#include "tests/support/lpd_script_server.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

using namespace jobtest;
using namespace testsupport;
using namespace std::string_literals;
using Answer = LpdAnswer;

namespace {

// 'SendLog' - the client's sends as its socket reports them (the info code before each send),
// with the job's state and TotalSent at that moment; the window's own info handler still runs.
class SendLog {
public:
    // The state tells which part of the job a send belongs to. totalSent is the count of data
    // bytes before that send, so it serves as the send's starting offset in the file.
    struct Send {
        std::int16_t state;
        std::int64_t totalSent;
    };
    // Takes the window's handler and puts its own in front of it, so FMain must already exist: the
    // tests call Start() first.
    SendLog() : original_(FMain->ClientSocket1->OnInfo)
    {
        // The lambda holds this, so the log has to stay at one address while it is installed; the
        // deleted copies keep a second object from putting the handler back too.
        FMain->ClientSocket1->OnInfo = [this](vcl::TObject* sender, winsock::TSockInfo code, winsock::TSocket* socket) {
            if (code == winsock::infoSending)
                sends_.push_back({Session().JobState, Session().TotalSent});
            original_(sender, code, socket);
        };
    }
    // Gives the window its handler back. Logs that overlap must end in reverse order, or an older
    // handler would be put back over a newer one.
    ~SendLog() { FMain->ClientSocket1->OnInfo = original_; }
    SendLog(const SendLog&) = delete;
    SendLog& operator=(const SendLog&) = delete;
    // 'DataChunks()' - the sizes of the data file's sends: from each send's TotalSent to the next.
    std::vector<std::int64_t> DataChunks() const
    {
        // Only sends in AwaitDataAck and SendingData count as data; those of the command, the
        // control file and the final 0x00 are left out by their state.
        std::vector<std::int64_t> starts;
        for (const Send& s : sends_)
            if (s.state == AwaitDataAck || s.state == SendingData)
                starts.push_back(s.totalSent);
        std::vector<std::int64_t> sizes;
        // The last send has no successor, so it is measured to DataFileSize. For 4001 bytes the
        // starts 0, 2000 and 4000 give 2000, 2000 and 4001 - 4000 = 1. This reads the current
        // session, so call it after the whole file went out and before the next job.
        for (std::size_t i = 0; i < starts.size(); ++i)
            sizes.push_back((i + 1 < starts.size() ? starts[i + 1] : Session().DataFileSize) - starts[i]);
        return sizes;
    }
    bool SentIn(std::int16_t state) const
    {
        for (const Send& s : sends_)
            if (s.state == state)
                return true;
        return false;
    }

private:
    winsock::TSockInfoEvent original_;
    std::vector<Send> sends_;
};

// 'Shows()' - whether the memo holds the line.
bool Shows(const std::string& line)
{
    // The comparison is of whole lines: a line that the server ended with CR LF keeps its CR in
    // the memo and matches only with it.
    std::vector<std::string> lines = FMain->memorec->Lines().ToVector();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class Job : public ClientWindow {
protected:
    // The base class is constructed before this member, so cwd is ready when the path is formed.
    std::string file = cwd / "report.txt";

    // 'WaitEnded()' - the server's record of the connection shows its end.
    static bool WaitEnded(const LpdScriptServer& server, std::size_t index = 0)
    {
        // The client may be idle before the server has recorded the end of the connection, so the
        // tests wait here before they read elements from the record. The index counts connections
        // from 0, one for each job that connects.
        return vcl::WaitUntil([&] { return server.Ended(index); }, kWaitMs);
    }
};

// ---- A job that the server takes ----

TEST_F(Job, GoesOutElementByElementAndPrintsOkOnceTheServerHasTheData)
{
    LpdScriptServer server;
    Start(Settings(server.port()));
    // 4001 bytes make two full chunks of 2000 and a last one of a single byte.
    const std::string data = PatternBytes(4001);
    WriteFile(file, data);
    ASSERT_TRUE(Print(file));

    ASSERT_TRUE(WaitEnded(server));
    LpdConnection c = server.Connection(0);
    // Built before the expected elements because its length is announced in the control-file line,
    // and that length changes with the host name.
    const std::string control = "H" + ShortHost + "\nPguest\nLguest\nNreport.txt\nUdfA000" + ShortHost + "\nMguest\nfdfA000" +
                                ShortHost + "\nI80\nW132\n";
    // The order matters: the control file goes before the data, and each file is followed by a
    // 0x00. The suffix s keeps that zero byte, which a plain literal would lose in the conversion
    // to a string. "\x03" stands apart from "4001" because a hex escape would otherwise take the
    // digits as its own.
    const std::vector<LpdElement> expected = {
        LpdElement::Of(LpdPart::Command, "\x02lp\n"),
        LpdElement::Of(LpdPart::Subcommand, "\x02" + std::to_string(control.size()) + " cfA000" + ShortHost + "\n"),
        LpdElement::Of(LpdPart::ControlFile, control),
        LpdElement::Of(LpdPart::FileEnd, "\0"s),
        LpdElement::Of(LpdPart::Subcommand, "\x03" "4001 dfA000" + ShortHost + "\n"),
        LpdElement::Of(LpdPart::DataFile, data),
        LpdElement::Of(LpdPart::FileEnd, "\0"s),
    };
    EXPECT_EQ(c.elements, expected);
    EXPECT_TRUE(c.peerClosed) << "the client ends the connection";
    // One 0x00 for each of the five steps; the server answers a file once, after its closing zero,
    // not once for the bytes and once for the zero.
    EXPECT_EQ(c.answered, std::string(5, '\0'));

    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(Memo(), std::vector<std::string>{kPrintedOk});
    EXPECT_EQ(Status(), "Server closed connection!") << "debug off: although the client closed it";
    EXPECT_EQ(Session().JobState, JobSent);
    EXPECT_EQ(Session().TotalSent, 4001);
    EXPECT_EQ(Session().DataFileSize, 4001);
    // HFILE_ERROR in TransferHandle means that no file is open.
    EXPECT_EQ(Session().TransferHandle, HFILE_ERROR);
    EXPECT_EQ(FMain->Gauge1->Progress(), 100);
    EXPECT_TRUE(FMain->Gauge1->ShowText());
    EXPECT_EQ(ReadFile(file), data) << "kept without delete-after-printed";
}

TEST_F(Job, TheDataGoesOutInChunksOf2000Bytes)
{
    LpdScriptServer server;
    Start(Settings(server.port()));
    struct Case {
        std::size_t size;
        std::vector<std::int64_t> chunks;
    };
    // 2000 is the exact fit, which must not be followed by an empty send; 4001 leaves a remainder
    // of one byte; 1 is less than a chunk.
    const Case cases[] = {{2000, {2000}}, {4001, {2000, 2000, 1}}, {1, {1}}};
    for (const Case& c : cases) {
        // A new log for each case starts empty, and its end at the bottom of the loop restores the
        // handler before the next log takes it.
        SendLog log;
        WriteFile(file, PatternBytes(c.size));
        ASSERT_TRUE(Print(file)) << c.size;
        EXPECT_EQ(log.DataChunks(), c.chunks) << c.size;
        EXPECT_EQ(Memo(), std::vector<std::string>{kPrintedOk}) << c.size;
    }
}

TEST_F(Job, AnEmptyFileIsAnnouncedWithTheCountZeroFollowedByTheAckByte)
{
    LpdScriptServer server;
    Start(Settings(server.port()));
    WriteFile(file, "");
    ASSERT_TRUE(Print(file));
    ASSERT_TRUE(WaitEnded(server));
    LpdConnection c = server.Connection(0);
    // The first subcommand announces the control file, the second the data file, so index 1 below
    // is the data-file line.
    ASSERT_EQ(c.Parts(LpdPart::Subcommand).size(), 2u);
    EXPECT_EQ(c.Parts(LpdPart::Subcommand)[1].bytes, "\x03" "0 dfA000" + ShortHost + "\n");
    // With no bytes to carry, the record may hold no data element or one of size zero; both are
    // accepted. The closing 0x00 checked next is required in either case.
    EXPECT_TRUE(c.Parts(LpdPart::DataFile).empty() || c.Parts(LpdPart::DataFile)[0].size == 0);
    EXPECT_EQ(c.elements.back(), LpdElement::Of(LpdPart::FileEnd, "\0"s));
    EXPECT_EQ(Memo(), std::vector<std::string>{kPrintedOk});
    EXPECT_EQ(FMain->Gauge1->Progress(), 100) << "no division by zero";
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(Job, DebugLinesShowTheJobsCountsAndTheSocketsProgress)
{
    LpdScriptServer server;
    Start(Settings(server.port(), "debug=1\r\n"));
    // The status line as each socket event and info code finds it: the text written last
    // before it. The window's own handlers run as before.
    std::vector<std::string> trail;
    // The status line holds only its latest text, so a check at the end of the job would miss the
    // earlier ones. Sampling it around the handlers collects them as they pass.
    winsock::TClientSocket& socket = *FMain->ClientSocket1;
    auto info = socket.OnInfo;
    // The sample before the handler catches what was written since the last event, the one after
    // it what the handler itself wrote, before anything can replace it.
    socket.OnInfo = [&](vcl::TObject* s, winsock::TSockInfo code, winsock::TSocket* k) {
        trail.push_back(Status());
        info(s, code, k);
        trail.push_back(Status());
    };
    for (winsock::TSocketEvent* event : {&socket.OnRead, &socket.OnWrite}) {
        // The handler is copied and captured by value, since this variable ends with each pass of
        // the loop while the lambda lives on. Calling through the event pointer instead would make
        // the lambda call itself.
        auto original = *event;
        *event = [&trail, original](vcl::TObject* s, winsock::TSocket* k) {
            trail.push_back(Status());
            original(s, k);
        };
    }
    // 2500 bytes go out as 2000 and 500, which gives the two running totals "Bytes sent: 2000" and
    // "Bytes sent: 2500" expected below.
    WriteFile(file, PatternBytes(2500));
    ASSERT_TRUE(Print(file));

    const std::string control = std::to_string(ControlLength);
    // The length of the control-file line: the code byte, the digits of the count, a space, the
    // six characters of cfA000, the host and the LF. A two-digit count and a host of four letters
    // give 1 + 2 + 1 + 6 + 4 + 1 = 15.
    const std::string controlLine = std::to_string(1 + control.size() + 1 + 6 + ShortHost.size() + 1);
    // The same sum for the data-file line, where the 4 is the number of digits in 2500; a file
    // size with another number of digits needs another value here.
    const std::string dataLine = std::to_string(1 + 4 + 1 + 6 + ShortHost.size() + 1);
    for (const std::string& expected :
         {"Looking up server."s, "Connecting to server."s, "Connected to server."s, "Connect event received."s,
          "Write event received."s, "Sending data to server."s, "Read event received."s, "Receiving data from server."s,
          "Control line: " + controlLine + " bytes sended.", control + " bytes sended of " + control,
          "Sended acknowledgment"s, dataLine + " bytes sended.", "Bytes sent: 2000"s, "Bytes sent: 2500"s})
        EXPECT_NE(std::find(trail.begin(), trail.end(), expected), trail.end()) << expected;
    EXPECT_EQ(Status(), "Closed connection!.") << "the close's info code comes last";
    EXPECT_EQ(Memo(), std::vector<std::string>{kPrintedOk});
}

// ---- The accept and refusal rules of each state ----

struct RefusalCase {
    const char* name;
    // The step whose answer departs from 0x00; the steps before it are acknowledged, so the job
    // gets exactly this far.
    int step;
    Answer answer;
    std::vector<std::string> memo;   // the server's text as the memo shows it
    std::int16_t state;              // the state that refused
    // -1 is the value before a command was accepted. Acceptance of the command moves it to 0, so
    // the cases of the command step expect -1 and the later ones 0.
    std::int16_t jobNumber;          // after the refusal (the first job is 0)
};
// GoogleTest finds this overload through the argument's type and prints the case's name in its
// messages instead of the bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class JobRefused : public Job, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(JobRefused, ShowsTheServersTextClosesAndKeepsTheFile)
{
    const RefusalCase& c = GetParam();
    LpdScriptServer server(Script(c.step, c.answer));
    // Deletion is switched on so that the file's survival below is due to the refusal and not to
    // the setting.
    Start(Settings(server.port(), "", "", "deleteafterprinted=1\r\n"));
    const std::string data = PatternBytes(5000);
    WriteFile(file, data);
    ASSERT_TRUE(Print(file));

    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kRefused});
    EXPECT_EQ(Memo(), c.memo);
    EXPECT_EQ(Session().JobState, c.state) << "kept after the refusal";
    EXPECT_EQ(JobNumber, c.jobNumber);
    EXPECT_EQ(ReadFile(file), data) << "a refused job keeps the file";
    EXPECT_EQ(Session().TransferHandle, HFILE_ERROR);
    ASSERT_TRUE(WaitEnded(server));
    EXPECT_EQ(server.Connection(0).Parts(LpdPart::FileEnd).size(),
              c.step == kDataFileStep ? 2u : c.step >= kControlFileStep ? 1u : 0u);
}

const std::string kNoQueue = "No such queue. Connection closed.\r\n";

// An acknowledgement is a single 0x00 and nothing more: a 0x00 with another byte behind it,
// another value, a text or a close without a byte all refuse. In the expected memo the LF splits
// lines and is dropped while the CR stays, so "Too big\r\n" becomes "Too big\r" and an empty line.
INSTANTIATE_TEST_SUITE_P(
    EveryWaitingState, JobRefused,
    ::testing::Values(
        RefusalCase{"CommandText", kCommandStep, Answer::Text(kNoQueue).ThenClose(), {"No such queue. Connection closed.\r", ""}, AwaitJobAck, -1},
        RefusalCase{"CommandAckThenMore", kCommandStep, Answer::AckThen("x"), {"\0x"s}, AwaitJobAck, -1},
        RefusalCase{"CommandNak", kCommandStep, Answer::Text("\x01").ThenClose(), {"\x01"}, AwaitJobAck, -1},
        RefusalCase{"ControlLineText", kControlLineStep, Answer::Text("Out of space\n").ThenClose(), {"Out of space", ""}, AwaitControlAck, 0},
        RefusalCase{"ControlLineAckThenMore", kControlLineStep, Answer::AckThen("\0"s), {"\0\0"s}, AwaitControlAck, 0},
        RefusalCase{"ControlFileText", kControlFileStep, Answer::Text("Bad control file").ThenClose(), {"Bad control file"}, AwaitControlFileAck, 0},
        RefusalCase{"ControlFileAckThenMore", kControlFileStep, Answer::AckThen("?"), {"\0?"s}, AwaitControlFileAck, 0},
        RefusalCase{"DataLineText", kDataLineStep, Answer::Text("Too big\r\n").ThenClose(), {"Too big\r", ""}, AwaitDataAck, 0},
        RefusalCase{"DataLineAckThenMore", kDataLineStep, Answer::AckThen("!"), {"\0!"s}, AwaitDataAck, 0},
        // The data: the job prints only when the server acknowledges it.
        RefusalCase{"DataText", kDataFileStep, Answer::Text("No space left on device\r\n").ThenClose(), {"No space left on device\r", ""}, AwaitPrintedAck, 0},
        RefusalCase{"DataAckThenMore", kDataFileStep, Answer::AckThen("x"), {"\0x"s}, AwaitPrintedAck, 0},
        RefusalCase{"DataClosedWithoutAck", kDataFileStep, Answer::Close(), {""}, AwaitPrintedAck, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Job, ALongRefusalIsShownPieceByPieceInTheOrderReceived)
{
    // The memo breaks a line after 255 characters, so the 300 letters give one line of 255 and one
    // of 45, the CR at the end of the second. The LF after "second line" opens the empty last
    // line.
    std::string text(300, 'r');
    text += "\r\nsecond line\r\n";
    LpdScriptServer server(Script(kCommandStep, Answer::Text(text).ThenClose()));
    Start(Settings(server.port()));
    WriteFile(file, "x");
    ASSERT_TRUE(Print(file));
    EXPECT_EQ(Memo(), (std::vector<std::string>{std::string(255, 'r'), std::string(45, 'r') + "\r", "second line\r", ""}));
    EXPECT_FALSE(BoxTexts().empty());
    // How many notices there are is not checked here, only that there is one and that each has the
    // refusal's text; the next test pins the number.
    for (const std::string& box : BoxTexts())
        EXPECT_EQ(box, kRefused);
}

TEST_F(Job, ARefusalOfAnyLengthGivesOneNotice)
{
    const std::string text = LongRefusal();
    LpdScriptServer server(Script(kCommandStep, Answer::Text(text).ThenClose()));
    Start(Settings(server.port()));
    WriteFile(file, "x");
    ASSERT_TRUE(Print(file, 30000));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kRefused}) << "one notice for the operation";
    // MemoOf() works from the whole text alone. Equality thus shows that the borders between
    // received pieces added no line breaks and lost no bytes.
    EXPECT_EQ(Memo(), MemoOf(text)) << "the whole text, its lines continued across the pieces";
    EXPECT_EQ(Session().JobState, AwaitJobAck);
    EXPECT_TRUE(FMain->BLpr->Enabled());
}

struct DataAckCase {
    const char* name;
    Answer answer;   // the server's answer of the data file
    // Chooses the set of checks: printed means memo line and deletion, otherwise notice, kept file
    // and no closing 0x00 after the data.
    bool printed;
};
void PrintTo(const DataAckCase& c, std::ostream* out) { *out << c.name; }

class DataAcknowledged : public Job, public ::testing::WithParamInterface<DataAckCase> {};

TEST_P(DataAcknowledged, OnlyByBytesThatCameAfterTheDatasLastByte)
{
    // The server reads slowly, so its bytes of the middle of the data wait while the rest goes out.
    const DataAckCase& c = GetParam();
    LpdScriptServer server(Script(kDataFileStep, c.answer), LpdPace{4096, 16 * 1024, std::chrono::milliseconds(1)});
    Start(Settings(server.port(), "", "", "deleteafterprinted=1\r\n"));
    // 8 MiB against an early answer at 1 MiB: most of the data is still to come when the server's
    // zero is sent.
    const std::string data = PatternBytes(8 * 1024 * 1024);
    WriteFile(file, data);
    ASSERT_TRUE(Print(file, 30000));

    // The count is complete in the refused cases too: an early byte does not stop the transfer,
    // and the job is judged after the last data byte.
    EXPECT_EQ(Session().TotalSent, static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(Session().TransferHandle, HFILE_ERROR);
    ASSERT_TRUE(WaitEnded(server));
    const LpdConnection connection = server.Connection(0);
    ASSERT_EQ(connection.Parts(LpdPart::DataFile).size(), 1u);
    EXPECT_EQ(connection.Parts(LpdPart::DataFile)[0].size, data.size());
    if (c.printed) {
        EXPECT_TRUE(BoxTexts().empty());
        EXPECT_EQ(Memo(), std::vector<std::string>{kPrintedOk});
        EXPECT_FALSE(FileExists(file)) << "deleted after printed";
        EXPECT_EQ(Session().JobState, JobSent);
    } else {
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{kRefused});
        EXPECT_EQ(Memo(), std::vector<std::string>{"\0"s}) << "the early byte, as the server's text";
        EXPECT_EQ(ReadFile(file), data) << "a refused job keeps the file";
        EXPECT_EQ(Session().JobState, AwaitPrintedAck);
        EXPECT_EQ(connection.Parts(LpdPart::FileEnd).size(), 1u) << "the data's AckByte is not sent: the server discards the job";
        EXPECT_TRUE(connection.peerClosed);
    }
}

// The first two cases send the same 0x00 that would accept the job, but after 1 MiB of 8. Only its
// time differs from the third case, where it answers the finished file.
INSTANTIATE_TEST_SUITE_P(
    EarlyOrInTime, DataAcknowledged,
    ::testing::Values(DataAckCase{"AZeroDuringTheDataRefuses", Answer::SaysAfter(1024 * 1024, "\0"s), false},
                      DataAckCase{"AZeroDuringTheDataThenACloseRefuses", Answer::SaysAfter(1024 * 1024, "\0"s).ThenClose(), false},
                      DataAckCase{"AZeroAfterTheDataPrints", Answer::Ack(), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Job, NoAcknowledgementOfTheDataInTimeIsARefusal)
{
    LpdScriptServer server(Script(kDataFileStep, Answer::Nothing()));
    Start(Settings(server.port()));
    EXPECT_EQ(FMain->PrintedAckTimer->Interval(), 30000u) << "the wait a server is given";
    // Shortened after the default was checked and before the job starts, so that the wait for the
    // missing answer is 300 ms instead of 30 seconds.
    FMain->PrintedAckTimer->SetInterval(300);
    WriteFile(file, PatternBytes(3000));
    ASSERT_TRUE(Print(file));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{kRefused});
    EXPECT_FALSE(Shows(kPrintedOk));
    EXPECT_TRUE(WaitEnded(server)) << "the client closed the connection";
    EXPECT_TRUE(server.Connection(0).peerClosed);
}

// ---- Job numbers ----

TEST_F(Job, NumbersRunFrom000To999AndOnlyAnAcceptedCommandUsesOne)
{
    LpdScriptServer server;
    Start(Settings(server.port()));
    WriteFile(file, "page");
    // Joins the file names of a connection's two subcommands by cutting each line after its first
    // space: the code byte, "4 dfA000", the host and LF leave "dfA000", the host and LF. It waits
    // for the connection's end first, so that both lines are in the record.
    auto names = [&](std::size_t index) {
        vcl::WaitUntil([&] { return server.Ended(index); }, kWaitMs);
        std::string both;
        for (const LpdElement& line : server.Connection(index).Parts(LpdPart::Subcommand))
            both += line.bytes.substr(line.bytes.find(' ') + 1);
        return both;
    };
    ASSERT_TRUE(Print(file));
    EXPECT_EQ(names(0), "cfA000" + ShortHost + "\n" + "dfA000" + ShortHost + "\n") << "the first job of a run";

    // JobNumber holds the number used last, and an accepted command moves it on before the name is
    // formed. From 998 the next two jobs are therefore 999 and, past the end of the range, 000.
    JobNumber = 998;
    ASSERT_TRUE(Print(file));
    ASSERT_TRUE(Print(file));
    EXPECT_NE(names(1).find("cfA999"), std::string::npos);
    EXPECT_NE(names(2).find("cfA000"), std::string::npos) << "after 999";

    // A refused command uses no number; a refusal of a later step does.
    server.SetScript(Script(kCommandStep, Answer::Text("no\n").ThenClose()));
    // This is connection 3. The job before it used 000, and the value stays 0 because the command
    // was refused.
    ASSERT_TRUE(Print(file));
    EXPECT_EQ(JobNumber, 0);
    server.SetScript(Script(kControlFileStep, Answer::Text("no\n").ThenClose()));
    ASSERT_TRUE(Print(file));
    EXPECT_EQ(JobNumber, 1);
    server.SetScript({});
    ASSERT_TRUE(Print(file));
    // Refused jobs take up a connection as well, so the sixth job is at index 5. Number 001 went
    // to the job refused at its control file, which leaves 002 for this one.
    EXPECT_NE(names(5).find("cfA002"), std::string::npos);
}

// ---- A server that reads slowly ----

TEST_F(Job, PausesWhileTheServerDoesNotReadAndResumesOnTheWriteEvent)
{
    LpdScriptServer server({}, LpdPace{4096, 16 * 1024, std::chrono::milliseconds(1)});
    Start(Settings(server.port()));
    SendLog log;
    const std::string data = PatternBytes(12 * 1024 * 1024 + 777);
    WriteFile(file, data);
    // Started by hand because Print() comes back only when the job is over, and this test has to
    // act in the middle of the transfer.
    FMain->EFile->SetText(file);
    FMain->BLpr->Click();

    // Held, the transfer stands in SendingData; the server reading again, it goes on.
    ASSERT_TRUE(vcl::WaitUntil([] { return Session().JobState == SendingData; }, kWaitMs)) << "no send would block";
    server.HoldReading(true);
    // A condition that is never true makes the wait last its full time. The first pause lets sends
    // already under way finish, so that held is a settled value; the second gives the client 300
    // ms in which it must send nothing.
    vcl::WaitUntil([] { return false; }, 100);   // what was under way settles
    const std::int64_t held = Session().TotalSent;
    vcl::WaitUntil([] { return false; }, 300);
    EXPECT_EQ(Session().TotalSent, held) << "no busy sending while the socket is full";
    EXPECT_EQ(Session().JobState, SendingData);
    // Shows that the pause fell inside the transfer; with all of the data sent, an unchanged
    // TotalSent would prove nothing.
    EXPECT_LT(held, static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(FMain->Gauge1->Progress(), PercentSent(held, static_cast<std::int64_t>(data.size())));
    server.HoldReading(false);
    ASSERT_TRUE(WaitIdle(30000));

    EXPECT_TRUE(log.SentIn(SendingData)) << "resumed by write events";
    EXPECT_EQ(Memo(), std::vector<std::string>{kPrintedOk});
    ASSERT_TRUE(WaitEnded(server));
    auto files = server.Connection(0).Parts(LpdPart::DataFile);
    ASSERT_EQ(files.size(), 1u);
    // Compared inside EXPECT_TRUE so that a failure does not print two elements of 12 MiB.
    EXPECT_TRUE(files[0] == LpdElement::Of(LpdPart::DataFile, data)) << "complete and in order";
}

// ---- Files ----

TEST_F(Job, AReadOnlyFileIsSentAndItsFailedDeletionStillPrintsOk)
{
    LpdScriptServer server;
    Start(Settings(server.port(), "", "", "deleteafterprinted=1\r\n"));
    WriteFile(file, "read only");
    ::chmod(file.c_str(), 0444);
    ASSERT_TRUE(Print(file));
    // On POSIX the right to remove a file comes from its directory, so mode 0444 alone would not
    // prevent the deletion. The refusal has to come from the client's side, and the job still
    // counts as printed.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"I can not delete the printed file!"});
    EXPECT_EQ(Memo(), std::vector<std::string>{kPrintedOk});
    EXPECT_TRUE(FileExists(file));
    ASSERT_TRUE(WaitEnded(server));
    EXPECT_EQ(server.Connection(0).Parts(LpdPart::DataFile).at(0).bytes, "read only");
}

TEST_F(Job, DeleteAfterPrintedDeletesOnlyAfterTheServersAcknowledgement)
{
    LpdScriptServer server;
    Start(Settings(server.port(), "", "", "deleteafterprinted=1\r\n"));
    WriteFile(file, "once");
    ASSERT_TRUE(Print(file));
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(Memo(), std::vector<std::string>{kPrintedOk});
    // The counterpart of the refusal tests: with the same setting the file goes only when the job
    // was acknowledged.
    EXPECT_FALSE(FileExists(file));
}

TEST_F(Job, AFileThatCannotBeOpenedForTheDataEndsTheJob)
{
    // The file goes away after its size was taken, while the data-file line goes out.
    LpdScriptServer server;
    Start(Settings(server.port()));
    WriteFile(file, "gone soon");
    FMain->EFile->SetText(file);
    bool removed = false;
    auto original = FMain->ClientSocket1->OnInfo;
    FMain->ClientSocket1->OnInfo = [&](vcl::TObject* s, winsock::TSockInfo code, winsock::TSocket* k) {
        // The info code comes before the send, so the file vanishes while the data-file line is on
        // its way. A DataFileSize above 0 shows that the size was already taken; the flag limits
        // the removal to one send.
        if (code == winsock::infoSending && Session().JobState == AwaitControlFileAck && !removed && Session().DataFileSize > 0) {
            std::filesystem::remove(file);   // after the size was taken, before the data
            removed = true;
        }
        original(s, code, k);
    };
    ASSERT_TRUE(Press(FMain->BLpr));
    EXPECT_TRUE(removed);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"I can not open the file to send!"});
    // Neither "Printed Ok!" nor a server's text: the job ended on the client's own error.
    EXPECT_TRUE(Memo().empty());
    EXPECT_TRUE(WaitEnded(server));
}

TEST_F(Job, AFileThatEndsBeforeItsAnnouncedSizeIsNotAcknowledged)
{
    LpdScriptServer server({}, LpdPace{4096, 16 * 1024, std::chrono::milliseconds(1)});
    Start(Settings(server.port()));
    const std::string data = PatternBytes(12 * 1024 * 1024);
    WriteFile(file, data);
    FMain->EFile->SetText(file);
    FMain->BLpr->Click();
    ASSERT_TRUE(vcl::WaitUntil([] { return Session().JobState == SendingData; }, kWaitMs));
    // The cut lies past the bytes already sent, so the client can read 3001 more before it meets
    // the end: a transfer that stands at 5000000 is cut at 5003001. It must also stay below the 12
    // MiB, or the resize would lengthen the file.
    const std::int64_t shortened = Session().TotalSent + 3001;   // the file is cut while it goes out
    std::filesystem::resize_file(file, static_cast<std::uintmax_t>(shortened));
    ASSERT_TRUE(WaitIdle(30000));

    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"I can not read the whole file to send! The job is cancelled."});
    EXPECT_TRUE(Memo().empty()) << "not printed";
    EXPECT_EQ(Session().TotalSent, shortened);
    EXPECT_EQ(Session().TransferHandle, HFILE_ERROR);
    ASSERT_TRUE(WaitEnded(server));
    LpdConnection c = server.Connection(0);
    ASSERT_EQ(c.Parts(LpdPart::DataFile).size(), 1u);
    // The server was promised 12 MiB and got fewer, so its record stays incomplete. Without the
    // closing 0x00 it cannot take the short file for a whole one.
    EXPECT_FALSE(c.Parts(LpdPart::DataFile)[0].complete);
    EXPECT_EQ(c.Parts(LpdPart::DataFile)[0].size, static_cast<std::uint64_t>(shortened));
    EXPECT_EQ(c.Parts(LpdPart::FileEnd).size(), 1u) << "only the control file's 0x00: the data's is not sent";
    EXPECT_TRUE(c.peerClosed);
}

TEST_F(Job, AFileThatGrowsGoesOutWithItsAnnouncedSize)
{
    LpdScriptServer server;
    Start(Settings(server.port()));
    WriteFile(file, "first part|");
    FMain->EFile->SetText(file);
    auto original = FMain->ClientSocket1->OnInfo;
    FMain->ClientSocket1->OnInfo = [&](vcl::TObject* s, winsock::TSockInfo code, winsock::TSocket* k) {
        // 11 is the length of "first part|", so the text is appended only after the size was
        // taken. The announced 11 bytes are then the limit of the transfer, not the end of the
        // file.
        if (code == winsock::infoSending && Session().JobState == AwaitControlFileAck && Session().DataFileSize == 11)
            std::ofstream(file, std::ios::app) << "appended later";
        original(s, code, k);
    };
    ASSERT_TRUE(Press(FMain->BLpr));
    EXPECT_EQ(Memo(), std::vector<std::string>{kPrintedOk});
    ASSERT_TRUE(WaitEnded(server));
    EXPECT_EQ(server.Connection(0).Parts(LpdPart::DataFile).at(0), LpdElement::Of(LpdPart::DataFile, "first part|"));
}

TEST_F(Job, AFileOf2GiBOrMoreAnnouncesItsTrueSize)
{
    // A sparse file: 2 GiB and 100 bytes, refused at its subcommand.
    LpdScriptServer server(Script(kDataLineStep, Answer::Text("too big\n").ThenClose()));
    Start(Settings(server.port()));
    // 2147483748, which as a signed 32-bit number would read -2147483548. The announced text and
    // DataFileSize both have to come from a 64-bit value.
    const std::uint64_t size = (std::uint64_t{1} << 31) + 100;
    { std::ofstream(file) << "x"; }
    // Lengthening the file this way fills it with zeros without writing them, so on a file system
    // with sparse files it takes almost no space.
    std::filesystem::resize_file(file, size);
    ASSERT_TRUE(Print(file));
    ASSERT_TRUE(WaitEnded(server));
    EXPECT_EQ(server.Connection(0).Parts(LpdPart::Subcommand).at(1).bytes,
              "\x03" + std::to_string(size) + " dfA000" + ShortHost + "\n");
    EXPECT_EQ(Session().DataFileSize, static_cast<std::int64_t>(size));
}

TEST_F(Job, AFileOf2GiBOrMoreGoesOutWhole)
{
    LpdScriptServer server({}, {}, 1024);
    Start(Settings(server.port()));
    // 3000 bytes past 2 GiB, so the running count itself has to cross the signed 32-bit limit
    // while data is still going out.
    const std::uint64_t size = (std::uint64_t{1} << 31) + 3000;
    { std::ofstream(file) << "begin"; }
    std::filesystem::resize_file(file, size);
    // At 2000 bytes a chunk this is more than a million sends, hence the long wait.
    ASSERT_TRUE(Print(file, 120000));
    EXPECT_EQ(Memo(), std::vector<std::string>{kPrintedOk});
    ASSERT_TRUE(WaitEnded(server));
    LpdConnection c = server.Connection(0);
    ASSERT_EQ(c.Parts(LpdPart::DataFile).size(), 1u);
    EXPECT_EQ(c.Parts(LpdPart::DataFile)[0].size, size);
    EXPECT_TRUE(c.Parts(LpdPart::DataFile)[0].complete);
    // The contents are compared only at the start: the five letters and the first zero of the
    // filled-up part. The size and the completeness above cover the rest.
    EXPECT_EQ(c.Parts(LpdPart::DataFile)[0].bytes.substr(0, 6), "begin"s + '\0');
}

// ---- The connection lost inside a job step ----

TEST_F(Job, ASocketErrorInsideAJobStepBringsTheButtonsBackAndClosesTheFile)
{
    // The server acknowledges the data-file line and closes at once: the data's sends fail.
    LpdScriptServer server(Script(kDataLineStep, Answer::Ack().ThenClose()));
    Start(Settings(server.port()));
    // Large enough that the client still has data to send when the connection breaks; a small file
    // could go out before the error shows.
    WriteFile(file, PatternBytes(8 * 1024 * 1024));
    ASSERT_TRUE(Print(file));
    ASSERT_EQ(boxes->Shown().size(), 1u);
    // A position of 0 means that the text begins with these words; what follows them is left open.
    // 10054 is the Winsock code for a connection reset by the peer.
    EXPECT_EQ(boxes->Shown()[0].Text.find("Error 10054 (Connection reset by peer) sending"), 0u) << boxes->Shown()[0].Text;
    EXPECT_EQ(boxes->Shown()[0].Icon(), unsigned(vcl::MB_ICONSTOP)) << "the application's error box";
    EXPECT_EQ(Session().TransferHandle, HFILE_ERROR);
    EXPECT_TRUE(Memo().empty());
    EXPECT_TRUE(FMain->BLpr->Enabled());
}

// ---- Bytes from the server while the data goes out ----

TEST_F(Job, BytesFromTheServerDuringTheDataNeitherStallTheTransferNorCountAsItsAcknowledgement)
{
    LpdScriptServer server(Script(kDataFileStep, Answer::SaysAfter(100000, "warning: queue nearly full\r\n")),
                           LpdPace{4096, 16 * 1024, std::chrono::milliseconds(1)});
    Start(Settings(server.port()));
    // The warning comes after 100000 bytes of about 6.3 million, so a client that stopped to deal
    // with it would leave TotalSent far below the size.
    const std::string data = PatternBytes(6 * 1024 * 1024);
    WriteFile(file, data);
    ASSERT_TRUE(Print(file, 30000));
    EXPECT_EQ(Session().TotalSent, static_cast<std::int64_t>(data.size())) << "the transfer went on";
    ASSERT_FALSE(BoxTexts().empty());
    for (const std::string& box : BoxTexts())
        EXPECT_EQ(box, kRefused) << "a text is no acknowledgement";
    EXPECT_EQ(Memo().at(0), "warning: queue nearly full\r");
    ASSERT_TRUE(WaitEnded(server));
    EXPECT_EQ(server.Connection(0).Parts(LpdPart::DataFile).at(0).size, data.size());
}

TEST_F(Job, ClosingWhileTheServersBytesWaitUnreadDoesNotWaitForThem)
{
    LpdScriptServer server(Script(kDataFileStep, Answer::SaysAfter(50000, "busy\r\n")),
                           LpdPace{4096, 16 * 1024, std::chrono::milliseconds(1)});
    Start(Settings(server.port()));
    WriteFile(file, PatternBytes(32 * 1024 * 1024));
    FMain->EFile->SetText(file);
    FMain->BLpr->Click();
    // Both conditions are needed: the data must still be going out, and the server's text must
    // already lie unread in the socket.
    ASSERT_TRUE(vcl::WaitUntil(
        [] { return Session().JobState == SendingData && FMain->ClientSocket1->Socket()->BytesAvailable() > 0; }, kWaitMs));
    // With the server no longer reading, the rest of the data cannot drain. A close that waited
    // for the transfer would not come back from the click below.
    server.HoldReading(true);
    FMain->BExit->Click();
    EXPECT_FALSE(FMain->ClientSocket1->Connected());
    EXPECT_EQ(FMain->ClientSocket1->Socket()->SocketHandle(), -1);
    EXPECT_TRUE(vcl::Application->Terminated());
    // Reading has to go on before the wait, since the server learns of the closed connection by
    // reading up to its end.
    server.HoldReading(false);
    EXPECT_TRUE(WaitEnded(server));
}

TEST_F(Job, AServerThatGivesUpDuringTheDataEndsTheJobAtOnce)
{
    LpdScriptServer server(Script(kDataFileStep, Answer::SaysAndClosesAfter(100000, "No space left on device\r\n")),
                           LpdPace{4096, 16 * 1024, std::chrono::milliseconds(1)});
    Start(Settings(server.port()));
    WriteFile(file, PatternBytes(32 * 1024 * 1024));
    ASSERT_TRUE(Print(file, 30000));
    // Fewer bytes than the file has: the transfer broke off instead of running to its end. Which
    // notice the user sees is not checked, as the close may be met as a refusal or as a failed
    // send.
    EXPECT_LT(Session().TotalSent, 32 * 1024 * 1024);
    EXPECT_EQ(Session().TransferHandle, HFILE_ERROR);
    EXPECT_FALSE(Shows(kPrintedOk));
    EXPECT_TRUE(FileExists(file));
}

}  // namespace
