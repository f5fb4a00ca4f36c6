// The life of a connection as the server's own handlers run it: an error of one connection ends
// that connection with a log line and reaches nobody else, and the idle sweep closes the very
// socket of a slot whatever its handle.
#include "server/connections.h"

#include "server/connection_table.h"
#include "server/engine.h"
#include "server/logs.h"
#include "server/settings.h"
#include "tests/server/engine_fixture.h"
#include "tests/server/scripted_socket.h"

#include <functional>
#include <stdexcept>

using namespace enginetest;
using testsupport::ReadFile;

namespace {

constexpr char kLookupError[] = "Error 10057 (Socket is not connected) getting peer name";
constexpr char kSendError[] = "Error 10054 (Connection reset by peer) sending";

// 'FailingLookup()' - a host lookup of a peer that has reset the connection.
std::string FailingLookup()
{
    throw std::runtime_error(kLookupError);
}

// One way a connection's error comes up, and the error that ends it.
struct ErrorCase {
    const char* name;
    std::function<void(ScriptedSocket&)> run;
    const char* error;
};

const ErrorCase kErrorCases[] = {
    {"the lookup at the accept",
     [](ScriptedSocket& socket) {
         socket.lookup = FailingLookup;
         socket.Adopt();
     },
     kLookupError},
    {"the lookup of a job's command",
     [](ScriptedSocket& socket) {
         socket.Adopt();
         socket.lookup = FailingLookup;
         socket.Script("\x02lp\n");
         ServerRead(socket);
     },
     kLookupError},
    {"the lookup of a queue-state request",
     [](ScriptedSocket& socket) {
         socket.Adopt();
         socket.lookup = FailingLookup;
         socket.Script("\x03lp\n");
         ServerRead(socket);
     },
     kLookupError},
    {"the send of a refusal",
     [](ScriptedSocket& socket) {
         socket.Adopt();
         socket.failSend = true;
         socket.Script("\x05lp\n");
         ServerRead(socket);
     },
     kSendError},
    {"the send of the job command's acknowledgement",
     [](ScriptedSocket& socket) {
         socket.Adopt();
         socket.failSend = true;
         socket.Script("\x02lp\n");
         ServerRead(socket);
     },
     kSendError},
    {"the send of the busy refusal",
     [](ScriptedSocket& socket) {
         ActiveConnections = kSlotCount;   // five connections counted open
         socket.failSend = true;
         socket.Adopt();
         ActiveConnections = static_cast<std::int16_t>(ActiveConnections - kSlotCount);
     },
     nullptr},
};

class ConnectionErrors : public EngineFixture, public ::testing::WithParamInterface<ErrorCase> {};

}  // namespace

TEST_P(ConnectionErrors, EndTheirConnectionWithALogLineAndThrowNothing)
{
    const ErrorCase& c = GetParam();
    Define(1, "lp");
    ScriptedSocket socket(77);
    EXPECT_NO_THROW(c.run(socket));
    EXPECT_TRUE(socket.closed);
    EXPECT_EQ(ActiveConnections, 0);
    EXPECT_EQ(BusySlot(), -1);
    FlushLog();
    if (c.error != nullptr) {
        EXPECT_NE(ReadFile(Host(LogPath)).find(std::string(c.error) + ". Connection closed.\r\n"), std::string::npos)
            << ReadFile(Host(LogPath));
    }

    // The server goes on: the next connection is served.
    ScriptedSocket next(78);
    next.Script("\x03lp\n");
    ASSERT_NE(next.Adopt(), -1);
    ServerRead(next);
    EXPECT_EQ(next.sent, "Server is up and accepting connections.\r\nNo entries.\r\n");
    EXPECT_EQ(ActiveConnections, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConnectionErrors, ::testing::ValuesIn(kErrorCases));

TEST_F(EngineFixture, TheIdleSweepClosesTheSocketOfASlotWhateverItsHandle)
{
    // Handles past 16 bits, 65535 among them, which cut to 16 bits is the free-slot marker.
    for (int handle : {100, 32767, 32768, 40000, 65535, 65536 + 100, 1 << 20}) {
        SCOPED_TRACE(handle);
        ScriptedSocket socket(handle);
        int slot = socket.Adopt();
        ASSERT_NE(slot, -1);
        EXPECT_EQ(FindSlotBySocket(handle), slot);
        EXPECT_EQ(CountBusySlots(), 1);
        Slots[slot].LastActivity = CurrentDateTime() - 60.0 / 86400.0;
        SweepIdleConnections(CurrentDateTime(), [&](int wanted) -> LpdSocket* {
            return wanted == socket.SocketHandle() ? &socket : nullptr;
        });
        EXPECT_TRUE(socket.closed);
        EXPECT_EQ(ActiveConnections, 0);
        EXPECT_EQ(CountBusySlots(), 0);
    }
}
