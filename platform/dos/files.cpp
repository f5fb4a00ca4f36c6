// The DOS file services on host files, with DOS error numbers, small writes collected and small
// reads served from one larger read per handle.
#include "platform/dos/files.h"

#include "platform/win/host_files.h"
#include "platform/win/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

namespace dos {

namespace {

constexpr std::size_t kWriteBufferSize = 64 * 1024;   // bytes collected before they go to disk
constexpr std::size_t kReadAheadSize = 64 * 1024;     // bytes one read of the file brings in
constexpr int kBufferedHandles = 1024;                // handles below this number are buffered
constexpr mode_t kNewFileMode = 0666;                 // less the umask

// The bytes written to one handle but not yet on disk, and those read ahead of the program.
struct WriteBuffer {
    std::unique_ptr<char[]> data{new char[kWriteBufferSize]};
    std::size_t used = 0;
    bool writable = true;
    int error = kNoError;   // the first failure of a collected write
    std::unique_ptr<char[]> ahead;   // made by the first read
    std::size_t aheadAt = 0;         // first byte the program has not read
    std::size_t aheadEnd = 0;
};

std::array<std::unique_ptr<WriteBuffer>, kBufferedHandles> buffers;

// 'BufferOf()' - the buffer of a handle, or null.
WriteBuffer* BufferOf(FileHandle handle)
{
    return handle >= 0 && handle < kBufferedHandles ? buffers[static_cast<std::size_t>(handle)].get() : nullptr;
}

// 'Track()' - gives a freshly opened handle its buffer.
void Track(FileHandle handle, bool writable)
{
    if (handle < 0 || handle >= kBufferedHandles) return;
    auto buffer = std::make_unique<WriteBuffer>();
    buffer->writable = writable;
    buffers[static_cast<std::size_t>(handle)] = std::move(buffer);
}

// 'WriteAll()' - writes the bytes to the descriptor; 0 or the DOS error.
int WriteAll(int fd, const char* bytes, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return win::DosWriteErrorOf(errno);
        if (n == 0) return kWriteFault;
        done += static_cast<std::size_t>(n);
    }
    return kNoError;
}

// 'Flush()' - puts the collected bytes of a handle on disk.
int Flush(FileHandle handle, WriteBuffer* buffer)
{
    if (!buffer) return kNoError;
    if (buffer->used > 0 && buffer->error == kNoError) buffer->error = WriteAll(handle, buffer->data.get(), buffer->used);
    buffer->used = 0;
    return buffer->error;
}

// 'DropReadAhead()' - gives back the bytes read ahead: the file position goes back to the
// program's, so that a write lands where the program expects it.
int DropReadAhead(FileHandle handle, WriteBuffer* buffer)
{
    if (!buffer || buffer->aheadAt == buffer->aheadEnd) return kNoError;
    const off_t back = static_cast<off_t>(buffer->aheadEnd - buffer->aheadAt);
    buffer->aheadAt = buffer->aheadEnd = 0;
    return ::lseek(handle, -back, SEEK_CUR) < 0 ? kGeneralFailure : kNoError;
}

// 'IsReadOnlyHost()' - whether every write permission bit of the host file is off.
bool IsReadOnlyHost(const struct stat& info)
{
    return (info.st_mode & 0222) == 0;
}

}  // namespace

// 'Open()' - opens an existing file; a name that is no regular file (a directory, a FIFO, a
// device, a socket) or, for writing, a read-only file is refused.
int Open(const std::string& path, Access access, FileHandle& handle)
{
    handle = -1;
    std::string host = win::HostPath(path);
    if (host.empty()) return kPathNotFound;
    struct stat info;
    if (stat(host.c_str(), &info) != 0) return win::DosErrorOf(errno, host);
    if (access != Access::Read && IsReadOnlyHost(info)) return kAccessDenied;
    int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    int fd = win::OpenRegularFile(host, flags, 0, &info);
    if (fd < 0) return win::DosErrorOf(errno, host);
    handle = fd;
    Track(fd, access != Access::Read);
    return kNoError;
}

