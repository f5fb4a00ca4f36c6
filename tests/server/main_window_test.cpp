// The server's main window in process: start-up, the slots connections take, the busy refusal,
// the idle sweep, Restart, the close question, many connections, the window's layout and the
// room its fields and its about box give their texts.
#include "server/umain.h"

#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "platform/winsock/socket_impl.h"
#include "server/connection_table.h"
#include "server/logs.h"
#include "server/settings.h"
#include "server/usetup.h"
#include "shared/about.h"
#include "tests/server/window_fixture.h"
#include "tests/support/about_box.h"
#include "tests/support/test_support.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <regex>

using namespace testsupport;

namespace {

// An upper bound, not a pause: a wait ends as soon as its condition holds, so a generous value
// costs time just where a step fails.
constexpr int kWait = 5000;   // milliseconds a step may take

// 'DescriptorsSettleAt()' - whether the open descriptors come back to at most count. The print
// system watch's connection to the scheduler opens and closes on its own worker (two sockets
// for a moment while it connects to both addresses of localhost); a descriptor that a
// connection leaves behind never goes away.
::testing::AssertionResult DescriptorsSettleAt(int count)
{
    // The count is taken afresh at each look, and fewer descriptors than before also pass, since
    // one that was open at the baseline may have gone meanwhile.
    if (vcl::WaitUntil([count] { return CountOpenFds() <= count; }, kWait))
        return ::testing::AssertionSuccess();
    // On failure the message lists what is open, as number->target. The listing also holds the
    // directory descriptor the iterator itself has open on /proc/self/fd.
    std::string open;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The overload with an error code gives an empty target for a descriptor that was closed
        // between the listing and this read, where the other overload would throw and hide the
        // real failure.
        open += " " + entry.path().filename().string() + "->" +
                std::filesystem::read_symlink(entry.path(), error).string();
    }
    return ::testing::AssertionFailure() << CountOpenFds() << " descriptors open, " << count
                                         << " before:" << open;
}

// 15 characters of text and the two line-end characters make the 17 bytes the busy test counts.
constexpr char kBusy[] = "Server is busy.\r\n";
// The question as it stands when no connection is active; otherwise a sentence with the number of
// connections comes before it.
constexpr char kCloseQuestion[] = "Are you sure that you want to stop remote printing services?";

