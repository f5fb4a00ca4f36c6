// GDI printing and the print spooler of Windows 3.1, on the host's CUPS scheduler.
#include "platform/win/printing.h"

#include "platform/win/devices.h"
#include "platform/win/paths.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

// The state behind a printer device context.
struct PrinterDC {
    std::string queue;          // CUPS queue of the port, "" when the port names none
    bool rawPath = false;       // the queue existed when the context was created
    http_t* http = nullptr;     // own connection of an open document
    int jobId = 0;              // CUPS job of the open document, 0 when none is open
    long long bytesSent = 0;    // bytes of the open document so far
};

namespace {

// Prefix of a port that names a CUPS queue.
constexpr char kCupsPortPrefix[] = "CUPS:";
constexpr std::size_t kCupsPortPrefixLength = sizeof kCupsPortPrefix - 1;

// Block size in which SpoolFile reads the file it hands over.
constexpr std::size_t kSpoolBlockSize = 65536;

// Pause of PeekMessage, so that the scheduler gets its turn while a launcher waits.
constexpr std::chrono::milliseconds kIdlePause{20};

// Time-out of a connection to the scheduler.
constexpr int kConnectTimeoutMs = 30000;

// Pauses between two tries where the scheduler is busy, and between two questions about the
// state of a job that is still waiting after its first quarter of a second: the first after
// 20 ms, each pause twice the one before up to half a second. A job that prints at once is
// asked about every 20 ms, so its spool file goes soon after; hundreds of launchers that hand
// over or wait at once ask the scheduler a few times a second each, so it still takes new jobs.
constexpr std::chrono::milliseconds kFirstPause{20};
constexpr std::chrono::milliseconds kLongestPause{500};
constexpr std::chrono::milliseconds kQuickWait{250};

// How long a busy scheduler is tried again before the hand-off or the question counts as failed.
constexpr std::chrono::milliseconds kBusyPatience{kConnectTimeoutMs};

// Handles of SpoolFile: the first one, and the values that must never be given out.
constexpr WORD kFirstSpoolHandle = 0x0101;

// First line of a printer list signature, so that an empty list still gives a text.
constexpr char kSignatureHead[] = "printers:\n";

// Environment variable naming the trace file of the document calls.
constexpr char kTraceVariable[] = "WIN16_PRINT_TRACE";

// 'SpooledJob' - a job handed over by SpoolFile: its CUPS job, and the file it was handed, which
// the spooler consumes once the job has ended ("" once it is consumed).
struct SpooledJob {
    int jobId = 0;
    std::string file;                                  // Windows path, as handed over
    std::chrono::steady_clock::time_point handedOver{};     // when the hand-off ended
    std::chrono::steady_clock::time_point nextQuestion{};   // the scheduler is asked again from then on
    std::chrono::milliseconds pause = kFirstPause;          // the pause before the question after that
};

// Jobs handed over by SpoolFile in this process, by handle.
std::map<WORD, SpooledJob> spooledJobs;
WORD nextSpoolHandle = kFirstSpoolHandle;

// 'Trace()' - appends one line to the trace file, when one is named.
void Trace(const std::string& line)
{
    const char* path = std::getenv(kTraceVariable);
    if (!path || !*path)
        return;
    int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    std::string text = line + "\n";
    ssize_t ignored = write(fd, text.data(), text.size());
    (void)ignored;
    close(fd);
}

// 'IsSpoolFailure()' - whether a 16-bit value is one of the spooler's failure values.
bool IsSpoolFailure(WORD value)
{
    auto asSigned = static_cast<std::int16_t>(value);
    return value == 0 || (asSigned >= SP_OUTOFMEMORY && asSigned <= SP_ERROR) || value == SP_NOTREPORTED;
}

// 'QueueOfPort()' - the CUPS queue a port names ("" when it names none). A queue name holds
// printable characters and none of those that would change the request's address.
std::string QueueOfPort(LPCSTR port)
{
    if (!port || strncasecmp(port, kCupsPortPrefix, kCupsPortPrefixLength) != 0)
        return "";
    std::string queue = port + kCupsPortPrefixLength;
    if (queue.empty())
        return "";
    for (unsigned char c : queue)
        if (c <= ' ' || c >= 127 || c == '/' || c == '\\' || c == '?' || c == '#' || c == '%')
            return "";
    return queue;
}

// 'NoPassword()' - the answer to a password question of the scheduler: none (nobody to ask).
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) { return nullptr; }

