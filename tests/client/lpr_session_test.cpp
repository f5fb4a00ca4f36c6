// The client's protocol without a window and without a network, over scripted connections: the
// elements of a job byte for byte, which bytes can acknowledge the data (only those that come
// after its last byte, also when a send takes part of the last chunk), one notice for a refusal
// of any length (also one whose last piece is a lone 0x00), sends that take part of a chunk or
// would block, elements that go out whole, resets and closes in the middle, the wait for the
// data's acknowledgement, the requests of the other operations and their ends, and the rules of
// the job's replies and the gauge.
#include "client/lpr_session.h"

#include "client/control_file.h"
#include "client/settings.h"
#include "tests/client/client_sandbox.h"
#include "tests/client/job_script.h"
#include "tests/client/scripted_connection.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace clienttest;
using namespace jobtest;
using namespace testsupport;
using namespace std::string_literals;
using Answer = LpdAnswer;

namespace {

// A session on scripted connections, with the settings of a server printhost, queue lp, user
// guest, and a local host pc12.
class Session : public ::testing::Test, public ClientSandbox {
protected:
    ScriptedClient client;
    LprSession& session = client.session;
    RecordingView& view = client.view;
    ScriptedConnector& connector = client.connector;
    std::string file = cwd / "report.txt";

    Session()
    {
        ShortHost = "pc12";
        ClientSettings.server = "printhost";
        ClientSettings.queue = "lp";
        ClientSettings.user = "guest";
        JobId.clear();
    }

    ScriptedSocket& Socket() { return *connector.Socket(); }
    LpdConnection Record() { return Socket().server.record; }

    // 'StartPrint()' - the file with these bytes started as a job.
    void StartPrint(const std::string& data)
    {
        WriteFile(file, data);
        FileToPrint = file;
        session.StartOperation(PrintJob);
    }

    // 'Print()' - the file as a job, until no socket event is due.
    void Print(const std::string& data)
    {
        StartPrint(data);
        connector.Settle();
    }

    // 'Ended()' - the operation has ended: the buttons are back and the connection is closed.
    bool Ended() const { return view.buttonsEnabled && !connector.Connected(); }