// 'Listener' - another program listening on a port (on every interface, as the server does).
struct Listener {
    // -1 means that no port is held, be it after a failed bind or after Release().
    int fd = -1;
    explicit Listener(int port)
    {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        // The zeroed address means every interface. A port that cannot be had leaves fd at -1
        // instead of ending the test, so a test that depends on holding the port has to check fd
        // itself.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~Listener() { Release(); }
    // May be called more than once: the destructor calls it again after a test has given the port
    // back early, and finds fd at -1.
    void Release()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// 'Client' - an LPD client on loopback; everything it waits for runs the server's loop.
class Client {
public:
    explicit Client(int port)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A blocking connect is possible although the server runs on this same thread: the kernel
        // completes it as soon as the port listens, before the server accepts. So connected()
        // tells that something listens on the port, not that the server has taken the connection.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { Close(); }
    bool connected() const { return connected_; }
    // MSG_NOSIGNAL matters when the server has already closed its side: without it the write would
    // raise SIGPIPE and end the whole test program.
    void Send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void Close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    // 'Take()' - what arrived so far; notes whether the server has closed the connection.
    void Take()
    {
        // Reads until nothing is left. MSG_DONTWAIT is needed because a blocking read would stop
        // the very loop in which the server has to write its answer. Zero means that the server
        // closed in good order; a negative result, such as no data at present, leaves ended_ as it
        // was.
        char buffer[4096];
        for (;;) {
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                received_.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n == 0)
                ended_ = true;
            return;
        }
    }
    // 'WaitForEnd()' - runs the loop until the server closed the connection.
    bool WaitForEnd(int ms = kWait)
    {
        // The end is seen after the last byte has been read, so when this returns true received()
        // holds the complete answer.
        return vcl::WaitUntil([&] { Take(); return ended_; }, ms);
    }
    // 'WaitFor()' - runs the loop until so many bytes have come.
    std::string WaitFor(size_t count, int ms = kWait)
    {
        // The count runs from the start of the connection, not from the last call: a test awaiting
        // one acknowledgement after another asks for 1, then 2, then 3. A time-out is not reported
        // here; the caller gets what came and its comparison fails on it.
        vcl::WaitUntil([&] { Take(); return received_.size() >= count; }, ms);
        return received_;
    }
    bool Ended()
    {
        // Reads first, so the answer is up to date, but does not run the loop: what the server has
        // yet to do is not seen.
        Take();
        return ended_;
    }
    const std::string& received() const { return received_; }
    void Forget() { received_.clear(); }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool ended_ = false;
    std::string received_;
};

// 'ResidentKilobytes()' - this process's resident memory.
long ResidentKilobytes()
{
    // The number after "VmRSS:" is in kilobytes; stol skips the blanks before it and stops at the
    // unit, so "VmRSS:   5120 kB" gives 5120. Without such a line the result is -1.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// 'CountLines()' - lines of a file that equal the text.
int CountLines(const std::string& file, const std::string& text)
{
    // A hit counts if it starts the file or follows a line end, and the search text includes the
    // line end after it. In "ab\r\nb\r\n" the text "b" is found at 1, where an 'a' precedes it,
    // and at 4, after a line end: the result is 1.
    std::string all = ReadFile(file);
    int n = 0;
    for (size_t at = all.find(text + "\r\n"); at != std::string::npos; at = all.find(text + "\r\n", at + 1))
        if (at == 0 || all[at - 1] == '\n')
            ++n;
    return n;
}

// The window with a drive, a current directory and a port of its own.
class ServerWindow : public ProgramWindows {
protected:
    // Every test starts like a fresh program: module values at their zero values.
    ServerWindow()
    {
        // These values belong to the process, not to the window, so what one test set would still
        // be there when the next one in the same run starts. The queues go through ReleaseQueues()
        // instead of being assigned.
        LogPath.clear();
        DebugPath.clear();
        SpoolDir.clear();
        ReleaseQueues();
        ServerPort = TimeoutSeconds = DebugLevel = 0;
        ShowCloseDialog = UseLogFile = BlockedSetup = DeleteOldFiles = UseHostsLpd = false;
    }

    // 'Ini()' - a settings file: the test's port, spool C:\SPOOL, one queue lp, more lines.
    std::string Ini(const std::string& serverLines = "", const std::string& more = "") const
    {
        // serverLines stands before [queue1] and so belongs to [server]; more follows the queue's
        // name and belongs to that queue unless it opens a section of its own. Both have to bring
        // their own line ends.
        return "[server]\r\nport=" + std::to_string(port) + "\r\nspooldir=C:\\SPOOL\r\n" + serverLines +
               "[queue1]\r\nname=lp\r\n" + more;
    }

    // 'Start()' - the main window and the setup dialog, as the main block creates them.
    void Start(const std::string& ini) { CreateWindows(ini); }

    // 'Answer()' - the answers the next message boxes get.
    void Answer(std::vector<int> answers)
    {
        // The old object is destroyed before the new one is made. With the assignment alone the
        // new one would be built first and the old one destroyed after it, so their scopes would
        // overlap. The record of shown boxes starts empty again, and tests count from here.
        boxes.reset();
        boxes = std::make_unique<vcl::ScopedMessageBoxes>(std::move(answers));
    }

    std::string spool(const std::string& name) const { return drive.host("SPOOL/" + name); }
    // Section 0 holds the fixed word "Status:"; the changing text is in section 1.
    std::string Status() const { return FMain->Status->Sections(1)->Text(); }

    // 'Connect()' - a client whose connection the server has given a slot.
    std::unique_ptr<Client> Connect()
    {
        auto client = std::make_unique<Client>(port);
        // Reading the counter after the connect is early enough: the loop has not run since, so
        // the server cannot have accepted yet. The wait is on ConnectionsServed and not on the
        // connect, because a refused client connects too but does not raise that counter.
        int served = ConnectionsServed;
        EXPECT_TRUE(client->connected());
        EXPECT_TRUE(vcl::WaitUntil([&] { return ConnectionsServed > served; }, kWait));
        return client;
    }

    // 'SlotsInUse()' - the numbers of the busy slots, highest first.
    static std::vector<int> SlotsInUse()
    {
        // Slots are numbered from 1 to kSlotCount. Counting down gives the order in which the
        // server hands them out, so with one connection open the first element is its slot.
        std::vector<int> busy;
        for (int slot = kSlotCount; slot >= 1; --slot)
            if (Slots[slot].ConnectionHandle != kFreeHandle)
                busy.push_back(slot);
        return busy;
    }

    // 'Age()' - makes a slot's last activity lie so many seconds back.
    static void Age(int slot, double seconds)
    {
        // Times are in days, hence the division by 86400: 30 seconds are about 0.00035 of a day.
        // This lets a test provoke the idle time-out without waiting for it.
        Slots[slot].LastActivity = CurrentDateTime() - seconds / 86400.0;
    }
};

TEST_F(ServerWindow, StartListensAndWritesTheServerUpLine)
{
    Start(Ini());
    EXPECT_EQ(Status(), "Server is up.");
    EXPECT_EQ(FMain->EPort->Text(), std::to_string(port));
    EXPECT_EQ(FMain->EConexiones->Text(), "0");
    EXPECT_EQ(FMain->ELastclient->Text(), "None");
    EXPECT_EQ(FMain->ESpoolerJobs->Text(), "0");
    EXPECT_FALSE(FMain->Esocketversion->Text().empty());
    EXPECT_FALSE(FMain->EServername->Text().empty());
    EXPECT_TRUE(FMain->Timer1->Enabled());
    // The sweep's tick comes every 15 seconds; the tests call Timer1Timer() themselves so as not
    // to wait for it.
    EXPECT_EQ(FMain->Timer1->Interval(), 15000u);
    EXPECT_EQ(QueueTable[1].name, "lp");
    EXPECT_TRUE(std::regex_match(ReadFile(spool("tarnwick.log")),
                                 std::regex(R"(Server up \d+/\d+/\d+, \d+:\d\d:\d\d (AM|PM)\r\n)")));
    // Connecting without running the loop is enough to show that the port listens.
    Client client(port);
    EXPECT_TRUE(client.connected());
    EXPECT_TRUE(boxes->Shown().empty());
}

TEST_F(ServerWindow, APortAbove32767IsShownNegativeAndListenedOnAsWritten)
{
    // Gives a port from 40000 to 59999, which does not fit a signed 16-bit number. Port 40000
    // would be shown as 40000 - 65536 = -25536.
    port = 40000 + FreePort() % 20000;
    Start(Ini());
    EXPECT_EQ(FMain->EPort->Text(), std::to_string(port - 65536));
    // The remainder turns the free port into another number that nobody has checked, so another
    // program may hold it. Then the field's text alone is tested.
    if (Status() == "Server is up.") {
        auto client = Connect();
        EXPECT_EQ(ActiveConnections, 1);
    }
}

TEST_F(ServerWindow, ThreeConnectionsTakeSlotsFiveFourThreeAndAFreedSlotIsTakenAgain)
{
    Start(Ini());
    auto first = Connect();
    auto second = Connect();
    auto third = Connect();
    // Slots are given out from the highest down, so 5, 4 and 3 are taken and 1 and 2 stay free.
    EXPECT_EQ(SlotsInUse(), (std::vector<int>{5, 4, 3}));
    EXPECT_EQ(ActiveConnections, 3);
    EXPECT_EQ(FMain->EConexiones->Text(), "3");
    EXPECT_NE(FMain->ELastclient->Text(), "None");

    second->Close();   // the connection of slot 4 ends
    EXPECT_TRUE(vcl::WaitUntil([] { return Slots[4].ConnectionHandle == kFreeHandle; }, kWait));
    EXPECT_EQ(ActiveConnections, 2);
    // Slot 4 is now the highest free one and is taken before slot 2. The field then shows 4, since
    // it counts the connections served since the start, while ActiveConnections counts the 3 that
    // are open.
    auto fourth = Connect();
    EXPECT_EQ(SlotsInUse(), (std::vector<int>{5, 4, 3}));
    EXPECT_EQ(ActiveConnections, 3);
    EXPECT_EQ(FMain->EConexiones->Text(), "4");
}

TEST_F(ServerWindow, ActiveConnectionsFallsOnceForEveryKindOfEnd)
{
    // The four connections take slots 5, 4, 3 and 2 in the order a, b, c, d, so slot 4 aged below
    // is that of b.
    Start(Ini());
    auto a = Connect();
    auto b = Connect();
    auto c = Connect();
    auto d = Connect();
    ASSERT_EQ(ActiveConnections, 4);

    // The peer closes its side.
    a->Close();
    EXPECT_TRUE(vcl::WaitUntil([] { return ActiveConnections == 3; }, kWait));
    EXPECT_EQ(CountBusySlots(), 3);

    // The idle time-out.
    Age(4, 60);
    // The tick is called directly; of the three connections left, just b has been idle for long
    // enough.
    FMain->Timer1Timer(FMain->Timer1);
    EXPECT_TRUE(b->WaitForEnd());
    EXPECT_EQ(ActiveConnections, 2);

    // A queue-state answer ends the connection in the engine.
    c->Send("\x03lp\n");
    EXPECT_TRUE(c->WaitForEnd());
    EXPECT_EQ(c->received(), "Server is up and accepting connections.\r\nNo entries.\r\n");
    // A condition that never holds makes this a plain run of the loop for 100 milliseconds. If the
    // end of one connection were handled twice, a late close event would lower the count again
    // here, and the next check would find it.
    vcl::WaitUntil([] { return false; }, 100);
    EXPECT_EQ(ActiveConnections, 1);

    // Restart ends the rest.
    FMain->BRestartClick(FMain->BRestart);
    EXPECT_TRUE(d->WaitForEnd());
    EXPECT_EQ(ActiveConnections, 0);
    EXPECT_EQ(CountBusySlots(), 0);
    // The same pause after Restart: a close event that arrives late must not take the count below
    // zero.
    vcl::WaitUntil([] { return false; }, 100);
    EXPECT_EQ(ActiveConnections, 0);
}

TEST_F(ServerWindow, BusyRefusalSendsExactlySeventeenBytesAndCountsNothing)
{
    Start(Ini());
    // Sets the counter alone and opens nothing. The refusal goes by this number, not by the slots,
    // which are all free here. Five real connections would not lead to it, since then the next
    // client is left waiting in the backlog, as the next test shows.
    ActiveConnections = 5;   // five connections counted open
    Client client(port);
    ASSERT_TRUE(client.WaitForEnd());
    EXPECT_EQ(client.received(), kBusy);
    EXPECT_EQ(client.received().size(), 17u);
    // The refused connection must neither raise the count nor lower it when it closes.
    EXPECT_EQ(ActiveConnections, 5);
    EXPECT_EQ(ConnectionsServed, 0);
    EXPECT_EQ(FMain->EConexiones->Text(), "0");
    EXPECT_EQ(FMain->ELastclient->Text(), "None");
    EXPECT_EQ(CountBusySlots(), 0);
}

TEST_F(ServerWindow, FiveConnectionsAtOnceAndTheSixthWaitsForAFreeSlot)
{
    Start(Ini());
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 5; ++i)
        clients.push_back(Connect());
    EXPECT_EQ(CountBusySlots(), 5);
    // The kernel completes this connect although the server does not accept it, so the sixth
    // client sees neither a refusal nor an end until a slot is free.
    Client sixth(port);   // left in the backlog while five are open
    vcl::WaitUntil([] { return false; }, 300);
    EXPECT_EQ(ConnectionsServed, 5);
    // Ended() also reads what has arrived, so a busy text sent during the 300 milliseconds would
    // be in received() for the last check.
    EXPECT_FALSE(sixth.Ended());
    clients[0]->Close();
    EXPECT_TRUE(vcl::WaitUntil([] { return ConnectionsServed == 6; }, kWait));
    EXPECT_EQ(ActiveConnections, 5);
    EXPECT_EQ(sixth.received(), "");
}

struct SweepCase {
    int timeout;        // TimeoutSeconds
    double idle;        // seconds since the last activity at the tick
    bool closed;
};

// The rule these cases trace: the idle time is rounded to whole seconds and must be greater than
// the time-out. 10.4 gives 10, which is not above 10; 10.6 gives 11, which is; 0.7 gives 1, above
// 0. With -1 even an idle time of 0 is above it.
const SweepCase kSweepCases[] = {
    {10, 12.0, true},
    {10, 10.0, false},   // equal is not enough
    {10, 10.4, false},   // rounds to 10
    {10, 10.6, true},    // rounds to 11
    {0, 0.3, false},
    {0, 0.7, true},
    {-1, 0.0, true},     // a negative time-out closes every busy connection
};

TEST_F(ServerWindow, IdleSweepClosesAConnectionAtTheFirstTickPastTheTimeOut)
{
    Start(Ini());
    for (const SweepCase& c : kSweepCases) {
        // Set directly, so that one running server goes through all the time-outs, including a
        // negative one.
        TimeoutSeconds = static_cast<std::int16_t>(c.timeout);
        auto client = Connect();
        int slot = SlotsInUse().at(0);
        // The tick has to follow at once: 10.4 leaves a tenth of a second before the idle time
        // would round to 11 and the case would turn over.
        Age(slot, c.idle);
        FMain->Timer1Timer(FMain->Timer1);
        FlushLog();
        // A connection that should end has the full wait to do so, and the wait stops when it
        // does. One that should stay is watched for 200 milliseconds to show that nothing closes
        // it.
        EXPECT_EQ(client->WaitForEnd(c.closed ? kWait : 200), c.closed) << c.timeout << " " << c.idle;
        EXPECT_EQ(Slots[slot].ConnectionHandle == kFreeHandle, c.closed) << c.timeout << " " << c.idle;
        if (c.closed) {
            EXPECT_EQ(Status(), "Connection time out!");
        } else {
            // A connection that survived the sweep is ended from the client's side and waited out,
            // so that the next case starts without any and the counts do not mix.
            client->Close();
            vcl::WaitUntil([] { return ActiveConnections == 0; }, kWait);
        }
        EXPECT_EQ(ActiveConnections, 0);
    }
    // One line for each of the four cases marked closed: 12.0, 10.6, 0.7 and the negative
    // time-out. The file is read once, after all cases, so the three others must have added
    // nothing.
    EXPECT_EQ(CountLines(spool("tarnwick.log"), "Conection time out! Socket killed."), 4);
}

TEST_F(ServerWindow, TwoIdleConnectionsInOneTickLowerTheCountByTwoAndWriteTwoLines)
{
    Start(Ini());
    auto a = Connect();
    auto b = Connect();
    auto fresh = Connect();
    // a and b hold slots 5 and 4 and are aged; fresh in slot 3 is not, and has to outlive the same
    // tick.
    Age(5, 30);
    Age(4, 30);
    FMain->Timer1Timer(FMain->Timer1);
    FlushLog();
    EXPECT_TRUE(a->WaitForEnd());
    EXPECT_TRUE(b->WaitForEnd());
    EXPECT_EQ(ActiveConnections, 1);
    EXPECT_EQ(SlotsInUse(), std::vector<int>{3});
    EXPECT_EQ(CountLines(spool("tarnwick.log"), "Conection time out! Socket killed."), 2);
    EXPECT_FALSE(fresh->Ended());
}

// 'HighDescriptors' - keeps every descriptor below a number in use, so that the next one the
// process opens is that number; unavailable() when the limit of open files cannot be raised.
class HighDescriptors {
public:
    // Works because the system hands out the lowest free descriptor: once all numbers below next
    // are taken, the next one opened is next itself.
    explicit HighDescriptors(int next)
    {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        // The limit must lie above next, or the accept and the lookups that follow would find no
        // descriptor left.
        rlim_t wanted = static_cast<rlim_t>(next) + kHeadroom;
        if (limit.rlim_cur < wanted) {
            // The hard limit stays if it is high enough and is raised along with the soft one
            // otherwise, which needs a privileged process. On refusal nothing is held and ready_
            // stays false.
            rlimit raised{wanted, limit.rlim_max > wanted ? limit.rlim_max : wanted};
            if (::setrlimit(RLIMIT_NOFILE, &raised) != 0)
                return;
        }
        // /dev/null is opened once and then duplicated; each duplicate fills the lowest gap. For
        // next = 40000 the loop ends when 39999 comes out, and that one is held too. A failed call
        // gives -1, which ends the loop as well.
        int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        while (fd >= 0 && fd < next - 1) {
            held_.push_back(fd);
            fd = ::fcntl(held_.front(), F_DUPFD_CLOEXEC, 0);
        }
        if (fd >= 0)
            held_.push_back(fd);
        // False also when the number next - 1 was already in use and the duplicates jumped past
        // it, because the place of the following descriptor is then not certain.
        ready_ = fd == next - 1;
    }
    ~HighDescriptors()
    {
        // Gives back the descriptors; the raised limit stays in force for the process.
        for (int fd : held_)
            ::close(fd);
    }
    bool unavailable() const { return !ready_; }

private:
    static constexpr int kHeadroom = 256;   // descriptors left for the accept and the lookups
    std::vector<int> held_;
    bool ready_ = false;
};

TEST_F(ServerWindow, ConnectionsOnDescriptorsPast16BitsAreServedAndClosedByTheSweep)
{
    Start(Ini());
    // 40000 is past the signed 16-bit range, 65535 is the last 16-bit number, and 70000 needs more
    // than 16 bits: cut to 16 it would be 4464, a different descriptor.
    for (int next : {40000, 65535, 70000}) {
        SCOPED_TRACE(next);
        // The client connects before the low numbers are used up, so its own socket gets a low one
        // and the high one is left for the server's side.
        Client client(port);   // connected, waiting to be accepted
        HighDescriptors descriptors(next);   // the accept takes the descriptor next or one near it
        // A skip leaves the whole test, so the larger numbers are not tried either.
        if (descriptors.unavailable())
            GTEST_SKIP() << "the limit of open files cannot be raised past " << next;
        int served = ConnectionsServed;
        ASSERT_TRUE(vcl::WaitUntil([&] { return ConnectionsServed > served; }, kWait));
        ASSERT_EQ(FMain->ServerSocket->ConnectionCount(), 1);
        int handle = FMain->ServerSocket->Connections(0)->SocketHandle();
        EXPECT_GE(handle, next);
        ASSERT_EQ(SlotsInUse(), std::vector<int>{5});
        // The slot must hold the full number. The sweep finds the socket through it, and a
        // shortened one would name a different socket or none.
        EXPECT_EQ(Slots[5].ConnectionHandle, handle);

        // The engine serves it: the job's command is acknowledged.
        client.Send("\x02lp\n");
        // The acknowledgement is a single zero byte. The expected text is built by length, since a
        // literal would end at the zero.
        EXPECT_EQ(client.WaitFor(1), std::string(1, '\0'));

        // The sweep closes the very socket and frees its slot once.
        Age(5, 60);
        FMain->Timer1Timer(FMain->Timer1);
        EXPECT_TRUE(client.WaitForEnd());
        EXPECT_EQ(ActiveConnections, 0);
        EXPECT_EQ(CountBusySlots(), 0);
        // Waits until the socket object has gone too, so that in the next round Connections(0) is
        // the new connection and the count is 1.
        EXPECT_TRUE(vcl::WaitUntil([&] { return FMain->ServerSocket->ConnectionCount() == 0; }, kWait));
    }
}

TEST_F(ServerWindow, IdleTimeOutWithLoggingOffWritesNoLine)
{
    Start(Ini("uselogfile=0\r\n"));
    auto client = Connect();
    Age(5, 30);
    FMain->Timer1Timer(FMain->Timer1);
    EXPECT_TRUE(client->WaitForEnd());
    EXPECT_EQ(ActiveConnections, 0);
    // With logging off the file is not even created.
    EXPECT_FALSE(FileExists(spool("tarnwick.log")));
    EXPECT_TRUE(boxes->Shown().empty());
}

TEST_F(ServerWindow, RestartInTheMiddleOfAJobKeepsItsSpoolFilesAndClosesThem)
{
    Start(Ini());
    {
        auto warmUp = Connect();   // the socket layer's lookup helpers are made at first use
    }
    vcl::WaitUntil([] { return ActiveConnections == 0; }, kWait);
    // The baseline is taken after one complete connection and with none open, so what is made at
    // first use is not mistaken for something left behind.
    int fdsServing = CountOpenFds();
    {
        auto client = Connect();
        client->Send("\x02lp\n");
        EXPECT_EQ(client->WaitFor(1), std::string(1, '\0'));
        // The literal is split because a hexadecimal escape takes in all the hexadecimal digits
        // after it: written in one piece, the digits of 100 would become part of the escape. In
        // "\x02lp" the letter l ends it.
        client->Send("\x02" "100 cfA001localhost\n");
        EXPECT_EQ(client->WaitFor(2), std::string(2, '\0'));
        client->Send("Hlocalhost\n");   // 11 of the 100 control-file bytes
        // Restart must strike in the middle of the file, so the test waits until the slot has
        // counted all 11 bytes: H, the nine letters of localhost and the line end.
        vcl::WaitUntil([] { return Slots[5].ControlReceived == 11; }, kWait);
        ASSERT_EQ(Slots[5].State, kReceivingControlFile);
        // Copied before the restart, which gives up the slot that holds the path.
        std::string controlFile = win::HostPath(Slots[5].ControlPath);

        FMain->BRestartClick(FMain->BRestart);
        EXPECT_TRUE(client->WaitForEnd());
        // The unfinished file is kept with the 11 bytes that came; Restart neither deletes it nor
        // fills it up to the announced 100.
        EXPECT_EQ(ReadFile(controlFile), "Hlocalhost\n");
    }
    EXPECT_EQ(CountBusySlots(), 0);
    EXPECT_EQ(ActiveConnections, 0);
    // Restart also starts the count of served connections over, so the client after it is shown as
    // number 1.
    EXPECT_EQ(ConnectionsServed, 0);
    EXPECT_EQ(FMain->EConexiones->Text(), "0");
    EXPECT_EQ(FMain->ELastclient->Text(), "None");
    EXPECT_EQ(Status(), "Server is up.");
    EXPECT_TRUE(DescriptorsSettleAt(fdsServing));   // the control file's handle is closed
    auto next = Connect();
    EXPECT_EQ(FMain->EConexiones->Text(), "1");
}

TEST_F(ServerWindow, RestartAfterAFailedBindBringsTheServerUpOnceThePortIsFree)
{
    // Must be there before Start(), so that the server's own bind finds the port taken.
    Listener other(port);
    ASSERT_GE(other.fd, 0);
    Start(Ini());
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Bind failed. Server is down."});
    EXPECT_EQ(Status(), "Server is down.");
    // A failed bind does not end the start-up: the window stays, so that the user can restart from
    // it.
    EXPECT_TRUE(FMain->Visible());

    other.Release();
    FMain->MIRestartClick(FMain->MIRestart);
    EXPECT_EQ(Status(), "Server is up.");
    auto client = Connect();
    EXPECT_EQ(ActiveConnections, 1);
    // The one box is still that of the failed start; the successful restart shows none.
    EXPECT_EQ(boxes->Shown().size(), 1u);
}

TEST_F(ServerWindow, RestartListensOnAChangedPortWhileThePortFieldKeepsTheOldOne)
{
    Start(Ini());
    int newPort = FreePort();
    // The setting is 16 bits wide, so a port above 32767 is stored as a negative number and still
    // has to be listened on as itself.
    ServerPort = static_cast<std::int16_t>(newPort);
    FMain->BRestartClick(FMain->BRestart);
    EXPECT_EQ(FMain->EPort->Text(), std::to_string(port));
    // Connect() uses the fixture's port, so it has to follow the server to the new one.
    port = newPort;
    auto client = Connect();
    EXPECT_EQ(ActiveConnections, 1);
}

TEST_F(ServerWindow, LogAndTraceFilesAcrossStartRestartAndClose)
{
    // Both files must have contents before the start, to tell emptying from appending.
    std::filesystem::create_directories(drive.host("SPOOL"));
    WriteFile(spool("tarnwick.log"), "earlier\r\n");
    WriteFile(spool("debug.log"), "old trace\r\n");
    Start(Ini("debug=1\r\nshowclosedialog=0\r\n"));
    std::regex serverUp(R"(Server up \d+/\d+/\d+, \d+:\d\d:\d\d (AM|PM))");
    std::string up = R"(Server up \d+/\d+/\d+, \d+:\d\d:\d\d (AM|PM)\r\n)";

    // The two files are treated differently at start: the trace is emptied, while the log keeps
    // its earlier line and is added to.
    EXPECT_EQ(ReadFile(spool("debug.log")), "");   // emptied; nothing written at start
    EXPECT_TRUE(std::regex_match(ReadFile(spool("tarnwick.log")), std::regex("earlier\r\n" + up)));

    FMain->BRestartClick(FMain->BRestart);
    EXPECT_EQ(ReadFile(spool("debug.log")), "Restarting server.\r\n");
    EXPECT_TRUE(std::regex_match(ReadFile(spool("tarnwick.log")),
                                 std::regex("earlier\r\n" + up + "Restarting server.\r\n" + up)));

    EXPECT_TRUE(FMain->CloseQuery());
    // Other trace lines may stand between the two messages; their order and the last line are what
    // is fixed.
    EXPECT_TRUE(std::regex_match(ReadFile(spool("debug.log")),
                                 std::regex("Restarting server.\r\n(.*\r\n)*Closing application.\r\n")));
    // The whole life of the log in order: the earlier line stays first, the restart line comes
    // before the second up line, and closing adds the last.
    EXPECT_TRUE(std::regex_match(ReadFile(spool("tarnwick.log")),
                                 std::regex("earlier\r\n" + up + "Restarting server.\r\n" + up + "Closing application.\r\n")));
    EXPECT_FALSE(ConnectionLog.IsOpen());
    EXPECT_FALSE(DebugFile.IsOpen());
    EXPECT_TRUE(boxes->Shown().empty());
}

TEST_F(ServerWindow, CloseQuestionNamesTheActiveConnectionsAndCancelKeepsServing)
{
    Start(Ini());
    auto a = Connect();
    auto b = Connect();
    // One answer for each of the two close questions below. The record of boxes also starts afresh
    // here.
    Answer({vcl::IDCANCEL, vcl::IDCANCEL});

    EXPECT_FALSE(FMain->CloseQuery());
    ASSERT_EQ(boxes->Shown().size(), 1u);
    EXPECT_EQ(boxes->Shown()[0].Caption, "Warning");
    EXPECT_EQ(boxes->Shown()[0].Text, std::string("There are 2 active connections. ") + kCloseQuestion);
    EXPECT_EQ(boxes->Shown()[0].Buttons(), vcl::MB_OKCANCEL);

    // Still serving: both connections and a new request.
    EXPECT_EQ(CountBusySlots(), 2);
    EXPECT_FALSE(a->Ended());
    auto c = Connect();
    c->Send("\x03lp\n");
    EXPECT_TRUE(c->WaitForEnd());
    EXPECT_EQ(c->received(), "Server is up and accepting connections.\r\nNo entries.\r\n");

    a->Close();
    b->Close();
    // With the last connection gone, the sentence with the number has to drop out of the question.
    vcl::WaitUntil([] { return CountBusySlots() == 0; }, kWait);
    EXPECT_FALSE(FMain->CloseQuery());
    ASSERT_EQ(boxes->Shown().size(), 2u);
    EXPECT_EQ(boxes->Shown()[1].Text, kCloseQuestion);
}

TEST_F(ServerWindow, TheCloseButtonAndTheMenusCloseAskAndCancelKeepsTheWindow)
{
    Start(Ini("showclosedialog=1\r\n"));
    FMain->Show();
    Answer({vcl::IDCANCEL, vcl::IDCANCEL});
    FMain->BExit->Click();
    FMain->MIClose->Click();
    ASSERT_EQ(boxes->Shown().size(), 2u);
    for (const auto& box : boxes->Shown())
        EXPECT_EQ(box.Text, kCloseQuestion);
    EXPECT_TRUE(FMain->Visible());
    // A confirmed close leaves this pointer null, so a value here shows that cancelling came
    // before anything was taken down.
    EXPECT_NE(FMain->ServerSocket, nullptr);
    Client client(port);
    EXPECT_TRUE(client.connected());
}

TEST_F(ServerWindow, CloseConfirmedWithOkClosesConnectionsAndFiles)
{
    Start(Ini());
    auto a = Connect();
    Answer({vcl::IDOK});
    EXPECT_TRUE(FMain->CloseQuery());
    // The sentence does not change its form with the number, so one connection gives "There are 1
    // active connections."
    EXPECT_EQ(boxes->Shown().at(0).Text, std::string("There are 1 active connections. ") + kCloseQuestion);
    EXPECT_TRUE(a->WaitForEnd());
    // An accepted close takes everything down inside CloseQuery() itself: the socket is gone, the
    // queues are empty and the log has its last line before the window goes.
    EXPECT_EQ(FMain->ServerSocket, nullptr);
    EXPECT_EQ(QueueTable[1].name, "");
    EXPECT_TRUE(ReadFile(spool("tarnwick.log")).ends_with("Closing application.\r\n"));
}

TEST_F(ServerWindow, WithShowCloseDialogOffTheWindowClosesAtOnce)
{
    Start(Ini("showclosedialog=0\r\n"));
    auto a = Connect();
    auto b = Connect();
    EXPECT_TRUE(FMain->CloseQuery());
    EXPECT_TRUE(boxes->Shown().empty());
    EXPECT_TRUE(a->WaitForEnd());
    EXPECT_TRUE(b->WaitForEnd());
}

TEST_F(ServerWindow, NoSettingsFileGivesTheNoticeTheDefaultsAndPort515)
{
    // Port 515 held by another program (or not bindable without root): the bind fails.
    Listener other(515);
    // Creates the form without Start(), since that would write a settings file and this test needs
    // there to be none.
    vcl::Application->CreateForm(FMain);
    EXPECT_EQ(boxes->Texts(), (std::vector<std::string>{"Warning: Ini file not found.", "Bind failed. Server is down."}));
    EXPECT_EQ(boxes->Shown().at(0).Buttons(), vcl::MB_OK);
    EXPECT_EQ(boxes->Shown().at(0).Icon(), 0u);
    EXPECT_EQ(FMain->EPort->Text(), "515");
    EXPECT_EQ(Status(), "Server is down.");
    EXPECT_TRUE(std::filesystem::is_directory(drive.host("TMP")));
    EXPECT_TRUE(FileExists(drive.host("TMP/tarnwick.log")));
    EXPECT_TRUE(BlockedSetup);
    EXPECT_EQ(TimeoutSeconds, 10);
}

TEST_F(ServerWindow, DeleteOldFilesRemovesSpoolFilesOfEveryKindAndKeepsTheLogs)
{
    // A directory whose name ends like a spool file: the clean-up must leave it, since it removes
    // files alone.
    std::filesystem::create_directories(drive.host("SPOOL/dir.dat"));
    // The three endings dat, cnt and tmp are removed in upper or lower case and also after a
    // leading dot. The logs and a file with another ending stay.
    for (const char* name : {"12345678.dat", "12345678.cnt", "87654321.tmp", "OLD.DAT", ".hidden.cnt",
                             "tarnwick.log", "debug.log", "keep.txt"})
        WriteFile(spool(name), "x");
    Start(Ini("deleteoldfiles=1\r\n"));
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(drive.host("SPOOL")))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"dir.dat", "tarnwick.log", "debug.log", "keep.txt"}));
}

