// The client's five operations from its window: the checks and their messages at the start,
// the request bytes each sends, the server's text in the memo, Start Queue's close, the ends of
// an operation whose connection cannot be made (refused, unknown host, a lookup that takes too
// long), and the status line's texts.
#include "tests/client/client_window.h"
#include "tests/support/lpd_script_server.h"

#include "platform/winsock/socket_impl.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testsupport;
using namespace std::string_literals;
using Answer = LpdAnswer;

namespace {

// Expected from LPR, both queue listings and Start Queue; the longer text below belongs to Delete
// Job, which also needs a user and a job id.
constexpr char kNeedServerAndQueue[] = "Error: I need the server and queue fields";
constexpr char kNeedAllFields[] = "Error: I need the server, queue, user and jobid fields";

// The helpers are static because they work on the global main window, so Start() must have run
// before they are used.
class Operations : public ClientWindow {
protected:
    // 'Fill()' - the user's texts in server, queue, user, job id and file.
    static void Fill(const std::string& server, const std::string& queue, const std::string& user,
                     const std::string& jobId, const std::string& file = "")
    {
        Type(FMain->CBServer, server);
        Type(FMain->CBQueue, queue);
        Type(FMain->CBUser, user);
        Type(FMain->CBJobID, jobId);
        FMain->EFile->SetText(file);
    }
    static std::vector<vcl::TButton*> OperationButtons()
    {
        return {FMain->BLpr, FMain->Bshortlpq, FMain->Blonglpq, FMain->BRemove, FMain->BStartQueue};
    }
    static std::vector<std::string> Entries(const vcl::TComboBox* box) { return box->Items().ToVector(); }
};

// ---- Starting an operation ----

TEST_F(Operations, AClickWhileConnectedDoesNothingAtAll)
{
    LpdScriptServer server(LpdScript{{Answer::Nothing()}, Answer::Nothing()});
    Start(Settings(server.port()));
    // The socket is opened directly and not through a button, so no operation is under way and the
    // five buttons stay enabled. The clicks below therefore reach their handlers, and it is the
    // open connection that makes them return.
    FMain->ClientSocket1->SetHost("127.0.0.1");
    FMain->ClientSocket1->SetPort(server.port());
    FMain->ClientSocket1->Open();
    ASSERT_TRUE(vcl::WaitUntil([] { return FMain->ClientSocket1->Connected(); }, kWaitMs));
    FMain->memorec->Lines().Add("earlier answer");

    for (vcl::TButton* button : OperationButtons()) {
        Fill("", "", "", "", "");   // every check would fail
        button->Click();
        EXPECT_TRUE(BoxTexts().empty()) << button->Caption();
        EXPECT_EQ(Entries(FMain->CBServer), std::vector<std::string>{"127.0.0.1"}) << "not remembered";
        EXPECT_EQ(ClientSettings.server, "127.0.0.1") << "not copied";
        EXPECT_EQ(Memo(), std::vector<std::string>{"earlier answer"});
        EXPECT_TRUE(button->Enabled());
        EXPECT_EQ(Session().CurrentOperation, NoOperation);
    }
    // The one connection is the one opened above; five clicks have added none.
    EXPECT_EQ(server.ConnectionCount(), 1u) << "no second connection";
}

struct CheckCase {
    const char* name;
    // A function and not a pointer, because the table of cases is built before a fixture has
    // created the main window. The button is looked up when the test runs.
    std::function<vcl::TButton*()> button;
    const char* server;
    const char* queue;
    const char* user;
    const char* jobId;
    bool file;              // the file field names an existing file
    const char* message;    // "" when the checks pass
};
// GoogleTest finds this function by its parameter type and prints the case's name in a failure;
// otherwise it would print the raw bytes of the struct.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class StartChecks : public Operations, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(StartChecks, ComeInTheirOrderAndAFailureChangesNothingButTheListsAndTheSettings)
{
    const CheckCase& c = GetParam();
    // A server that answers nothing: a passing start stays connected.
    LpdScriptServer server(LpdScript{{Answer::Nothing()}, Answer::Nothing()});
    Start(Settings(server.port()));
    // Written for every case; the flag decides whether the file field names this file or one that
    // does not exist.
    WriteFile(cwd / "page.txt", "page");
    FMain->memorec->Lines().Add("earlier answer");
    Fill(c.server, c.queue, c.user, c.jobId, c.file ? cwd / "page.txt" : cwd / "missing.txt");
    vcl::TButton* button = c.button();
    button->Click();

    // The texts are remembered and copied whatever the checks say (Start Queue: not the user).
    EXPECT_NE(FMain->CBQueue->Items().IndexOf(c.queue), -1);
    EXPECT_NE(FMain->CBJobID->Items().IndexOf(c.jobId), -1);
    EXPECT_EQ(ClientSettings.server, c.server);
    EXPECT_EQ(ClientSettings.queue, c.queue);
    // Start Queue takes neither the user nor the job id from the window: the setting stays "guest"
    // from the file and JobId stays empty, whatever was typed.
    const bool startQueue = button == FMain->BStartQueue;
    EXPECT_EQ(ClientSettings.user, startQueue ? "guest" : c.user);
    EXPECT_EQ(JobId, startQueue ? "" : c.jobId);
    // LPR copies the file name before it checks the file, so a missing file's name is stored as
    // well.
    if (button == FMain->BLpr) {
        EXPECT_EQ(FileToPrint, c.file ? cwd / "page.txt" : cwd / "missing.txt");
    }

    // An empty message marks a case whose checks pass, so the first character decides which
    // outcome is expected.
    if (*c.message) {
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message});
        EXPECT_EQ(Memo(), std::vector<std::string>{"earlier answer"}) << "the memo keeps its text";
        for (vcl::TButton* b : OperationButtons())
            EXPECT_TRUE(b->Enabled());
        // A failed check stops the operation before a connection is tried.
        EXPECT_EQ(server.ConnectionCount(), 0u);
    } else {
        EXPECT_TRUE(BoxTexts().empty());
        EXPECT_TRUE(Memo().empty()) << "cleared when the checks pass";
        for (vcl::TButton* b : OperationButtons())
            EXPECT_FALSE(b->Enabled());
        // The connection is made after the click has returned, so the server's count has to be
        // waited for.
        EXPECT_TRUE(vcl::WaitUntil([&] { return server.ConnectionCount() == 1; }, kWaitMs));
        // The server stays silent, so the operation would not end by itself; Exit closes the
        // connection before the test leaves.
        FMain->BExit->Click();
    }
}

