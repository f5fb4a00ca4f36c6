// Names on disk that are no regular files, and the watchdog of a FIFO.
#include "tests/support/special_files.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

namespace {

// Fills a folder with one entry of each special kind, checks later that they are still there, and
// frees calls stuck on a FIFO. SpecialNames records each entry with its path and kind, which of()
// and Unchanged() then search, and keeps the socket listening for as long as it lives.
// FifoWatchdog works on a thread of its own, which shares two atomic flags with the test.
constexpr char kSystemNullDevice[] = "/dev/null";
constexpr unsigned kNullMajor = 1;   // the null device's numbers
constexpr unsigned kNullMinor = 3;
constexpr auto kWatchdogStep = std::chrono::milliseconds(20);

}  // namespace

bool MakeFifo(const std::string& hostPath)
{
    return mkfifo(hostPath.c_str(), 0666) == 0;
}

bool IsKind(const std::string& hostPath, SpecialKind kind)
{
    struct stat info;
    // lstat does not follow symbolic links, so a link put in place of an entry does not count as
    // its kind.
    if (lstat(hostPath.c_str(), &info) != 0) return false;
    switch (kind) {
    case SpecialKind::Fifo: return S_ISFIFO(info.st_mode);
    case SpecialKind::Folder: return S_ISDIR(info.st_mode);
    case SpecialKind::Socket: return S_ISSOCK(info.st_mode);
    case SpecialKind::Device: return S_ISCHR(info.st_mode);
    }
    return false;
}

SpecialNames::SpecialNames(const std::string& folder)
{
    const std::string pipe = folder + "/pipe";
    const std::string sub = folder + "/folder";
    const std::string socket = folder + "/socket";
    const std::string device = folder + "/device";
    if (!MakeFifo(pipe) || mkdir(sub.c_str(), 0777) != 0) throw std::runtime_error("cannot make a FIFO or a folder");

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The equal case is refused too, to leave room for the closing zero, which copy() does not
    // write and the cleared address supplies. With the 108 bytes of Linux, the longest path is
    // 107.
    if (socket.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
    socket.copy(address.sun_path, socket.size());
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(socket_, 1) != 0)
        throw std::runtime_error("cannot make a Unix socket");

    // Making a device node needs privileges; without them the entry points at the system's device
    // and is marked as not the test's own.
    const bool ownDevice = mknod(device.c_str(), S_IFCHR | 0666, makedev(kNullMajor, kNullMinor)) == 0;
    names_ = {
        {SpecialKind::Fifo, "a FIFO", pipe, true},
        {SpecialKind::Folder, "a folder", sub, true},
        {SpecialKind::Socket, "a Unix socket", socket, true},
        {SpecialKind::Device, ownDevice ? "a null device" : "/dev/null", ownDevice ? device : kSystemNullDevice, ownDevice},
    };
}

SpecialNames::~SpecialNames()
{
    if (socket_ >= 0) close(socket_);
}

const SpecialName& SpecialNames::of(SpecialKind kind) const
{
    for (const SpecialName& name : names_)
        if (name.kind == kind) return name;
    throw std::logic_error("no such kind");
}

bool SpecialNames::Unchanged() const
{
    for (const SpecialName& name : names_)
        if (!IsKind(name.host, name.kind)) return false;
    return true;
}

FifoWatchdog::FifoWatchdog(std::string fifo, std::chrono::milliseconds grace) : fifo_(std::move(fifo))
{
    thread_ = std::thread([this, grace] {
        // The grace time is slept in short steps so that the destructor's join need not wait for
        // all of it.
        for (auto waited = std::chrono::milliseconds(0); waited < grace && !stop_; waited += kWatchdogStep)
            std::this_thread::sleep_for(kWatchdogStep);
        while (!stop_) {
            // Set before the open, so a call freed by it already finds fired() true.
            fired_ = true;
            // On Linux, opening a FIFO for both reading and writing does not wait for another side
            // and serves as both, which lets a blocked open go on. The close after the pause then
            // gives a blocked read its end of file, if no other writer is left.
            int fd = open(fifo_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            std::this_thread::sleep_for(kWatchdogStep);
            if (fd >= 0) close(fd);
            std::this_thread::sleep_for(kWatchdogStep);
        }
    });
}

FifoWatchdog::~FifoWatchdog()
{
    stop_ = true;
    thread_.join();
}

}  // namespace testsupport
