// Benchmark of the request engine: one 256 MB job and 1000 jobs of 1 KB from a sender on
// loopback, side by side with a plain socket sink reading the same bytes; then the server's
// allocations and memory from 10 to 10 000 jobs.
#include "platform/win/paths.h"
#include "server/connection_table.h"
#include "server/engine.h"
#include "server/logs.h"
#include "server/settings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kBigJob = 256u * 1024 * 1024;   // bytes of the one large job
constexpr size_t kSmallJob = 1024;               // bytes of each small job
constexpr int kSmallJobs = 1000;
constexpr size_t kSendBlock = 64 * 1024;          // sender's write size

// Allocations made on the server's thread (operator new below counts them).
thread_local bool tServerThread = false;
std::atomic<long> gServerAllocations{0};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// 'ResidentKb()' - the process's resident memory.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// 'BenchSocket' - one accepted connection for the engine.
class BenchSocket : public LpdSocket {
public:
    explicit BenchSocket(int fd) : fd_(fd) {}
    ~BenchSocket() override { if (!closed_) ::close(fd_); }
    int SocketHandle() const override { return closed_ ? -1 : fd_; }
    int Receive(void* buffer, int size) override {
        if (closed_) throw std::runtime_error("not open");
        ssize_t n = ::recv(fd_, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
        if (n >= 0) return static_cast<int>(n);
        if (errno == EAGAIN) return 0;
        Close(WaitingBytes::Drop);
        throw std::runtime_error("receive failed");
    }
    int Send(const void* buffer, int length) override {
        if (closed_) return 0;
        ssize_t n = ::send(fd_, buffer, static_cast<size_t>(length), MSG_NOSIGNAL | MSG_DONTWAIT);
        return n < 0 ? 0 : static_cast<int>(n);
    }
    void Close(WaitingBytes) override {
        if (closed_) return;
        ::close(fd_);
        closed_ = true;
    }
    std::string PeerHostName() override { return "localhost"; }
    bool closed() const { return closed_; }
    int fd() const { return fd_; }

private:
    int fd_;
    bool closed_ = false;
};

// 'Listen()' - a loopback listener on a free port.
int Listen(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0)
        throw std::runtime_error("listen failed");
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

int Connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("connect failed");
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

void SendAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t n = ::send(fd, bytes, length < kSendBlock ? length : kSendBlock, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("send failed");
        bytes += n;
        length -= static_cast<size_t>(n);
    }
}

void WaitAck(int fd) {
    char byte = 1;
    if (::recv(fd, &byte, 1, 0) != 1 || byte != 0) throw std::runtime_error("no acknowledgement");
}

// 'EngineServer' - the engine on its own thread: accept, read events, and the launcher's part
// of removing the data file once the job is handed over.
class EngineServer {
public:
    EngineServer() : listener_(Listen(port_)) { thread_ = std::thread([this] { Run(); }); }
    ~EngineServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }

