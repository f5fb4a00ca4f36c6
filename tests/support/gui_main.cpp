// Test main for window tests: the class library's application object on the offscreen platform,
// started anew for each case, so that the cases of one program can run in one process without
// one case's end of the program (or its loop's quit) reaching the next. Drive C: maps to a
// temporary folder for the run, and so does the user's settings folder (the file dialog's history
// and view stay out of the user's own). A message box that no test expects fails the running case at
// once instead of waiting.
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// 'FreshApplication' - an application object for each case: made before the case's fixture,
// freed after it.
class FreshApplication : public ::testing::EmptyTestEventListener {
public:
    FreshApplication(int& argc, char** argv) : argc_(argc), argv_(argv) {}
    void OnTestStart(const ::testing::TestInfo&) override
    {
        application_ = std::make_unique<vcl::TApplication>(argc_, argv_);
    }
    void OnTestEnd(const ::testing::TestInfo&) override { application_.reset(); }

private:
    int& argc_;
    char** argv_;
    std::unique_ptr<vcl::TApplication> application_;
};

}  // namespace

int main(int argc, char** argv)
{
    // Set here, since test discovery runs the binary outside ctest's environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // Drive C: of the whole run is a temporary folder (the WIN.INI watch, the instance lock).
    testsupport::DriveSandbox drive;
    setenv("XDG_CONFIG_HOME", drive.host("config").c_str(), 1);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshApplication(argc, argv));
    vcl::SetMessageBoxHook([](const vcl::MessageBoxRequest& box) {
        ADD_FAILURE() << "unexpected message box " << box.Caption << ": " << box.Text;
        return box.DefaultAnswer();
    });
    return RUN_ALL_TESTS();
}