// 'NeverPrompt()' - keeps libcups from asking for a password on the terminal (per thread).
void NeverPrompt() { cupsSetPasswordCB2(NoPassword, nullptr); }

// 'NextPause()' - the pause after one of that length: twice as long, at most kLongestPause.
std::chrono::milliseconds NextPause(std::chrono::milliseconds pause)
{
    return std::min(pause * 2, kLongestPause);
}

// 'SchedulerThere()' - whether the scheduler's local socket exists. A scheduler that has all the
// connections it serves at once leaves new ones waiting in its socket's queue; when that queue
// is full a connection to a local socket is refused at once (where one over the network would
// wait), so a refusal there means busy, not gone.
bool SchedulerThere()
{
    const char* server = cupsServer();
    struct stat info {};
    return server && server[0] == '/' && stat(server, &info) == 0 && S_ISSOCK(info.st_mode);
}

// 'WhileBusy()' - runs 'attempt(busy)' again after growing pauses while it reports the scheduler
// busy, for at most kBusyPatience; the last attempt's result.
template <typename Attempt>
auto WhileBusy(Attempt attempt)
{
    const auto giveUp = std::chrono::steady_clock::now() + kBusyPatience;
    for (auto pause = kFirstPause;; pause = NextPause(pause)) {
        bool busy = false;
        auto result = attempt(busy);
        if (!busy || std::chrono::steady_clock::now() + pause > giveUp)
            return result;
        std::this_thread::sleep_for(pause);
    }
}

// 'ConnectScheduler()' - a connection of its own to the scheduler, or null. A busy scheduler is
// tried again after growing pauses, for at most kBusyPatience.
http_t* ConnectScheduler()
{
    NeverPrompt();
    return WhileBusy([](bool& busy) {
        http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                    kConnectTimeoutMs, nullptr);
        busy = !http && SchedulerThere();
        return http;
    });
}

// 'QueueExists()' - whether the scheduler knows the queue (a printer or a class).
bool QueueExists(http_t* http, const std::string& queue)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/printers/%s", queue.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-name");
    ipp_t* response = cupsDoRequest(http, request, "/");
    bool found = response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE;
    ippDelete(response);
    return found;
}

// 'HasDriver()' - whether the queue prints through a driver (the scheduler holds a PPD for it),
// which makes pages for its printer out of the documents it gets; a raw queue has none.
bool HasDriver(http_t* http, const std::string& queue)
{
    int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (sink < 0)
        return false;
    std::string resource = "/printers/" + queue + ".ppd";
    bool found = cupsGetFd(http, resource.c_str(), sink) == HTTP_STATUS_OK;
    close(sink);
    return found;
}

// 'JobState()' - the state of a CUPS job, or 0 when the scheduler cannot tell. The question
// goes over a connection of its own that is closed with the answer, so a launcher that waits
// for its job holds none of the scheduler's connections between two questions.
int JobState(int jobId)
{
    http_t* http = ConnectScheduler();
    if (!http)
        return 0;
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/jobs/%d", jobId);
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "job-state");
    ipp_t* response = cupsDoRequest(http, request, "/");
    int state = 0;
    if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE)
        if (ipp_attribute_t* attr = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
            state = ippGetInteger(attr, 0);
    ippDelete(response);
    httpClose(http);
    return state;
}

// 'ConsumesSpoolFile()' - whether a job in this state is done with its spool file: printed, or
// withdrawn (by the operator in the print system, or at once when there was nothing to print).
// An aborted job did not print: its file stays, the job's only copy the operator can print
// again. A stopped job is not over yet.
bool ConsumesSpoolFile(int state)
{
    return state == IPP_JSTATE_COMPLETED || state == IPP_JSTATE_CANCELED;
}

