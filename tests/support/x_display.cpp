// A real X server for window tests: Xvfb, xdotool and ImageMagick.
#include "tests/support/x_display.h"

#include "tests/support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace testsupport {

namespace {

// Runs a private Xvfb server and drives it through command-line tools. Start forks the server,
// reads the display number it chose from a pipe, and hands out an object that owns both the
// process and its temporary folder. The other methods run xdotool or ImageMagick as short child
// processes through RunProcess, passing the display name to those that talk to the server. Window
// ids travel as the text xdotool prints: WaitForWindow yields one, and the geometry, key and mouse
// methods take it back.
constexpr char kXvfb[] = "/usr/bin/Xvfb";
constexpr char kXdotool[] = "/usr/bin/xdotool";
constexpr char kImport[] = "/usr/bin/import";
constexpr char kConvert[] = "/usr/bin/convert";
constexpr char kScreen[] = "1280x1024x24";
constexpr int kDisplayFd = 3;                       // where Xvfb writes the number it chose
constexpr auto kStartTimeout = std::chrono::seconds(15);
constexpr auto kStepPause = std::chrono::milliseconds(150);   // lets a key or click take effect

}  // namespace

std::unique_ptr<XDisplay> XDisplay::Start(std::string* whyNot)
{
    // Returning null also destroys a display already begun, and its destructor then stops the
    // server and removes the folder.
    auto refuse = [&](const std::string& reason) {
        if (whyNot)
            *whyNot = reason;
        return std::unique_ptr<XDisplay>();
    };
    for (const char* tool : {kXvfb, kXdotool, kImport, kConvert})
        if (access(tool, X_OK) != 0)
            return refuse(std::string(tool) + " is missing (packages xvfb, xdotool, imagemagick)");

    // The constructor is private, so make_unique cannot be used here.
    std::unique_ptr<XDisplay> display(new XDisplay);
    char dirTemplate[] = "/tmp/xdisplay-XXXXXX";
    if (!mkdtemp(dirTemplate))
        return refuse("no temporary folder");
    display->dir_ = dirTemplate;

    int numberPipe[2];
    if (pipe2(numberPipe, O_CLOEXEC) != 0)
        return refuse("no pipe");
    std::string log = display->dir_ + "/xvfb.log";
    pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);   // a crashed test leaves no server behind
        dup2(numberPipe[1], kDisplayFd);
        int err = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 1);
        dup2(err, 2);
        // The "3" must agree with kDisplayFd. -noreset keeps the server from resetting when its
        // last client leaves, which happens here whenever a lone xdotool run ends.
        execl(kXvfb, kXvfb, "-displayfd", "3", "-screen", "0", kScreen, "-nolisten", "tcp", "-noreset",
              static_cast<char*>(nullptr));
        // Reached only when exec fails. _exit skips the exit handlers and buffered output copied
        // from the test program.
        _exit(127);
    }
    // Without this the read below would never see end of file when the server dies early, and the
    // loop would last until the deadline.
    close(numberPipe[1]);
    display->pid_ = pid;

    // Xvfb writes the display number once it accepts clients.
    std::string number;
    auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    // The number may arrive in pieces, so only the newline marks it complete: "9" followed by
    // "9\n" is display 99.
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd wait{numberPipe[0], POLLIN, 0};
        // A quiet 200 ms or an interrupted poll just leads back to the deadline check.
        if (poll(&wait, 1, 200) <= 0)
            continue;
        char buffer[16];
        ssize_t n = read(numberPipe[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(n));
    }
    close(numberPipe[0]);
    // The log is read while 'display' still lives, because its destructor deletes the folder
    // holding it.
    if (number.find('\n') == std::string::npos)
        return refuse("Xvfb did not start: " + ReadFile(log));
    display->name_ = ":" + number.substr(0, number.find('\n'));
    return display;
}