TEST_F(ServerWindow, ASpoolDirectoryTwoLevelsDownIsCreated)
{
    Start("[server]\r\nport=" + std::to_string(port) + "\r\nspooldir=C:\\ONE\\TWO\\\r\n");
    EXPECT_TRUE(std::filesystem::is_directory(drive.host("ONE/TWO")));
    // The closing backslash of the setting is taken off, so that names can be joined to the
    // directory with one of their own.
    EXPECT_EQ(SpoolDir, "C:\\ONE\\TWO");
    EXPECT_TRUE(FileExists(drive.host("ONE/TWO/tarnwick.log")));
}

TEST_F(ServerWindow, ASpoolDirectoryWithABlankTakesNoJobsAndSaysSoInTheStatusLineAndTheLog)
{
    // The launchers split their command line at every code up to 32, so the data file's path
    // would reach them cut in two.
    for (const char* folder : {"MY SPOOL", "TAB\tDIR"}) {
        SCOPED_TRACE(folder);
        std::string spoolDir = std::string("C:\\") + folder;
        // Written out in full because Ini() has C:\SPOOL built in.
        Start("[server]\r\nport=" + std::to_string(port) + "\r\nspooldir=" + spoolDir + "\r\n[queue1]\r\nname=lp\r\n");
        std::string reason = "Spool directory has a blank, which the launchers cannot take: " + spoolDir +
                             ". Server is down.";
        EXPECT_EQ(Status(), reason);
        // The server does not listen at all in this state, so the connect itself is refused.
        EXPECT_FALSE(Client(port).connected());
        FMain->BRestartClick(FMain->BRestart);
        EXPECT_EQ(Status(), reason);
        EXPECT_FALSE(Client(port).connected());
        // One line from the start and one from the restart, which checks the directory again. No
        // box comes up for it.
        EXPECT_EQ(CountLines(drive.host(std::string(folder) + "/tarnwick.log"), reason), 2);
        EXPECT_TRUE(boxes->Shown().empty());
        // The second folder needs a fresh program: both windows go, their pointers are cleared,
        // and the log, which is not part of either window, is closed so that it is opened anew in
        // the other directory.
        delete FSetup;
        FSetup = nullptr;
        delete FMain;
        FMain = nullptr;
        ConnectionLog.Close();
    }
}

