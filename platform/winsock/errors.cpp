// WinSock error numbers: their texts, the translation of POSIX codes, and message formatting.
#include "platform/winsock/errors.h"

#include <cerrno>
#include <netdb.h>

namespace winsock {

namespace {

// Turns failures of system calls and host lookups into WinSock numbers, and those numbers into
// English text. The two tables are constant and are searched from the top, so the functions share
// no changing state. A lookup result has its own translation, which falls back on the errno one
// when the resolver blames the system. Message formatting takes a WinSock number, so a POSIX code
// has to be translated before it is put into a message.
struct ErrorName {
    int code;
    const char* text;
};

// Texts of the WinSock numbers, worded as the stack describes them.
constexpr ErrorName kErrorTexts[] = {
    {0, "No error"},
    {WSAEINTR, "Interrupted function call"},
    {WSAEBADF, "Bad file number"},
    {WSAEACCES, "Permission denied"},
    {WSAEFAULT, "Bad address"},
    {WSAEINVAL, "Invalid argument"},
    {WSAEMFILE, "Too many open files"},
    {WSAEWOULDBLOCK, "Operation would block"},
    {WSAEINPROGRESS, "Operation now in progress"},
    {WSAEALREADY, "Operation already in progress"},
    {WSAENOTSOCK, "Socket operation on non-socket"},
    {WSAEDESTADDRREQ, "Destination address required"},
    {WSAEMSGSIZE, "Message too long"},
    {WSAEPROTOTYPE, "Protocol wrong type for socket"},
    {WSAENOPROTOOPT, "Bad protocol option"},
    {WSAEPROTONOSUPPORT, "Protocol not supported"},
    {WSAESOCKTNOSUPPORT, "Socket type not supported"},
    {WSAEOPNOTSUPP, "Operation not supported"},
    {WSAEPFNOSUPPORT, "Protocol family not supported"},
    {WSAEAFNOSUPPORT, "Address family not supported by protocol family"},
    {WSAEADDRINUSE, "Address already in use"},
    {WSAEADDRNOTAVAIL, "Cannot assign requested address"},
    {WSAENETDOWN, "Network is down"},
    {WSAENETUNREACH, "Network is unreachable"},
    {WSAENETRESET, "Network dropped connection on reset"},
    {WSAECONNABORTED, "Software caused connection abort"},
    {WSAECONNRESET, "Connection reset by peer"},
    {WSAENOBUFS, "No buffer space available"},
    {WSAEISCONN, "Socket is already connected"},
    {WSAENOTCONN, "Socket is not connected"},
    {WSAESHUTDOWN, "Cannot send after socket shutdown"},
    {WSAETOOMANYREFS, "Too many references"},
    {WSAETIMEDOUT, "Connection timed out"},
    {WSAECONNREFUSED, "Connection refused"},
    {WSAELOOP, "Too many levels of symbolic links"},
    {WSAENAMETOOLONG, "Name too long"},
    {WSAEHOSTDOWN, "Host is down"},
    {WSAEHOSTUNREACH, "No route to host"},
    {WSASYSNOTREADY, "Network subsystem is unavailable"},
    {WSAVERNOTSUPPORTED, "WinSock version out of range"},
    {WSANOTINITIALISED, "WinSock not yet initialized"},
    {WSAHOST_NOT_FOUND, "Host not found"},
    {WSATRY_AGAIN, "Non-authoritative host not found"},
    {WSANO_RECOVERY, "Non-recoverable error"},
    {WSANO_DATA, "Valid name, no data record of requested type"},
};

// Several POSIX codes may share one WinSock number: EPERM and EACCES both give WSAEACCES, EPIPE
// and ECONNRESET both give WSAECONNRESET. The mapping therefore cannot be run backwards to recover
// the errno value.
struct ErrnoMapping {
    int errnoValue;
    int code;
};

// POSIX codes and their WinSock numbers.
constexpr ErrnoMapping kErrnoMap[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAEBADF},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETOOMANYREFS, WSAETOOMANYREFS},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {ELOOP, WSAELOOP},
    {ENAMETOOLONG, WSAENAMETOOLONG},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

}  // namespace

// 'WinSockErrorText()' - the text of a WinSock error number.
std::string WinSockErrorText(int code)
{
    // A linear search is enough for a table this short; a number without an entry drops out of the
    // loop to the general text, so the result is not empty.
    for (const ErrorName& entry : kErrorTexts) {
        if (entry.code == code)
            return entry.text;
    }
    return "Unknown error";
}

// 'WinSockErrorFromErrno()' - the WinSock number of a POSIX errno value.
int WinSockErrorFromErrno(int errnoValue)
{
    // Success has no row in the table; without this test 0 would fall through to WSAEINVAL.
    if (errnoValue == 0)
        return 0;
    // POSIX lets EWOULDBLOCK differ from EAGAIN, and the table lists EAGAIN alone. Where both are
    // the same number, as on Linux, this test just answers first.
    if (errnoValue == EWOULDBLOCK)
        return WSAEWOULDBLOCK;
    for (const ErrnoMapping& entry : kErrnoMap) {
        if (entry.errnoValue == errnoValue)
            return entry.code;
    }
    // An errno value without a row, such as ENOENT, is still reported as an error, in the form of
    // an invalid argument.
    return WSAEINVAL;
}

// 'WinSockErrorFromLookup()' - the WinSock number of a name lookup's result.
int WinSockErrorFromLookup(int gaiValue)
{
    // These are getaddrinfo results, a different set of numbers from errno, so they must not be
    // handed to WinSockErrorFromErrno directly.
    switch (gaiValue) {
    case 0:
        return 0;
    case EAI_NONAME:
        return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_FAIL:
        return WSANO_RECOVERY;
#ifdef EAI_NODATA
    // Not every C library defines this code, hence the preprocessor guard.
    case EAI_NODATA:
        return WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
        return WSANO_DATA;
#endif
    case EAI_MEMORY:
        return WSAENOBUFS;
    case EAI_FAMILY:
        return WSAEAFNOSUPPORT;
    // Here the real reason is in errno, so the translation has to run on the thread that did the
    // lookup, before another call overwrites errno.
    case EAI_SYSTEM:
        return WinSockErrorFromErrno(errno);
    default:
        return WSANO_RECOVERY;
    }
}

// 'FormatSockError()' - replaces "%d" by the number and "%s" by its text.
std::string FormatSockError(const std::string& format, int code)
{
    std::string message;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // The bound check comes before the look at the next character, so a lone "%" at the end is
        // copied as it stands. "Error %d: %s" with code 0 becomes "Error 0: No error".
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
            message += std::to_string(code);
            // Steps over the letter; the loop's own increment then moves past the pair.
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            message += WinSockErrorText(code);
            ++i;
        } else {
            // "%%" is no escape: both signs are copied unless the second one begins a "%d" or
            // "%s".
            message += format[i];
        }
    }
    return message;
}

}  // namespace winsock
