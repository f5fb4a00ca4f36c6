// The client's five operations: the checks at their start and the request line of each.
#include "client/operations.h"

#include "client/control_file.h"
#include "client/settings.h"
#include "platform/win/paths.h"
#include "shared/lpd_protocol.h"
#include "shared/settings_values.h"
#include "shared/text_bytes.h"

#include <string>

// Checks an operation's input and later builds its request, both from the client settings and this
// shared job id. LprSession calls FailedCheck once the window's texts are copied in; RequestLine
// runs on the write event and reads the values afresh, without checking them again.
std::string JobId;

namespace {

// Notices of the start.
constexpr char kNoSuchFile[] = "No such file.";
constexpr char kNeedServerAndQueue[] = "Error: I need the server and queue fields";
constexpr char kNeedAllFields[] = "Error: I need the server, queue, user and jobid fields";

constexpr char kOneBlank[] = " ";

}  // namespace

// Gives nullptr when the operation may start, otherwise the message of the first check that fails;
// a missing print file comes before empty fields.
const char* FailedCheck(std::int16_t operation)
{
    if (operation == PrintJob && !win::FileExists(FileToPrint))
        return kNoSuchFile;
    const bool serverAndQueue = !ClientSettings.queue.empty() && !ClientSettings.server.empty();
    if (operation == RemoveJob)
        return serverAndQueue && !ClientSettings.user.empty() && !JobId.empty() ? nullptr : kNeedAllFields;
    return serverAndQueue ? nullptr : kNeedServerAndQueue;
}

std::string RequestLine(std::int16_t operation)
{
    const std::string& queue = ClientSettings.queue;
    // An empty id or a single blank lists the queue unfiltered: for queue "lp", id "12" yields "lp
    // 12" after the command code, id " " just "lp".
    const bool withJobId = !JobId.empty() && JobId != kOneBlank;
    std::string line;
    switch (operation) {
    case PrintJob:
        line = kReceiveJob + queue;
        break;
    case ShortQueue:
        line = kQueueStateShort + queue + (withJobId ? kBlank + JobId : "");
        break;
    case LongQueue:
        line = kQueueStateLong + queue + (withJobId ? kBlank + JobId : "");
        break;
    case RemoveJob:
        line = kRemoveJobs + queue + kBlank + ClientSettings.user + kBlank + JobId;
        break;
    case StartQueue:
        line = kPrintWaiting + queue;
        break;
    default:
        // An unlisted operation gets an empty text, without even the line end.
        return "";
    }
    return CountedText(line + kLf);
}
