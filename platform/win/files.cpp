// The Windows file calls on host files: _lcreat, _lopen, _lread, _lwrite, _llseek, _lclose,
// _hread, _hwrite and OpenFile, with small writes collected and small reads of a file served
// from one larger read, per handle.
#include "platform/win/files.h"

#include "platform/win/dos_errors.h"
#include "platform/win/host_files.h"
#include "platform/win/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using win::DosErrorOf;
using win::kAccessDenied;
using win::kFileNotFound;
using win::kPathNotFound;
using win::kTooManyOpenFiles;

constexpr std::size_t kWriteBufferSize = 64 * 1024;   // bytes collected before they go to disk
constexpr std::size_t kReadAheadSize = kWriteBufferSize;   // bytes one read of a file brings in
constexpr int kBufferedHandles = 4096;                // handles below this number are buffered
constexpr mode_t kNormalFileMode = 0666;              // less the umask
constexpr mode_t kReadOnlyFileMode = 0444;
constexpr UINT kAccessModeMask = 0x0003;              // OF_READ, OF_WRITE or OF_READWRITE
constexpr std::size_t kPathNameMax = sizeof(OFSTRUCT{}.szPathName) - 1;

// 'FileKind' - whether a handle's reads may be served from a read ahead: only a regular file's
// (bytes read ahead of a pipe or a device would be taken from others that read it).
enum class FileKind { Unknown, Regular, Other };

// The state of one open handle: its one buffer holds either the bytes written but not yet on
// disk, or the bytes read ahead of the program's reading (the descriptor's position is then
// at their end).
struct OpenHandle {
    std::unique_ptr<char[]> data{new char[kWriteBufferSize]};
    std::size_t used = 0;      // bytes written, not yet on disk
    std::size_t readAt = 0;    // read ahead: the first byte the program has not read yet
    std::size_t readEnd = 0;   // read ahead: the end of the bytes read
    off_t readSize = 0;        // read ahead: the file's size and change time when it was read
    timespec readChanged{};
    bool stampTaken = false;   // readSize and readChanged were taken for the next read ahead
    FileKind kind = FileKind::Unknown;
    bool writable = true;  // opened for writing
    bool failed = false;   // a collected write did not reach the disk

    // 'ReadAhead()' - bytes read ahead that the program has not read yet.
    std::size_t ReadAhead() const { return readEnd - readAt; }
};

std::array<std::atomic<OpenHandle*>, kBufferedHandles> handles{};

// 'Lookup()' - the state of a handle, or null for a handle the calls did not open.
OpenHandle* Lookup(HFILE file)
{
    if (file < 0 || file >= kBufferedHandles) return nullptr;
    return handles[static_cast<std::size_t>(file)].load(std::memory_order_acquire);
}

// 'Register()' - gives a freshly opened descriptor its state, moved above the device handles
// when the process started with some of its standard descriptors closed.
HFILE Register(int fd, bool writable)
{
    fd = win::AboveDeviceHandles(fd);
    if (fd < 0) return HFILE_ERROR;
    if (fd < kBufferedHandles) {
        OpenHandle* state = new OpenHandle;
        state->writable = writable;
        OpenHandle* old = handles[static_cast<std::size_t>(fd)].exchange(state, std::memory_order_acq_rel);
        delete old;
    }
    return fd;
}

