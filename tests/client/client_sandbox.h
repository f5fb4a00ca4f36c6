// A fresh start of the client for a test: its module values as the program starts with them,
// on a drive and in a current directory of the test's own (where ebbstone.ini is found first).
#pragma once

#include "client/control_file.h"
#include "client/settings.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <string>

// 'ClientSandbox' - resets the settings and the job's working values, and goes into a fresh
// current directory for its lifetime.
struct ClientSandbox {
    testsupport::DriveSandbox drive;
    testsupport::TempDir cwd;
    std::filesystem::path oldCwd = std::filesystem::current_path();

    ClientSandbox()
    {
        std::filesystem::current_path(cwd.path());
        ClientSettings = {};
        ClientSettingsPath.clear();
        ClientSettingsFile.reset();
        JobNumber = -1;
        FileToPrint = ShortHost = ControlFileName = DataFileName = "";
    }
    ~ClientSandbox()
    {
        ClientSettingsFile.reset();
        std::filesystem::current_path(oldCwd);
    }
    ClientSandbox(const ClientSandbox&) = delete;
    ClientSandbox& operator=(const ClientSandbox&) = delete;

    // 'ini()' - ebbstone.ini of the current directory.
    std::string ini() const { return cwd / "ebbstone.ini"; }
};
