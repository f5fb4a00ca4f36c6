// The case-blind lookup of a name in a host folder: the names of large folders kept, and kept
// current through the system's change notifications; small folders read at each lookup.
#include "platform/win/folder_index.h"

#include "platform/win/host_files.h"
#include "platform/win/text_case.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

namespace win {

namespace {

constexpr std::size_t kIndexFrom = 256;           // a folder of fewer entries is read at each lookup
constexpr std::size_t kIndexedFolders = 32;       // folders kept at a time; the least used one goes
constexpr std::size_t kIndexedNames = 1u << 19;   // names kept in all (some 60 MB); a folder of
                                                  // more entries is read at each lookup
constexpr std::size_t kReportedNames = 4096;      // changed names held for a folder until its next
                                                  // lookup; beyond them it is listed anew then
constexpr std::size_t kEventBufferSize = 16 * 1024;   // notifications taken from the queue at a time
// The notifications of a kept folder: an entry made, removed, or renamed from or to a name.
constexpr std::uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;
constexpr char kKeySeparator = '\0';                      // no name holds it
constexpr char kDescriptorPaths[] = "/proc/self/fd/";     // what a descriptor of this process names

// File systems whose every change is made by this machine's kernel, which reports it: on them a
// kept folder stays current. (On a network share or a user-space file system changes can come
// from elsewhere unreported.)
constexpr std::uint32_t kReportingFileSystems[] = {
    0xEF53,       // ext2, ext3, ext4
    0x01021994,   // tmpfs
    0x858458F6,   // ramfs
    0x58465342,   // xfs
    0x9123683E,   // btrfs
    0xF2F52010,   // f2fs
    0x2FC12FC1,   // zfs
    0xCA451A4E,   // bcachefs
    0x3153464A,   // jfs
    0x52654973,   // reiserfs
    0x4D44,       // vfat
    0x2011BAB0,   // exfat
    0x794C7630,   // overlayfs (a container's root; changes made through the overlay)
};

// 'ReportsEveryChange()' - whether a file system of this type is one of kReportingFileSystems.
bool ReportsEveryChange(std::uint32_t type)
{
    for (std::uint32_t known : kReportingFileSystems)
        if (type == known) return true;
    return false;
}

// 'KeyOf()' - the index key of a name: the name folded to upper case, the separator, the name.
// Keys sort by the folded name first, so the names that equal one another without regard to
// letter case lie together, the smallest first.
std::string KeyOf(std::string_view name)
{
    std::string key = UpperCaseAZ(std::string(name));
    key += kKeySeparator;
    key += name;
    return key;
}

// 'Scan()' - reads the folder: the smallest entry that equals 'name' without regard to letter
// case, and the number of entries.
std::string Scan(const std::string& folder, const std::string& name, std::size_t& entries)
{
    entries = 0;
    DIR* listing = opendir(folder.c_str());
    if (!listing) return "";
    std::string found;
    while (const dirent* entry = readdir(listing)) {
        ++entries;
        std::string_view candidate = entry->d_name;
        if (SameTextAZ(candidate, name) && (found.empty() || candidate < found)) found = candidate;
    }
    closedir(listing);
    return found;
}

// 'KeptFolder' - the names of one folder, current up to the names reported since.
struct KeptFolder {
    dev_t device = 0;
    ino_t inode = 0;
    std::set<std::string> keys;       // KeyOf() of every entry
    std::set<std::string> reported;   // names changed since, looked at by the next lookup
    std::uint64_t lastUse = 0;
};

// 'FolderIndex' - the kept folders and the notification queue they share.
class FolderIndex {
public:
    // 'Find()' - the lookup of FindNameAnyCase().
    std::string Find(const std::string& folder, const std::string& name)
    {
        const std::string path = folder.empty() ? "." : folder;

        // A kept folder answers from its names, once the names reported since are looked at
        // (through this path, which names the folder at this moment).
        {
            std::lock_guard<std::mutex> hold(lock_);
            TakeNotifications();
            struct stat info;
            if (!byWatch_.empty() && stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
                if (KeptFolder* kept = Current(info, path)) return Match(*kept, name);
        }

        // Any other is read (without holding up the other threads' lookups); a large one is
        // kept from now on.
        std::size_t entries = 0;
        std::string found = Scan(path, name, entries);
        if (entries < kIndexFrom) return found;
        std::lock_guard<std::mutex> hold(lock_);
        if (KeptFolder* kept = Keep(path)) return Match(*kept, name);
        return found;
    }

private:
    // 'OpenQueue()' - the notification queue, made on first use; false when the system gives none.
    bool OpenQueue()
    {
        if (queue_ < 0 && !noQueue_) {
            queue_ = AboveDeviceHandles(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
            noQueue_ = queue_ < 0;
        }
        return queue_ >= 0;
    }

    // 'Kept()' - the kept folder of that identity, or the end.
    std::map<int, std::unique_ptr<KeptFolder>>::iterator Kept(const struct stat& info)
    {
        for (auto at = byWatch_.begin(); at != byWatch_.end(); ++at)
            if (at->second->device == info.st_dev && at->second->inode == info.st_ino) return at;
        return byWatch_.end();
    }

    // 'Current()' - the kept folder of that identity with the reported names looked at through
    // 'path'; null when the folder is not kept (or no longer: alone it grew past kIndexedNames).
    KeptFolder* Current(const struct stat& info, const std::string& path)
    {
        auto kept = Kept(info);
        if (kept == byWatch_.end()) return nullptr;
        KeptFolder& names = *kept->second;
        for (const std::string& name : names.reported) {
            struct stat entry;
            const std::string entryPath = path + "/" + name;
            if (fstatat(AT_FDCWD, entryPath.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
                names.keys.erase(KeyOf(name));
            else
                names.keys.insert(KeyOf(name));
        }
        names.reported.clear();
        if (names.keys.size() > kIndexedNames) {
            Forget(kept, true);
            return nullptr;
        }
        MakeRoomBeside(names);
        return &names;
    }

    // 'MakeRoomBeside()' - drops the least used other folders until all kept names fit into
    // kIndexedNames.
    void MakeRoomBeside(const KeptFolder& names)
    {
        for (;;) {
            std::size_t kept = 0;
            for (const auto& [watch, folder] : byWatch_) kept += folder->keys.size();
            auto oldest = LeastUsed(&names);
            if (kept <= kIndexedNames || oldest == byWatch_.end()) return;
            Forget(oldest, true);
        }
    }

    // 'LeastUsed()' - the kept folder whose last lookup lies furthest back, 'spared' aside; the
    // end when there is none.
    std::map<int, std::unique_ptr<KeptFolder>>::iterator LeastUsed(const KeptFolder* spared)
    {
        auto oldest = byWatch_.end();
        for (auto at = byWatch_.begin(); at != byWatch_.end(); ++at)
            if (at->second.get() != spared && (oldest == byWatch_.end() || at->second->lastUse < oldest->second->lastUse))
                oldest = at;
        return oldest;
    }

    // 'Match()' - the smallest kept name that equals 'name' without regard to letter case.
    std::string Match(KeptFolder& kept, const std::string& name)
    {
        kept.lastUse = ++uses_;
        const std::string prefix = UpperCaseAZ(name) + kKeySeparator;
        auto at = kept.keys.lower_bound(prefix);
        if (at == kept.keys.end() || at->compare(0, prefix.size(), prefix) != 0) return "";
        return at->substr(prefix.size());
    }

    // 'Keep()' - starts to keep the folder's names: watched first, then listed, then the names
    // reported during the listing looked at; null when the folder cannot be kept.
    KeptFolder* Keep(const std::string& path)
    {
        // The watch is put on the very folder that is listed (through its descriptor), even
        // when the path names another folder meanwhile.
        int folder = AboveDeviceHandles(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder < 0) return nullptr;
        struct stat info;
        struct statfs system;
        if (fstat(folder, &info) != 0 || fstatfs(folder, &system) != 0 ||
            !ReportsEveryChange(static_cast<std::uint32_t>(system.f_type)) || !OpenQueue()) {
            close(folder);
            return nullptr;
        }
        if (Kept(info) == byWatch_.end()) {   // else kept by another thread meanwhile
            if (byWatch_.size() >= kIndexedFolders) Forget(LeastUsed(nullptr), true);
            const std::string self = kDescriptorPaths + std::to_string(folder);
            int watch = inotify_add_watch(queue_, self.c_str(), kEntryEvents);
            if (watch < 0 || byWatch_.count(watch)) {
                close(folder);
                return nullptr;
            }
            auto kept = std::make_unique<KeptFolder>();
            kept->device = info.st_dev;
            kept->inode = info.st_ino;
            if (!List(folder, *kept)) {   // closes the descriptor
                inotify_rm_watch(queue_, watch);
                return nullptr;
            }
            byWatch_[watch] = std::move(kept);
        } else {
            close(folder);
        }
        TakeNotifications();
        return Current(info, path);
    }

    // 'List()' - every entry of the folder into its keys, and the folder's descriptor closed;
    // false when it cannot be read or holds more than kIndexedNames.
    static bool List(int folder, KeptFolder& kept)
    {
        DIR* listing = fdopendir(folder);
        if (!listing) {
            close(folder);
            return false;
        }
        bool fits = true;
        while (const dirent* entry = readdir(listing)) {
            kept.keys.insert(KeyOf(entry->d_name));
            if (kept.keys.size() > kIndexedNames) {
                fits = false;
                break;
            }
        }
        closedir(listing);
        return fits;
    }

    // 'TakeNotifications()' - notes every name reported so far in its kept folder.
    void TakeNotifications()
    {
        if (queue_ < 0) return;
        for (;;) {
            ssize_t n = read(queue_, events_, sizeof events_);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;   // nothing more reported
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events_ + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {   // changes were lost: every folder is read anew
                    ForgetAll();
                    continue;
                }
                auto kept = byWatch_.find(event->wd);
                if (kept == byWatch_.end()) continue;
                if (event->mask & IN_IGNORED) {      // the folder (or its file system) is gone
                    Forget(kept, false);
                    continue;
                }
                if (event->len == 0) continue;
                kept->second->reported.insert(event->name);
                if (kept->second->reported.size() > kReportedNames) Forget(kept, true);
            }
        }
    }

    // 'Forget()' - drops a kept folder, its watch too unless the system has ended it.
    void Forget(std::map<int, std::unique_ptr<KeptFolder>>::iterator kept, bool endWatch)
    {
        if (endWatch) inotify_rm_watch(queue_, kept->first);
        byWatch_.erase(kept);
    }

    // 'ForgetAll()' - drops every kept folder.
    void ForgetAll()
    {
        while (!byWatch_.empty()) Forget(byWatch_.begin(), true);
    }

    std::mutex lock_;   // guards everything below; lookups come from any thread
    int queue_ = -1;
    bool noQueue_ = false;
    std::map<int, std::unique_ptr<KeptFolder>> byWatch_;   // at most kIndexedFolders
    std::uint64_t uses_ = 0;
    alignas(inotify_event) char events_[kEventBufferSize];
};

// 'Index()' - the one index of the process; never destroyed, so a thread that looks up a name
// while the process ends finds it whole.
FolderIndex& Index()
{
    static FolderIndex* index = new FolderIndex;
    return *index;
}

}  // namespace

// 'FindNameAnyCase()' - the lookup, from the index or from the folder.
std::string FindNameAnyCase(const std::string& folder, const std::string& name)
{
    return Index().Find(folder, name);
}

}  // namespace win