// 'WriteAll()' - writes the bytes to the descriptor; the number that reached the file.
std::size_t WriteAll(int fd, const char* bytes, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = write(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// 'Flush()' - puts the collected bytes on disk; false (and the handle failed) when they do not fit.
bool Flush(HFILE file, OpenHandle* handle)
{
    if (!handle) return true;
    if (handle->used > 0) {
        if (WriteAll(file, handle->data.get(), handle->used) != handle->used) handle->failed = true;
        handle->used = 0;
    }
    return !handle->failed;
}

// 'DropReadAhead()' - forgets the bytes read ahead and moves the descriptor back to where the
// program's reading stopped; false when the descriptor cannot be moved.
bool DropReadAhead(HFILE file, OpenHandle* handle)
{
    if (!handle || handle->readEnd == 0) return true;
    const off_t back = static_cast<off_t>(handle->ReadAhead());
    handle->readAt = handle->readEnd = 0;
    return back == 0 || lseek(file, -back, SEEK_CUR) >= 0;
}

// 'WriteBytes()' - the write of _lwrite and _hwrite: count, or -1 on failure.
long WriteBytes(HFILE file, const void* buffer, long count)
{
    if (count < 0) return HFILE_ERROR;
    OpenHandle* handle = Lookup(file);
    if (handle && (handle->failed || !handle->writable)) return HFILE_ERROR;
    if (!DropReadAhead(file, handle)) return HFILE_ERROR;   // the write goes where reading stopped
    const char* bytes = static_cast<const char*>(buffer);
    std::size_t size = static_cast<std::size_t>(count);

    // A write of no bytes sets the file's end at the current position.
    if (size == 0) {
        if (!Flush(file, handle)) return HFILE_ERROR;
        off_t at = lseek(file, 0, SEEK_CUR);
        return at >= 0 && ftruncate(file, at) == 0 ? 0 : HFILE_ERROR;
    }

    // Small writes are collected; a large one goes out at once after what was collected.
    if (handle && size < kWriteBufferSize) {
        if (handle->used + size > kWriteBufferSize && !Flush(file, handle)) return HFILE_ERROR;
        std::memcpy(handle->data.get() + handle->used, bytes, size);
        handle->used += size;
        return count;
    }
    if (!Flush(file, handle)) return HFILE_ERROR;
    std::size_t done = WriteAll(file, bytes, size);
    if (done == 0) return HFILE_ERROR;
    return static_cast<long>(done);
}

// 'ReadAll()' - reads into the bytes until count are in or the file ends: the number read,
// or -1 on a failure.
long ReadAll(int fd, char* bytes, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = read(fd, bytes + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return HFILE_ERROR;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

// 'ReadsAhead()' - whether the handle's reads are served from a read ahead (a regular file's);
// the first look also gives the stamp of the first read ahead.
bool ReadsAhead(HFILE file, OpenHandle* handle)
{
    if (!handle) return false;
    if (handle->kind == FileKind::Unknown) {
        struct stat info {};
        bool regular = fstat(file, &info) == 0 && S_ISREG(info.st_mode);
        handle->kind = regular ? FileKind::Regular : FileKind::Other;
        handle->readSize = info.st_size;
        handle->readChanged = info.st_mtim;
        handle->stampTaken = regular;
    }
    return handle->kind == FileKind::Regular;
}

// 'Stamp()' - the file's size and modification time; false when they cannot be read.
bool Stamp(HFILE file, off_t& size, timespec& changed)
{
    struct stat info;
    if (fstat(file, &info) != 0) return false;
    size = info.st_size;
    changed = info.st_mtim;
    return true;
}

// 'Unchanged()' - whether the file is as it was when its bytes were read ahead (its size and
// modification time).
bool Unchanged(HFILE file, const OpenHandle* handle)
{
    off_t size = 0;
    timespec changed{};
    return Stamp(file, size, changed) && size == handle->readSize && changed.tv_sec == handle->readChanged.tv_sec &&
           changed.tv_nsec == handle->readChanged.tv_nsec;
}

// 'ReadBytes()' - the read of _lread and _hread: bytes read (0 at the end), or -1. A regular
// file's small reads are served from one read of up to 64 KB while the file stays as it was;
// a read of at least that size goes to the file at once.
long ReadBytes(HFILE file, void* buffer, long count)
{
    if (count < 0) return HFILE_ERROR;
    OpenHandle* handle = Lookup(file);
    if (!Flush(file, handle)) return HFILE_ERROR;
    char* bytes = static_cast<char*>(buffer);
    std::size_t size = static_cast<std::size_t>(count);
    if (!ReadsAhead(file, handle)) return ReadAll(file, bytes, size);
    // A file changed since its bytes were read ahead (cut, written, replaced in place) is read
    // again from where the program's reading stopped, as the program would read it without.
    if (handle->ReadAhead() > 0 && size > 0 && !Unchanged(file, handle) && !DropReadAhead(file, handle))
        return HFILE_ERROR;

    std::size_t done = 0;
    while (done < size) {
        // Bytes read ahead first.
        if (handle->ReadAhead() > 0) {
            std::size_t take = std::min(handle->ReadAhead(), size - done);
            std::memcpy(bytes + done, handle->data.get() + handle->readAt, take);
            handle->readAt += take;
            done += take;
            continue;
        }

        // Then a large rest straight from the file, a small one through a new read ahead (the
        // file's stamp taken before it, so that a change during the read shows later).
        handle->readAt = handle->readEnd = 0;
        if (size - done >= kReadAheadSize) {
            long n = ReadAll(file, bytes + done, size - done);
            if (n < 0) return HFILE_ERROR;
            return static_cast<long>(done) + n;
        }
        if (!handle->stampTaken && !Stamp(file, handle->readSize, handle->readChanged)) return HFILE_ERROR;
        handle->stampTaken = false;
        ssize_t n = read(file, handle->data.get(), kReadAheadSize);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return HFILE_ERROR;
        if (n == 0) break;
        handle->readEnd = static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

// 'ErrorNumber()' - the DOS error number of a host error, as OpenFile's record reports it:
// file or path not found, too many open files, and access denied for every other failure.
WORD ErrorNumber(int error, const std::string& hostPath)
{
    int number = DosErrorOf(error, hostPath);
    bool reported = number == kFileNotFound || number == kPathNotFound || number == kTooManyOpenFiles;
    return static_cast<WORD>(reported ? number : kAccessDenied);
}

// 'OpenHost()' - opens a host file in an OF_ access mode, refusing what is no regular file (a
// directory, a FIFO, a device, a socket) and, for writing, read-only files; the descriptor, or
// -1 with the DOS error in 'error'.
int OpenHost(const std::string& hostPath, UINT mode, WORD& error)
{
    if (hostPath.empty()) {
        error = kPathNotFound;
        return -1;
    }
    UINT access = mode & kAccessModeMask;
    int flags = access == OF_WRITE ? O_WRONLY : access == OF_READWRITE ? O_RDWR : O_RDONLY;
    struct stat info;
    if (stat(hostPath.c_str(), &info) != 0) {
        error = ErrorNumber(errno, hostPath);
        return -1;
    }
    if (flags != O_RDONLY && (info.st_mode & 0222) == 0) {
        error = kAccessDenied;
        return -1;
    }
    int fd = win::OpenRegularFile(hostPath, flags, 0, &info);
    if (fd < 0) error = ErrorNumber(errno, hostPath);
    return fd;
}

// 'CreateHost()' - creates (or empties) a host file for reading and writing; an existing name
// that is no regular file, or a read-only file, is refused.
int CreateHost(const std::string& hostPath, int attribute, WORD& error)
{
    if (hostPath.empty()) {
        error = kPathNotFound;
        return -1;
    }
    struct stat info;
    bool exists = stat(hostPath.c_str(), &info) == 0;
    if (exists && (info.st_mode & 0222) == 0) {
        error = kAccessDenied;
        return -1;
    }
    bool readOnly = (attribute & ATTR_READONLY) != 0;
    int fd = win::OpenRegularFile(hostPath, O_RDWR | O_CREAT | O_TRUNC, readOnly ? kReadOnlyFileMode : kNormalFileMode,
                                  exists ? &info : nullptr);
    if (fd < 0) {
        error = ErrorNumber(errno, hostPath);
        return -1;
    }
    if (readOnly && exists) fchmod(fd, info.st_mode & ~static_cast<mode_t>(0222) & 07777);
    return fd;
}

// 'SearchCandidates()' - the host files OpenFile tries for a bare name, in its order:
// current directory, Windows directory, system directory, program directory, then PATH.
std::vector<std::string> SearchCandidates(const std::string& name)
{
    std::vector<std::string> candidates;
    candidates.push_back(win::HostPath(name));
    candidates.push_back(win::HostPath("C:\\WINDOWS\\" + name));
    candidates.push_back(win::HostPath("C:\\WINDOWS\\SYSTEM\\" + name));
    std::string program = win::ProgramDirectory();
    if (!program.empty()) candidates.push_back(program + "/" + name);
    for (const std::string& dir : win::PathDirectories())
        candidates.push_back(dir + "/" + name);
    return candidates;
}

// 'FullPathName()' - the full Windows path of a host file (the host path outside the drives).
std::string FullPathName(const std::string& hostPath)
{
    if (hostPath.empty() || hostPath[0] == '/') return win::WindowsPath(hostPath);
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return win::WindowsPath(hostPath);
    return win::WindowsPath(std::string(cwd) + "/" + hostPath);
}

}  // namespace

namespace win {

// 'SearchFile()' - the first regular file among OpenFile's candidates.
std::string SearchFile(const std::string& bareName)
{
    for (const std::string& candidate : SearchCandidates(bareName))
        if (win::IsRegularFile(candidate)) return candidate;
    return "";
}

}  // namespace win

// '_lcreat()' - creates or empties a file and opens it for reading and writing.
HFILE _lcreat(LPCSTR path, int attribute)
{
    if (!path) return HFILE_ERROR;
    WORD error = 0;
    int fd = CreateHost(win::HostPath(path), attribute, error);
    return fd < 0 ? HFILE_ERROR : Register(fd, true);
}

// '_lopen()' - opens an existing file for reading, writing or both.
HFILE _lopen(LPCSTR path, int mode)
{
    if (!path) return HFILE_ERROR;
    WORD error = 0;
    int fd = OpenHost(win::HostPath(path), static_cast<UINT>(mode), error);
    return fd < 0 ? HFILE_ERROR : Register(fd, (static_cast<UINT>(mode) & kAccessModeMask) != OF_READ);
}

// '_lread()' - reads up to count bytes.
UINT _lread(HFILE file, void* buffer, UINT count)
{
    return static_cast<UINT>(ReadBytes(file, buffer, static_cast<long>(count)));
}

// '_lwrite()' - writes count bytes (none: the file ends here).
UINT _lwrite(HFILE file, const void* buffer, UINT count)
{
    return static_cast<UINT>(WriteBytes(file, buffer, static_cast<long>(count)));
}

// '_hread()' - _lread with a long count.
long _hread(HFILE file, void* buffer, long count)
{
    return ReadBytes(file, buffer, count);
}

// '_hwrite()' - _lwrite with a long count.
long _hwrite(HFILE file, const void* buffer, long count)
{
    return WriteBytes(file, buffer, count);
}

// '_llseek()' - moves the file position; the new position.
LONG _llseek(HFILE file, LONG offset, int origin)
{
    std::int64_t at = win::Seek64(file, offset, origin);
    if (at < 0 || at > 0x7FFFFFFF) return HFILE_ERROR;
    return static_cast<LONG>(at);
}

// 'win::Seek64()' - moves the file position after the collected bytes are on disk. A position
// among the bytes read ahead is served from them; any other drops them.
std::int64_t win::Seek64(HFILE file, std::int64_t offset, int origin)
{
    OpenHandle* handle = Lookup(file);
    if (!Flush(file, handle)) return HFILE_ERROR;
    int whence = origin == FILE_BEGIN ? SEEK_SET : origin == FILE_CURRENT ? SEEK_CUR
               : origin == FILE_END ? SEEK_END : -1;
    if (whence < 0) return HFILE_ERROR;

    // With bytes read ahead the descriptor is at their end: a position among them keeps them
    // (the next read looks whether the file is still as they show it), any other drops them (a
    // failed seek leaves the position as it was).
    if (handle && handle->readEnd > 0) {
        if (whence == SEEK_END) {
            off_t at = lseek(file, static_cast<off_t>(offset), SEEK_END);
            if (at < 0) return HFILE_ERROR;
            handle->readAt = handle->readEnd = 0;
            return static_cast<std::int64_t>(at);
        }
        off_t end = lseek(file, 0, SEEK_CUR);
        if (end < 0) return HFILE_ERROR;
        std::int64_t start = static_cast<std::int64_t>(end) - static_cast<std::int64_t>(handle->readEnd);
        std::int64_t target = whence == SEEK_SET ? offset : start + static_cast<std::int64_t>(handle->readAt) + offset;
        if (target >= start && target <= static_cast<std::int64_t>(end)) {
            handle->readAt = static_cast<std::size_t>(target - start);
            return target;
        }
        off_t at = target < 0 ? -1 : lseek(file, static_cast<off_t>(target), SEEK_SET);
        if (at < 0) return HFILE_ERROR;
        handle->readAt = handle->readEnd = 0;
        return static_cast<std::int64_t>(at);
    }
    off_t at = lseek(file, static_cast<off_t>(offset), whence);
    return at < 0 ? HFILE_ERROR : static_cast<std::int64_t>(at);
}

// '_lclose()' - puts collected bytes on disk and closes; HFILE_ERROR when either failed.
HFILE _lclose(HFILE file)
{
    if (file < 0) return HFILE_ERROR;
    OpenHandle* handle = Lookup(file);
    bool flushed = Flush(file, handle);
    if (handle) delete handles[static_cast<std::size_t>(file)].exchange(nullptr, std::memory_order_acq_rel);
    bool closed = close(file) == 0;
    return flushed && closed ? 0 : HFILE_ERROR;
}

// 'OpenFile()' - finds, tests, opens, creates or deletes a file and reports its full path.
HFILE OpenFile(LPCSTR fileName, OFSTRUCT* info, UINT style)
{
    OFSTRUCT scratch;
    if (!info) info = &scratch;
    std::memset(info, 0, sizeof *info);
    info->cBytes = static_cast<BYTE>(sizeof *info);
    info->fFixedDisk = 1;
    if (!fileName || !*fileName) {
        info->nErrCode = kFileNotFound;
        return HFILE_ERROR;
    }
    std::string name = fileName;

    // Which file: a bare name is searched for (not when creating), any other taken as it stands.
    std::string hostPath;
    if (win::IsBareName(name) && !(style & (OF_CREATE | OF_PARSE))) {
        hostPath = win::SearchFile(name);
        if (hostPath.empty()) {
            info->nErrCode = kFileNotFound;
            return HFILE_ERROR;
        }
    } else {
        hostPath = win::HostPath(name);
        if (hostPath.empty()) {
            info->nErrCode = kPathNotFound;
            return HFILE_ERROR;
        }
    }

    // The record's path field holds at most 127 characters.
    std::string fullPath = FullPathName(hostPath);
    if (fullPath.size() > kPathNameMax) {
        info->nErrCode = kPathNotFound;
        return HFILE_ERROR;
    }
    std::memcpy(info->szPathName, fullPath.c_str(), fullPath.size() + 1);
    if (style & OF_PARSE) return 0;

    if (style & OF_DELETE) {
        if (win::DeleteFile(hostPath)) return 1;
        info->nErrCode = win::FileExists(hostPath) ? kAccessDenied : kFileNotFound;
        return HFILE_ERROR;
    }
    WORD error = 0;
    int fd = (style & OF_CREATE) ? CreateHost(hostPath, ATTR_NORMAL, error) : OpenHost(hostPath, style, error);
    if (fd < 0) {
        info->nErrCode = error;
        return HFILE_ERROR;
    }
    if (style & OF_EXIST) {
        close(fd);   // Windows hands back the number of the handle it has closed again
        return fd;
    }
    return Register(fd, (style & OF_CREATE) || (style & kAccessModeMask) != OF_READ);
}
