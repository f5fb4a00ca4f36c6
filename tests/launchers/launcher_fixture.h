// Running the launcher programs in a drive sandbox, with their settings files and logs.
#pragma once

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

// 'LauncherTest' - a C: drive of its own (with C:\WINDOWS and C:\SPOOL) for the launcher programs.
class LauncherTest : public ::testing::Test {
protected:
    LauncherTest();

    // 'Host()' - the host path of a path relative to the root of C:.
    std::string Host(const std::string& relative) const { return drive_.host(relative); }

    // 'WriteSettings()' - a settings file in C:\WINDOWS, where the launchers find it.
    void WriteSettings(const std::string& name, const std::string& text);

    // 'Job()' - a job file C:\SPOOL\<name> with the bytes; gives its Windows path.
    std::string Job(const std::string& name, const std::string& bytes);

    // 'Launch()' - runs a launcher with the words; 'env' is added to its environment. Without
    // a private scheduler the launcher is pointed at none (so it never reaches the host's).
    testsupport::ProcessResult Launch(const std::string& program, const std::vector<std::string>& words,
                                      const std::map<std::string, std::string>& env = {}) const;

    // 'LogOf()' - the text of a log file relative to the root of C: ("" when it does not exist).
    std::string LogOf(const std::string& relative) const;

private:
    testsupport::DriveSandbox drive_;
};
