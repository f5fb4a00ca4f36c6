// Fixture of the engine tests: a spool directory, a queue table and an in-process server on
// loopback, with a client whose every Send the server takes as one read.
#pragma once

#include "server/connection_table.h"
#include "server/settings.h"
#include "tests/server/engine_harness.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace enginetest {

// 'Step' - one read the client sends and the bytes the server answers to it.
struct Step {
    std::string send;
    std::string answer;
};

class EngineFixture : public ::testing::Test {
protected:
    testsupport::DriveSandbox drive;   // C: of this test
    std::unique_ptr<EngineServer> server;

    void SetUp() override;
    void TearDown() override;

    // 'Host()' - the host path of a Windows path.
    static std::string Host(const std::string& windowsPath);
    // 'Define()' - queue q of the table.
    QueueDefinition& Define(int q, const std::string& name);
    // 'Connect()' - a client whose connection the server has accepted.
    std::unique_ptr<TestClient> Connect();
    // 'Exchange()' - sends one read and returns what the server answered to it.
    std::string Exchange(TestClient& client, const std::string& bytes);
    // 'RunSteps()' - every step's answer, checked in order.
    void RunSteps(TestClient& client, const std::vector<Step>& steps);
    // 'BusySlot()' - the number of the one busy slot (the accepted connection), or -1.
    static int BusySlot();
    int lastSlot = -1;   // the slot the latest accepted connection took
};

}  // namespace enginetest
