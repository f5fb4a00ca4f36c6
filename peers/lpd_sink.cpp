// An LPD receiver on loopback for benchmarks and tests, writing each received file to a folder.
#include "peers/lpd_sink.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace lpdpeer {

namespace {

constexpr std::size_t kReadSize = 256 * 1024;   // bytes taken by one read
constexpr int kBacklog = 64;                    // connections that may wait for their accept
constexpr char kQueueAnswer[] = "no entries\n"; // the answer to a queue-state command

// 'WriteBytes()' - writes all of a piece to the open file; false when the disk refuses.
bool WriteBytes(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// 'SafeName()' - a client's file name reduced to characters harmless in a path.
std::string SafeName(const std::string& name)
{
    std::string safe;
    for (char c : name)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_')
            safe += c;
    return safe.empty() ? "unnamed" : safe;
}

}  // namespace

// 'Receiver' - the loop's state of one connection.
struct LpdSink::Receiver {
    int fd = -1;
    std::uint64_t number = 0;
    LpdStream stream;
    bool job = false;                  // its command was receive-job
    int file = -1;                     // the file being written
    bool fileIsData = false;
    std::uint64_t fileBytes = 0;
    std::uint64_t dataFiles = 0;       // data files complete with their 0x00
    std::uint64_t dataBytes = 0;
    std::vector<std::string> written;  // paths, removed again when the job is incomplete
    bool failed = false;
};

LpdSink::LpdSink(std::string folder) : folder_(std::move(folder)), loop_("LpdSink"), buffer_(kReadSize)
{
    loop_.Listen(kBacklog);
    loop_.Start([this] { Run(); });
}

LpdSink::~LpdSink()
{
    loop_.Stop();
    for (auto& receiver : receivers_) {
        if (receiver->file >= 0)
            close(receiver->file);
        close(receiver->fd);
    }
}

SinkCounts LpdSink::Counts() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_;
}

bool LpdSink::WaitForJobs(std::uint64_t jobs, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return counts_.jobs >= jobs; });
}

std::string LpdSink::FilePath(std::uint64_t connection, const std::string& name) const
{
    char number[32];
    std::snprintf(number, sizeof number, "%06llu", static_cast<unsigned long long>(connection));
    return folder_ + "/" + number + "-" + SafeName(name);
}

// 'Run()' - the receiver's loop: accepts, and reads every connection as soon as bytes wait.
void LpdSink::Run()
{
    for (;;) {
        std::vector<pollfd> fds = {{loop_.wakeFd(), POLLIN, 0}, {loop_.fd(), POLLIN, 0}};
        for (auto& receiver : receivers_)
            fds.push_back({receiver->fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        if (loop_.Stopping())
            return;
        if (fds[1].revents & POLLIN)
            Accept();
        // Connections that end leave the list after this pass.
        std::vector<std::unique_ptr<Receiver>> open;
        for (std::size_t i = 0; i < fds.size() - 2 && i < receivers_.size(); ++i) {
            if (fds[i + 2].revents && !ReadFrom(*receivers_[i])) {
                End(*receivers_[i]);
                continue;
            }
            open.push_back(std::move(receivers_[i]));
        }
        for (std::size_t i = fds.size() - 2; i < receivers_.size(); ++i)
            open.push_back(std::move(receivers_[i]));
        receivers_.swap(open);
    }
}

// 'Accept()' - takes a new connection.
void LpdSink::Accept()
{
    int fd = accept4(loop_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    auto receiver = std::make_unique<Receiver>();
    receiver->fd = fd;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        receiver->number = ++counts_.connections;
    }
    receivers_.push_back(std::move(receiver));
}

// 'ReadFrom()' - one read of a connection; false when it has ended.
bool LpdSink::ReadFrom(Receiver& receiver)
{
    ssize_t n = recv(receiver.fd, buffer_.data(), buffer_.size(), 0);
    if (n < 0 && errno == EINTR)
        return true;
    if (n <= 0)
        return false;
    return receiver.stream.Feed(std::string_view(buffer_.data(), static_cast<std::size_t>(n)),
                                [&](const LpdPiece& piece) { return TakePiece(receiver, piece); });
}

// 'TakePiece()' - answers and writes one piece as a server does; false to end the connection.
bool LpdSink::TakePiece(Receiver& receiver, const LpdPiece& piece)
{
    const std::string ack(1, kAck), refusal(1, kRefusal);
    switch (piece.part) {
    case LpdPart::Command:
        if (piece.bytes[0] == kReceiveJob) {
            receiver.job = true;
            SendAnswer(receiver.fd, ack);
            return true;
        }
        if (piece.bytes[0] == kQueueShort || piece.bytes[0] == kQueueLong)
            SendAnswer(receiver.fd, kQueueAnswer);
        return false;
    case LpdPart::Subcommand:
        if (piece.bytes[0] == kAbortJob) {
            receiver.failed = true;
            return true;
        }
        if (receiver.stream.Expecting() == LpdPart::Extra || receiver.file >= 0) {
            receiver.failed = true;
            SendAnswer(receiver.fd, refusal);
            return false;
        }
        if (piece.bytes[0] == kControlFileSub || piece.bytes[0] == kDataFileSub) {
            std::string path = FilePath(receiver.number, receiver.stream.FileName());
            receiver.file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (receiver.file < 0) {
                receiver.failed = true;
                SendAnswer(receiver.fd, refusal);
                return false;
            }
            receiver.written.push_back(path);
            receiver.fileIsData = piece.bytes[0] == kDataFileSub;
            receiver.fileBytes = 0;
        }
        SendAnswer(receiver.fd, ack);
        return true;
    case LpdPart::ControlFile:
    case LpdPart::DataFile:
        receiver.fileBytes += piece.bytes.size();
        if (!WriteBytes(receiver.file, piece.bytes)) {
            receiver.failed = true;
            return false;
        }
        return true;
    case LpdPart::FileEnd:
        close(receiver.file);
        receiver.file = -1;
        if (piece.bytes[0] != kAck) {
            receiver.failed = true;
            SendAnswer(receiver.fd, refusal);
            return false;
        }
        if (receiver.fileIsData) {
            ++receiver.dataFiles;
            receiver.dataBytes += receiver.fileBytes;
        }
        SendAnswer(receiver.fd, ack);
        return true;
    case LpdPart::Extra:
        return true;
    }
    return true;
}

// 'End()' - closes a connection and counts its job, or removes its files.
void LpdSink::End(Receiver& receiver)
{
    bool complete = receiver.job && !receiver.failed && receiver.file < 0 && receiver.dataFiles > 0 &&
                    receiver.stream.Expecting() == LpdPart::Subcommand;
    if (receiver.file >= 0)
        close(receiver.file);
    receiver.file = -1;
    close(receiver.fd);
    if (receiver.job && !complete)
        for (const std::string& path : receiver.written)
            unlink(path.c_str());
    std::lock_guard<std::mutex> lock(mutex_);
    if (complete) {
        ++counts_.jobs;
        counts_.dataBytes += receiver.dataBytes;
    } else if (receiver.job) {
        ++counts_.discarded;
    }
    changed_.notify_all();
}

}  // namespace lpdpeer