    // 'ControlFile()' - the control file of job 000 for report.txt with the default settings.
    static std::string ControlFile()
    {
        return "Hpc12\nPguest\nLguest\nNreport.txt\nUdfA000pc12\nMguest\nfdfA000pc12\nI80\nW132\n";
    }
};

// ---- A job ----

TEST_F(Session, AJobGoesOutElementByElementAndPrintsOnceTheServerHasTheData)
{
    connector.script = Script(kDataFileStep, Answer::Ack());
    const std::string data = PatternBytes(4001);
    Print(data);

    const std::vector<LpdElement> expected = {
        LpdElement::Of(LpdPart::Command, "\x02lp\n"),
        LpdElement::Of(LpdPart::Subcommand, "\x02" + std::to_string(ControlFile().size()) + " cfA000pc12\n"),
        LpdElement::Of(LpdPart::ControlFile, ControlFile()),
        LpdElement::Of(LpdPart::FileEnd, "\0"s),
        LpdElement::Of(LpdPart::Subcommand, "\x03" "4001 dfA000pc12\n"),
        LpdElement::Of(LpdPart::DataFile, data),
        LpdElement::Of(LpdPart::FileEnd, "\0"s),
    };
    EXPECT_EQ(Record().elements, expected);
    EXPECT_TRUE(Record().peerClosed) << "the client ends the connection";
    EXPECT_EQ(connector.opened, std::vector<std::string>{"printhost:515"});
    EXPECT_EQ(connector.timeOut, 30);
    EXPECT_EQ(view.Memo(), std::vector<std::string>{kPrintedOk});
    EXPECT_TRUE(view.notices.empty());
    EXPECT_EQ(view.status, "Server closed connection!");
    EXPECT_EQ(view.progress, 100);
    EXPECT_TRUE(view.progressText);
    EXPECT_FALSE(view.waitingForPrintedAck);
    EXPECT_TRUE(Ended());
    EXPECT_EQ(session.CurrentOperation, PrintJob);
    EXPECT_EQ(session.JobState, JobSent);
    EXPECT_EQ(session.TotalSent, 4001);
    EXPECT_EQ(session.DataFileSize, 4001);
    EXPECT_EQ(session.TransferHandle, HFILE_ERROR);
    EXPECT_EQ(view.textsTaken, 1);
    EXPECT_EQ(ReadFile(file), data) << "kept without delete-after-printed";
}

// ---- Which bytes acknowledge the data ----

struct DataAckCase {
    const char* name;
    std::size_t size;        // of the file
    Answer answer;           // the server's answer of the data file
    long long room;          // the send room after the data-file line; -1 = any number
    bool printed;
    std::vector<std::string> memo;
};
void PrintTo(const DataAckCase& c, std::ostream* out) { *out << c.name; }

class DataAcknowledged : public Session, public ::testing::WithParamInterface<DataAckCase> {};

TEST_P(DataAcknowledged, OnlyByBytesThatArriveAfterTheDatasLastByte)
{
    const DataAckCase& c = GetParam();
    ClientSettings.deleteafterprinted = true;
    connector.script = Script(kDataFileStep, c.answer);
    const std::string data = PatternBytes(c.size);
    StartPrint(data);
    // The room of the data, once the data-file line has gone out; the socket gets room again
    // at each write event that is asked for.
    view.onProgressText = [&] { Socket().GiveRoom(c.room); };
    for (int turn = 0; turn < 100 && !Ended(); ++turn) {
        connector.Settle();
        if (Socket().writeWanted)
            Socket().GiveRoom(c.room);
    }
    ASSERT_TRUE(Ended());

    EXPECT_EQ(session.TotalSent, static_cast<std::int64_t>(c.size));
    EXPECT_EQ(session.TransferHandle, HFILE_ERROR);
    EXPECT_EQ(view.Memo(), c.memo);
    EXPECT_FALSE(view.waitingForPrintedAck);
    if (c.printed) {
        EXPECT_TRUE(view.notices.empty());
        EXPECT_FALSE(FileExists(file)) << "deleted after printed";
        EXPECT_EQ(session.JobState, JobSent);
        EXPECT_EQ(Record().Parts(LpdPart::FileEnd).size(), 2u);
    } else {
        EXPECT_EQ(view.notices, std::vector<std::string>{kRefused});
        EXPECT_EQ(ReadFile(file), data) << "a refused job keeps the file";
        EXPECT_EQ(session.JobState, AwaitPrintedAck);
        EXPECT_EQ(Record().Parts(LpdPart::FileEnd).size(), 1u) << "the data's AckByte is not sent: the server discards the job";
    }
    EXPECT_TRUE(connector.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(
    EarlyOrAfter, DataAcknowledged,
    ::testing::Values(
        DataAckCase{"AZeroAfterTheDataPrints", 5000, Answer::Ack(), -1, true, {kPrintedOk}},
        DataAckCase{"AZeroInTheMiddleRefuses", 5000, Answer::SaysAfter(1000, "\0"s), -1, false, {"\0"s}},
        DataAckCase{"AZeroInTheMiddleThenAResetRefuses", 5000, Answer::SaysAfter(1000, "\0"s).ThenReset(), -1, false, {"\0"s}},
        DataAckCase{"ATextInTheMiddleRefuses", 5000, Answer::SaysAfter(10, "queue nearly full\r\n"), -1, false, {"queue nearly full\r", ""}},
        // Chunks of 2000 and 1000; the last one's send takes 600 bytes and would block. The zero
        // that those 600 bytes bring is waiting when the rest of the chunk goes out.
        DataAckCase{"AZeroDuringAPartOfTheLastChunkRefuses", 3000, Answer::SaysAfter(2300, "\0"s), 2600, false, {"\0"s}},
        // A zero that the data's last byte brings comes after that byte (and nothing at the
        // step's end).
        DataAckCase{"AZeroThatTheLastByteBringsPrints", 3000, Answer{"", true, -1, "\0"s, 3000}, 2600, true, {kPrintedOk}},
        DataAckCase{"PausedDataThenAZeroAfterItPrints", 9001, Answer::Ack(), 1500, true, {kPrintedOk}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Session, AServerThatAcknowledgesAtTheCountAndClosesHasTheJob)
{
    // The 0x00 comes with the data's last byte, and the server closes without reading the
    // AckByte that follows.
    ClientSettings.deleteafterprinted = true;
    connector.script = Script(kDataFileStep, Answer::SaysAndClosesAfter(2, "\0"s));
    Print("ok");
    ASSERT_TRUE(Ended());
    EXPECT_EQ(view.Memo(), std::vector<std::string>{kPrintedOk});
    EXPECT_TRUE(view.notices.empty());
    EXPECT_FALSE(FileExists(file));
    std::uint64_t recorded = 0;
    for (const LpdElement& element : Record().elements)
        recorded += element.size;
    EXPECT_EQ(Record().Parts(LpdPart::FileEnd).size(), 1u) << "the server did not read the AckByte";
    EXPECT_EQ(Socket().handed, recorded + 1) << "the client handed the AckByte over";
    EXPECT_TRUE(connector.errors.empty());
}

TEST_F(Session, BytesWaitingBeforeTheAckByteOfAnEmptyFileRefuseIt)
{
    ClientSettings.deleteafterprinted = true;
    connector.script = Script(kDataFileStep, Answer::Ack());
    view.onProgressText = [&] { Socket().Arrive("\0"s); };   // after the data-file line's 0x00 was taken
    Print("");
    ASSERT_TRUE(Ended());
    EXPECT_EQ(view.notices, std::vector<std::string>{kRefused});
    EXPECT_EQ(view.Memo(), std::vector<std::string>{"\0"s});
    EXPECT_TRUE(FileExists(file));
    EXPECT_EQ(Record().Parts(LpdPart::FileEnd).size(), 1u);
}

TEST_F(Session, AnEmptyFilesAcknowledgementCountsOnlyOnceItsAckByteHasGoneOut)
{
    // The AckByte would block; a 0x00 from outside the script arrives while it waits, and is
    // read first, or waits while the write event comes first. A server whose 0x00 follows the
    // AckByte has the job.
    struct Case {
        const char* name;
        bool early;                    // the 0x00 arrives while the AckByte waits
        ScriptedEvent first;           // the event delivered first once it has arrived
        bool printed;
    };
    const Case cases[] = {
        {"read while the AckByte waits", true, ScriptedEvent::Read, false},
        {"waiting when the AckByte could go", true, ScriptedEvent::Write, false},
        {"after the AckByte", false, ScriptedEvent::Write, true},
    };
    for (const Case& c : cases) {
        ScriptedClient fresh;
        fresh.connector.script = Script(kDataFileStep, c.early ? Answer::Nothing() : Answer::Ack());
        fresh.view.onProgressText = [&] { fresh.connector.Socket()->GiveRoom(0); };
        WriteFile(file, "");
        FileToPrint = file;
        fresh.session.StartOperation(PrintJob);
        fresh.connector.Settle();
        ASSERT_TRUE(fresh.session.Elements.ElementPending()) << c.name << ": the AckByte waits";
        if (c.early)
            fresh.connector.Socket()->Arrive("\0"s);
        fresh.connector.Socket()->GiveRoom(-1);
        fresh.connector.Deliver(c.first);
        fresh.connector.Settle();
        EXPECT_EQ(fresh.view.Printed(), c.printed ? 1 : 0) << c.name;
        EXPECT_EQ(fresh.view.notices, c.printed ? std::vector<std::string>{} : std::vector<std::string>{kRefused}) << c.name;
        EXPECT_FALSE(fresh.view.waitingForPrintedAck) << c.name;
        EXPECT_TRUE(fresh.view.buttonsEnabled && !fresh.connector.Connected()) << c.name;
    }
}

TEST_F(Session, AnEmptyFileIsAcknowledgedByTheZeroAfterItsAckByte)
{
    connector.script = Script(kDataFileStep, Answer::Ack());
    Print("");
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Record().Parts(LpdPart::Subcommand).at(1).bytes, "\x03" "0 dfA000pc12\n");
    EXPECT_EQ(Record().elements.back(), LpdElement::Of(LpdPart::FileEnd, "\0"s));
    EXPECT_EQ(view.Memo(), std::vector<std::string>{kPrintedOk});
    EXPECT_EQ(view.progress, 100);
}

TEST_F(Session, AZeroWhileTheDatasAckByteWaitsPrintsOnlyOnceTheAckByteHasGoneOut)
{
    // The data goes out whole, the AckByte after it would block, and the server's 0x00 arrives
    // meanwhile (as from a server that acknowledges at the count). What happens next decides.
    enum class Then { RoomComes, ServerCloses, WaitRunsOut, MoreBytesArrive };
    struct Case {
        const char* name;
        Then then;
        bool printed;
    };
    const Case cases[] = {
        {"the socket takes the AckByte", Then::RoomComes, true},
        {"the server closes before it goes out", Then::ServerCloses, false},
        {"the wait for the acknowledgement runs out", Then::WaitRunsOut, false},
        {"further bytes come before it goes out", Then::MoreBytesArrive, false},
    };
    const std::string data = "ok";
    for (const Case& c : cases) {
        ScriptedClient fresh;
        ScriptedConnector& link = fresh.connector;
        ClientSettings.deleteafterprinted = true;
        link.script = Script(kDataFileStep, Answer::Nothing());
        fresh.view.onProgressText = [&] { link.Socket()->GiveRoom(static_cast<long long>(data.size())); };
        WriteFile(file, data);
        FileToPrint = file;
        fresh.session.StartOperation(PrintJob);
        link.Settle();
        ASSERT_TRUE(fresh.session.Elements.ElementPending()) << c.name << ": the AckByte waits";
        ASSERT_EQ(fresh.session.TotalSent, static_cast<std::int64_t>(data.size())) << c.name;
        link.Socket()->Arrive("\0"s);
        link.Deliver(ScriptedEvent::Read);
        link.Settle();
        EXPECT_EQ(fresh.view.Printed(), 0) << c.name << ": not before the AckByte has gone out";
        EXPECT_TRUE(fresh.view.waitingForPrintedAck) << c.name;
        switch (c.then) {
        case Then::RoomComes:
            link.Socket()->GiveRoom(-1);
            link.Deliver(ScriptedEvent::Write);
            break;
        case Then::ServerCloses:
            link.Socket()->ServerCloses(false);
            break;
        case Then::WaitRunsOut:
            fresh.session.PrintedAckTimeOut();
            break;
        case Then::MoreBytesArrive:
            link.Socket()->Arrive("x"s);
            link.Deliver(ScriptedEvent::Read);
            break;
        }
        link.Settle();
        EXPECT_EQ(fresh.view.Printed(), c.printed ? 1 : 0) << c.name;
        EXPECT_EQ(fresh.view.notices, c.printed ? std::vector<std::string>{} : std::vector<std::string>{kRefused}) << c.name;
        EXPECT_EQ(FileExists(file), !c.printed) << c.name << ": deleted only when printed";
        if (c.printed) {
            EXPECT_FALSE(fresh.session.Elements.ElementPending()) << c.name << ": the AckByte went out";
        }
        EXPECT_FALSE(fresh.view.waitingForPrintedAck) << c.name;
        EXPECT_TRUE(fresh.view.buttonsEnabled && !link.Connected()) << c.name;
    }
}

// ---- Refusals ----

TEST_F(Session, ARefusalOfAnyLengthGivesOneNoticeAndTheWholeTextInTheMemo)
{
    const std::string text = LongRefusal();
    struct Case {
        int step;
        std::int16_t state;
    };
    for (const Case c : {Case{kCommandStep, AwaitJobAck}, Case{kControlFileStep, AwaitControlFileAck},
                         Case{kDataFileStep, AwaitPrintedAck}}) {
        view = RecordingView{};
        connector.script = Script(c.step, Answer::Text(text).ThenClose());
        Print("page");
        EXPECT_EQ(view.notices, std::vector<std::string>{kRefused}) << c.step;
        EXPECT_EQ(view.Memo(), MemoOf(text)) << c.step;
        EXPECT_EQ(session.JobState, c.state) << c.step;
        EXPECT_TRUE(Ended()) << c.step;
        EXPECT_EQ(view.Printed(), 0) << c.step;
    }
}

TEST_F(Session, ALoneZeroAtTheEndOfARefusalNeitherPrintsNorDeletes)
{
    // 255 bytes of text, then one 0x00 that the close hands to the read event by itself.
    ClientSettings.deleteafterprinted = true;
    const std::string text = std::string(253, 'n') + "\r\n";
    connector.script = Script(kDataFileStep, Answer::Text(text + "\0"s));
    Print(PatternBytes(3000));
    ASSERT_TRUE(Ended());
    EXPECT_EQ(view.notices, std::vector<std::string>{kRefused});
    EXPECT_EQ(view.Printed(), 0);
    EXPECT_EQ(view.Memo(), (std::vector<std::string>{std::string(253, 'n') + "\r", "\0"s}));
    EXPECT_TRUE(FileExists(file));
    EXPECT_EQ(session.JobState, AwaitPrintedAck);
}

TEST_F(Session, EveryWaitingStateRefusesWhatItDoesNotAccept)
{
    struct Case {
        int step;
        Answer answer;
        std::int16_t state;
        std::vector<std::string> memo;
    };
    const Case cases[] = {
        {kCommandStep, Answer::Text("\x01").ThenClose(), AwaitJobAck, {"\x01"}},
        {kCommandStep, Answer::AckThen("x"), AwaitJobAck, {"\0x"s}},
        {kControlLineStep, Answer::AckThen("\0"s), AwaitControlAck, {"\0\0"s}},
        {kControlFileStep, Answer::Text("Bad control file").ThenClose(), AwaitControlFileAck, {"Bad control file"}},
        {kDataLineStep, Answer::Text("Too big\r\n").ThenClose(), AwaitDataAck, {"Too big\r", ""}},
        {kDataFileStep, Answer::AckThen("x"), AwaitPrintedAck, {"\0x"s}},
        {kDataFileStep, Answer::Close(), AwaitPrintedAck, {""}},
        {kDataFileStep, Answer::Close().ThenReset(), AwaitPrintedAck, {""}},
    };
    for (const Case& c : cases) {
        view = RecordingView{};
        connector.script = Script(c.step, c.answer);
        Print(PatternBytes(2500));
        EXPECT_EQ(view.notices, std::vector<std::string>{kRefused}) << c.step << " " << c.answer.bytes;
        EXPECT_EQ(view.Memo(), c.memo) << c.step;
        EXPECT_EQ(session.JobState, c.state) << c.step;
        EXPECT_TRUE(Ended()) << c.step;
        EXPECT_TRUE(connector.errors.empty()) << c.step;
    }
}

TEST_F(Session, AReplyBeforeItsElementHasGoneOutWholeRefusesTheJob)
{
    // A server that speaks before the receive-job command was sent, and one whose 0x00 comes
    // while the rest of the control-file line still waits for the socket.
    struct Case {
        const char* name;
        long long roomAtOpen;   // -1: any number
        std::function<void(ScriptedClient&)> before;
        std::int16_t state;
    };
    const Case cases[] = {
        {"before the command", -1,
         [](ScriptedClient& c) {
             c.connector.Deliver(ScriptedEvent::Connect);
             c.connector.Socket()->Arrive("\0"s);
             c.connector.Deliver(ScriptedEvent::Read);
         },
         AwaitJobAck},
        {"while the control line waits", 6,
         [](ScriptedClient& c) {
             c.connector.Settle();   // the command (4 bytes) and 2 bytes of the line go out
             c.connector.Socket()->Arrive("\0"s);
             c.connector.Deliver(ScriptedEvent::Read);
         },
         AwaitControlAck},
    };
    for (const Case& c : cases) {
        ScriptedClient fresh;
        fresh.connector.script = LpdScript{{Answer::Ack()}, Answer::Nothing()};
        fresh.connector.roomAtOpen = c.roomAtOpen;
        WriteFile(file, "page");
        FileToPrint = file;
        fresh.session.StartOperation(PrintJob);
        c.before(fresh);
        fresh.connector.Settle();
        EXPECT_EQ(fresh.view.notices, std::vector<std::string>{kRefused}) << c.name;
        EXPECT_EQ(fresh.session.JobState, c.state) << c.name;
        EXPECT_TRUE(fresh.view.buttonsEnabled) << c.name;
        EXPECT_FALSE(fresh.connector.Connected()) << c.name;
        const LpdConnection record = fresh.connector.Socket()->server.record;
        EXPECT_TRUE(record.Parts(LpdPart::ControlFile).empty()) << c.name << ": nothing went out on the early byte";
    }
}

// ---- Sends that take part or would block ----

TEST_F(Session, ASendThatTakesPartOfAChunkAndWouldBlockGoesOnFromThereOnTheWriteEvent)
{
    connector.script = Script(kDataFileStep, Answer::Ack());
    const std::string data = PatternBytes(4001);
    view.onProgressText = [&] { Socket().GiveRoom(1500); };
    StartPrint(data);
    connector.Settle();

    EXPECT_EQ(session.TotalSent, 1500);
    EXPECT_EQ(session.JobState, SendingData);
    EXPECT_FALSE(connector.Due(ScriptedEvent::Write)) << "no room yet";
    EXPECT_EQ(view.progress, PercentSent(1500, 4001));

    Socket().GiveRoom(-1);
    connector.Settle();
    ASSERT_TRUE(Ended());
    ASSERT_EQ(Record().Parts(LpdPart::DataFile).size(), 1u);
    EXPECT_EQ(Record().Parts(LpdPart::DataFile)[0], LpdElement::Of(LpdPart::DataFile, data)) << "complete and in order";
    EXPECT_EQ(view.Memo(), std::vector<std::string>{kPrintedOk});
}

TEST_F(Session, ASendThatTakesPartWithoutBlockingOffersTheRestAtOnce)
{
    // Room for 2500 bytes now and 700 more at each write event: the chunks' rests are offered
    // again in the same pass until the socket is full.
    connector.script = Script(kDataFileStep, Answer::Ack());
    const std::string data = PatternBytes(7777);
    view.onProgressText = [&] { Socket().GiveRoom(2500); };
    StartPrint(data);
    for (int turn = 0; turn < 100 && !Ended(); ++turn) {
        connector.Settle();
        if (Socket().writeWanted)
            Socket().GiveRoom(700);
    }
    ASSERT_TRUE(Ended());
    EXPECT_EQ(Record().Parts(LpdPart::DataFile).at(0), LpdElement::Of(LpdPart::DataFile, data));
    EXPECT_EQ(view.Memo(), std::vector<std::string>{kPrintedOk});
}

TEST_F(Session, ElementsThatASendTakesInPartGoOutWholeOnTheNextWriteEvent)
{
    // Room for 3 bytes at a time: every line and the control file go out in pieces.
    connector.script = Script(kDataFileStep, Answer::Ack());
    connector.roomAtOpen = 3;
    StartPrint("page");
    for (int turn = 0; turn < 1000 && !Ended(); ++turn) {
        connector.Settle();
        if (Socket().writeWanted)
            Socket().GiveRoom(3);
    }
    ASSERT_TRUE(Ended());
    const std::vector<LpdElement> expected = {
        LpdElement::Of(LpdPart::Command, "\x02lp\n"),
        LpdElement::Of(LpdPart::Subcommand, "\x02" + std::to_string(ControlFile().size()) + " cfA000pc12\n"),
        LpdElement::Of(LpdPart::ControlFile, ControlFile()),
        LpdElement::Of(LpdPart::FileEnd, "\0"s),
        LpdElement::Of(LpdPart::Subcommand, "\x03" "4 dfA000pc12\n"),
        LpdElement::Of(LpdPart::DataFile, "page"),
        LpdElement::Of(LpdPart::FileEnd, "\0"s),
    };
    EXPECT_EQ(Record().elements, expected);
    EXPECT_EQ(view.Memo(), std::vector<std::string>{kPrintedOk});
}

// ---- The connection lost ----

TEST_F(Session, AResetDuringTheDataEndsTheJobWithTheSocketsErrorAndKeepsTheFile)
{
    ClientSettings.deleteafterprinted = true;
    connector.script = Script(kDataFileStep, Answer::CloseAfter(3000).ThenReset());
    const std::string data = PatternBytes(9000);
    Print(data);
    ASSERT_TRUE(Ended());
    EXPECT_EQ(connector.errors, std::vector<std::string>{"Error 10054 (Connection reset by peer) sending"});
    EXPECT_EQ(session.TransferHandle, HFILE_ERROR);
    EXPECT_TRUE(view.notices.empty());
    EXPECT_EQ(view.Printed(), 0);
    EXPECT_EQ(ReadFile(file), data);
}

TEST_F(Session, AServerThatClosesDuringTheDataEndsTheJobAtTheSocketsError)
{
    connector.script = Script(kDataFileStep, Answer::SaysAndClosesAfter(2500, "No space left on device\r\n"));
    Print(PatternBytes(9000));
    ASSERT_TRUE(Ended());
    EXPECT_EQ(connector.errors, std::vector<std::string>{"Error 10054 (Connection reset by peer) sending"});
    EXPECT_EQ(view.Printed(), 0);
    EXPECT_TRUE(view.Memo().empty()) << "the text came while the data went out, and was not read";
}

TEST_F(Session, NoAcknowledgementOfTheDataIsARefusalWhenTheWaitEnds)
{
    connector.script = Script(kDataFileStep, Answer::Nothing());
    Print(PatternBytes(3000));
    EXPECT_TRUE(view.waitingForPrintedAck);
    EXPECT_EQ(session.JobState, AwaitPrintedAck);
    EXPECT_FALSE(view.buttonsEnabled);

    session.PrintedAckTimeOut();
    EXPECT_FALSE(view.waitingForPrintedAck);
    EXPECT_EQ(view.notices, std::vector<std::string>{kRefused});
    EXPECT_TRUE(Ended());
    EXPECT_TRUE(Record().peerClosed);

    session.PrintedAckTimeOut();
    EXPECT_EQ(view.notices.size(), 1u) << "a late tick refuses nothing";
}

TEST_F(Session, AReadEventOfAnEarlierConnectionIsIgnored)
{
    LpdScript silent{{Answer::Nothing()}, Answer::Nothing()};
    connector.script = silent;
    session.StartOperation(ShortQueue);
    connector.Settle();
    ScriptedSocket& first = Socket();
    first.Close(winsock::TCloseWaiting::Drop);
    view.EnableOperationButtons();
    session.StartOperation(LongQueue);
    connector.Settle();
    first.open = true;   // an event still under way for the first connection
    first.Arrive("stale");
    session.ReadEvent(first);
    EXPECT_EQ(first.inbox, "stale") << "not received";
    EXPECT_TRUE(view.Memo().empty());
}

// ---- The other operations ----

TEST_F(Session, EachOperationSendsItsRequestAndEndsWithTheConnection)
{
    struct Case {
        std::int16_t operation;
        const char* jobId;
        std::string request;
        std::vector<std::string> memo;
    };
    const std::string reply = "Server is up.\r\nNo entries.\r\n";
    const std::vector<std::string> shown = {"Server is up.\r", "No entries.\r", ""};
    const Case cases[] = {
        {ShortQueue, "", "\x03lp\n", shown},
        {ShortQueue, " ", "\x03lp\n", shown},
        {LongQueue, "guest 5", "\x04lp guest 5\n", shown},
        {RemoveJob, " ", "\x05lp guest  \n", shown},
        {StartQueue, "", "\x01lp\n", {"Command sent!"}},
    };
    for (const Case& c : cases) {
        view = RecordingView{};
        JobId = c.jobId;
        connector.script = LpdScript{{Answer::Text(reply).ThenClose()}};
        session.StartOperation(c.operation);
        EXPECT_FALSE(view.buttonsEnabled) << c.request;
        connector.Settle();
        EXPECT_TRUE(Ended()) << c.request;
        EXPECT_EQ(Record().elements.at(0), LpdElement::Of(LpdPart::Command, c.request));
        EXPECT_EQ(Record().elements.size(), 1u) << "one request";
        EXPECT_EQ(view.Memo(), c.memo) << c.request;
        EXPECT_TRUE(view.notices.empty()) << c.request;
        EXPECT_EQ(session.CurrentOperation, c.operation);
        EXPECT_TRUE(Record().peerClosed || Record().serverClosed);
    }
}

TEST_F(Session, AStartWhileConnectedDoesNothingAndAFailedCheckOnlyShowsItsMessage)
{
    connector.script = LpdScript{{Answer::Nothing()}, Answer::Nothing()};
    session.StartOperation(LongQueue);
    connector.Settle();
    ASSERT_TRUE(connector.Connected());
    session.StartOperation(ShortQueue);
    EXPECT_EQ(view.textsTaken, 1) << "the click does nothing at all";
    EXPECT_EQ(connector.opened.size(), 1u);

    ScriptedClient other;
    ClientSettings.queue = "";
    other.session.StartOperation(ShortQueue);
    EXPECT_EQ(other.view.notices, std::vector<std::string>{"Error: I need the server and queue fields"});
    EXPECT_TRUE(other.view.buttonsEnabled);
    EXPECT_TRUE(other.connector.opened.empty());
}

TEST_F(Session, ConnectionsThatCannotBeMadeBringTheButtonsBack)
{
    struct Case {
        OpenOutcome outcome;
        std::vector<std::string> notices;
        std::string status;
    };
    const Case cases[] = {
        {OpenOutcome::Refused, {"Socket error: 10061"}, ""},
        {OpenOutcome::UnknownHost, {"Error 11001 (Host not found) looking up host"}, ""},
        {OpenOutcome::LookupTimesOut, {"Error 10060 (Connection timed out) looking up host"}, "Socket time out."},
    };
    for (const Case& c : cases) {
        ScriptedClient fresh;
        fresh.connector.outcome = c.outcome;
        fresh.session.StartOperation(ShortQueue);
        fresh.connector.Settle();
        EXPECT_EQ(fresh.view.notices, c.notices);
        EXPECT_EQ(fresh.view.status, c.status);
        EXPECT_TRUE(fresh.view.buttonsEnabled);
        EXPECT_FALSE(fresh.connector.Connected());
    }
}

TEST_F(Session, ThePortsSixteenBitsGoToTheSocket)
{
    ClientSettings.port = static_cast<std::int16_t>(40000);   // read as -25536
    session.StartOperation(StartQueue);
    EXPECT_EQ(connector.opened, std::vector<std::string>{"printhost:40000"});
}

// ---- The rules of the job's replies and of the gauge ----

TEST(ReplyAccepted, TheCommandAndControlLineWantExactlyOneZeroTheFilesAlsoTakeNothing)
{
    struct Case {
        std::int16_t state;
        std::string reply;
        bool accepted;
    };
    const Case cases[] = {
        {AwaitJobAck, "\0"s, true},          {AwaitJobAck, "", false},
        {AwaitJobAck, "\0\0"s, false},       {AwaitJobAck, "\x01", false},
        {AwaitControlAck, "\0"s, true},      {AwaitControlAck, "", false},
        {AwaitControlAck, "\0x"s, false},    {AwaitControlFileAck, "\0"s, true},
        {AwaitControlFileAck, "", true},     {AwaitControlFileAck, "\0x"s, false},
        {AwaitControlFileAck, "No.\r\n", false}, {AwaitDataAck, "\0"s, true},
        {AwaitDataAck, "", true},            {AwaitDataAck, "\0\n"s, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReplyAccepted(c.state, c.reply), c.accepted) << c.state << " " << c.reply.size();
}

TEST(PercentSent, IsAPercentageWithoutOverflowAndAllOfAnEmptyFile)
{
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t sent, size;
        long percent;
    };
    const Case cases[] = {
        {0, 0, 100},          {0, 4001, 0},           {2000, 4001, 49},      {4001, 4001, 100},
        {1, 3, 33},           {(std::int64_t{1} << 31) + 50, (std::int64_t{1} << 32), 50},
        {huge / 2, huge, 49}, {huge / 2 + 1, huge, 50}, {huge - 1, huge, 99},   {huge, huge, 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PercentSent(c.sent, c.size), c.percent) << c.sent << " of " << c.size;
}

}  // namespace
