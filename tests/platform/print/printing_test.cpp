// Printer device contexts, the pass-through escape and the spooler hand-off on a private CUPS scheduler.
#include "platform/win/devices.h"
#include "platform/win/printing.h"
#include "platform/win/profile.h"

#include "tests/support/cups_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>

using namespace testsupport;

namespace {

// 'Bytes()' - 'size' bytes of every value, NULs and form feeds among them.
std::string Bytes(std::size_t size)
{
    std::string bytes(size, '\0');
    // 7 shares no factor with 256, so each full run of 256 bytes holds every value once. The term
    // i / 256 shifts the next run by one: byte 0 is 0 and byte 256 is (1792 + 1) % 256 = 1. Runs
    // that are swapped or lost therefore show up in a comparison.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) % 256);
    return bytes;
}

// 'SupportQuestion()' - the answer of QUERYESCSUPPORT for one escape.
int SupportQuestion(HDC dc, int escape)
{
    // The escape number travels as a 16-bit input value, and its address and size are what the
    // query receives.
    WORD asked = static_cast<WORD>(escape);
    return Escape(dc, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<LPCSTR>(&asked), nullptr);
}

// 'PassThrough()' - one pass-through call with a block in the escape's record.
int PassThrough(HDC dc, const std::string& block)
{
    // The record is a 16-bit length, low byte first, followed by the data. A block of 2048 bytes
    // (0x0800) starts with 00 08, one of 3 bytes with 03 00. The length field ends at 65535, so
    // larger data has to come in several blocks.
    std::string record(2 + block.size(), '\0');
    record[0] = static_cast<char>(block.size() & 0xFF);
    record[1] = static_cast<char>(block.size() >> 8);
    std::memcpy(record.data() + 2, block.data(), block.size());
    // The count argument stays 0 because the length is taken from the record itself.
    return Escape(dc, PASSTHROUGH, 0, record.data(), nullptr);
}

// 'PrintDocument()' - a whole document on a port through the pass-through escape.
void PrintDocument(const std::string& port, const std::string& name, const std::vector<std::string>& blocks)
{
    // The calls keep the order a program needs: device context, support question, StartDoc, the
    // blocks, EndDoc, DeleteDC. A failed ASSERT leaves this helper only, and the calling test goes
    // on with its own checks.
    HDC dc = CreateDC("CUPS", "printer", port.c_str(), nullptr);
    ASSERT_NE(dc, nullptr);
    ASSERT_NE(SupportQuestion(dc, PASSTHROUGH), 0);
    DOCINFO info{sizeof(DOCINFO), name.c_str(), nullptr};
    ASSERT_GT(StartDoc(dc, &info), 0);
    // The escape answers with the number of bytes it took, so an empty block answers 0, which is
    // no error here.
    for (const auto& block : blocks)
        EXPECT_EQ(PassThrough(dc, block), static_cast<int>(block.size()));
    EXPECT_GT(EndDoc(dc), 0);
    EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace

TEST(PrinterSupport, ThePassThroughQuestionAnswersForAnExistingCupsQueueOnly)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("support_q"));
    // CreateDC succeeds for all of these ports, even the empty one. Whether a port can be printed
    // to shows only in the support question and in StartDoc. The prefix is matched without regard
    // to case, and a queue name with a path in it is refused.
    struct Case {
        const char* port;
        int answer;
    } cases[] = {
        {"CUPS:support_q", 1},
        {"cups:support_q", 1},
        {"CUPS:no_such_queue", 0},
        {"CUPS:", 0},
        {"CUPS:support_q/../x", 0},
        {"LPT1:", 0},
        {"FILE:", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        HDC dc = CreateDC("CUPS", "printer", c.port, nullptr);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(SupportQuestion(dc, PASSTHROUGH), c.answer);
        EXPECT_EQ(SupportQuestion(dc, EPSPRINTING), c.answer);
        EXPECT_EQ(SupportQuestion(dc, 1), 0);   // an escape the stand-in does not know
        DOCINFO info{sizeof(DOCINFO), "doc", nullptr};
        // StartDoc is tried on the refused ports only, so no document is left open on the real
        // queue.
        if (c.answer == 0) {
            EXPECT_EQ(StartDoc(dc, &info), SP_ERROR);
        }
        EXPECT_TRUE(DeleteDC(dc));
    }
}

TEST(PassThrough, BlocksReachTheQueueUnchangedAndInOrderAsOneRawJob)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("raw_q"));
    std::string all = Bytes(5000);
    // Bytes a text filter or a decompressor would change: gzip's magic, CR LF, form feeds, NULs.
    all.replace(0, 4, std::string("\x1f\x8b\x08\x00", 4));
    // These four bytes lie inside the first block, where a layer that treats the data as text or
    // as a C string would alter or cut it.
    all[100] = '\r', all[101] = '\n', all[102] = '\f', all[103] = '\0';
    // The 5000 bytes go out as 2048, 2048 and 904, then an empty block that must add nothing. The
    // cuts fall inside the pattern, so a lost or swapped block changes the result.
    PrintDocument("CUPS:raw_q", "12345678.dat", {all.substr(0, 2048), all.substr(2048, 2048), all.substr(4096), ""});
    // The scheduler prints in its own time after EndDoc has returned, so the output is read only
    // once the job has arrived.
    ASSERT_TRUE(cups->WaitForJobs("raw_q", 1));
    auto jobs = cups->Jobs("raw_q");
    // A job for each block would show here as a larger count. The ASSERT also guards the jobs[0]
    // below.
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].bytes, all);
    EXPECT_EQ(jobs[0].title, "12345678.dat");
}

