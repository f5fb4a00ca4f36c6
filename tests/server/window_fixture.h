// Fixture of the tests of the server's windows: the main window and the setup dialog as the
// main block creates them, on a drive, in a current directory and with a port of their own.
#pragma once

#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "server/logs.h"
#include "server/umain.h"
#include "server/usetup.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

// 'ProgramWindows' - every message box recorded (and answered as the test says); at the end
// the windows are freed, the log files closed and the current directory restored.
class ProgramWindows : public ::testing::Test {
protected:
    testsupport::DriveSandbox drive;
    testsupport::TempDir cwd;
    std::filesystem::path oldCwd = std::filesystem::current_path();
    int port = testsupport::FreePort();
    std::unique_ptr<vcl::ScopedMessageBoxes> boxes = std::make_unique<vcl::ScopedMessageBoxes>();

    ProgramWindows() { std::filesystem::current_path(cwd.path()); }

    ~ProgramWindows() override
    {
        delete FSetup;
        FSetup = nullptr;
        delete FMain;
        FMain = nullptr;
        boxes.reset();
        ConnectionLog.Close();
        DebugFile.Close();
        std::filesystem::current_path(oldCwd);
    }

    // 'CreateWindows()' - the settings file in the current directory, then the main window and
    // the setup dialog.
    void CreateWindows(const std::string& ini)
    {
        testsupport::WriteFile(cwd / "tarnwick.ini", ini);
        vcl::Application->CreateForm(FMain);
        vcl::Application->CreateForm(FSetup);
    }
};