TEST_F(ServerWindow, ASpoolDirectoryOnAMissingDriveEndsTheStartUpWithTheErrorBox)
{
    // The test sets up no drive Q. The error comes before the queues are loaded, the log is opened
    // and the port is listened on, so none of these has happened, yet both windows exist.
    Start("[server]\r\nport=" + std::to_string(port) + "\r\nspooldir=Q:\\SPOOL\r\n[queue1]\r\nname=lp\r\n");
    ASSERT_EQ(boxes->Shown().size(), 1u);
    EXPECT_EQ(boxes->Shown()[0].Icon(), vcl::MB_ICONSTOP);
    EXPECT_EQ(QueueTable[1].name, "");          // no queue loaded
    EXPECT_FALSE(ConnectionLog.IsOpen());       // no log opened
    EXPECT_FALSE(FMain->ServerSocket->Active()); // not listening
    EXPECT_TRUE(FSetup != nullptr);

    // The window's commands still work on what the start-up made.
    FMain->BRestartClick(FMain->BRestart);
    EXPECT_EQ(Status(), "Server is up.");
    EXPECT_TRUE(FMain->CloseQuery());
}

TEST_F(ServerWindow, AThousandConnectionsLeaveNoDescriptorSlotOrMemoryBehind)
{
    Start(Ini());
    // One connection from connect to clean-up. It waits for both the count and the socket list to
    // be empty, so that no connection is still closing when the next one comes or the descriptors
    // are counted.
    auto cycle = [&] {
        Client client(port);
        int served = ConnectionsServed;
        vcl::WaitUntil([&] { return ConnectionsServed > served; }, kWait);
        client.Close();
        vcl::WaitUntil([&] { return ActiveConnections == 0 && FMain->ServerSocket->ConnectionCount() == 0; }, kWait);
    };
    // A hundred rounds first, so that buffers and helpers made at first use are in the baseline
    // and not taken for growth.
    for (int i = 0; i < 100; ++i)
        cycle();
    int fds = CountOpenFds();
    long memory = ResidentKilobytes();
    for (int i = 0; i < 1000; ++i)
        cycle();
    // The 100 rounds before the baseline and the 1000 after it.
    EXPECT_EQ(ConnectionsServed, 1100);
    EXPECT_EQ(ActiveConnections, 0);
    EXPECT_EQ(CountBusySlots(), 0);
    EXPECT_EQ(FMain->ServerSocket->ConnectionCount(), 0);
    EXPECT_TRUE(DescriptorsSettleAt(fds));
    // Less than 1024 kilobytes over 1000 connections allows about one kilobyte each; a steady loss
    // of two kilobytes per connection would be caught.
    EXPECT_LT(ResidentKilobytes() - memory, 1024) << "kilobytes grown";
}