TEST(PassThrough, TheTraceListsEveryCallWithItsSize)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("trace_q"));
    TempDir dir;
    // The variable has to be set before PrintDocument, because the first traced line comes from
    // CreateDC.
    ScopedEnv trace("WIN16_PRINT_TRACE", dir / "trace");
    PrintDocument("CUPS:trace_q", "job", {Bytes(10), "", Bytes(3)});
    // The support question and DeleteDC, which PrintDocument also calls, leave no line in the
    // trace. The empty block does, with size 0.
    EXPECT_EQ(ReadFile(dir / "trace"), "CreateDC printer,CUPS:trace_q\nStartDoc job\nPASSTHROUGH 10\nPASSTHROUGH 0\nPASSTHROUGH 3\nEndDoc\n");
    ASSERT_TRUE(cups->WaitForJobs("trace_q", 1));
    EXPECT_EQ(cups->Jobs("trace_q")[0].bytes, Bytes(10) + Bytes(3));
}

TEST(PassThrough, AnEmptyDocumentIsStartedAndEndedAndLeavesNoJobBehind)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("empty_q"));
    // PrintDocument itself expects StartDoc and EndDoc to succeed, so a document without data is
    // no error for the program.
    PrintDocument("CUPS:empty_q", "empty", {""});
    // There is no wait here: no job may be active by the time EndDoc has returned.
    EXPECT_EQ(cups->ActiveJobs(), 0);
    EXPECT_TRUE(cups->Jobs("empty_q").empty());
}

TEST(PassThrough, AnAbortedOrAbandonedDocumentDoesNotPrint)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("abort_q"));
    // The two passes share all steps but the ending: the first calls AbortDoc, the second deletes
    // the device context while the document is still open.
    for (bool explicitAbort : {true, false}) {
        SCOPED_TRACE(explicitAbort ? "AbortDoc" : "DeleteDC with the document open");
        HDC dc = CreateDC("CUPS", "printer", "CUPS:abort_q", nullptr);
        DOCINFO info{sizeof(DOCINFO), "half", nullptr};
        ASSERT_GT(StartDoc(dc, &info), 0);
        // A block has been taken before the document is dropped, so there is data that could
        // wrongly be printed.
        EXPECT_EQ(PassThrough(dc, Bytes(2048)), 2048);
        if (explicitAbort) {
            EXPECT_GT(AbortDoc(dc), 0);
        }
        EXPECT_TRUE(DeleteDC(dc));
    }
    // The scheduler is a process of its own and may need a moment to drop a job, so the count is
    // polled.
    EXPECT_TRUE(WaitUntil([&] { return cups->ActiveJobs() == 0; }));
    EXPECT_TRUE(cups->Jobs("abort_q").empty());
}

TEST(PassThrough, CallsOutsideAnOpenDocumentFail)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("order_q"));
    // No document is ever opened on this device context, which is what makes the next two calls
    // fail.
    HDC dc = CreateDC("CUPS", "printer", "CUPS:order_q", nullptr);
    EXPECT_EQ(PassThrough(dc, "x"), SP_ERROR);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    // The third member names an output file, and a document redirected to a file is refused even
    // on a valid queue.
    DOCINFO toFile{sizeof(DOCINFO), "doc", "C:\\OUT.PRN"};
    EXPECT_EQ(StartDoc(dc, &toFile), SP_ERROR);
    EXPECT_TRUE(DeleteDC(dc));
    // Without a device context the escape answers 0, not SP_ERROR, and DeleteDC answers false. The
    // two NULs are a record of length 0.
    EXPECT_EQ(Escape(nullptr, PASSTHROUGH, 0, "\0\0", nullptr), 0);
    EXPECT_FALSE(DeleteDC(nullptr));
}

