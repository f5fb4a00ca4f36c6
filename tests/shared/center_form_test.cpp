// CenterForm: a window's outer frame in the middle of the screen, by signed 16-bit halves.
#include "shared/center_form.h"

#include <gtest/gtest.h>

TEST(CenterForm, LeftEdgeIsHalfTheRoomLeftTruncatedTowardZero)
{
    struct Case {
        int screen, window, origin;
    };
    const Case cases[] = {
        {800, 640, 80},    // a 640-pixel window on an 800-pixel screen
        {800, 803, -1},    // 3 pixels wider than the screen
        {800, 800, 0},     // exactly as wide
        {800, 801, 0},     // -1 div 2 truncates toward zero
        {600, 386, 107},
        {40000, 0, -12768},    // the difference is a 16-bit number: 40000 reads as -25536
    };
    for (const Case& c : cases)
        EXPECT_EQ(CenteredOrigin(c.screen, c.window), c.origin) << c.screen << " " << c.window;
}

TEST(CenterForm, MovesTheFormsOuterFrameAndKeepsItsSize)
{
    ASSERT_EQ(vcl::Screen->Width(), 800) << "the offscreen screen";
    struct Case {
        int outerWidth, left;
    };
    for (const Case& c : {Case{640, 80}, Case{803, -1}, Case{800, 0}}) {
        vcl::TForm form(vcl::Application);
        form.SetBorderStyle(vcl::bsSingle);
        int frameWidth = form.Width() - form.ClientWidth();
        form.SetClientSize(c.outerWidth - frameWidth, 200);
        ASSERT_EQ(form.Width(), c.outerWidth);
        CenterForm(&form);
        EXPECT_EQ(form.Left(), c.left) << c.outerWidth;
        EXPECT_EQ(form.Top(), (vcl::Screen->Height() - form.Height()) / 2);
        EXPECT_EQ(form.Width(), c.outerWidth);
        form.Show();
        EXPECT_EQ(form.Left(), c.left) << "the place holds once shown";
    }
}
