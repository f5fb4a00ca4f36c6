// libFuzzer target of the request engine and the life of its connections: byte sequences
// become the accept, read, disconnect and idle time-out events of up to six connections, handed
// to the server's own handlers as the socket layer would.
//
// Input: records of [op][length][bytes]. op bits 0-2 pick the connection (0 to 5), bits 3-4 the
// event: 0 accept, 1 read (the bytes arrive and one read event follows), 2 bytes only (they
// wait, so the next read takes them together), 3 peer close (or a receive failure when bit 5
// is set). Bit 5 on an accept or a read makes the connection's host lookups fail from then on;
// bit 6 makes its sends fail from then on; bit 7 ages its slot and runs the idle sweep after
// the event. After every event the connection count must equal the busy slots.
#include "server/connection_table.h"
#include "server/connections.h"
#include "server/engine.h"
#include "server/reception.h"
#include "server/settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <dirent.h>
#include <unistd.h>

namespace {

constexpr int kConnections = 6;      // one more than the server's five slots
constexpr int kFirstHandle = 100;    // handles of the fuzz connections
constexpr int kMaxSlots = 5;

// 'FuzzSocket' - a connection whose waiting bytes come from the input.
class FuzzSocket : public LpdSocket {
public:
    int handle = -1;
    bool closed = true;
    bool failReceive = false;
    bool failLookup = false;
    bool failSend = false;
    std::string waiting;

    int SocketHandle() const override { return closed ? -1 : handle; }
    int Receive(void* buffer, int size) override {
        if (closed) throw std::runtime_error("not open");
        if (failReceive) {
            closed = true;
            throw std::runtime_error("receive failed");
        }
        int n = static_cast<int>(waiting.size()) < size ? static_cast<int>(waiting.size()) : size;
        std::memcpy(buffer, waiting.data(), static_cast<size_t>(n));
        waiting.erase(0, static_cast<size_t>(n));
        return n;
    }
    int Send(const void*, int length) override {
        if (closed) return 0;
        if (failSend) {
            closed = true;
            throw std::runtime_error("send failed");
        }
        return length;
    }
    void Close(WaitingBytes mode) override {
        if (closed) return;
        if (mode == WaitingBytes::Deliver)
            while (!closed && !waiting.empty()) ServerRead(*this);
        closed = true;
        waiting.clear();
    }
    std::string PeerHostName() override {
        if (failLookup || closed) throw std::runtime_error("Error 10057 (Socket is not connected) getting peer name");
        return "fuzzhost";
    }
};

FuzzSocket gSockets[kConnections];
char gSpoolDir[] = "/tmp/fuzz-spool-XXXXXX";

// 'BusySlots()' - the slots that hold a connection.
int BusySlots() {
    int n = 0;
    for (int slot = 1; slot <= kMaxSlots; ++slot) n += Slots[slot].ConnectionHandle != -1;
    return n;
}

// 'Check()' - the connection count stays equal to the busy slots, and every connection that is
// still open holds one of them.
void Check() {
    if (ActiveConnections != BusySlots() || ActiveConnections < 0 || ActiveConnections > kMaxSlots) {
        std::fprintf(stderr, "ActiveConnections %d, busy slots %d\n", ActiveConnections, BusySlots());
        std::abort();
    }
    for (const FuzzSocket& s : gSockets)
        if (!s.closed && FindSlotBySocket(s.handle) == -1) {
            std::fprintf(stderr, "connection %d is open without a slot\n", s.handle);
            std::abort();
        }
}

// 'Accept()' - the server's accept of one connection.
void Accept(FuzzSocket& socket, int handle, bool failLookup) {
    if (!socket.closed) return;
    socket = FuzzSocket{};
    socket.handle = handle;
    socket.closed = false;
    socket.failLookup = failLookup;
    AcceptConnection(socket, {});
}

// 'Disconnect()' - the server's handling of the peer's close.
void Disconnect(FuzzSocket& socket) {
    if (!socket.closed) DisconnectConnection(socket);
}

// 'Sweep()' - the idle sweep with one connection's slot aged past every time-out.
void Sweep(FuzzSocket& socket) {
    int slot = socket.closed ? -1 : FindSlotBySocket(socket.handle);
    if (slot != -1) Slots[slot].LastActivity = 0.0;
    SweepIdleConnections(CurrentDateTime(), [](int handle) -> LpdSocket* {
        for (FuzzSocket& s : gSockets)
            if (!s.closed && s.handle == handle) return &s;
        return nullptr;
    });
}

// 'OpenDescriptors()' - the process's open file descriptors.
int OpenDescriptors() {
    int n = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return 0;
    while (dirent* entry = ::readdir(dir)) n += entry->d_name[0] != '.';
    ::closedir(dir);
    return n;
}
int gDescriptorsAtStart = 0;

// 'RemoveSpoolFiles()' - what the run left in the spool directory.
void RemoveSpoolFiles() {
    DIR* dir = ::opendir(gSpoolDir);
    if (dir == nullptr) return;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || entry->d_type == DT_DIR) continue;
        ::unlink((std::string(gSpoolDir) + "/" + entry->d_name).c_str());
    }
    ::closedir(dir);
}

