// Fixture of the engine tests: a spool directory, a queue table and an in-process server.
#include "tests/server/engine_fixture.h"

#include "platform/win/paths.h"
#include "server/logs.h"

#include <sys/stat.h>

#include <chrono>

namespace enginetest {

using namespace std::chrono_literals;

// The settings are globals shared by the whole test program, so each test sets them anew. Both
// directories are made on the host side of the sandbox drive, because the spool and log paths
// below point into them.
void EngineFixture::SetUp()
{
    ::mkdir(drive.host("SPOOL").c_str(), 0755);
    ::mkdir(drive.host("LPD").c_str(), 0755);
    SpoolDir = "C:\\SPOOL";
    ProgramDir = "C:\\LPD";
    HostsLpdPath = ProgramDir + "\\hosts.lpd";
    LogPath = SpoolDir + "\\tarnwick.log";
    DebugPath = SpoolDir + "\\debug.log";
    UseHostsLpd = false;
    UseLogFile = true;
    DebugLevel = 0;
    // Queues are numbered from 1, so the loop includes kQueueCount itself; a queue defined by an
    // earlier test is wiped here.
    for (int q = 1; q <= kQueueCount; ++q)
        QueueTable[q] = QueueDefinition{};
    server = std::make_unique<EngineServer>();
}

void EngineFixture::TearDown()
{
    // The logs lie on the sandbox drive, a member that is destroyed only after TearDown, so they
    // are closed while their directory still exists.
    server.reset();
    ConnectionLog.Close();
    DebugFile.Close();
    DebugLevel = 0;
}

std::string EngineFixture::Host(const std::string& windowsPath)
{
    return win::HostPath(windowsPath);
}

QueueDefinition& EngineFixture::Define(int q, const std::string& name)
{
    QueueTable[q] = QueueDefinition{};
    QueueTable[q].name = name;
    return QueueTable[q];
}

std::unique_ptr<TestClient> EngineFixture::Connect()
{
    // Has to be read before the client connects, since the accept fills this slot and the next
    // lookup would give another.
    lastSlot = FindFreeSlot();   // the slot the accept takes
    auto client = std::make_unique<TestClient>(server->port());
    // The system completes a connect from the listen backlog before the server accepts it, so only
    // a change of this counter shows the accept. After 3000 ms the client is returned all the
    // same.
    int before = ConnectionsServed;
    server->PumpUntil([&] { return ConnectionsServed != before; }, 3000ms);
    return client;
}

std::string EngineFixture::Exchange(TestClient& client, const std::string& bytes)
{
    client.Send(bytes);
    // One round of events, ended early by the first one; the Receive after it waits its full 20 ms
    // unless the stream ends.
    server->Pump(1000ms);
    return client.Receive(20ms);
}

void EngineFixture::RunSteps(TestClient& client, const std::vector<Step>& steps)
{
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(Exchange(client, steps[i].send), steps[i].answer) << "after step " << i;
}

int EngineFixture::BusySlot()
{
    // With several busy slots the highest number wins.
    int found = -1;
    for (int slot = 1; slot <= 5; ++slot)
        if (Slots[slot].ConnectionHandle != -1)
            found = slot;
    return found;
}

}  // namespace enginetest
