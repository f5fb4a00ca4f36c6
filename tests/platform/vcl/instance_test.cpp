// One running instance: a later start finds the first one and asks it to come to the top;
// runs with drives of their own never see each other.
#include "platform/vcl/forms.h"
#include "platform/vcl/instance.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vcl;

TEST(SingleInstance, ALaterStartFindsTheFirstAndRaisesItsMainForm)
{
    testsupport::DriveSandbox drive;
    ASSERT_FALSE(PreviousInstanceRunning("tarnwick")) << "the first instance takes the lock";
    EXPECT_TRUE(testsupport::FileExists(drive.host("WINDOWS/tarnwick.instance")));

    // The later instance runs beside the message loop of the first one.
    std::atomic<int> later{-1};
    std::thread second([&] {
        bool running = PreviousInstanceRunning("tarnwick");
        bool raised = running && BringPreviousInstanceToTop("tarnwick");
        later = (running ? 1 : 0) + (raised ? 2 : 0);
    });
    bool done = WaitUntil([&] { return later >= 0; }, 10000);
    second.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(later, 3) << "found, and the first instance answered the raise request";
}

TEST(SingleInstance, AnotherDriveIsAnotherWorld)
{
    testsupport::DriveSandbox first;
    ASSERT_FALSE(PreviousInstanceRunning("ebbtest"));
    testsupport::DriveSandbox second;
    EXPECT_FALSE(PreviousInstanceRunning("ebbtest")) << "the lock of drive C: elsewhere is not seen";
}
