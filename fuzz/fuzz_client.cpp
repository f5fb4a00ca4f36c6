// libFuzzer target of the client's protocol: one operation of LprSession (a print job mostly)
// against a scripted server whose answers, closes and resets at each step, and the order and
// room of the socket events, come from the input. After every run the operation must have
// ended with the buttons back and the data file closed; a job counts as printed, once, only
// after the client handed over its whole data and the server answered it with 0x00 that came
// after the data's last byte (nothing of the server came while the data went out); the file is
// deleted only then, and only with delete-after-printed; a refusal gives one notice; a click
// while the operation runs does nothing; what the client sent is its elements, whole and in
// order.
//
// Input: a header of four bytes, the script, then the schedule.
//   header 0: bits 0-2 the operation (2 Short LPQ, 3 Long LPQ, 4 Delete Job, 5 Start Queue,
//             any other LP&R); bit 3 debug; bit 4 delete-after-printed; bits 5-7 the connect
//             (0 to 4 connects, 5 refused, 6 unknown host, 7 the lookup times out).
//   header 1, 2: the file's size, 15 bits (times 8 when the top bit of byte 2 is set).
//   header 3: the send room of the connection, in 16-byte units (0: any number).
//   script: records of [kind][position][length][bytes], one per step. kind bits 0-2: 0x00,
//             nothing, a text, 0x00 and a text, close, close after the position, the text at
//             the position, the text at the position and close; bit 3 a reset instead of a
//             close; bit 4 close after the answer; bit 5 the position in units of 257 bytes;
//             bit 6 the text repeated to 64 times its length; bit 7 this is the last record and
//             the answer of every further step.
//   schedule: one byte per turn. Bits 0-1: 0 the next due event, 1 a read event, 2 a write
//             event with room of (bits 2-7) * 37 bytes (0: any number); 3 by bits 2-4: the wait
//             for the data's acknowledgement runs out, the server closes, the server resets,
//             a 0x00 arrives outside the script, the disconnect event, the connect event, a
//             click while connected, room of (bits 5-7) * 100 bytes.
#include "client/control_file.h"
#include "client/job.h"
#include "client/lpr_session.h"
#include "client/operations.h"
#include "client/settings.h"
#include "shared/lpd_protocol.h"
#include "tests/client/job_script.h"
#include "tests/client/scripted_connection.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <dirent.h>
#include <unistd.h>

namespace {

using clienttest::OpenOutcome;
using clienttest::ScriptedClient;
using clienttest::ScriptedEvent;
using clienttest::ScriptedSocket;
using testsupport::LpdAnswer;
using testsupport::LpdElement;
using testsupport::LpdPart;
using testsupport::LpdScript;

constexpr std::size_t kHeaderBytes = 4;
constexpr int kMaxScriptSteps = 8;          // records read for the script
constexpr int kEventsPerTurn = 100000;      // Settle's limit at the end of a run
constexpr std::size_t kLongTextTimes = 64;  // a repeated text's length, in lengths of its bytes
constexpr std::int64_t kPositionUnit = 257; // bytes of a position in large units
constexpr long long kRoomUnit = 16;         // bytes of the header's send room
constexpr long long kWriteRoomUnit = 37;    // bytes of a write turn's room
constexpr long long kTurnRoomUnit = 100;    // bytes of a room turn
constexpr std::size_t kStepsBeforeData = 4; // the command, the control line, the control file
                                            // and the data line, each answered by one 0x00

char gDir[] = "/tmp/fuzz-client-XXXXXX";
std::string gFile;

// 'Fail()' - a broken rule: the message, then abort, so the fuzzer keeps the input.
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz_client: %s\n", what);
    std::abort();
}

// 'Input' - the input's bytes, read from the front.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool More() const { return at < size; }
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    std::string Bytes(std::size_t n)
    {
        n = std::min(n, size - at);
        std::string bytes(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return bytes;
    }
};

