// The real TARNWICK on a real X server, on the bundled settings file: driven by real key and
// mouse events (each menu, Setup then Cancel, About then OK, Log View, Help Topics, Close then
// Cancel), it takes a job from rlpr and shows its connection between two Restarts, and SIGTERM
// ends it with its closing line. Screenshots of every step land in the build folder's
// screenshots directory (tarnwick_x_*.png).
#include "tests/support/background_program.h"
#include "tests/support/cups_fixture.h"
#include "tests/support/private_network.h"
#include "tests/support/test_support.h"
#include "tests/support/x_display.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <thread>
#include <utility>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

constexpr int kLpdPort = 515;                  // the bundled port
constexpr char kMainTitle[] = "^Tarnwick 1\\.5$";
constexpr int kClientHeight = 238;             // the main window's client area, below its menu bar
struct Field {
    const char* name;
    int left, top, width, height;              // client coordinates of the window's layout
};
constexpr Field kConnections{"Connections", 104, 48, 65, 25};
constexpr Field kLastClient{"Last client", 104, 112, 257, 25};

// 'Shot()' - a screenshot of this step, kept in the build folder.
std::string Shot(XDisplay& x, const std::string& step)
{
    std::string path = ScreenshotPath("tarnwick_x_" + step + ".png");
    EXPECT_TRUE(x.Screenshot(path)) << step;
    return path;
}

// 'Occurrences()' - how often a text stands in another.
std::size_t Occurrences(const std::string& all, const std::string& text)
{
    std::size_t count = 0;
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
        ++count;
    return count;
}

// 'FieldPixels()' - what a field of the main window shows in a screenshot.
std::string FieldPixels(XDisplay& x, const std::string& png, const WindowGeometry& window, const Field& field)
{
    int menuBar = window.height - kClientHeight;
    return x.Pixels(png, window.left + field.left, window.top + menuBar + field.top, field.width, field.height);
}

}  // namespace