struct Place {
    // The name appears in the failure message, since the position alone would not tell which
    // control is off.
    const char* name;
    vcl::TControl* control;
    int left, top, width, height;
};

TEST_F(ServerWindow, TheWindowMatchesItsLayoutAndMenuTree)
{
    Start(Ini());
    TFMain* f = FMain;
    EXPECT_EQ(f->Caption(), "Tarnwick 1.5");
    EXPECT_EQ(f->ClientWidth(), 374);
    EXPECT_EQ(f->ClientHeight(), 238);
    EXPECT_EQ(f->BorderStyle(), vcl::bsSingle);
    EXPECT_EQ(f->BorderIcons(), unsigned(vcl::biSystemMenu | vcl::biMinimize));
    const Place places[] = {
        {"Status", f->Status, 8, 8, 361, 33},
        {"EConexiones", f->EConexiones, 104, 48, 65, 25},
        {"EPort", f->EPort, 248, 48, 65, 25},
        {"EServername", f->EServername, 104, 80, 257, 25},
        {"ELastclient", f->ELastclient, 104, 112, 257, 25},
        {"Esocketversion", f->Esocketversion, 104, 144, 257, 25},
        {"ESpoolerJobs", f->ESpoolerJobs, 312, 176, 49, 25},
        {"BRestart", f->BRestart, 64, 208, 73, 25},
        {"BSetup", f->BSetup, 152, 208, 73, 25},
        {"BExit", f->BExit, 240, 208, 81, 25},
    };
    for (const Place& p : places) {
        EXPECT_EQ(p.control->Left(), p.left) << p.name;
        EXPECT_EQ(p.control->Top(), p.top) << p.name;
        EXPECT_EQ(p.control->Width(), p.width) << p.name;
        EXPECT_EQ(p.control->Height(), p.height) << p.name;
    }
    const std::pair<vcl::TLabel*, std::pair<int, int>> labels[] = {
        {f->LConexiones, {8, 56}}, {f->LPort, {208, 56}}, {f->LServername, {8, 88}},
        {f->LLastclient, {24, 120}}, {f->Lsocketversion, {16, 152}}, {f->LSpoolerJobs, {88, 184}},
    };
    for (const auto& [label, at] : labels) {
        EXPECT_EQ(label->Left(), at.first) << label->Caption();
        EXPECT_EQ(label->Top(), at.second) << label->Caption();
    }
    EXPECT_EQ(f->Status->Sections(0)->Text(), "Status:");
    EXPECT_EQ(f->Status->Sections(0)->Width(), 53);
    EXPECT_EQ(f->BRestart->Caption(), "&Restart");
    EXPECT_EQ(f->BSetup->Caption(), "&Setup");
    EXPECT_EQ(f->BExit->Caption(), "&Close");

    // The menu tree, captions as shown.
    std::vector<std::string> tree;
    // Each menu becomes one line, its caption and then its items, each closed by a semicolon; a
    // separator shows as "-". Comparing whole lines checks captions and order together.
    for (int i = 0; i < f->MainMenu1->Count(); ++i) {
        vcl::TMenuItem* menu = f->MainMenu1->Items(i);
        std::string line = menu->Caption() + ":";
        for (int j = 0; j < menu->Count(); ++j)
            line += " " + menu->Items(j)->Caption() + ";";
        tree.push_back(line);
    }
    EXPECT_EQ(tree, (std::vector<std::string>{"Server: Restart; Setup; -; Close;", "Log: View; Clear;",
                                              "Utils: Enable Print Manager; -; Control Panel;",
                                              "Help: Topics; About;"}));

    // The picture is left beside the suite's directory for a look by eye; the test checks just
    // that it was written.
    std::string png = std::string(SUITE_BIN_DIR) + "/../tarnwick_main_window.png";
    EXPECT_TRUE(f->SaveScreenshot(png));
    EXPECT_TRUE(FileExists(png));
}

