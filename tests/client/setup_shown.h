// The client's setup dialog shown modally in a test: the user's steps run once it is active.
#pragma once

#include "client/usetup.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

// 'WithSetupShown()' - runs open, which shows the setup dialog modally and returns once it is
// closed; as soon as the dialog is active (its fields loaded) the user's steps run, which end it
// (it is cancelled when they do not). True when the steps ran.
inline bool WithSetupShown(const std::function<void()>& open, const std::function<void()>& steps)
{
    constexpr int kActiveWaitMs = 5000;   // how long the dialog may take to come up
    bool ran = false;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(vcl::WaitUntil([] { return FSetup->Active(); }, kActiveWaitMs));
        ran = true;
        steps();
        if (FSetup->ModalResult() == vcl::mrNone)
            FSetup->BCancel->Click();
    });
    open();
    return ran;
}