// 'WithdrawDocument()' - ends the open document of a context without printing it.
void WithdrawDocument(HDC dc)
{
    if (dc->jobId == 0)
        return;
    if (dc->bytesSent == 0) {
        // The scheduler refuses to finish a document without bytes; the job is then cancelled.
        cupsFinishDocument(dc->http, dc->queue.c_str());
        cupsCancelJob2(dc->http, dc->queue.c_str(), dc->jobId, 0);
        httpClose(dc->http);
    } else {
        // Breaking off the unfinished request keeps the bytes sent so far from printing.
        httpClose(dc->http);
        if (http_t* http = ConnectScheduler()) {
            cupsCancelJob2(http, dc->queue.c_str(), dc->jobId, 0);
            httpClose(http);
        }
    }
    dc->http = nullptr;
    dc->jobId = 0;
}

// 'NewSpoolHandle()' - the next handle of SpoolFile, skipping the spooler's failure values.
WORD NewSpoolHandle()
{
    while (IsSpoolFailure(nextSpoolHandle) || spooledJobs.count(nextSpoolHandle))
        ++nextSpoolHandle;
    return nextSpoolHandle++;
}

// 'SendFile()' - writes the host file into the open document; false when it cannot be read or sent.
bool SendFile(http_t* http, const std::string& hostPath, bool& empty)
{
    int fd = open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string block(kSpoolBlockSize, '\0');
    bool ok = true;
    empty = true;
    for (;;) {
        ssize_t n = read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        empty = false;
        if (cupsWriteRequestData(http, block.data(), static_cast<size_t>(n)) != HTTP_STATUS_CONTINUE) {
            ok = false;
            break;
        }
    }
    close(fd);
    return ok;
}

// 'SchedulerBusy()' - whether the last request failed because the scheduler could not take it
// now, not because it refused it: it said it is busy, or (while its socket is still there) the
// connection broke under the request, which then reports an error of its own or the last answer
// of that connection. Called once the scheduler has confirmed the queue, so "not found" there
// comes from a connection that broke, not from the queue.
bool SchedulerBusy()
{
    ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_BUSY)
        return true;
    return (status == IPP_STATUS_ERROR_INTERNAL || status == IPP_STATUS_ERROR_NOT_FOUND) && SchedulerThere();
}

// 'HandOff()' - one try of the spooler hand-off: a job on the queue with the file as its one
// document (an empty file's job is withdrawn at once: nothing to print). The job's number, or -1
// when the hand-off failed, with busy set when the scheduler could not take it now.
int HandOff(const std::string& queue, const std::string& hostPath, const char* title, bool& busy)
{
    http_t* http = ConnectScheduler();
    if (!http) {
        busy = SchedulerThere();
        Trace(std::string("SpoolFile no connection: ") + cupsLastErrorString());
        return -1;
    }
    if (!QueueExists(http, queue)) {
        // The queue's own "not found" is a refusal; a question that got no answer is not.
        busy = cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND && (SchedulerBusy() || SchedulerThere());
        Trace(std::string("SpoolFile no queue: ") + cupsLastErrorString());
        httpClose(http);
        return -1;
    }

    // A raw queue gets the file as a raw document, so its bytes reach the printer unchanged.
    // A queue with a driver gets it for the scheduler to recognise and convert, as the
    // Print Manager's printer driver would: text becomes pages (a PDF printer draws it), while
    // printer-ready data (PCL, ESC/P, PJL) still goes to the printer as it is.
    const char* format = HasDriver(http, queue) ? CUPS_FORMAT_AUTO : CUPS_FORMAT_RAW;
    int jobId = cupsCreateJob(http, queue.c_str(), title, 0, nullptr);
    if (jobId <= 0) {
        busy = SchedulerBusy();
        Trace(std::string("SpoolFile job refused: ") + cupsLastErrorString());
        httpClose(http);
        return -1;
    }
    bool sent = cupsStartDocument(http, queue.c_str(), jobId, title, format, 1) == HTTP_STATUS_CONTINUE;
    bool empty = true;
    if (sent)
        sent = SendFile(http, hostPath, empty);
    ipp_status_t status = cupsFinishDocument(http, queue.c_str());

    // An empty file has nothing to print: its job is withdrawn and the hand-off succeeds.
    bool ok = sent && (empty || status <= IPP_STATUS_OK_EVENTS_COMPLETE);
    if (!ok) {
        busy = SchedulerBusy();
        Trace(std::string("SpoolFile document refused: ") + cupsLastErrorString());
    }
    if (!ok || empty)
        cupsCancelJob2(http, queue.c_str(), jobId, 0);
    httpClose(http);
    return ok ? jobId : -1;
}

}  // namespace

