// The scripted LPD server beside a window program's event loop: the socket component's events
// run on the main thread while the server serves on its own, a send that would block resumes
// on the write event once the server reads again, and the component's reserved source port
// is what the server records.
#include "platform/vcl/forms.h"
#include "platform/winsock/errors.h"
#include "platform/winsock/sockets.h"
#include "tests/support/lpd_script_server.h"
#include "tests/support/private_network.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>

using namespace std::string_literals;
using testsupport::LpdElement;
using testsupport::LpdPart;
using testsupport::LpdScriptServer;

namespace {

constexpr int kFirstReservedPort = 721;
constexpr int kLastReservedPort = 731;
constexpr int kChunk = 2000;
constexpr int kWaitMs = 10000;

}  // namespace

TEST(LpdScriptServerWindow, BlockedSendResumesOnTheWriteEventWhenTheServerReadsAgain)
{
    // The reserved ports are the machine's, often all in TIME_WAIT after other programs'
    // connections; in a network of its own (root) they are free.
    testsupport::EnterPrivateNetwork();
    LpdScriptServer server;
    const std::string data = testsupport::PatternBytes(8 * 1024 * 1024);
    std::size_t sent = 0;
    int blocked = 0, acks = 0, boundPort = 0;
    bool commandSent = false;

    // The component on the main thread's loop: the receive-job command on the first write
    // event, a data-file subcommand on the first 0x00, the data in chunks on the second (and on
    // every write event after a blocked send), the trailing 0x00 when all is sent.
    winsock::TClientSocket client;
    client.SetHost("127.0.0.1");
    client.SetPort(server.port());
    auto sendChunks = [&](winsock::TSocket* socket) {
        while (sent < data.size()) {
            int n = socket->Send(data.data() + sent, static_cast<int>(std::min<std::size_t>(kChunk, data.size() - sent)));
            if (n == 0 && socket->LastError() == winsock::WSAEWOULDBLOCK) {
                ++blocked;
                return;
            }
            sent += static_cast<std::size_t>(n);
        }
        socket->Send("", 1);
    };
    client.OnSetup = [&](winsock::TSocket* socket) {
        for (int port = kFirstReservedPort; port <= kLastReservedPort && !boundPort; ++port)
            if (socket->Bind("0.0.0.0", port))
                boundPort = port;
    };
    client.OnWrite = [&](vcl::TObject*, winsock::TSocket* socket) {
        if (!commandSent) {
            commandSent = true;
            socket->SendText("\x02lp\n");
        } else if (acks == 2) {
            sendChunks(socket);
        }
    };
    client.OnRead = [&](vcl::TObject*, winsock::TSocket* socket) {
        std::string reply = socket->ReceiveText();
        acks += static_cast<int>(std::count(reply.begin(), reply.end(), '\0'));
        if (acks == 1 && reply == "\0"s) {
            socket->SendText("\x03" + std::to_string(data.size()) + " dfA000host\n");
        } else if (acks == 2) {
            server.HoldReading(true);
            sendChunks(socket);
        }
    };
    client.Open();

    // Held, the transfer stops at a blocked send; resumed, it ends with the third 0x00.
    ASSERT_TRUE(vcl::WaitUntil([&] { return blocked > 0; }, kWaitMs)) << "no send would block";
    std::size_t atBlock = sent;
    vcl::WaitUntil([] { return false; }, 200);
    EXPECT_EQ(sent, atBlock);
    server.HoldReading(false);
    ASSERT_TRUE(vcl::WaitUntil([&] { return acks == 3; }, kWaitMs));
    client.Close();

    ASSERT_TRUE(vcl::WaitUntil([&] { return server.Ended(0); }, kWaitMs));
    testsupport::LpdConnection c = server.Connection(0);
    ASSERT_EQ(c.elements.size(), 4u);
    EXPECT_EQ(c.elements[2], LpdElement::Of(LpdPart::DataFile, data));
    EXPECT_EQ(c.elements[3], LpdElement::Of(LpdPart::FileEnd, "\0"s));
    if (boundPort)
        EXPECT_EQ(c.peerPort, boundPort);
    else
        EXPECT_FALSE(geteuid() == 0) << "root could bind none of the reserved ports";
}
