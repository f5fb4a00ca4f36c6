// A real X server for window tests: Xvfb on a display number it picks itself (so parallel runs
// never share one), real key and mouse events through xdotool, and screenshots of the screen.
// Xvfb has no window manager: windows are focused with xdotool windowfocus, not activated, and
// have no frame, so a form's client area starts right below its menu bar.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

// 'WindowGeometry' - a top-level window's place on the screen, in pixels.
struct WindowGeometry {
    int left = 0, top = 0, width = 0, height = 0;
};

class XDisplay {
public:
    // 'Start()' - a fresh Xvfb with one 1280x1024 screen; null, with the reason, where Xvfb,
    // xdotool or ImageMagick's import is missing or the server does not come up.
    static std::unique_ptr<XDisplay> Start(std::string* whyNot = nullptr);
    ~XDisplay();
    XDisplay(const XDisplay&) = delete;
    XDisplay& operator=(const XDisplay&) = delete;

    const std::string& Name() const { return name_; }   // ":N"
    // 'Environment()' - what a program needs to open its windows on this display (xcb, not
    // offscreen).
    std::map<std::string, std::string> Environment() const;

    // 'WaitForWindow()' - the id of the first visible window whose title matches the pattern
    // (a regular expression of xdotool search), "" when none shows within the time.
    std::string WaitForWindow(const std::string& titlePattern,
                              std::chrono::milliseconds timeout = std::chrono::seconds(15));
    // 'WaitUntilGone()' - whether no visible window of that title is left within the time.
    bool WaitUntilGone(const std::string& titlePattern,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));
    WindowGeometry Geometry(const std::string& window);

    // 'Keys()' - focuses the window, then presses the keys one after the other (xdotool names:
    // "alt", "Down", "alt+s", "Return", "Escape").
    bool Keys(const std::string& window, const std::vector<std::string>& keys);
    // 'Type()' - focuses the window, then types the text as key presses (into the focused
    // control: a field, or the file name of a file dialog).
    bool Type(const std::string& window, const std::string& text);
    // 'Click()' - moves the mouse to a point of the window and presses the left button there.
    bool Click(const std::string& window, int x, int y);

    // 'Screenshot()' - the whole screen as a PNG file.
    bool Screenshot(const std::string& path);
    // 'Pixels()' - the raw RGB bytes of a rectangle of a screenshot.
    std::string Pixels(const std::string& png, int left, int top, int width, int height);

private:
    XDisplay() = default;
    bool Xdotool(const std::vector<std::string>& words, std::string* out = nullptr);

    std::string name_;
    std::string dir_;
    pid_t pid_ = -1;
};

}  // namespace testsupport

// Skips the current test when no X server can run; else binds 'var' to one.
#define REQUIRE_X_DISPLAY(var)                                              \
    std::string var##WhyNot;                                                \
    std::unique_ptr<::testsupport::XDisplay> var =                          \
        ::testsupport::XDisplay::Start(&var##WhyNot);                       \
    if (!var)                                                               \
    GTEST_SKIP() << var##WhyNot