HDC CreateDC(LPCSTR /*driver*/, LPCSTR device, LPCSTR port, const void* /*initData*/)
{
    if (!device || !port)
        return nullptr;
    Trace(std::string("CreateDC ") + device + "," + port);
    auto* dc = new PrinterDC;
    dc->queue = QueueOfPort(port);
    if (!dc->queue.empty()) {
        if (http_t* http = ConnectScheduler()) {
            dc->rawPath = QueueExists(http, dc->queue);
            httpClose(http);
        }
    }
    return dc;
}

int Escape(HDC dc, int escape, int /*inputSize*/, LPCSTR input, void* /*output*/)
{
    if (!dc)
        return 0;
    switch (escape) {
    case QUERYESCSUPPORT: {
        if (!input)
            return 0;
        WORD asked = 0;
        std::memcpy(&asked, input, sizeof asked);
        if (asked == QUERYESCSUPPORT)
            return 1;
        return (asked == PASSTHROUGH || asked == EPSPRINTING) && dc->rawPath ? 1 : 0;
    }
    case PASSTHROUGH: {
        if (!input || dc->jobId == 0)
            return SP_ERROR;
        // The record: a 16-bit count, least significant byte first, then the bytes.
        auto count = static_cast<WORD>(static_cast<BYTE>(input[0]) | static_cast<BYTE>(input[1]) << 8);
        Trace("PASSTHROUGH " + std::to_string(count));
        if (count > 0 &&
            cupsWriteRequestData(dc->http, input + sizeof(WORD), count) != HTTP_STATUS_CONTINUE)
            return SP_ERROR;
        dc->bytesSent += count;
        return count;
    }
    case EPSPRINTING: {
        if (!dc->rawPath)
            return 0;
        WORD on = 0;
        if (input)
            std::memcpy(&on, input, sizeof on);
        Trace("EPSPRINTING " + std::to_string(on));
        return 1;
    }
    default:
        return 0;
    }
}