// 'Create()' - creates or empties a file; a read-only file of that name, or a name that is no
// regular file, is refused.
int Create(const std::string& path, FileHandle& handle)
{
    handle = -1;
    std::string host = win::HostPath(path);
    if (host.empty()) return kPathNotFound;
    struct stat info;
    const bool exists = stat(host.c_str(), &info) == 0;
    if (exists && IsReadOnlyHost(info)) return kAccessDenied;
    int fd = win::OpenRegularFile(host, O_RDWR | O_CREAT | O_TRUNC, kNewFileMode, exists ? &info : nullptr);
    if (fd < 0) return win::DosErrorOf(errno, host);
    handle = fd;
    Track(fd, true);
    return kNoError;
}

// 'Read()' - reads until 'count' bytes or the end of the file; small reads come from one read of
// kReadAheadSize bytes.
int Read(FileHandle handle, void* buffer, std::size_t count, std::size_t& done)
{
    done = 0;
    WriteBuffer* state = BufferOf(handle);
    if (int error = Flush(handle, state); error != kNoError) return error;
    char* bytes = static_cast<char*>(buffer);
    while (done < count) {
        // The bytes already read ahead.
        if (state && state->aheadAt < state->aheadEnd) {
            std::size_t take = std::min(count - done, state->aheadEnd - state->aheadAt);
            std::memcpy(bytes + done, state->ahead.get() + state->aheadAt, take);
            state->aheadAt += take;
            done += take;
            continue;
        }

        // A large rest straight into the caller's buffer, a small one through the read ahead.
        const bool ahead = state && count - done < kReadAheadSize;
        if (ahead && !state->ahead) state->ahead.reset(new char[kReadAheadSize]);
        char* into = ahead ? state->ahead.get() : bytes + done;
        ssize_t n = ::read(handle, into, ahead ? kReadAheadSize : count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EBADF ? kInvalidHandle : kReadFault;
        if (n == 0) break;
        if (ahead) {
            state->aheadAt = 0;
            state->aheadEnd = static_cast<std::size_t>(n);
        } else {
            done += static_cast<std::size_t>(n);
        }
    }
    return kNoError;
}

// 'Write()' - collects small writes; a large one goes out at once after what was collected.
int Write(FileHandle handle, const void* buffer, std::size_t count)
{
    WriteBuffer* collected = BufferOf(handle);
    const char* bytes = static_cast<const char*>(buffer);
    if (collected) {
        if (!collected->writable) return kAccessDenied;
        if (collected->error != kNoError) return collected->error;
        if (int error = DropReadAhead(handle, collected); error != kNoError) return error;
        if (count < kWriteBufferSize) {
            if (collected->used + count > kWriteBufferSize) {
                if (int error = Flush(handle, collected); error != kNoError) return error;
            }
            std::memcpy(collected->data.get() + collected->used, bytes, count);
            collected->used += count;
            return kNoError;
        }
        if (int error = Flush(handle, collected); error != kNoError) return error;
    }
    return WriteAll(handle, bytes, count);
}

// 'Close()' - flushes and closes; the first error of either.
int Close(FileHandle handle)
{
    WriteBuffer* collected = BufferOf(handle);
    int error = Flush(handle, collected);
    if (collected) buffers[static_cast<std::size_t>(handle)].reset();
    if (::close(handle) != 0 && error == kNoError) error = win::DosWriteErrorOf(errno);
    return error;
}

// 'Delete()' - removes a file (or a link); a name that is no file is refused like a directory.
int Delete(const std::string& path)
{
    std::string host = win::HostPath(path);
    if (host.empty()) return kPathNotFound;
    struct stat info;
    if (lstat(host.c_str(), &info) != 0) return win::DosErrorOf(errno, host);
    if (!win::IsFileOrLink(host) || IsReadOnlyHost(info)) return kAccessDenied;
    return ::unlink(host.c_str()) == 0 ? kNoError : win::DosErrorOf(errno, host);
}

// 'Rename()' - renames a file, never over an existing one.
int Rename(const std::string& fromPath, const std::string& toPath)
{
    std::string from = win::HostPath(fromPath);
    std::string to = win::HostPath(toPath);
    if (from.empty() || to.empty()) return kPathNotFound;
    struct stat info;
    if (lstat(from.c_str(), &info) != 0) return win::DosErrorOf(errno, from);
    if (lstat(to.c_str(), &info) == 0) return kAccessDenied;
    return ::rename(from.c_str(), to.c_str()) == 0 ? kNoError : win::DosErrorOf(errno, to);
}

// 'SameFile()' - compares the device and file numbers of two paths.
bool SameFile(const std::string& firstPath, const std::string& secondPath)
{
    return win::SameFile(firstPath, secondPath);
}

}  // namespace dos
