// The client's source port: the first free one of 721 to 731, else one the system chooses.
#include "client/reserved_port.h"

namespace {

constexpr char kAnyAddress[] = "0.0.0.0";   // INADDR_ANY

}  // namespace

void BindReservedPort(winsock::TSocket* Socket)
{
    for (int port = kFirstReservedPort; port <= kLastReservedPort; ++port)
        if (Socket->Bind(kAnyAddress, port))
            return;
}