TEST(SpoolFile, HandsTheFileUnchangedWithItsTitleAndCountsTheJobAsInUseUntilItIsDone)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    DriveSandbox drive;
    ASSERT_TRUE(cups->AddQueue("spool_q"));
    // 70004 bytes are more than a 16-bit length can count, so a size cut to 16 bits would show as
    // a short file. The gzip magic in front would set off a filter that unpacks its input.
    std::string bytes = std::string("\x1f\x8b\x08\x00", 4) + Bytes(70000);
    WriteFile(drive.host("JOB.DAT"), bytes);

    // A stopped queue keeps the job pending: the handle stays in use, and the spooler keeps
    // the file.
    ASSERT_TRUE(cups->Lp({"cupsdisable", "spool_q"}));
    WORD handle = SpoolFile("spool_q", "CUPS:spool_q", "Printing C:\\JOB.DAT", "C:\\JOB.DAT");
    // The spooler's error codes are small negative numbers, but the handle is unsigned: 0xFFFF
    // read as signed is -1, which is SP_ERROR. Only the signed reading lets the range from
    // SP_OUTOFMEMORY to SP_ERROR be tested.
    auto asSigned = static_cast<std::int16_t>(handle);
    EXPECT_FALSE(handle == 0 || (asSigned >= SP_OUTOFMEMORY && asSigned <= SP_ERROR) || handle == SP_NOTREPORTED)
        << handle;
    // A job handle can be asked about like a module: usage 1 while the job is unfinished and 0
    // once it is over. Programs can poll this to learn when printing has ended.
    EXPECT_EQ(GetModuleUsage(handle), 1);
    EXPECT_EQ(win::UnfinishedJobCount(), 1);
    EXPECT_EQ(ReadFile(drive.host("JOB.DAT")), bytes);

    // Once printed, the job is over and the spooler has consumed the file.
    ASSERT_TRUE(cups->Lp({"cupsenable", "spool_q"}));
    // The usage has to reach 0 before the last two checks, since the file must outlive the pending
    // job.
    EXPECT_TRUE(WaitUntil([&] { return GetModuleUsage(handle) == 0; }));
    ASSERT_TRUE(cups->WaitForJobs("spool_q", 1));
    auto jobs = cups->Jobs("spool_q");
    EXPECT_EQ(jobs[0].bytes, bytes);
    EXPECT_EQ(jobs[0].title, "Printing C:\\JOB.DAT");
    EXPECT_EQ(win::UnfinishedJobCount(), 0);
    EXPECT_FALSE(FileExists(drive.host("JOB.DAT")));
}

TEST(SpoolFile, TheFileGoesWithAJobThatPrintedOrWasCancelledAndStaysWithAnAbortedOne)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    DriveSandbox drive;
    // Each case starts with a job held on a stopped queue and differs in how the job ends. A
    // printed or cancelled job consumes the file. An aborted one leaves it, so the data is not
    // lost when the printer fails.
    struct Case {
        const char* queue;
        std::vector<std::string> end;   // what ends the pending job
        bool failingPrinter;            // the printer cannot take the job: the job is aborted
        std::size_t printed;            // jobs the printer got
        bool consumed;
    } cases[] = {
        {"ended_printed_q", {"cupsenable", "ended_printed_q"}, false, 1, true},
        {"ended_cancelled_q", {"cancel", "-a", "ended_cancelled_q"}, false, 0, true},
        {"ended_aborted_q", {"cupsenable", "ended_aborted_q"}, true, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue);
        // Each case has its own queue, so the count of printed jobs starts at zero.
        ASSERT_TRUE(cups->AddQueue(c.queue));
        // The queue is stopped before the file is handed over. Otherwise the job could finish
        // before its pending state is checked.
        ASSERT_TRUE(cups->Lp({"cupsdisable", c.queue}));
        if (c.failingPrinter)
            std::filesystem::remove_all(cups->OutputDir(c.queue));   // the backend has nowhere to write
        WriteFile(drive.host("JOB.DAT"), "job");
        std::string port = std::string("CUPS:") + c.queue;
        // The port alone picks the queue: the printer name passed here matches none.
        WORD handle = SpoolFile("printer", port.c_str(), "title", "C:\\JOB.DAT");
        ASSERT_NE(handle, 0xFFFF);
        EXPECT_EQ(GetModuleUsage(handle), 1);
        EXPECT_TRUE(FileExists(drive.host("JOB.DAT")));

        // For the aborted case this only restarts the queue, and the abort follows when the job
        // cannot be written out.
        ASSERT_TRUE(cups->Lp(c.end));
        EXPECT_TRUE(WaitUntil([&] { return GetModuleUsage(handle) == 0; }));
        EXPECT_EQ(FileExists(drive.host("JOB.DAT")), !c.consumed);
        EXPECT_EQ(cups->Jobs(c.queue).size(), c.printed);
    }
}