// 'WholeTextShown()' - whether an edit shows its whole text without scrolling it.
bool WholeTextShown(const vcl::TEdit* edit)
{
    auto* line = static_cast<QLineEdit*>(edit->Handle());
    // Rebuilds the option the line edit hands to its style when it draws itself, because the edit
    // does not give it out. initFrom() does not fill in the frame's width, so that is set
    // separately.
    QStyleOptionFrame option;
    option.initFrom(line);
    option.lineWidth = line->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, line);
    QRect contents = line->style()->subElementRect(QStyle::SE_LineEditContents, &option, line);
    constexpr int kTextMargin = 2;   // a line edit keeps this much room each side of its text
    // The width left for letters: a field 65 pixels wide with a frame of 2 and no text margins has
    // contents of 61, less 2 on each side, so 57. A text of exactly that width still passes.
    int room = contents.marginsRemoved(line->textMargins()).width() - 2 * kTextMargin;
    return line->fontMetrics().horizontalAdvance(line->text()) <= room;
}

// 'InsideItsParent()' - whether a label's text lies inside its parent's client area (a panel's
// bevels taken off).
bool InsideItsParent(const vcl::TLabel* label, int parentWidth, int parentHeight)
{
    // Checks the right and bottom edges, where a longer text would run out; touching the edge is
    // allowed.
    return label->Left() + label->Width() <= parentWidth && label->Top() + label->Height() <= parentHeight;
}

