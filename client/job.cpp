// The rules of the LPR job transfer: the replies each state accepts, job numbers, subcommand
// lines, the data file's size and the gauge's percentage.
#include "client/job.h"

#include "client/control_file.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/dos_errors.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "shared/lpd_protocol.h"
#include "shared/text_bytes.h"

namespace {

constexpr std::int16_t kLastJobNumber = 999;
constexpr long kAllSent = 100;   // the gauge of a file that has gone out whole

}  // namespace

bool IsAck(const std::string& reply)
{
    return reply.size() == 1 && static_cast<unsigned char>(reply[0]) == AckByte;
}

bool ReplyAccepted(std::int16_t state, const std::string& reply)
{
    if (state == AwaitControlFileAck || state == AwaitDataAck)
        return reply.empty() || IsAck(reply);
    return IsAck(reply);
}

std::int16_t NextJobNumber(std::int16_t number)
{
    return number >= kLastJobNumber ? 0 : static_cast<std::int16_t>(number + 1);
}

std::string SubcommandLine(char code, std::int64_t count, const std::string& name)
{
    return code + std::to_string(count) + kBlank + name + kLf;
}

std::int64_t SizeOfFileToPrint()
{
    HFILE file = _lopen(FileToPrint.c_str(), OF_READ);
    if (file == HFILE_ERROR)
        throw vcl::EInOutError(win::FileExists(FileToPrint) ? win::kAccessDenied : win::kFileNotFound);
    std::int64_t size = win::Seek64(file, 0, FILE_END);
    _lclose(file);
    if (size < 0)
        throw vcl::EInOutError(win::kReadFault);
    return size;
}

long PercentSent(std::int64_t sent, std::int64_t size)
{
    if (size <= 0 || sent >= size)
        return kAllSent;
    if (sent <= 0)
        return 0;
    return static_cast<long>(static_cast<__int128>(sent) * kAllSent / size);   // 128 bits: no overflow
}
