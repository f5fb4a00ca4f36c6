// The client's source port on real connections: as root the lowest free port of 721 to 731,
// the next one while that is taken, and a port of the system's choice, without a message, when
// all eleven are taken or without root.
#include "client/reserved_port.h"
#include "tests/client/client_window.h"
#include "tests/support/lpd_script_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

using namespace testsupport;

namespace {

constexpr int kNobody = 65534;

// 'PortHolder' - sockets bound to reserved ports, so that nobody else can bind them.
class PortHolder {
public:
    ~PortHolder()
    {
        for (auto& [port, fd] : held_)
            ::close(fd);
    }
    // 'Hold()' - binds the port when it is free; false when someone else has it.
    bool Hold(int port)
    {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return false;
        }
        held_[port] = fd;
        return true;
    }
    void Release(int port)
    {
        ::close(held_.at(port));
        held_.erase(port);
    }
    std::vector<int> Ports() const
    {
        std::vector<int> ports;
        for (auto& [port, fd] : held_)
            ports.push_back(port);
        return ports;
    }

private:
    std::map<int, int> held_;
};

class ReservedPort : public ClientWindow {
protected:
    LpdScriptServer server;
    std::string file = cwd / "page.txt";

    ReservedPort() { WriteFile(file, "page"); }

    // 'PortOfJob()' - the source port of the next job, as the server saw it.
    int PortOfJob()
    {
        const std::size_t index = server.ConnectionCount();
        EXPECT_TRUE(Print(file));
        EXPECT_TRUE(BoxTexts().empty()) << "no message";
        EXPECT_EQ(Memo(), std::vector<std::string>{"Printed Ok!"});
        EXPECT_TRUE(vcl::WaitUntil([&] { return server.ConnectionCount() > index; }, kWaitMs));
        return server.Connection(index).peerPort;
    }
};

TEST_F(ReservedPort, AsRootTheLowestFreeOneThenTheNextThenOneTheSystemChooses)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    Start(Settings(server.port()));
    PortHolder holder;
    for (int port = kFirstReservedPort; port <= kLastReservedPort; ++port)
        holder.Hold(port);
    std::vector<int> free = holder.Ports();
    if (kPrivateNetwork) {
        EXPECT_EQ(free.size(), 11u) << "a network of this program's own: 721 first";
    }
    if (free.size() < 2)
        GTEST_SKIP() << "other programs hold the reserved ports";

    // Two free ports, the rest taken: the lower first, then, while it is taken, the other.
    holder.Release(free[0]);
    holder.Release(free[1]);
    EXPECT_EQ(PortOfJob(), free[0]);
    holder.Hold(free[0]);   // in TIME_WAIT or bound here: taken either way
    EXPECT_EQ(PortOfJob(), free[1]);
    holder.Hold(free[1]);

    // All eleven taken.
    int port = PortOfJob();
    EXPECT_TRUE(port < kFirstReservedPort || port > kLastReservedPort) << port;
}

TEST_F(ReservedPort, WithoutRootTheSystemChoosesWithoutAMessage)
{
    Start(Settings(server.port()));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::seteuid(kNobody), 0);
    }
    int port = PortOfJob();
    if (root) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    EXPECT_TRUE(port < kFirstReservedPort || port > kLastReservedPort) << port;
}

}  // namespace