TEST(TarnwickOnX, KeysAndMouseDriveTheWindowAndItShowsTheConnectionOfAJob)
{
    REQUIRE_PRIVATE_NETWORK();
    REQUIRE_X_DISPLAY(x);
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("PDF"));   // the bundled queue's printer, capturing its jobs

    TempDir drive;
    TempDir cwd;
    std::filesystem::copy_file(SourcePath("data/tarnwick.ini"), cwd / "tarnwick.ini");
    std::map<std::string, std::string> env = x->Environment();
    env["WIN16_DRIVE_C"] = drive.path();
    env["XDG_RUNTIME_DIR"] = drive.path();
    BackgroundProgram server({Program("tarnwick")}, cwd.path(), env);
    std::string window = x->WaitForWindow(kMainTitle);
    ASSERT_FALSE(window.empty()) << server.Errors();
    ASSERT_TRUE(WaitUntil([] { return Accepts(kLpdPort); })) << server.Errors();
    WindowGeometry geometry = x->Geometry(window);
    ASSERT_GT(geometry.height, kClientHeight) << "a menu bar above the client area";
    std::string start = Shot(*x, "start");

    // Each menu, opened from the keyboard: Alt, then the arrow keys.
    ASSERT_TRUE(x->Keys(window, {"alt", "Down"}));
    Shot(*x, "menu_server");
    for (const char* menu : {"log", "utils", "help"}) {
        ASSERT_TRUE(x->Keys(window, {"Right"}));
        Shot(*x, std::string("menu_") + menu);
    }
    ASSERT_TRUE(x->Keys(window, {"Escape", "Escape"}));

    // Setup with the mouse; a new queue name typed into the Name field; Cancel with the mouse
    // keeps the queue as it was (the job below still finds "lp").
    int menuBar = geometry.height - kClientHeight;
    ASSERT_TRUE(x->Click(window, 152 + 36, menuBar + 208 + 12));
    std::string setup = x->WaitForWindow("^Setup$");
    ASSERT_FALSE(setup.empty());
    ASSERT_TRUE(x->Click(setup, 104 + 140, 200 + 12));   // the end of the Name field
    ASSERT_TRUE(x->Type(setup, "office"));
    Shot(*x, "setup");
    ASSERT_TRUE(x->Click(setup, 136 + 52, 384 + 12));
    EXPECT_TRUE(x->WaitUntilGone("^Setup$"));

    // Help > About from the keyboard, then OK with Enter.
    ASSERT_TRUE(x->Keys(window, {"alt", "Left", "Down", "Down", "Return"}));
    std::string about = x->WaitForWindow("^About Tarnwick 1\\.5$");
    ASSERT_FALSE(about.empty());
    Shot(*x, "about");
    ASSERT_TRUE(x->Keys(about, {"Return"}));
    EXPECT_TRUE(x->WaitUntilGone("^About Tarnwick 1\\.5$"));

    // Log > View opens the log in the suite's text viewer.
    ASSERT_TRUE(x->Keys(window, {"alt", "Right", "Down", "Return"}));
    std::string viewer = x->WaitForWindow("^Notepad - TARNWICK\\.LOG$");
    ASSERT_FALSE(viewer.empty());
    Shot(*x, "log_view");
    ASSERT_TRUE(x->Keys(viewer, {"Escape"}));
    EXPECT_TRUE(x->WaitUntilGone("^Notepad - "));

    // Help > Topics opens the help text there too.
    ASSERT_TRUE(x->Keys(window, {"alt", "Left", "Down", "Return"}));
    std::string help = x->WaitForWindow("^Notepad - TARNWICK\\.TXT$");
    ASSERT_FALSE(help.empty());
    Shot(*x, "help_topics");
    ASSERT_TRUE(x->Keys(help, {"Escape"}));
    EXPECT_TRUE(x->WaitUntilGone("^Notepad - "));

    // Close (Alt+C) asks; Cancel (Escape) keeps the server.
    ASSERT_TRUE(x->Keys(window, {"alt+c"}));
    std::string question = x->WaitForWindow("^Warning$");
    ASSERT_FALSE(question.empty());
    Shot(*x, "close_question");
    ASSERT_TRUE(x->Keys(question, {"Escape"}));
    EXPECT_TRUE(x->WaitUntilGone("^Warning$"));
    EXPECT_TRUE(server.Running());
    EXPECT_TRUE(Accepts(kLpdPort));

    // Restart (Alt+R) shows 0 connections and no last client; a job from rlpr reaches the
    // queue's printer, and the window shows its connection until the next Restart. The window
    // repaints at a bounded rate, so each look waits for the screen to follow.
    const std::string log = drive / "TARNWICK/SPOOL/tarnwick.log";
    auto restart = [&](std::size_t count) {
        ASSERT_TRUE(x->Keys(window, {"alt+r"}));
        ASSERT_TRUE(WaitUntil([&] { return Occurrences(ReadFile(log), "Restarting server.") == count; }));
    };
    auto fields = [&](const std::string& png) {
        return std::pair{FieldPixels(*x, png, geometry, kConnections), FieldPixels(*x, png, geometry, kLastClient)};
    };
    restart(1);
    std::pair<std::string, std::string> before;
    ASSERT_TRUE(WaitUntil([&] {   // two looks alike: the repaint after Restart is done
        auto first = fields(Shot(*x, "before_job"));
        std::this_thread::sleep_for(300ms);
        before = fields(Shot(*x, "before_job"));
        return first == before;
    }));
    ProcessResult sent = RunProcess({"/usr/bin/rlpr", "-N", "-Plp@127.0.0.1", SourcePath("data/sample.txt")});
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    ASSERT_TRUE(cups->WaitForJobs("PDF", 1));
    EXPECT_EQ(cups->Jobs("PDF")[0].bytes, ReadFile(SourcePath("data/sample.txt")));
    EXPECT_TRUE(WaitUntil([&] {
        auto afterJob = fields(Shot(*x, "after_job"));
        return afterJob.first != before.first && afterJob.second != before.second;
    })) << "Connections and Last client still show what they showed before the job";

    restart(2);
    EXPECT_TRUE(WaitUntil([&] { return fields(Shot(*x, "restarted")) == before; }))
        << "the fields do not show what they showed after the first Restart";
    EXPECT_TRUE(Accepts(kLpdPort));

    // SIGTERM ends it without a question, with its closing line.
    server.Signal(SIGTERM);
    ASSERT_TRUE(server.WaitForEnd());
    EXPECT_EQ(server.ExitCode(), 0);
    EXPECT_TRUE(ReadFile(drive / "TARNWICK/SPOOL/tarnwick.log").ends_with("Closing application.\r\n"));
}
