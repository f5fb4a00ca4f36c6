// A fresh start of the client for a test: its module values as the program starts with them,
// on a drive and in a current directory of the test's own (where ebbstone.ini is found first).
#pragma once

#include "client/control_file.h"
#include "client/settings.h"
#include "tests/support/private_network.h"
#include "tests/support/test_support.h"

#include <filesystem>
#include <string>

// The client's connections go out from the reserved ports 721 to 731 (as root), and each one
// that the client closes first keeps its port in TIME_WAIT for a minute: in a network of its
// own (entered before anything starts) a client test program takes none of them from other
// programs, nor they from it.
inline const bool kPrivateNetwork = testsupport::EnterPrivateNetwork();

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