TEST(SpoolFile, AnEndThatCannotBeLearnedLeavesTheFile)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    DriveSandbox drive;
    ASSERT_TRUE(cups->AddQueue("unlearned_q"));
    ASSERT_TRUE(cups->Lp({"cupsdisable", "unlearned_q"}));
    WriteFile(drive.host("JOB.DAT"), "job");
    WORD handle = SpoolFile("printer", "CUPS:unlearned_q", "title", "C:\\JOB.DAT");
    ASSERT_NE(handle, 0xFFFF);

    // Asked where no scheduler answers (a thread of its own reads the print system's settings
    // anew): no use any more, and the file stays.
    int usage = -1;
    {
        ScopedEnv nowhere("CUPS_SERVER", drive.host("none.sock"));
        // The thread is joined inside the block, so the question is asked and answered while
        // CUPS_SERVER still points at a socket that does not exist.
        std::thread([&] { usage = GetModuleUsage(handle); }).join();
    }
    // The usage started at -1, so this 0 is an answer the thread really got. The job is still
    // pending, which means 0 alone does not prove that it was printed.
    EXPECT_EQ(usage, 0);
    EXPECT_EQ(ReadFile(drive.host("JOB.DAT")), "job");

    // The scheduler that holds the job answers again: once printed, the file goes.
    EXPECT_EQ(GetModuleUsage(handle), 1);
    ASSERT_TRUE(cups->Lp({"cupsenable", "unlearned_q"}));
    EXPECT_TRUE(WaitUntil([&] { return GetModuleUsage(handle) == 0; }));
    EXPECT_FALSE(FileExists(drive.host("JOB.DAT")));
    EXPECT_EQ(cups->Jobs("unlearned_q").size(), 1u);
}

TEST(SpoolFile, RefusalsGiveTheSpoolerErrorValue)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    DriveSandbox drive;
    ASSERT_TRUE(cups->AddQueue("refuse_q"));
    WriteFile(drive.host("JOB.DAT"), "data");
    // This is SP_ERROR, -1, as it looks in an unsigned 16-bit handle.
    constexpr WORD kError = 0xFFFF;
    struct Case {
        const char* what;
        const char* port;
        const char* file;
    } cases[] = {
        {"unknown queue", "CUPS:no_such_queue", "C:\\JOB.DAT"},
        {"port without a queue", "LPT1:", "C:\\JOB.DAT"},
        {"missing file", "CUPS:refuse_q", "C:\\NONE.DAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SpoolFile("printer", c.port, "title", c.file), kError);
    }
    // A queue that refuses jobs.
    ASSERT_TRUE(cups->Lp({"cupsreject", "refuse_q"}));
    EXPECT_EQ(SpoolFile("printer", "CUPS:refuse_q", "title", "C:\\JOB.DAT"), kError);
    // The error value may be asked about too and counts as not in use, so a loop that waits for
    // usage 0 ends at once.
    EXPECT_EQ(GetModuleUsage(kError), 0);
    // A file the spooler did not take stays with the caller.
    EXPECT_EQ(ReadFile(drive.host("JOB.DAT")), "data");
}

TEST(SpoolFile, AnEmptyFileIsASuccessWithNothingLeftToWaitFor)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    DriveSandbox drive;
    ASSERT_TRUE(cups->AddQueue("spool_empty_q"));
    WriteFile(drive.host("EMPTY.DAT"), "");
    // An empty file makes no job, yet the handle must differ from the error value so that the
    // caller sees a success.
    WORD handle = SpoolFile("printer", "CUPS:spool_empty_q", "empty", "C:\\EMPTY.DAT");
    EXPECT_NE(handle, 0xFFFF);
    // The usage is 0 on the first question, without polling.
    EXPECT_EQ(GetModuleUsage(handle), 0);
    EXPECT_EQ(win::UnfinishedJobCount(), 0);
    EXPECT_FALSE(FileExists(drive.host("EMPTY.DAT")));   // the spooler took it, and is done with it
}