XDisplay::~XDisplay()
{
    // The guard matters: kill with -1, the value before a server is started, would signal every
    // process this user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // WNOHANG lets the wait poll and reap in one step. A server still alive after five seconds
        // is killed and reaped by a blocking wait.
        if (!WaitUntil([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, std::chrono::seconds(5))) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::error_code ec;
    // Comes after the server's end, since its log lies in this folder.
    std::filesystem::remove_all(dir_, ec);
}

std::map<std::string, std::string> XDisplay::Environment() const
{
    return {{"DISPLAY", name_}, {"QT_QPA_PLATFORM", "xcb"}};
}

// 'Xdotool()' - runs xdotool on this display; its output in 'out'.
bool XDisplay::Xdotool(const std::vector<std::string>& words, std::string* out)
{
    std::vector<std::string> argv = {kXdotool};
    argv.insert(argv.end(), words.begin(), words.end());
    RunOptions options;
    options.env = {{"DISPLAY", name_}};
    options.timeout = std::chrono::seconds(10);
    ProcessResult result = RunProcess(argv, options);
    if (out)
        *out = result.out;
    // A time-out or a failed spawn leaves exitCode at -1, so both count as failure.
    return result.exitCode == 0;
}

std::string XDisplay::WaitForWindow(const std::string& titlePattern, std::chrono::milliseconds timeout)
{
    std::string found;
    WaitUntil(
        [&] {
            std::string out;
            // A failed search and an empty one both mean "not yet", so the polling goes on.
            if (!Xdotool({"search", "--onlyvisible", "--name", titlePattern}, &out) || out.empty())
                return false;
            // xdotool prints one id per line; of "123\n456\n" the caller gets "123".
            found = out.substr(0, out.find('\n'));
            return true;
        },
        timeout);
    return found;
}

bool XDisplay::WaitUntilGone(const std::string& titlePattern, std::chrono::milliseconds timeout)
{
    return WaitUntil(
        [&] {
            std::string out;
            // The exit status is ignored on purpose of the test: the window counts as gone once no
            // id is printed.
            Xdotool({"search", "--onlyvisible", "--name", titlePattern}, &out);
            return out.empty();
        },
        timeout);
}

WindowGeometry XDisplay::Geometry(const std::string& window)
{
    // --shell prints X=, Y=, WIDTH=, HEIGHT= lines.
    std::string out;
    Xdotool({"getwindowgeometry", "--shell", window}, &out);
    WindowGeometry geometry;
    auto value = [&](const std::string& key) {
        std::size_t at = out.find(key + "=");
        // atoi stops at the end of the line, so "WIDTH=640" gives 640. A missing key gives 0,
        // hence a failed call yields an all-zero geometry.
        return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + key.size() + 1);
    };
    geometry.left = value("X");
    geometry.top = value("Y");
    geometry.width = value("WIDTH");
    geometry.height = value("HEIGHT");
    return geometry;
}

bool XDisplay::Keys(const std::string& window, const std::vector<std::string>& keys)
{
    // --sync waits for the focus to change; keys sent earlier could land in another window.
    if (!Xdotool({"windowfocus", "--sync", window}))
        return false;
    // Each key is a separate xdotool run with a pause after it, so a menu or dialog opened by one
    // key can appear before the next. The first failure stops the sequence, with earlier keys
    // already delivered.
    for (const std::string& key : keys) {
        if (!Xdotool({"key", "--clearmodifiers", key}))
            return false;
        std::this_thread::sleep_for(kStepPause);
    }
    return true;
}

bool XDisplay::Type(const std::string& window, const std::string& text)
{
    // Nothing is typed when focusing fails. The 20 is the delay in milliseconds between
    // keystrokes.
    bool done = Xdotool({"windowfocus", "--sync", window}) && Xdotool({"type", "--delay", "20", text});
    std::this_thread::sleep_for(kStepPause);
    return done;
}

bool XDisplay::Click(const std::string& window, int x, int y)
{
    // Coordinates count from the window's top left corner. The click has no position of its own
    // and lands where the pointer is, so it is sent only after a successful move.
    bool done = Xdotool({"mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y)}) &&
                Xdotool({"click", "1"});
    std::this_thread::sleep_for(kStepPause);
    return done;
}

bool XDisplay::Screenshot(const std::string& path)
{
    RunOptions options;
    options.env = {{"DISPLAY", name_}};
    return RunProcess({kImport, "-window", "root", path}, options).exitCode == 0;
}

std::string XDisplay::Pixels(const std::string& png, int left, int top, int width, int height)
{
    // ImageMagick wants size, then offset: left 10, top 20, width 100, height 50 becomes
    // "100x50+10+20".
    std::string crop = std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(left) + "+" +
                       std::to_string(top);
    // "rgb:-" writes headerless pixels to standard output, which RunProcess collects unchanged,
    // zero bytes included. At 8 bits per channel a 100x50 area gives 15000 bytes.
    return RunProcess({kConvert, png, "-crop", crop, "+repage", "rgb:-"}).out;
}

}  // namespace testsupport