// 'ReadAnswer()' - one step's answer from a script record; last is set by the record's bit 7.
LpdAnswer ReadAnswer(Input& in, bool& last)
{
    const std::uint8_t kind = in.Byte();
    const std::uint8_t position = in.Byte();
    std::string text = in.Bytes(in.Byte());
    if ((kind & 0x40) != 0 && !text.empty()) {
        std::string longer;
        while (longer.size() < text.size() * kLongTextTimes)
            longer += text;
        text = longer;
    }
    const std::int64_t at = (kind & 0x20) != 0 ? position * kPositionUnit : position;
    last = (kind & 0x80) != 0;
    LpdAnswer answer;
    switch (kind & 7) {
    case 0: answer = LpdAnswer::Ack(); break;
    case 1: answer = LpdAnswer::Nothing(); break;
    case 2: answer = LpdAnswer::Text(text); break;
    case 3: answer = LpdAnswer::AckThen(text); break;
    case 4: answer = LpdAnswer::Close(); break;
    case 5: answer = LpdAnswer::CloseAfter(at); break;
    case 6: answer = LpdAnswer::SaysAfter(at, text); break;
    default: answer = LpdAnswer::SaysAndClosesAfter(at, text); break;
    }
    if ((kind & 0x10) != 0)
        answer = answer.ThenClose();
    answer.reset = (kind & 0x08) != 0;
    return answer;
}

// 'FileBytes()' - the data file of a given size: every byte value, in no short cycle.
std::string FileBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    return bytes;
}

// 'WriteFile()' - the file to print, as the user left it.
void WriteFile(const std::string& bytes)
{
    FILE* f = std::fopen(gFile.c_str(), "wb");
    if (f == nullptr)
        Fail("cannot write the file to print");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// 'ReadFile()' - the file to print as it is now; false when it is gone.
bool ReadFile(std::string& bytes)
{
    FILE* f = std::fopen(gFile.c_str(), "rb");
    if (f == nullptr)
        return false;
    bytes.clear();
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, n);
    std::fclose(f);
    return true;
}

// 'OpenDescriptors()' - the process's open file descriptors.
int OpenDescriptors()
{
    int n = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr)
        return 0;
    while (dirent* entry = ::readdir(dir))
        n += entry->d_name[0] != '.';
    ::closedir(dir);
    return n;
}
int gDescriptorsAtStart = 0;

// 'SetUp()' - a folder of the run for the file to print, which is also drive C:; removed when
// the fuzzer ends.
void SetUp()
{
    if (::mkdtemp(gDir) == nullptr)
        std::abort();
    std::atexit([] { std::filesystem::remove_all(gDir); });
    ::setenv("WIN16_DRIVE_C", gDir, 1);
    gFile = std::string(gDir) + "/job.txt";
}

// 'Turn()' - one turn of the schedule.
void Turn(ScriptedClient& client, std::uint8_t turn)
{
    clienttest::ScriptedConnector& connector = client.connector;
    ScriptedSocket* socket = connector.Socket();
    switch (turn & 3) {
    case 0:
        connector.Settle(1);
        return;
    case 1:
        connector.Deliver(ScriptedEvent::Read);
        return;
    case 2:
        if (socket != nullptr)
            socket->GiveRoom((turn >> 2) == 0 ? -1 : (turn >> 2) * kWriteRoomUnit);
        connector.Deliver(ScriptedEvent::Write);
        return;
    default:
        break;
    }
    switch ((turn >> 2) & 7) {
    case 0:
        if (client.view.waitingForPrintedAck)
            client.session.PrintedAckTimeOut();
        return;
    case 1:
    case 2:
        if (socket != nullptr)
            socket->ServerCloses(((turn >> 2) & 7) == 2);
        return;
    case 3:
        if (socket != nullptr && socket->server.Open())
            socket->Arrive(std::string(1, '\0'));
        return;
    case 4:
        connector.Deliver(ScriptedEvent::Disconnect);
        return;
    case 5:
        connector.Deliver(ScriptedEvent::Connect);
        return;
    case 6:
        if (connector.Connected()) {
            // A click while the operation runs does nothing at all.
            const int taken = client.view.textsTaken;
            const std::size_t opened = connector.opened.size();
            client.session.StartOperation(PrintJob);
            if (client.view.textsTaken != taken || connector.opened.size() != opened)
                Fail("a click while connected started something");
        }
        return;
    default:
        if (socket != nullptr)
            socket->GiveRoom((turn >> 5) * kTurnRoomUnit);
        return;
    }
}

