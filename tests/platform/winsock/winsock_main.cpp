// Test main of the socket component tests: an application object on whose event loop the
// components run; an exception leaving a handler is caught in notify and recorded.
#include "tests/platform/winsock/winsock_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Set here too, since test discovery runs the binary outside ctest's environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    sockettest::TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
