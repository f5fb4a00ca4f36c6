// Test main for window tests: the class library's application object on the offscreen platform.
// Drive C: maps to a temporary folder for the run. A message box that no test expects fails the running case at once instead of waiting.
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // Set here, since test discovery runs the binary outside ctest's environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // Drive C: of the whole run is a temporary folder (the WIN.INI watch, the instance lock).
    testsupport::DriveSandbox drive;
    vcl::TApplication application(argc, argv);
    vcl::SetMessageBoxHook([](const vcl::MessageBoxRequest& box) {
        ADD_FAILURE() << "unexpected message box " << box.Caption << ": " << box.Text;
        return box.DefaultAnswer();
    });
    return RUN_ALL_TESTS();
}