// 'Finish()' - the end of the run: the socket takes everything, the server closes and the wait
// for the data's acknowledgement runs out, until the operation has ended.
void Finish(ScriptedClient& client)
{
    for (int round = 0; round < 3; ++round) {
        if (ScriptedSocket* socket = client.connector.Socket())
            socket->GiveRoom(-1);
        client.connector.Settle(kEventsPerTurn);
        if (ScriptedSocket* socket = client.connector.Socket())
            socket->ServerCloses(false);
        client.connector.Settle(kEventsPerTurn);
        if (client.view.waitingForPrintedAck)
            client.session.PrintedAckTimeOut();
        client.connector.Settle(kEventsPerTurn);
    }
}

// 'StreamOf()' - the bytes a print job sends, element after element.
std::string StreamOf(const std::string& data)
{
    return RequestLine(PrintJob) + SubcommandLine(kReceiveControlFile, ControlLength, ControlFileName) +
           std::string(ControlBuffer, static_cast<std::size_t>(ControlLength)) + std::string(1, '\0') +
           SubcommandLine(kReceiveDataFile, static_cast<std::int64_t>(data.size()), DataFileName) + data +
           std::string(1, '\0');
}

// 'CheckJob()' - the rules of a print job's end.
void CheckJob(const ScriptedClient& client, const std::string& data, bool deleteAfterPrinted)
{
    const ScriptedSocket* socket = client.connector.Socket();
    const int printed = client.view.Printed();
    if (printed > 1)
        Fail("printed more than once");

    // What the client sent: its elements whole and in order, as far as the server read.
    if (socket != nullptr) {
        std::string sent;
        for (const LpdElement& element : socket->server.record.elements)
            sent += element.bytes;
        // Before the server accepted the command, the job has no names yet.
        const std::string stream = ControlFileName.empty() ? RequestLine(PrintJob) : StreamOf(data);
        if (sent.size() > stream.size() || stream.compare(0, sent.size(), sent) != 0)
            Fail("the client's bytes are not its job's elements in order");
    }

    std::string now;
    const bool kept = ReadFile(now);
    if (printed == 1) {
        // The client handed over its whole job, the data's AckByte too (a server that
        // acknowledges at the count may close without reading it). Before the data the
        // server had sent the four 0x00 of the steps before it and nothing more, and nothing
        // arrived from the send of the data's first byte to the send of its last (of an empty
        // file: its AckByte); the first byte of the server after that was 0x00.
        const std::string stream = StreamOf(data);
        if (socket == nullptr || socket->handed != stream.size())
            Fail("printed without the whole job handed over");
        const std::uint64_t ackByte = stream.size() - 1;
        const std::uint64_t firstByte = ackByte - data.size();
        const std::uint64_t lastByte = data.empty() ? ackByte : ackByte - 1;
        const ScriptedSocket::HandedSend* first = socket->SendOf(firstByte);
        const ScriptedSocket::HandedSend* last = socket->SendOf(lastByte);
        if (first == nullptr || last == nullptr)
            Fail("printed without the data's sends");
        const std::string& answered = socket->server.record.answered;
        if (first->answeredBefore != kStepsBeforeData || answered.compare(0, kStepsBeforeData, std::string(kStepsBeforeData, '\0')) != 0)
            Fail("printed although the server's bytes before the data were not the four 0x00");
        if (last->answeredBefore != first->answeredBefore)
            Fail("printed although the server sent bytes while the data went out");
        if (answered.size() <= last->answeredBefore || answered[last->answeredBefore] != '\0')
            Fail("printed without a 0x00 after the data");
        if (client.session.JobState != JobSent)
            Fail("printed, but the job is not sent");
        for (const std::string& notice : client.view.notices)
            if (notice == jobtest::kRefused)
                Fail("printed and refused");
        if (deleteAfterPrinted == kept)
            Fail(kept ? "printed with delete-after-printed, and the file kept" : "printed, and the file deleted without delete-after-printed");
    } else if (!kept) {
        Fail("the file deleted although the job was not printed");
    }
    if (kept && now != data)
        Fail("the file changed");
    int refusals = 0;
    for (const std::string& notice : client.view.notices)
        refusals += notice == jobtest::kRefused;
    if (refusals > 1)
        Fail("more than one refusal notice");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size)
{
    // (The fuzzer's own leak check holds two pipes open at times.)
    static bool ready = (SetUp(), gDescriptorsAtStart = OpenDescriptors() + 2, true);
    (void)ready;
    if (size < kHeaderBytes)
        return 0;
    Input in{bytes, size};

    // The header: the operation, the settings, the file and the connection.
    const std::uint8_t flags = in.Byte();
    const std::uint8_t low = in.Byte();
    const std::uint8_t high = in.Byte();
    const std::uint8_t room = in.Byte();
    std::int16_t operation = static_cast<std::int16_t>(flags & 7);
    if (operation < ShortQueue || operation > StartQueue)
        operation = PrintJob;
    ClientSettings = {};
    ClientSettings.server = "printhost";
    ClientSettings.queue = "lp";
    ClientSettings.user = "guest";
    ClientSettings.debug = (flags & 0x08) != 0;
    ClientSettings.deleteafterprinted = (flags & 0x10) != 0;
    JobId = "7";
    JobNumber = -1;
    ShortHost = "fuzzhost";
    ControlFileName.clear();
    DataFileName.clear();
    std::size_t fileSize = static_cast<std::size_t>(low | ((high & 0x7f) << 8));
    if ((high & 0x80) != 0)
        fileSize *= 8;
    const std::string data = FileBytes(fileSize);
    WriteFile(data);
    FileToPrint = gFile;

    ScriptedClient client;
    const int connect = (flags >> 5) & 7;
    client.connector.outcome = connect == 5   ? OpenOutcome::Refused
                               : connect == 6 ? OpenOutcome::UnknownHost
                               : connect == 7 ? OpenOutcome::LookupTimesOut
                                              : OpenOutcome::Connects;
    client.connector.roomAtOpen = room == 0 ? -1 : room * kRoomUnit;

    // The script.
    LpdScript script;
    bool last = false;
    for (int step = 0; step < kMaxScriptSteps && in.More() && !last; ++step) {
        LpdAnswer answer = ReadAnswer(in, last);
        if (last)
            script.otherwise = answer;
        else
            script.steps.push_back(answer);
    }
    client.connector.script = script;

    // The operation, the schedule, and the end.
    client.session.StartOperation(operation);
    while (in.More())
        Turn(client, in.Byte());
    Finish(client);

    // The rules of every end.
    if (!client.view.buttonsEnabled)
        Fail("the buttons did not come back");
    if (client.connector.Connected())
        Fail("the operation ended connected");
    if (ScriptedSocket* socket = client.connector.Socket(); socket != nullptr && socket->open)
        Fail("the operation ended with its connection open");
    if (client.session.TransferHandle != HFILE_ERROR)
        Fail("the data file is still open");
    if (OpenDescriptors() > gDescriptorsAtStart)
        Fail("file handles leaked");
    for (const std::string& error : client.connector.errors)
        if (error.find("sending") == std::string::npos && error.find("receiving") == std::string::npos)
            Fail("an error other than a socket's");
    if (operation == PrintJob) {
        CheckJob(client, data, ClientSettings.deleteafterprinted);
    } else {
        if (client.view.Printed() != 0)
            Fail("printed without a print job");
        ScriptedSocket* socket = client.connector.Socket();
        if (socket != nullptr && !socket->server.record.elements.empty() &&
            socket->server.record.elements[0].bytes != RequestLine(operation).substr(0, socket->server.record.elements[0].bytes.size()))
            Fail("the request is not the operation's");
    }
    return 0;
}
