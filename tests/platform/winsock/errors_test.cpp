// WinSock error numbers of POSIX errors and the messages of the socket error exception.
#include "platform/winsock/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <netdb.h>

namespace {

using namespace winsock;

// Checks the translation of errno values and getaddrinfo failures into WinSock numbers, and the
// text that ESockError builds from such a number. Tables of input and expected result drive the
// errno and message tests, so a new case is one more row. The exception is also thrown and caught
// through its base class.
struct ErrnoCase {
    int errnoValue;
    int expected;
};

TEST(WinSockErrorNumbers, PosixErrorsBecomeTheirWinSockNumbers)
{
    // Several errors may share one number: EPIPE and ECONNRESET both become WSAECONNRESET. An
    // errno with no counterpart falls back to WSAEINVAL, as ENOENT shows.
    const ErrnoCase cases[] = {
        {0, 0},
        {EAGAIN, WSAEWOULDBLOCK},        // 10035
        {EWOULDBLOCK, WSAEWOULDBLOCK},
        {EINPROGRESS, WSAEINPROGRESS},   // 10036
        {ENOTSOCK, WSAENOTSOCK},         // 10038
        {EADDRINUSE, WSAEADDRINUSE},     // 10048
        {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
        {ENETUNREACH, WSAENETUNREACH},
        {ECONNABORTED, WSAECONNABORTED},
        {ECONNRESET, WSAECONNRESET},     // 10054
        {EPIPE, WSAECONNRESET},
        {ENOTCONN, WSAENOTCONN},         // 10057
        {ETIMEDOUT, WSAETIMEDOUT},       // 10060
        {ECONNREFUSED, WSAECONNREFUSED}, // 10061
        {EHOSTUNREACH, WSAEHOSTUNREACH}, // 10065
        {EACCES, WSAEACCES},             // 10013: a reserved port without the right to it
        {EMFILE, WSAEMFILE},
        {ENOENT, WSAEINVAL},             // nothing like it in WinSock
    };
    for (const ErrnoCase& c : cases)
        EXPECT_EQ(WinSockErrorFromErrno(c.errnoValue), c.expected) << "errno " << c.errnoValue;
    // The table compares constants with constants, so the literal numbers are pinned here; the
    // message texts contain them.
    EXPECT_EQ(WSAEWOULDBLOCK, 10035);
    EXPECT_EQ(WSAEADDRINUSE, 10048);
    EXPECT_EQ(WSAECONNRESET, 10054);
    EXPECT_EQ(WSAETIMEDOUT, 10060);
    EXPECT_EQ(WSAECONNREFUSED, 10061);
}

TEST(WinSockErrorNumbers, LookupFailuresBecomeHostErrors)
{
    EXPECT_EQ(WinSockErrorFromLookup(EAI_NONAME), WSAHOST_NOT_FOUND);
    EXPECT_EQ(WinSockErrorFromLookup(EAI_AGAIN), WSATRY_AGAIN);
    EXPECT_EQ(WinSockErrorFromLookup(EAI_FAIL), WSANO_RECOVERY);
    EXPECT_EQ(WSAHOST_NOT_FOUND, 11001);
}

struct MessageCase {
    const char* format;
    int code;
    const char* expected;
};

TEST(SockErrorMessages, CombineTheFormatWithNumberAndText)
{
    // The format supplies the action, the code supplies number and text. 4242 shows the fallback
    // for a code without a text: the number is kept and the text is "Unknown error".
    const MessageCase cases[] = {
        {kErrConnecting, WSAECONNREFUSED, "Error 10061 (Connection refused) connecting"},
        {kErrSending, WSAECONNRESET, "Error 10054 (Connection reset by peer) sending"},
        {kErrReceiving, WSAENOTSOCK, "Error 10038 (Socket operation on non-socket) receiving"},
        {kErrBinding, WSAEADDRINUSE, "Error 10048 (Address already in use) binding"},
        {kErrLookingUp, WSAETIMEDOUT, "Error 10060 (Connection timed out) looking up host"},
        {kErrLookingUp, WSAHOST_NOT_FOUND, "Error 11001 (Host not found) looking up host"},
        {kErrSending, 4242, "Error 4242 (Unknown error) sending"},
    };
    for (const MessageCase& c : cases) {
        const ESockError error(c.format, c.code);
        EXPECT_STREQ(error.what(), c.expected);
        EXPECT_EQ(error.ErrorCode, c.code);
    }
}

TEST(SockErrorMessages, AreClassLibraryExceptions)
{
    try {
        throw ESockError(kErrSending, WSAEWOULDBLOCK);
    } catch (const vcl::Exception& error) {
        EXPECT_EQ(error.Message(), "Error 10035 (Operation would block) sending");
    }
}

}  // namespace
