// The real EBBSTONE program on a real X server, driven by real key presses: the file chosen in
// the File dialog by keyboard, LP&R pressed by its accelerator Alt+R, and the job arrives byte
// for byte at the real TARNWICK's launcher. Screenshots land in the build folder's screenshots
// directory (ebbstone_x_*.png).
#include "tests/client/tarnwick_server.h"
#include "tests/support/private_network.h"
#include "tests/support/x_display.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

using namespace testsupport;
using namespace std::chrono_literals;

namespace {

constexpr char kMainTitle[] = "^Ebbstone 1\\.0$";
constexpr char kFileDialogTitle[] = "^Open$";

// 'Shot()' - a screenshot of this step, kept in the build folder.
void Shot(XDisplay& x, const std::string& step)
{
    EXPECT_TRUE(x.Screenshot(ScreenshotPath("ebbstone_x_" + step + ".png"))) << step;
}

}  // namespace

TEST(EbbstoneOnX, AFileChosenByKeyboardAndSentWithAltRArrivesAtTarnwick)
{
    REQUIRE_PRIVATE_NETWORK();
    REQUIRE_X_DISPLAY(x);
    Tarnwick server;
    ASSERT_TRUE(server.WaitListening()) << server.Errors();

    // The client on the display, on settings for that server; the file to print beside it.
    TempDir drive, cwd;
    WriteFile(cwd / "ebbstone.ini", "[client]\r\nport=" + std::to_string(server.port()) +
                                        "\r\nserver=127.0.0.1\r\nqueue=lp\r\nuser=guest\r\n");
    const std::string data = PatternBytes(120 * 1000) + "\nlast line\n";
    const std::string file = cwd / "report.txt";
    WriteFile(file, data);
    std::map<std::string, std::string> env = x->Environment();
    env["WIN16_DRIVE_C"] = drive.path();
    env["XDG_RUNTIME_DIR"] = drive.path();
    env["XDG_CONFIG_HOME"] = drive.path();   // the file dialog's history stays out of the user's settings
    env["WIN16_NOTICES"] = "stderr";   // a notice or error box would print "ebbstone: ..."
    BackgroundProgram client({Program("ebbstone")}, cwd.path(), env);
    std::string window = x->WaitForWindow(kMainTitle);
    ASSERT_FALSE(window.empty()) << client.Errors();
    Shot(*x, "start");

    // File (Alt+F): the dialog opens on its file name field; the path typed, Enter.
    ASSERT_TRUE(x->Keys(window, {"alt+f"}));
    std::string dialog = x->WaitForWindow(kFileDialogTitle);
    ASSERT_FALSE(dialog.empty()) << client.Errors();
    ASSERT_TRUE(x->Type(dialog, file));
    Shot(*x, "file_dialog");
    ASSERT_TRUE(x->Keys(dialog, {"Return"}));
    ASSERT_TRUE(x->WaitUntilGone(kFileDialogTitle));

    // LP&R (Alt+R): the job reaches the server's launcher byte for byte.
    ASSERT_TRUE(x->Keys(window, {"alt+r"}));
    ASSERT_TRUE(server.launcher().WaitStarted(15000ms)) << server.Errors() << client.Errors();
    EXPECT_TRUE(server.launcher().Data() == data) << "the data byte for byte";
    std::this_thread::sleep_for(300ms);   // the memo's "Printed Ok!" painted
    Shot(*x, "printed");
    EXPECT_TRUE(client.Running());
    EXPECT_EQ(client.Errors().find("ebbstone:"), std::string::npos) << client.Errors();

    client.Signal(SIGTERM);
    EXPECT_TRUE(client.WaitForEnd());
}