int StartDoc(HDC dc, const DOCINFO* info)
{
    if (!dc || !info || !dc->rawPath || dc->jobId != 0)
        return SP_ERROR;
    if (info->lpszOutput && *info->lpszOutput)
        return SP_ERROR;
    const char* name = info->lpszDocName ? info->lpszDocName : "";
    Trace(std::string("StartDoc ") + name);

    // One raw job on the queue, its document sent in blocks as they come.
    dc->http = ConnectScheduler();
    if (!dc->http)
        return SP_ERROR;
    int jobId = cupsCreateJob(dc->http, dc->queue.c_str(), name, 0, nullptr);
    if (jobId <= 0 ||
        cupsStartDocument(dc->http, dc->queue.c_str(), jobId, name, CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
        if (jobId > 0)
            cupsCancelJob2(dc->http, dc->queue.c_str(), jobId, 0);
        httpClose(dc->http);
        dc->http = nullptr;
        return SP_ERROR;
    }
    dc->jobId = jobId;
    dc->bytesSent = 0;
    return jobId;
}

int EndDoc(HDC dc)
{
    if (!dc || dc->jobId == 0)
        return SP_ERROR;
    Trace("EndDoc");
    // The scheduler refuses a document without bytes: nothing to print, so the job is withdrawn.
    if (dc->bytesSent == 0) {
        WithdrawDocument(dc);
        return 1;
    }
    ipp_status_t status = cupsFinishDocument(dc->http, dc->queue.c_str());
    httpClose(dc->http);
    dc->http = nullptr;
    dc->jobId = 0;
    return status <= IPP_STATUS_OK_EVENTS_COMPLETE ? 1 : SP_ERROR;
}

int AbortDoc(HDC dc)
{
    if (!dc || dc->jobId == 0)
        return SP_ERROR;
    Trace("AbortDoc");
    WithdrawDocument(dc);
    return 1;
}

BOOL DeleteDC(HDC dc)
{
    if (!dc)
        return FALSE_;
    if (dc->jobId != 0)
        AbortDoc(dc);
    delete dc;
    return TRUE_;
}

WORD SpoolFile(LPCSTR printer, LPCSTR port, LPCSTR jobTitle, LPCSTR file)
{
    constexpr auto kFailure = static_cast<WORD>(SP_ERROR);
    Trace(std::string("SpoolFile ") + (printer ? printer : "") + "," + (port ? port : ""));
    std::string queue = QueueOfPort(port);
    if (queue.empty() || !file)
        return kFailure;
    std::string hostPath = win::HostPath(file);
    int fd = hostPath.empty() ? -1 : open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return kFailure;
    close(fd);

    // The hand-off, again after a pause while the scheduler is too busy to take it.
    const char* title = jobTitle ? jobTitle : "";
    const int jobId = WhileBusy([&](bool& busy) { return HandOff(queue, hostPath, title, busy); });
    if (jobId < 0)
        return kFailure;

    // The print system holds its own copy of the whole file now; the file is the spooler's.
    WORD handle = NewSpoolHandle();
    spooledJobs[handle] = {jobId, file, std::chrono::steady_clock::now()};
    return handle;
}

int GetModuleUsage(WORD module)
{
    auto job = spooledJobs.find(module);
    if (job == spooledJobs.end())
        return 0;

    // A job that was still waiting at the last question is not asked about again before its
    // pause has passed.
    SpooledJob& spooled = job->second;
    const auto now = std::chrono::steady_clock::now();
    if (now < spooled.nextQuestion)
        return 1;
    int state = JobState(spooled.jobId);
    if (state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD || state == IPP_JSTATE_PROCESSING) {
        spooled.nextQuestion = now + spooled.pause;
        if (now - spooled.handedOver >= kQuickWait)
            spooled.pause = NextPause(spooled.pause);
        return 1;
    }

    // The job has ended: the spooler disposes of its spool file, as a spooler consumes the
    // files it prints. An end it cannot learn (no scheduler to ask) leaves the file.
    if (ConsumesSpoolFile(state) && !spooled.file.empty()) {
        win::DeleteFile(spooled.file);
        spooled.file.clear();
    }
    return 0;
}

BOOL PeekMessage(MSG* /*msg*/, UINT /*hwnd*/, UINT /*firstMessage*/, UINT /*lastMessage*/, UINT /*removeFlag*/)
{
    std::this_thread::sleep_for(kIdlePause);
    return FALSE_;
}

BOOL TranslateMessage(const MSG* /*msg*/) { return FALSE_; }

LONG DispatchMessage(const MSG* /*msg*/) { return 0; }

namespace win {

int UnfinishedJobCount()
{
    NeverPrompt();
    cups_job_t* jobs = nullptr;
    int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(count > 0 ? count : 0, jobs);
    if (count < 0 || (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE))
        return -1;
    return count;
}

std::string PrinterListSignature()
{
    // A scheduler without printers answers "not found": a list too, an empty one.
    std::vector<DeviceEntry> devices = PrintSystemDevices();
    ipp_status_t status = cupsLastError();
    if (devices.empty() && status > IPP_STATUS_OK_EVENTS_COMPLETE && status != IPP_STATUS_ERROR_NOT_FOUND)
        return "";
    std::string signature = kSignatureHead;
    for (const auto& device : devices)
        signature += device.name + "\n";
    return signature;
}

}  // namespace win
