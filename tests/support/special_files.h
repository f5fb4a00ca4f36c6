// Names on disk that are no regular files, for the tests of the file calls: a FIFO, a folder, a
// listening Unix socket and a character device, and a watchdog that frees a call blocked on a
// FIFO (so that a call that waits fails its test instead of hanging it).
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// 'SpecialKind' - what a special name is.
enum class SpecialKind { Fifo, Folder, Socket, Device };

// 'SpecialName' - one name of a SpecialNames folder.
struct SpecialName {
    SpecialKind kind;
    const char* what;   // for the test's messages
    std::string host;   // its host path
    bool own;           // made by the test (may be deleted); false for the system's /dev/null
};

// 'SpecialNames' - in the folder: "pipe" (a FIFO), "folder", "socket" (a listening Unix
// socket, closed at destruction) and "device" (a null device; where the test may not make one,
// the system's /dev/null stands in and is not one of its own).
class SpecialNames {
public:
    explicit SpecialNames(const std::string& folder);
    ~SpecialNames();
    SpecialNames(const SpecialNames&) = delete;
    SpecialNames& operator=(const SpecialNames&) = delete;
    const std::vector<SpecialName>& all() const { return names_; }
    const SpecialName& of(SpecialKind kind) const;
    // 'Unchanged()' - whether each name is still there and of its kind.
    bool Unchanged() const;

private:
    std::vector<SpecialName> names_;
    int socket_ = -1;
};

// 'IsKind()' - whether the host path names an entry of that kind.
bool IsKind(const std::string& hostPath, SpecialKind kind);

// 'MakeFifo()' - a FIFO at the host path (false when it cannot be made).
bool MakeFifo(const std::string& hostPath);

// 'FifoWatchdog' - after the grace time, and until it is destroyed, opens and closes the FIFO
// again and again: an open that waits for a reader or a writer then goes on, and a read that
// waits for bytes ends. fired() tells whether it had to.
class FifoWatchdog {
public:
    explicit FifoWatchdog(std::string fifo, std::chrono::milliseconds grace = std::chrono::seconds(5));
    ~FifoWatchdog();
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;
    bool fired() const { return fired_; }

private:
    std::string fifo_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

}  // namespace testsupport