vcl::TButton* Lpr() { return FMain->BLpr; }
vcl::TButton* ShortLpq() { return FMain->Bshortlpq; }
vcl::TButton* LongLpq() { return FMain->Blonglpq; }
vcl::TButton* Remove() { return FMain->BRemove; }
vcl::TButton* StartQ() { return FMain->BStartQueue; }

// The first case leaves the other fields empty too, so its message proves that the file is checked
// before server and queue. The checks ask just for an empty text: a single blank passes as a queue
// or a job id. LPR and the listings pass without a user, and Delete Job fails when any one of its
// fields is empty. The lambda turns the case names into test names, which have to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    FiveButtons, StartChecks,
    ::testing::Values(
        CheckCase{"LprNoFileComesFirst", Lpr, "", "", "", "", false, "No such file."},
        CheckCase{"LprNoServer", Lpr, "", "lp", "guest", "", true, kNeedServerAndQueue},
        CheckCase{"LprNoQueue", Lpr, "127.0.0.1", "", "guest", "", true, kNeedServerAndQueue},
        CheckCase{"LprPasses", Lpr, "127.0.0.1", "lp", "", "", true, ""},
        CheckCase{"ShortNoQueue", ShortLpq, "127.0.0.1", "", "guest", "1", false, kNeedServerAndQueue},
        CheckCase{"ShortBlanksPass", ShortLpq, "127.0.0.1", " ", "", "", false, ""},
        CheckCase{"LongNoServer", LongLpq, "", "lp", "guest", "", false, kNeedServerAndQueue},
        CheckCase{"LongPasses", LongLpq, "127.0.0.1", "lp", "", "", false, ""},
        CheckCase{"RemoveNoJobId", Remove, "127.0.0.1", "lp", "guest", "", false, kNeedAllFields},
        CheckCase{"RemoveNoUser", Remove, "127.0.0.1", "lp", "", "7", false, kNeedAllFields},
        CheckCase{"RemoveNoServer", Remove, "", "lp", "guest", "7", false, kNeedAllFields},
        CheckCase{"RemoveBlankJobIdPasses", Remove, "127.0.0.1", "lp", "guest", " ", false, ""},
        CheckCase{"StartNoQueue", StartQ, "127.0.0.1", "", "", "", false, kNeedServerAndQueue},
        CheckCase{"StartNeedsNoUserNorJobId", StartQ, "127.0.0.1", "lp", "", "", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Requests and replies ----

struct RequestCase {
    const char* name;
    std::function<vcl::TButton*()> button;
    const char* jobId;
    // The whole line as the server receives it: a command byte, the queue, the operands after
    // blanks, and a closing LF.
    std::string request;
};
void PrintTo(const RequestCase& c, std::ostream* out) { *out << c.name; }

class Requests : public Operations, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(Requests, GoOutAsTheConnectionCanSendAndTheServersTextFillsTheMemo)
{
    const RequestCase& c = GetParam();
    LpdScriptServer server(LpdScript{{Answer::Text("Server is up.\r\nNo entries.\r\n").ThenClose()}});
    Start(Settings(server.port()));
    Fill("127.0.0.1", "lp", "guest", c.jobId);
    ASSERT_TRUE(Press(c.button()));
    // The window can be idle before the server has recorded the end of its side, so the record is
    // read only after this wait.
    ASSERT_TRUE(vcl::WaitUntil([&] { return server.Ended(0); }, kWaitMs));
    LpdConnection connection = server.Connection(0);
    ASSERT_FALSE(connection.elements.empty());
    EXPECT_EQ(connection.elements[0], LpdElement::Of(LpdPart::Command, c.request));
    EXPECT_EQ(connection.elements.size(), 1u) << "one request";
    // LF splits the text and is dropped, while CR stays at the end of its line. The LF that ends
    // the reply opens one more line, which is why an empty third entry is expected.
    EXPECT_EQ(Memo(), (std::vector<std::string>{"Server is up.\r", "No entries.\r", ""}));
    EXPECT_EQ(Status(), "Server closed connection!");
    EXPECT_TRUE(BoxTexts().empty());
    // The session keeps the reply as received, with the line ends that the memo has split on.
    EXPECT_EQ(Session().LastReply, "Server is up.\r\nNo entries.\r\n");
}

// The two listings treat a job id of one blank as none and send just the queue. Delete Job sends
// it as it stands, so "lp guest  " ends in two blanks: the separator and the job id itself. A text
// such as "guest 5" goes out unchanged, so a user and a job number can be given together.
INSTANTIATE_TEST_SUITE_P(
    QueueStateAndRemoval, Requests,
    ::testing::Values(RequestCase{"ShortWithoutJobId", ShortLpq, "", "\x03lp\n"},
                      RequestCase{"ShortWithJobId", ShortLpq, "12", "\x03lp 12\n"},
                      RequestCase{"ShortBlankJobIdIsNone", ShortLpq, " ", "\x03lp\n"},
                      RequestCase{"LongWithoutJobId", LongLpq, "", "\x04lp\n"},
                      RequestCase{"LongWithJobId", LongLpq, "guest 5", "\x04lp guest 5\n"},
                      RequestCase{"LongBlankJobIdIsNone", LongLpq, " ", "\x04lp\n"},
                      RequestCase{"Remove", Remove, "12", "\x05lp guest 12\n"},
                      RequestCase{"RemoveBlankJobIdIsTheJobId", Remove, " ", "\x05lp guest  \n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Operations, ALongReplyContinuesItsLineAcrossReadEvents)
{
    // The first line has 300 characters and a CR. The memo breaks it after 255, which leaves 45
    // and the CR for the next entry. A line ended wrongly at the border of two reads would show up
    // here as an extra entry.
    const std::string reply = std::string(300, 'q') + "\r\nend";
    LpdScriptServer server(LpdScript{{Answer::Text(reply).ThenClose()}});
    Start(Settings(server.port()));
    ASSERT_TRUE(Press(FMain->Bshortlpq));
    EXPECT_EQ(Memo(), (std::vector<std::string>{std::string(255, 'q'), std::string(45, 'q') + "\r", "end"}));
}

TEST_F(Operations, StartQueueClosesRightAfterItsRequest)
{
    // The server neither answers nor closes, so the end of the connection recorded below must come
    // from the client.
    LpdScriptServer server(LpdScript{{Answer::Nothing()}});
    Start(Settings(server.port()));
    Fill("127.0.0.1", "laser", "", "");
    ASSERT_TRUE(Press(FMain->BStartQueue));
    EXPECT_EQ(Memo(), std::vector<std::string>{"Command sent!"});
    EXPECT_TRUE(BoxTexts().empty());
    ASSERT_TRUE(vcl::WaitUntil([&] { return server.Ended(0); }, kWaitMs));
    LpdConnection c = server.Connection(0);
    // Comparing the whole list also proves that nothing follows the one command.
    EXPECT_EQ(c.elements, std::vector<LpdElement>{LpdElement::Of(LpdPart::Command, "\x01laser\n")});
    EXPECT_TRUE(c.peerClosed);
    EXPECT_EQ(Status(), "") << "debug off: no event text";
}

TEST_F(Operations, AServerThatAnswersNothingLeavesTheOperationRunning)
{
    LpdScriptServer server(LpdScript{{Answer::Nothing()}});
    Start(Settings(server.port()));
    FMain->Blonglpq->Click();
    // Here false is the wanted result: the operation is still running after the full 1.5 seconds.
    EXPECT_FALSE(WaitIdle(1500)) << "the time-out covers only the lookups";
    EXPECT_FALSE(FMain->Blonglpq->Enabled());
    FMain->BExit->Click();
}

// ---- Connections that cannot be made ----

TEST_F(Operations, AClosedPortGivesSocketError10061AndTheButtonsBack)
{
    // Nothing listens on this port, so the connection is refused at once. 10061 is the Winsock
    // code for a refused connection, expected here on every platform.
    Start(Settings(FreePort()));
    ASSERT_TRUE(Press(FMain->Bshortlpq));
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Socket error: 10061"});
    EXPECT_FALSE(FMain->ClientSocket1->Connected());
    // No socket handle may be left behind after the failure, or the next operation would start
    // with a stale one.
    EXPECT_EQ(FMain->ClientSocket1->Socket()->SocketHandle(), -1);
}

TEST_F(Operations, AnUnknownHostGivesTheSocketLayersMessage)
{
    Start(Settings(515));
    Fill("no-such-host.invalid", "lp", "guest", "");
    // The limit of 40 seconds lies above the client's own time-out of 30, so a slow name server
    // ends in the client's message and not in a failed wait. The .invalid domain is reserved and
    // never resolves.
    ASSERT_TRUE(Press(FMain->Blonglpq, 40000));
    ASSERT_EQ(BoxTexts().size(), 1u);
    // A search from the end that may match just at position 0 is a test for the beginning of the
    // text. The last digits are left open because resolvers report an unknown host with different
    // codes of the 11001 family.
    EXPECT_EQ(BoxTexts()[0].rfind("Error 110", 0), 0u) << BoxTexts()[0];
    EXPECT_NE(BoxTexts()[0].find("looking up host"), std::string::npos) << BoxTexts()[0];
    EXPECT_EQ(boxes->Shown()[0].Icon(), 0u) << "a notice";
}

TEST_F(Operations, ALookupThatTakesLongerThan30SecondsTimesOut)
{
    Start(Settings(515));
    Fill("localhost", "lp", "guest", "");
    // The name itself would resolve, but the added 35 seconds go past the time-out of 30 and stay
    // below the 40 that Press() waits, so the time-out is what ends the operation.
    winsock::detail::SetLookupDelay(35000);
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(Press(FMain->Bshortlpq, 40000));
    // The delay is not part of the window and would slow down the lookups of later tests if it
    // stayed.
    winsock::detail::SetLookupDelay(0);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::seconds(29)) << "30 seconds, on a coarse timer";
    EXPECT_EQ(Status(), "Socket time out.");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error 10060 (Connection timed out) looking up host"});
    EXPECT_EQ(FMain->ClientSocket1->TimeOut(), 30);
}

// ---- The status line ----

TEST_F(Operations, InfoCodesShowTheirTextsOnlyWithDebugOn)
{
    Start(Settings(515, "debug=1\r\n"));
    // The index of each text is the code that shows it, so the order must follow the values of
    // TSockInfo from 0 to 10.
    const char* texts[] = {"Inactive.", "Looking up server.", "Connecting to server.", "Connected to server.",
                           "Listen.", "Receiving data from server.", "Sending data to server.",
                           "Closed connection!.", "Time Out!.", "Accept!.", "No such socket!."};
    // The handler is called directly, without a connection, so codes that are hard to provoke on a
    // real socket are covered too.
    for (int code = 0; code <= 10; ++code) {
        FMain->ClientSocket1Info(FMain->ClientSocket1.get(), static_cast<winsock::TSockInfo>(code), nullptr);
        EXPECT_EQ(Status(), texts[code]) << code;
    }
    FMain->ClientSocket1Info(FMain->ClientSocket1.get(), static_cast<winsock::TSockInfo>(11), nullptr);
    EXPECT_EQ(Status(), "No such socket!.") << "another code shows nothing";

    ClientSettings.debug = false;
    // The text of the last known code is still there, which shows that with debug off the handler
    // leaves the line alone and does not clear it.
    FMain->ClientSocket1Info(FMain->ClientSocket1.get(), winsock::infoConnecting, nullptr);
    EXPECT_EQ(Status(), "No such socket!.");
}

TEST_F(Operations, WithDebugOnEachEventsLineReplacesTheOneBefore)
{
    LpdScriptServer server(LpdScript{{Answer::Text("x\n").ThenClose()}});
    Start(Settings(server.port(), "debug=1\r\n"));
    std::vector<std::string> trail;
    winsock::TClientSocket& socket = *FMain->ClientSocket1;
    // Each handler is wrapped before the operation starts. The wrapper calls the handler first and
    // then records the status line, so the trail holds the text that each event left behind, not
    // the one it found.
    for (winsock::TSocketEvent* event : {&socket.OnConnect, &socket.OnRead, &socket.OnWrite, &socket.OnDisconnect}) {
        // A copy is needed because the next statement replaces the event; calling through the
        // event itself would make the wrapper call itself without end.
        auto original = *event;
        *event = [&trail, original](vcl::TObject* s, winsock::TSocket* k) {
            original(s, k);
            trail.push_back(Status());
        };
    }
    ASSERT_TRUE(Press(FMain->Bshortlpq));
    EXPECT_EQ(trail.front(), "Connect event received.");
    // The send's code overwrites the text of the write event within the same handler, so this is
    // the text the trail can show.
    EXPECT_NE(std::find(trail.begin(), trail.end(), "Sending data to server."), trail.end()) << "write event, then the send's code";
    EXPECT_NE(std::find(trail.begin(), trail.end(), "Receiving data from server."), trail.end());
    EXPECT_EQ(trail.back(), "Closed connection!.") << "the disconnect's close reports last";
}

// ---- The server's text in the memo ----

TEST_F(Operations, AppendServerTextContinuesLinesEndsThemAtLfAndKeepsThemTo255Characters)
{
    Start(Settings(515));
    struct Case {
        const char* name;
        std::vector<std::string> before;   // the memo's lines
        std::vector<std::string> pieces;
        std::vector<std::string> after;
    };
    // One line exactly at the limit and one a single character below it, for the cases where the
    // last line is full or fills up.
    const std::string a255(255, 'a'), a254(254, 'a');
    // A piece goes on from the memo's last line, even one the client wrote itself, as "Command
    // sent!more" shows. An empty piece makes one empty line, while a lone LF makes two: the line
    // it ends and the one it opens. With 254 characters in place, "bc" is split: b fills the line
    // to 255 and c starts the next. The s suffix keeps the NUL byte in the control text, which a
    // plain literal would end at.
    const Case cases[] = {
        {"pieces continue a line", {}, {"Rank  Own", "er  Job\nactive", " guest"}, {"Rank  Owner  Job", "active guest"}},
        {"300 characters", {}, {std::string(300, 'z')}, {std::string(255, 'z'), std::string(45, 'z')}},
        {"CR is kept", {}, {"lp is ready\r\n"}, {"lp is ready\r", ""}},
        {"an empty piece on an empty memo", {}, {""}, {""}},
        {"a lone LF", {}, {"\n"}, {"", ""}},
        {"a full last line", {a255}, {"b"}, {a255, "b"}},
        {"a line that fills up", {a254}, {"bc"}, {a254 + "b", "c"}},
        {"after other lines", {"Command sent!"}, {"more"}, {"Command sent!more"}},
        {"control bytes", {}, {"\0\x01\t"s}, {"\0\x01\t"s}},
    };
    // The memo is emptied for each case and filled line by line, so the cases do not depend on
    // each other.
    for (const Case& c : cases) {
        FMain->memorec->Clear();
        for (const std::string& line : c.before)
            FMain->memorec->Lines().Add(line);
        for (const std::string& piece : c.pieces)
            FMain->AppendServerText(piece);
        EXPECT_EQ(Memo(), c.after) << c.name;
    }
}

}  // namespace