TEST_F(ServerWindow, TheFieldsAndTheAboutBoxShowTheirWholeTextsAtTheProgramsValues)
{
    // The fields after a client came: this machine's name and stack, the longest port texts.
    for (int shownPort : {515, -32768}) {
        // A new window for each port text. The real port stays the fixture's, so that a client can
        // connect and fill the last-client field; the text under test is merely put into the field
        // afterwards.
        Start(Ini());
        auto client = Connect();
        FMain->EPort->SetText(std::to_string(shownPort));
        for (const vcl::TEdit* field : {FMain->EConexiones, FMain->EPort, FMain->EServername, FMain->ELastclient,
                                        FMain->Esocketversion, FMain->ESpoolerJobs})
            EXPECT_TRUE(WholeTextShown(field)) << field->Text();
        // Start() makes both windows anew, in the next round as well as for the about box, so the
        // old ones are deleted and their pointers cleared.
        delete FSetup;
        FSetup = nullptr;
        delete FMain;
        FMain = nullptr;
    }

    // The about box with the program's own texts and a registered user and company of the
    // longest length the box reads (29 characters).
    ScopedEnv user("WIN16_REGISTERED_USER", "Christopher Jonathan Williams");
    ScopedEnv company("WIN16_REGISTERED_COMPANY", "Northwind Print Services Ltd.");
    Start(Ini());
    // The box is modal, so the click does not return until it closes and the checks have to run in
    // the second function while it is shown. The result must be tested too: if the box never came,
    // none of these checks would have run.
    bool seen = CheckShownAboutBox([&] { FMain->MIAbout->Click(); }, [&](TAboutBox* box) {
        constexpr int kBevels = 2;   // the panel's raised and lowered bevel, one pixel each
        // The two bevels are taken off the full size; a label's place counts from the panel's
        // corner.
        int panelWidth = box->Panel1->Width() - kBevels;
        int panelHeight = box->Panel1->Height() - kBevels;
        for (vcl::TLabel* label : {box->ProductName, box->Version, box->Copyright, box->Comments})
            EXPECT_TRUE(InsideItsParent(label, panelWidth, panelHeight)) << label->Caption();
        EXPECT_EQ(box->Comments->Height(), box->Copyright->Height()) << "the comment takes one line";
        EXPECT_EQ(box->UserName->Caption(), "Christopher Jonathan Williams");
        for (vcl::TLabel* label : {box->UserName, box->CompanyName, box->WinVersion, box->DosVersion,
                                   box->Coprocessor, box->CPU, box->FreeMemory, box->FreeResources, box->FreeDisk})
            EXPECT_TRUE(InsideItsParent(label, box->ClientWidth(), box->ClientHeight())) << label->Caption();
    });
    EXPECT_TRUE(seen) << "the about box came up";
}

TEST_F(ServerWindow, SetupButtonAndMenuOpenTheSetupDialogModally)
{
    Start(Ini());
    int shown = 0;
    // Setting the result while the dialog is being shown closes it again at once; otherwise the
    // modal call would wait for a user and the test would hang.
    FSetup->OnShow = [&](vcl::TObject*) {
        ++shown;
        FSetup->SetModalResult(vcl::mrCancel);
    };
    FMain->BSetupClick(FMain->BSetup);
    FMain->MISetupClick(FMain->MISetup);
    EXPECT_EQ(shown, 2);
}

