// WinSock error numbers, their texts, and the socket error exception of the socket components.
// POSIX error codes are translated into these numbers at the edge of the socket layer.
#pragma once

#include "platform/vcl/sysutils.h"

#include <string>

namespace winsock {

// WinSock 1.1 error numbers (WSABASEERR + the Berkeley number, and the lookup errors).
constexpr int WSABASEERR = 10000;
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEPFNOSUPPORT = 10046;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETOOMANYREFS = 10059;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAELOOP = 10062;
constexpr int WSAENAMETOOLONG = 10063;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

// 'WinSockErrorText()' - the text of a WinSock error number ("Connection refused"); a number
// the table does not know gives "Unknown error".
std::string WinSockErrorText(int code);

// 'WinSockErrorFromErrno()' - the WinSock number of a POSIX errno value (EAGAIN -> 10035,
// EADDRINUSE -> 10048, ECONNRESET -> 10054, ETIMEDOUT -> 10060, ECONNREFUSED -> 10061, ...);
// 0 stays 0; a value without a WinSock counterpart gives WSAEINVAL.
int WinSockErrorFromErrno(int errnoValue);

// 'WinSockErrorFromLookup()' - the WinSock number of a getaddrinfo/getnameinfo result
// (EAI_NONAME -> 11001, EAI_AGAIN -> 11002, EAI_FAIL -> 11003, EAI_NODATA -> 11004, ...).
int WinSockErrorFromLookup(int gaiValue);

// 'FormatSockError()' - a message in the component's style: the format holds "%d" for the
// number and "%s" for its text, for example "Error %d (%s) connecting".
std::string FormatSockError(const std::string& format, int code);

// Formats of the socket layer's messages.
inline constexpr const char* kErrCreating = "Error %d (%s) creating socket";
inline constexpr const char* kErrBinding = "Error %d (%s) binding";
inline constexpr const char* kErrListening = "Error %d (%s) listening";
inline constexpr const char* kErrConnecting = "Error %d (%s) connecting";
inline constexpr const char* kErrLookingUp = "Error %d (%s) looking up host";
inline constexpr const char* kErrSending = "Error %d (%s) sending";
inline constexpr const char* kErrReceiving = "Error %d (%s) receiving";
inline constexpr const char* kErrPeerName = "Error %d (%s) getting peer name";
inline constexpr const char* kErrStarting = "Error %d (%s) starting WinSock";
inline constexpr const char* kErrOpening = "Error %d (%s) opening socket";
inline constexpr const char* kErrClosing = "Error %d (%s) closing socket";

// 'ESockError' - a failed socket operation. ErrorCode is the WinSock number.
class ESockError : public vcl::Exception {
public:
    ESockError(const std::string& format, int errorCode)
        : vcl::Exception(FormatSockError(format, errorCode)), ErrorCode(errorCode) {}
    int ErrorCode;
};

}  // namespace winsock
