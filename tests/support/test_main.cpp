// Test main for programs without windows: runs every GoogleTest case.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Set here too, since test discovery runs the binary outside ctest's environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
