// Whole protocol elements on a non-blocking connection: the rest that a send did not take
// waits and goes out before anything else.
#include "client/whole_send.h"

namespace {

// 'SendAll()' - offers the bytes until the socket has taken them all or takes nothing; the
// number taken.
int SendAll(LprSocket& socket, const char* bytes, int length)
{
    int done = 0;
    while (done < length) {
        int taken = socket.Send(bytes + done, length - done);
        if (taken <= 0)
            break;
        done += taken;
    }
    return done;
}

}  // namespace

int ElementSender::SendElement(LprSocket& Socket, const void* Bytes, int Length)
{
    const char* bytes = static_cast<const char*>(Bytes);
    if (Length <= 0)
        return 0;
    if (!PendingElement.empty()) {
        PendingElement.append(bytes, static_cast<std::size_t>(Length));
        return 0;
    }
    int taken = SendAll(Socket, bytes, Length);
    PendingElement.append(bytes + taken, static_cast<std::size_t>(Length - taken));
    return taken;
}

int ElementSender::SendElement(LprSocket& Socket, const std::string& Element)
{
    return SendElement(Socket, Element.data(), static_cast<int>(Element.size()));
}

int ElementSender::SendPendingElement(LprSocket& Socket)
{
    int taken = SendAll(Socket, PendingElement.data(), static_cast<int>(PendingElement.size()));
    PendingElement.erase(0, static_cast<std::size_t>(taken));
    return taken;
}
