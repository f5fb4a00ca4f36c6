// The mapping of host errors (errno) onto DOS error numbers, for every file call of the platform.
#include "platform/win/dos_errors.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace win {

// Translates errno values by fixed choices and keeps no state; only ENOENT makes it look at the
// disk, since that errno alone cannot tell a missing file from a missing folder.
int DosErrorOf(int hostError, std::string_view hostPath)
{
    switch (hostError) {
    case ENOENT: {
        std::size_t slash = hostPath.rfind('/');
        // Without a slash the folder is the current one; "/a.txt" has its slash at 0, where
        // cutting there would leave an empty path that stat refuses.
        std::string parent = slash == std::string_view::npos ? "."
                             : slash == 0                   ? "/"
                                                            : std::string(hostPath.substr(0, slash));
        struct stat info;
        return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? kFileNotFound : kPathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EBADF: return kInvalidHandle;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case EBUSY:
    case ETXTBSY: return kAccessDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return kWriteFault;
    default: return kGeneralFailure;
    }
}

int DosWriteErrorOf(int hostError)
{
    // EIO gives a write fault here but a general failure in DosErrorOf.
    return hostError == EBADF ? kInvalidHandle : kWriteFault;
}

}  // namespace win