// 'Recorder()' - a host program that writes its arguments into a file, standing in for notepad.
std::string Recorder(const TempDir& dir, const std::string& output)
{
    std::string script = dir / "recorder.sh";
    // The output path goes into the script without quotes, so it must not have a blank in it.
    WriteFile(script, "#!/bin/sh\necho \"$@\" > " + output + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

TEST_F(ServerWindow, LogViewAndHelpTopicsOpenTheirFilesInTheTextViewer)
{
    std::string args = cwd / "args.txt";
    ScopedEnv notepad("WIN16_NOTEPAD", Recorder(cwd, args));
    Start(Ini("uselogfile=0\r\n"));
    FMain->MIViewLogClick(FMain->MIViewLog);   // also with logging off
    // Two waits, because the shell creates the file before echo writes into it: it can exist and
    // still be empty.
    ASSERT_TRUE(WaitUntil([&] { return FileExists(args); }));
    WaitUntil([&] { return !ReadFile(args).empty(); });
    EXPECT_EQ(ReadFile(args), drive.host("SPOOL/tarnwick.log") + "\n");

    // Removed so that the next wait cannot be satisfied by the first program's output.
    std::filesystem::remove(args);
    FMain->MITopicsClick(FMain->MITopics);
    ASSERT_TRUE(WaitUntil([&] { return FileExists(args) && !ReadFile(args).empty(); }));
    EXPECT_EQ(ReadFile(args), win::ProgramDirectory() + "/tarnwick.txt\n");
    EXPECT_TRUE(boxes->Shown().empty());
}

TEST_F(ServerWindow, LogClearEmptiesTheLogSoTheNextLineComesFirst)
{
    Start(Ini());
    ASSERT_FALSE(ReadFile(spool("tarnwick.log")).empty());
    FMain->MIClearLogClick(FMain->MIClearLog);
    EXPECT_EQ(ReadFile(spool("tarnwick.log")), "");
    FMain->BRestartClick(FMain->BRestart);
    // The next line has to stand at the very start. A writer that kept its old position after the
    // file was emptied would leave a gap before it.
    EXPECT_TRUE(ReadFile(spool("tarnwick.log")).starts_with("Restarting server.\r\n"));
}

TEST_F(ServerWindow, LogClearWithLoggingOffLeavesTheLogAlone)
{
    std::filesystem::create_directories(drive.host("SPOOL"));
    // Text that the server did not write itself, to show that with logging off the command does
    // not touch an existing file.
    WriteFile(spool("tarnwick.log"), "kept\r\n");
    Start(Ini("uselogfile=0\r\n"));
    FMain->MIClearLogClick(FMain->MIClearLog);
    EXPECT_EQ(ReadFile(spool("tarnwick.log")), "kept\r\n");
}

TEST_F(ServerWindow, ControlPanelThatCannotStartShowsItsReturnCode)
{
    ScopedEnv control("WIN16_CONTROL", cwd / "no-such-program");
    Start(Ini());
    FMain->MIPanelControlClick(FMain->MIPanelControl);
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Error launching Control Panel. Return code = 2"});
}

TEST_F(ServerWindow, EnablePrintManagerWritesSpoolerYesIntoWinIni)
{
    Start(Ini());
    FMain->MIEnableSpoolerClick(FMain->MIEnableSpooler);
    FMain->MIEnableSpoolerClick(FMain->MIEnableSpooler);   // already there: written again, nothing shown
    // Starts as all zeros and is read back through the profile call, whose empty default would
    // show that the entry is missing.
    char value[16] = {};
    GetProfileString("windows", "spooler", "", value, sizeof value);
    EXPECT_EQ(std::string(value), "yes");
    EXPECT_TRUE(boxes->Shown().empty());

    // A file that may just be read makes the same command fail, and this is the one time it shows
    // a box.
    std::filesystem::permissions(win::WinIniPath(), std::filesystem::perms::owner_read);
    FMain->MIEnableSpoolerClick(FMain->MIEnableSpooler);
    EXPECT_EQ(boxes->Texts(), std::vector<std::string>{"Problems: I can not write the win ini file!"});
}

struct SpoolerCase {
    int status;
    int jobs;
    const char* field;     // ESpoolerJobs afterwards
    const char* notice;    // "" for none
};

// The order matters. The first case puts 3 into the field, and the error cases bring 7 and the
// status 1 brings 9, so a field still at 3 shows that their number was not taken. The last two cut
// the count to a signed 16-bit number: 0x10002 gives 2, 0xFFFF gives -1.
const SpoolerCase kSpoolerCases[] = {
    {0, 3, "3", ""},
    {-4, 7, "3", "Out of disk in spooler!"},
    {-5, 7, "3", "Out of memory in spooler!"},
    {-3, 7, "3", "Job aborted in spooler!"},
    {-2, 7, "3", "Job aborted in spooler!"},
    {-1, 7, "3", "General error in spooler!"},
    {1, 9, "3", ""},
    {0, 0x10002, "2", ""},   // the low 16 bits
    {0, 0xFFFF, "-1", ""},
};

TEST_F(ServerWindow, PrintManagerStatusShowsTheJobCountAndItsErrors)
{
    Start(Ini());
    for (const SpoolerCase& c : kSpoolerCases) {
        // Clears the record of boxes, so that each case is compared with its own notice alone.
        Answer({});
        // The status travels as an unsigned word, so -4 is sent as 65532 and the window has to
        // read it back as a signed number.
        FMain->Perform(vcl::WM_SPOOLERSTATUS, static_cast<WORD>(c.status), c.jobs);
        EXPECT_EQ(FMain->ESpoolerJobs->Text(), c.field) << c.status;
        std::vector<std::string> expected;
        if (*c.notice)
            expected.push_back(c.notice);
        EXPECT_EQ(boxes->Texts(), expected) << c.status;
    }
}

TEST_F(ServerWindow, WinIniChangeOfThePrinterSectionsRefreshesThePrinterList)
{
    Start(Ini());
    WritePrivateProfileString("devices", "Test Printer", "CUPS,CUPS:test_printer", "WIN.INI");
    // The entry's value is the driver, a comma and the port; the list joins the printer's name and
    // the port with " on ".
    auto listed = [] { return FSetup->CBPrinters->Items().IndexOf("Test Printer on CUPS:test_printer") >= 0; };
    // Section names are compared without regard to case. An empty or null name does not say which
    // section changed, so the list is refreshed to be sure.
    const std::pair<const char*, bool> cases[] = {
        {"windows", false}, {"devices", true}, {"Devices", true}, {"PrinterPorts", true}, {"", true}, {nullptr, true},
    };
    for (const auto& [section, refreshes] : cases) {
        // The list is emptied before each message, so that the printer can be back in it just by a
        // refresh.
        FSetup->CBPrinters->Items().Clear();
        FMain->Perform(vcl::WM_WININICHANGE, 0, reinterpret_cast<std::intptr_t>(section));
        EXPECT_EQ(listed(), refreshes) << (section ? section : "(null)");
    }
}

TEST_F(ServerWindow, AJobAndAQueueStateRequestAskTheNameServerOnceEach)
{
    // Every line that names the client (the last client field, the host check, the job's two
    // log lines) takes the one answer of its connection: a slow name server costs one wait.
    Start(Ini("uselogfile=1\r\n", "launch=C:\\NO\\LAUNCHER.EXE\r\n"));
    // Makes the lookups slow, so that lines which need the name have to cope with an answer that
    // is not there at once.
    winsock::detail::SetLookupDelay(100);
    int before = winsock::detail::LookupsAsked();
    {
        Client client(port);
        client.Send(std::string("\x02lp\n"));
        EXPECT_EQ(client.WaitFor(1).size(), 1u);
        client.Send("\x02" "4 cfA001host\n");
        EXPECT_EQ(client.WaitFor(2).size(), 2u);
        // The four bytes announced in the command before, then the zero byte that ends the file.
        // The bytes awaited add up: one for the job, one for each file's command and one for each
        // file's contents, five in all.
        client.Send(std::string("H x\n", 4) + std::string(1, '\0'));
        EXPECT_EQ(client.WaitFor(3).size(), 3u);
        client.Send("\x03" "2 dfA001host\n");
        EXPECT_EQ(client.WaitFor(4).size(), 4u);
        client.Send(std::string("ab", 2) + std::string(1, '\0'));
        EXPECT_EQ(client.WaitFor(5), std::string(5, '\0'));
    }
    // The counter is not set back between tests, so the difference is what counts.
    EXPECT_EQ(winsock::detail::LookupsAsked() - before, 1);
    std::string log = ReadFile(spool("tarnwick.log"));
    // The log lines must carry the same name as the window's field, whatever this machine calls
    // the loopback address.
    const std::string name = FMain->ELastclient->Text();
    EXPECT_NE(log.find("from " + name + " to queue lp, bytes (control file): 4"), std::string::npos) << log;
    EXPECT_NE(log.find("from " + name + " to queue lp, bytes (data file): 2"), std::string::npos) << log;

    // The name found for the job's connection would serve this one too (it comes from the same
    // address at once): forgotten, so that the request's own lines show theirs.
    winsock::detail::ForgetPeerNames();
    before = winsock::detail::LookupsAsked();
    {
        Client client(port);
        client.Send("\x03lp\n");
        EXPECT_TRUE(client.WaitForEnd());
        EXPECT_EQ(client.received(), "Server is up and accepting connections.\r\nNo entries.\r\n");
    }
    EXPECT_EQ(winsock::detail::LookupsAsked() - before, 1);
    // The delay belongs to the process and would slow down the tests that follow.
    winsock::detail::SetLookupDelay(0);
}

}  // namespace