TEST(PrintSystemDevices, EveryQueueAppearsAsACupsDeviceAndTheSignatureFollowsTheList)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("dev_a"));
    // The second argument gives this queue a description, and the device list must still go by the
    // queue name.
    ASSERT_TRUE(cups->AddQueue("dev_b", "Office Laser 4"));
    auto devices = win::PrintSystemDevices();
    // A missing device gives "(none)", which cannot be mistaken for a device with an empty value.
    auto find = [&](const std::string& name) -> std::string {
        for (const auto& d : devices)
            if (d.name == name)
                return d.value;
        return "(none)";
    };
    EXPECT_EQ(find("dev_a"), "CUPS,CUPS:dev_a");
    EXPECT_EQ(find("dev_b"), "CUPS,CUPS:dev_b");

    std::string before = win::PrinterListSignature();
    // Asking twice without a change must give the same signature, or a program that compares
    // signatures would see changes that never happened.
    EXPECT_EQ(win::PrinterListSignature(), before);
    ASSERT_TRUE(cups->AddQueue("dev_c"));
    std::string added = win::PrinterListSignature();
    EXPECT_NE(added, before);
    ASSERT_TRUE(cups->RemoveQueue("dev_c"));
    // The signature depends on the list and not on its history: adding a queue and removing it
    // again leads back to the first value.
    EXPECT_EQ(win::PrinterListSignature(), before);

    // Removing the last printer is a change too.
    std::string queues;
    ASSERT_TRUE(cups->Lp({"lpstat", "-e"}, &queues));
    std::istringstream names(queues);
    // All queues that lpstat names are removed, not just the two added above, because the next
    // checks need an empty list.
    for (std::string name; std::getline(names, name);)
        ASSERT_TRUE(cups->RemoveQueue(name)) << name;
    EXPECT_TRUE(win::PrintSystemDevices().empty());
    std::string none = win::PrinterListSignature();
    // Even the empty list has a signature that is not the empty string, so it differs from a
    // variable that was never filled.
    EXPECT_NE(none, "");
    EXPECT_NE(none, before);
}

TEST(PrintSystemDevices, WinIniDevicesHoldTheOperatorsEntriesAndEveryCupsQueue)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    DriveSandbox drive;
    ASSERT_TRUE(cups->AddQueue("office_laser_4"));
    // The directory has to exist before WIN.INI can be written into it.
    std::filesystem::create_directories(drive.host("WINDOWS"));
    WriteFile(drive.host("WINDOWS/WIN.INI"), "[devices]\r\nOffice Laser 4=CUPS,CUPS:office_laser_4\r\n");
    // The first key stands in WIN.INI, while the second is the bare queue name and can only come
    // from the print system. The third is in neither, so the default, an empty string, comes back.
    struct Case {
        const char* key;
        const char* value;
    } cases[] = {
        {"Office Laser 4", "CUPS,CUPS:office_laser_4"},
        {"office_laser_4", "CUPS,CUPS:office_laser_4"},
        {"no such printer", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        char value[64] = {};
        GetProfileString("devices", c.key, "", value, sizeof value);
        EXPECT_STREQ(value, c.value);
    }
}

TEST(PrintSystemDevices, AClassIsADestinationTooAndPrintsThroughItsMember)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("class_member"));
    // Adding a printer to a class that does not exist yet creates the class.
    ASSERT_TRUE(cups->Lp({"lpadmin", "-p", "class_member", "-c", "office_class"}));
    ASSERT_TRUE(cups->Lp({"cupsenable", "office_class"}));
    ASSERT_TRUE(cups->Lp({"cupsaccept", "office_class"}));
    bool listed = false;
    // The result is kept once it is true, so the position of the class in the list does not
    // matter.
    for (const auto& d : win::PrintSystemDevices())
        listed = listed || (d.name == "office_class" && d.value == "CUPS,CUPS:office_class");
    EXPECT_TRUE(listed);

    PrintDocument("CUPS:office_class", "CLASS.DAT", {"through", " the class"});
    // A class hands its jobs to a member printer, so the output is looked for at the member and
    // not under the class name.
    ASSERT_TRUE(cups->WaitForJobs("class_member", 1));
    EXPECT_EQ(cups->Jobs("class_member")[0].bytes, "through the class");
}
