// A new user's first run on the bundled configuration: rlpr sends data/sample.txt to TARNWICK
// on the LPD port, QX_BIN hands it to the print system's PDF printer, and the PDF that comes out
// shows the sample's text. The program, rlpr, the scheduler and cups-pdf are the real ones; the
// test program has a network of its own, so port 515 is free for it.
#include "tests/support/background_program.h"
#include "tests/support/cups_fixture.h"
#include "tests/support/private_network.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

constexpr int kLpdPort = 515;
constexpr char kPdfQueue[] = "PDF";    // the bundled queue's printer
constexpr char kRlpr[] = "/usr/bin/rlpr";
constexpr char kLp[] = "/usr/bin/lp";
constexpr char kPdfToPpm[] = "/usr/bin/pdftoppm";
constexpr auto kPrintTime = 60s;       // text to PDF through the filters and Ghostscript

// 'PdfFiles()' - the PDF files of a folder, oldest first.
std::vector<std::string> PdfFiles(const std::string& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".pdf")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return std::filesystem::last_write_time(a) < std::filesystem::last_write_time(b);
    });
    return {files.begin(), files.end()};
}

// 'Pages()' - the pages of a PDF drawn as grey-level images (PGM files), each as its bytes.
std::vector<std::string> Pages(const std::string& pdf, const std::string& work)
{
    std::string stem = work + "/" + std::filesystem::path(pdf).stem().string();
    RunProcess({kPdfToPpm, "-gray", "-r", "60", pdf, stem});
    std::vector<std::string> pages;
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(work))
        if (entry.path().string().rfind(stem + "-", 0) == 0 && entry.path().extension() == ".pgm")
            names.insert(entry.path().string());
    for (const std::string& name : names)
        pages.push_back(ReadFile(name));
    return pages;
}

// 'InkedPixels()' - pixels of a grey-level page that are clearly not paper.
long InkedPixels(const std::string& pgm)
{
    // Header: "P5\n<width> <height>\n255\n", then one byte a pixel.
    std::size_t at = 0;
    for (int lines = 0; lines < 3 && at != std::string::npos; ++lines)
        at = pgm.find('\n', at) + 1;
    return std::count_if(pgm.begin() + static_cast<long>(at), pgm.end(),
                         [](char c) { return static_cast<unsigned char>(c) < 128; });
}

}  // namespace

TEST(FirstRun, TheSampleSentWithRlprComesOutOfThePdfPrinterAsItsText)
{
    for (const char* tool : {kRlpr, kLp, kPdfToPpm})
        if (!FileExists(tool))
            GTEST_SKIP() << tool << " is missing";
    REQUIRE_PRIVATE_NETWORK();
    REQUIRE_CUPS_SCHEDULER(cups);
    std::string whyNot;
    if (!cups->AddPdfQueue(kPdfQueue, &whyNot))
        GTEST_SKIP() << whyNot;

    // TARNWICK on the bundled settings file, as tools/run starts it (offscreen here).
    TempDir drive;
    TempDir cwd;
    TempDir pages;
    std::filesystem::copy_file(SourcePath("data/tarnwick.ini"), cwd / "tarnwick.ini");
    BackgroundProgram server({Program("tarnwick")}, cwd.path(),
                             {{"WIN16_DRIVE_C", drive.path()}, {"WIN16_NOTICES", "stderr"},
                              {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", drive.path()}});
    ASSERT_TRUE(WaitUntil([] { return Accepts(kLpdPort); }, 15s)) << server.Errors();

    // The README's command.
    ProcessResult sent = RunProcess({kRlpr, "-N", "-Plp@127.0.0.1", SourcePath("data/sample.txt")});
    ASSERT_EQ(sent.exitCode, 0) << sent.out << sent.err;
    ASSERT_TRUE(WaitUntil([&] { return PdfFiles(cups->PdfDir()).size() == 1; }, kPrintTime))
        << server.Errors() << (FileExists(drive / "qx_bin.log") ? ReadFile(drive / "qx_bin.log") : "");
    ASSERT_TRUE(WaitUntil([&] { return FileExists(drive / "qx_bin.log"); }, kPrintTime));
    ASSERT_TRUE(WaitUntil([&] { return ReadFile(drive / "qx_bin.log").find("printed Ok!") != std::string::npos; }, kPrintTime))
        << ReadFile(drive / "qx_bin.log");

    // The same text printed straight to the same printer draws the same pages, and they hold ink.
    ProcessResult direct = RunProcess({kLp, "-d", kPdfQueue, SourcePath("data/sample.txt")});
    ASSERT_EQ(direct.exitCode, 0) << direct.err;
    ASSERT_TRUE(WaitUntil([&] { return PdfFiles(cups->PdfDir()).size() == 2; }, kPrintTime));
    ASSERT_TRUE(WaitUntil([&] { return cups->ActiveJobs() == 0; }, kPrintTime));
    std::vector<std::string> pdfs = PdfFiles(cups->PdfDir());
    std::vector<std::string> printed = Pages(pdfs[0], pages.path());
    std::vector<std::string> reference = Pages(pdfs[1], pages.path());
    ASSERT_EQ(printed.size(), 1u) << "the sample fills one page";
    EXPECT_TRUE(printed == reference) << "the pages differ from the sample printed directly";
    EXPECT_GT(InkedPixels(printed[0]), 500) << "the page is blank";
}