private:
    void Run() {
        tServerThread = true;
        std::vector<pollfd> fds;
        while (!stop_) {
            fds.clear();
            fds.push_back({listener_, POLLIN, 0});
            for (auto& s : sockets_) fds.push_back({s->fd(), POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
            for (size_t i = 1; i < fds.size(); ++i) {
                BenchSocket& s = *sockets_[i - 1];
                if (fds[i].revents == 0 || s.closed()) continue;
                char byte;
                if (::recv(s.fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) ServerRead(s);
                else Disconnect(s);
            }
            if (fds[0].revents & POLLIN) Accept();
            for (size_t i = 0; i < sockets_.size();) {
                if (sockets_[i]->closed()) {
                    sockets_[i] = std::move(sockets_.back());
                    sockets_.pop_back();
                } else {
                    ++i;
                }
            }
            RemoveHandedOverFiles();
        }
        sockets_.clear();
    }
    void Accept() {
        int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        sockets_.push_back(std::make_unique<BenchSocket>(fd));
        ActiveConnections = static_cast<std::int16_t>(ActiveConnections + 1);
        int slot = FindFreeSlot();
        if (slot == -1) {
            sockets_.back()->Close(WaitingBytes::Drop);
            ActiveConnections = static_cast<std::int16_t>(ActiveConnections - 1);
            return;
        }
        ConnectionsServed = ConnectionsServed + 1;
        Slots[slot].ConnectionHandle = static_cast<std::int16_t>(fd);
        PrepareSlot(slot);
    }
    void Disconnect(BenchSocket& s) {
        int handle = s.SocketHandle();
        int slot = FindSlotBySocket(static_cast<std::int16_t>(handle));
        s.Close(WaitingBytes::Drop);
        if (slot != -1 && Slots[slot].ConnectionHandle == handle) {
            Slots[slot].ConnectionHandle = -1;
            ActiveConnections = static_cast<std::int16_t>(ActiveConnections - 1);
        }
    }
    void RemoveHandedOverFiles() {
        for (int slot = 1; slot <= kSlotCount; ++slot) {
            ConnectionSlot& s = Slots[slot];
            if (s.ConnectionHandle == -1 && s.Launched) {
                ::unlink(win::HostPath(s.DataPath).c_str());
                s.Launched = false;
            }
        }
    }

    int port_ = 0;
    int listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::unique_ptr<BenchSocket>> sockets_;
};

// 'PlainSink' - reads every connection to its end, nothing else: the loopback limit. With
// answers on, it also answers every read with one 0x00, so a sender can hold the same
// conversation with it as with the server.
class PlainSink {
public:
    explicit PlainSink(bool answers = false) : answers_(answers), listener_(Listen(port_)) {
        thread_ = std::thread([this] { Run(); });
    }
    ~PlainSink() {
        stop_ = true;
        int fd = Connect(port_);   // wakes the accept
        ::close(fd);
        thread_.join();
        ::close(listener_);
    }
    int port() const { return port_; }
    std::atomic<long> connectionsDone{0};

private:
    void Run() {
        std::vector<char> buffer(kSendBlock);
        while (!stop_) {
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            while (::recv(fd, buffer.data(), buffer.size(), 0) > 0) {
                if (answers_) ::send(fd, "", 1, MSG_NOSIGNAL);
            }
            ::close(fd);
            ++connectionsDone;
        }
    }
    bool answers_;
    int port_ = 0;
    int listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

const std::string kControl = "Hbench\nPuser\nJjob\nldfA001bench\nNjob.txt\n";

// 'SendJob()' - one whole job, each element in one send, every acknowledgement awaited.
void SendJob(int port, const std::string& data, bool serverCloses = true) {
    int fd = Connect(port);
    auto step = [&](const std::string& bytes) {
        SendAll(fd, bytes.data(), bytes.size());
        WaitAck(fd);
    };
    step("\x02lp\n");
    step("\x02" + std::to_string(kControl.size()) + " cfA001bench\n");
    step(kControl + std::string(1, '\0'));
    step("\x03" + std::to_string(data.size() - 1) + " dfA001bench\n");
    step(data);   // the data file and its 0x00
    char byte;
    while (serverCloses && ::recv(fd, &byte, 1, 0) > 0) {   // the server closes once the job is complete
    }
    ::close(fd);
}

// 'SinkJob()' - the same bytes to the plain sink, without waiting for anything.
void SinkJob(int port, const std::string& data) {
    int fd = Connect(port);
    std::string head = "\x02lp\n\x02" + std::to_string(kControl.size()) + " cfA001bench\n" + kControl +
                       std::string(1, '\0') + "\x03" + std::to_string(data.size() - 1) + " dfA001bench\n";
    SendAll(fd, head.data(), head.size());
    SendAll(fd, data.data(), data.size());
    ::close(fd);
}

}  // namespace

[[gnu::noinline]] void* operator new(size_t size) {
    if (tServerThread) ++gServerAllocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, size_t) noexcept { std::free(p); }

int main() {
    // A drive C: and spool directory of the run's own, in memory where the machine has it.
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string root = std::string(base) + "/bench-server-XXXXXX";
    if (::mkdtemp(root.data()) == nullptr) return 1;
    ::setenv("WIN16_DRIVE_C", root.c_str(), 1);
    ::mkdir((root + "/SPOOL").c_str(), 0755);
    SpoolDir = "C:\\SPOOL";
    LogPath = SpoolDir + "\\tarnwick.log";
    UseLogFile = true;
    DebugLevel = 0;
    QueueTable[1].name = "lp";
    QueueTable[1].launch = "C:\\LPD\\NOLAUNCH.EXE";   // no program: nothing is started
    ResetSlots();
    SeedSpoolNames();

    // Each job's data followed by its 0x00.
    std::string big(kBigJob + 1, '\0');
    for (size_t i = 0; i < kBigJob; ++i) big[i] = static_cast<char>(i * 131 + (i >> 12));
    std::string small(big.data(), kSmallJob);
    small.push_back('\0');

    std::printf("bench_server: spool in %s\n", base);
    {
        EngineServer server;
        PlainSink sink;
        PlainSink answeringSink(true);

        // One job of 256 MB.
        auto t0 = Clock::now();
        SendJob(server.port(), big);
        double serverBig = Seconds(t0);
        t0 = Clock::now();
        long before = sink.connectionsDone;
        SinkJob(sink.port(), big);
        while (sink.connectionsDone == before) std::this_thread::sleep_for(std::chrono::microseconds(50));
        double sinkBig = Seconds(t0);
        double mb = static_cast<double>(kBigJob) / (1024.0 * 1024.0);
        std::printf("256 MB job:   server %8.1f MB/s   plain sink %8.1f MB/s   ratio %.2f\n",
                    mb / serverBig, mb / sinkBig, sinkBig / serverBig);

        // 1000 jobs of 1 KB.
        t0 = Clock::now();
        for (int i = 0; i < kSmallJobs; ++i) SendJob(server.port(), small);
        double serverSmall = Seconds(t0);
        before = sink.connectionsDone;
        t0 = Clock::now();
        for (int i = 0; i < kSmallJobs; ++i) SinkJob(sink.port(), small);
        while (sink.connectionsDone < before + kSmallJobs) std::this_thread::sleep_for(std::chrono::microseconds(50));
        double sinkSmall = Seconds(t0);
        t0 = Clock::now();
        for (int i = 0; i < kSmallJobs; ++i) SendJob(answeringSink.port(), small, false);
        double answeringSmall = Seconds(t0);
        std::printf("1000 x 1 KB:  server %8.0f jobs/s  plain sink %8.0f jobs/s  ratio %.2f\n",
                    kSmallJobs / serverSmall, kSmallJobs / sinkSmall, sinkSmall / serverSmall);
        std::printf("              answering sink (same conversation) %8.0f jobs/s  ratio %.2f\n",
                    kSmallJobs / answeringSmall, answeringSmall / serverSmall);

        // Memory and allocations from 10 to 10 000 jobs.
        for (int i = 0; i < 10; ++i) SendJob(server.port(), small);
        long rss10 = ResidentKb();
        long allocations10 = gServerAllocations;
        for (int i = 10; i < 10000; ++i) SendJob(server.port(), small);
        long rss10000 = ResidentKb();
        long allocations = gServerAllocations - allocations10;
        std::printf("memory:       after 10 jobs %ld kB, after 10000 jobs %ld kB (%+ld kB)\n",
                    rss10, rss10000, rss10000 - rss10);
        std::printf("allocations:  %ld on the server thread over 9990 jobs (%.2f per job)\n",
                    allocations, static_cast<double>(allocations) / 9990.0);
    }
    ConnectionLog.Close();
    std::string cleanup = "rm -rf '" + root + "'";
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