// 'SetUp()' - the spool directory and a queue table with every flag in use.
void SetUp() {
    if (::mkdtemp(gSpoolDir) == nullptr) std::abort();
    // Drive C: of the run lies in the spool directory, never in the user's home.
    ::setenv("WIN16_DRIVE_C", gSpoolDir, 1);
    SpoolDir = gSpoolDir;
    ProgramDir = gSpoolDir;
    UseLogFile = false;
    UseHostsLpd = false;
    DebugLevel = 0;
    TimeoutSeconds = 10;
    QueueTable[1].name = "lp";
    QueueTable[1].launch = std::string(gSpoolDir) + "/no-launcher";
    QueueTable[1].driver = "Office Laser 4";
    QueueTable[1].port = "LPT1:";
    QueueTable[2].name = "banner";
    QueueTable[2].launch = std::string(gSpoolDir) + "/no-launcher";
    QueueTable[2].banner = true;
    QueueTable[2].ffattheend = true;
    QueueTable[2].writecontrolfile = true;
    QueueTable[3].name = std::string(250, 'q');
    QueueTable[3].launch = std::string(255, 'L');
    QueueTable[3].options = std::string(255, 'o');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static bool ready = (SetUp(), gDescriptorsAtStart = OpenDescriptors() + 2, true);
    (void)ready;
    ResetSlots();
    ActiveConnections = 0;
    ConnectionsServed = 0;
    ReadPending = false;
    for (FuzzSocket& s : gSockets) s = FuzzSocket{};

    size_t at = 0;
    while (at + 2 <= size) {
        std::uint8_t op = data[at];
        size_t length = data[at + 1];
        at += 2;
        if (length > size - at) length = size - at;
        // Long reads: a length byte of 255 stands for a full 2000-byte buffer and more.
        std::string bytes(reinterpret_cast<const char*>(data + at), length);
        at += length;
        if (length == 255) bytes.resize(2100, bytes.empty() ? 'x' : bytes.back());

        int which = op & 7;
        if (which >= kConnections) which -= 2;
        FuzzSocket& socket = gSockets[which];
        const bool failing = (op & 0x20) != 0;
        if (op & 0x40) socket.failSend = true;
        switch ((op >> 3) & 3) {
            case 0: Accept(socket, kFirstHandle + which, failing); break;
            case 1:
                if (socket.closed) break;
                if (failing) socket.failLookup = true;
                socket.waiting += bytes;
                // The socket layer posts another read event while bytes are left.
                for (int event = 0; event < 4 && !socket.closed; ++event) {
                    ServerRead(socket);
                    if (socket.waiting.empty() || ReadPending) break;
                }
                break;
            case 2:
                if (!socket.closed) socket.waiting += bytes;
                break;
            case 3:
                if (failing && !socket.closed) {
                    socket.failReceive = true;
                    ServerRead(socket);
                } else {
                    Disconnect(socket);
                }
                break;
        }
        if (op & 0x80) Sweep(socket);
        Check();
    }
    for (FuzzSocket& s : gSockets) Disconnect(s);
    Check();
    for (int slot = 1; slot <= kMaxSlots; ++slot) CloseSpoolFiles(slot);
    if (OpenDescriptors() > gDescriptorsAtStart) {
        std::fprintf(stderr, "file handles leaked: %d open, %d at start\n", OpenDescriptors(),
                     gDescriptorsAtStart);
        std::abort();
    }
    RemoveSpoolFiles();
    return 0;
}
