// The setup dialog beside the running main window: the printer list follows WIN.INI changes
// (also while the dialog is shown, and when a printer is added to the print system), a queue
// that the operator adds and saves prints the next job through its launcher to CUPS, and OK on
// the bundled settings file keeps what it means.
#include "server/usetup.h"

#include "platform/vcl/inifiles.h"
#include "server/connection_table.h"
#include "server/logs.h"
#include "server/settings.h"
#include "server/umain.h"
#include "tests/support/background_program.h"
#include "tests/support/cups_fixture.h"
#include "tests/support/private_network.h"
#include "tests/server/window_fixture.h"
#include "tests/support/test_support.h"

#include <QComboBox>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <sstream>

using namespace testsupport;

namespace {

constexpr int kWait = 20000;   // milliseconds a printer or a job may take to appear

constexpr char kWinIni[] = "[devices]\r\nOffice Laser 3=HPPCL5E,LPT1:\r\n";

// 'Pick()' - what the operator's choice of an entry of a list does.
void Pick(vcl::TComboBox* box, int index)
{
    box->Combo()->setCurrentIndex(index);
    emit box->Combo()->activated(index);
}

bool Holds(const vcl::TComboBox* box, const std::string& entry)
{
    return box->Items().IndexOf(entry) >= 0;
}

// The main window and the setup dialog as the program creates them, on a drive and in a
// current directory of their own; no print system unless a case starts one first.
class SetupBesideMainWindow : public ProgramWindows {
protected:
    SetupBesideMainWindow()
    {
        std::filesystem::create_directories(drive.host("WINDOWS"));
        WriteFile(drive.host("WINDOWS/WIN.INI"), kWinIni);
    }

    // 'Start()' - the settings file (setup not blocked), then the two windows.
    void Start()
    {
        CreateWindows("[server]\r\nport=" + std::to_string(port) +
                      "\r\nspooldir=C:\\SPOOL\r\nblockedsetup=0\r\nshowclosedialog=0\r\n"
                      "[queue1]\r\nname=lp\r\n");
    }

    // 'SetupAnd()' - the main window's Setup button; while the dialog is shown, the operator's
    // steps, which end with a button (the dialog is cancelled when they do not close it).
    void SetupAnd(const std::function<void()>& steps)
    {
        bool shown = false;
        QTimer::singleShot(0, [&] {
            shown = FSetup->Modal();
            steps();
            if (FSetup->ModalResult() == vcl::mrNone)
                FSetup->SetModalResult(vcl::mrCancel);
        });
        FMain->BSetup->Click();
        EXPECT_TRUE(shown);
        EXPECT_FALSE(FSetup->Visible());
    }
};

class WithoutPrintSystem : public SetupBesideMainWindow {
protected:
    ScopedEnv noCups{"CUPS_SERVER", drive.host("no-cups.sock")};
};

struct Section {
    const char* name;
    const char* section;   // null: no section name at all
    bool refreshes;
};

TEST_F(WithoutPrintSystem, AChangeOfThePrinterSectionsOrOfAnUnnamedOneRefreshesThePrinterList)
{
    Start();
    const Section cases[] = {
        {"devices", "devices", true},   {"Devices", "Devices", true}, {"PrinterPorts", "PrinterPorts", true},
        {"empty name", "", true},       {"no name", nullptr, true},   {"windows", "windows", false},
        {"intl", "intl", false},
    };
    for (const Section& c : cases) {
        SCOPED_TRACE(c.name);
        FSetup->CBPrinters->Items().Clear();
        FSetup->CBPrinters->Items().Add("stale");
        FSetup->CBPrinters->SetItemIndex(0);
        FMain->Perform(vcl::WM_WININICHANGE, 0, reinterpret_cast<std::intptr_t>(c.section));
        if (c.refreshes)
            EXPECT_EQ(FSetup->CBPrinters->Items().ToVector(),
                      (std::vector<std::string>{"NONE", "Office Laser 3 on LPT1:"}));
        else
            EXPECT_EQ(FSetup->CBPrinters->Items().ToVector(), std::vector<std::string>{"stale"});
    }
}

TEST_F(WithoutPrintSystem, APrinterAddedWhileTheDialogIsShownAppearsAndTheSelectionStays)
{
    Start();
    QueueTable[1].driver = "Office Laser 3";
    QueueTable[1].port = "LPT1:";
    SetupAnd([&] {
        ASSERT_EQ(FSetup->CBPrinters->ItemIndex(), 1);
        WriteFile(drive.host("WINDOWS/WIN.INI"), "[devices]\r\nNew Jet=JET,LPT3:\r\nOffice Laser 3=HPPCL5E,LPT1:\r\n");
        vcl::PostWinIniChange("PrinterPorts");
        EXPECT_TRUE(vcl::WaitUntil([&] { return Holds(FSetup->CBPrinters, "New Jet on LPT3:"); }, kWait));
        EXPECT_EQ(FSetup->CBPrinters->Text(), "Office Laser 3 on LPT1:");
        FSetup->BCancel->Click();
    });
}

TEST_F(SetupBesideMainWindow, APrinterAddedToThePrintSystemAppearsInTheShownDialog)
{
    REQUIRE_CUPS_SCHEDULER(cups);   // before the first window, so that the watch asks it
    cups->RemoveQueue("setup_added");
    Start();
    SetupAnd([&] {
        EXPECT_FALSE(Holds(FSetup->CBPrinters, "setup_added on CUPS:setup_added"));
        ASSERT_TRUE(cups->AddQueue("setup_added"));
        EXPECT_TRUE(vcl::WaitUntil([&] { return Holds(FSetup->CBPrinters, "setup_added on CUPS:setup_added"); }, kWait))
            << FSetup->CBPrinters->Items().Text();
        EXPECT_EQ(FSetup->CBPrinters->Items()[0], "NONE");
        EXPECT_EQ(FSetup->CBPrinters->Items()[1], "Office Laser 3 on LPT1:");
        FSetup->BCancel->Click();
    });
}

TEST_F(SetupBesideMainWindow, AQueueAddedInTheDialogPrintsTheNextJobThroughItsLauncher)
{
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("setup_e2e"));
    Start();
    const std::string launcher = Program("dx_bin");
    const std::string printer = "setup_e2e on CUPS:setup_e2e";

    // The operator: queue 2, its name, the launcher from the chooser, the printer, OK.
    vcl::SetOpenDialogHook([&](const vcl::OpenDialogRequest&) { return std::optional<std::string>(launcher); });
    SetupAnd([&] {
        Pick(FSetup->CBQueues, 1);
        FSetup->EName->SetText("office");
        FSetup->BLaunch->Click();
        FSetup->CBPrinters->SetItemIndex(FSetup->CBPrinters->Items().IndexOf(printer));
        ASSERT_EQ(FSetup->CBPrinters->Text(), printer);
        FSetup->BOk->Click();
    });
    vcl::SetOpenDialogHook({});
    EXPECT_EQ(QueueTable[2].name, "office");

    // The next job for the queue, sent by rlpr, comes out of the CUPS queue byte for byte.
    std::string bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += static_cast<char>(i % 253);
    bytes += "\f\r\n";
    WriteFile(cwd / "job.prn", bytes);
    auto sent = std::async(std::launch::async, [&] {
        return RunProcess({"/usr/bin/rlpr", "-N", "-Poffice@127.0.0.1", "--port=" + std::to_string(port),
                           cwd / "job.prn"});
    });
    ASSERT_TRUE(vcl::WaitUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                               kWait));
    ProcessResult result = sent.get();
    ASSERT_EQ(result.exitCode, 0) << result.err;
    ASSERT_TRUE(vcl::WaitUntil([&] { return !cups->Jobs("setup_e2e").empty(); }, kWait));
    EXPECT_EQ(cups->Jobs("setup_e2e")[0].bytes, bytes);

    // tarnwick.ini holds the queue.
    vcl::TIniFile ini(SettingsPath);
    EXPECT_EQ(ini.ReadString("queue2", "name", ""), "office");
    EXPECT_EQ(ini.ReadString("queue2", "launch", ""), launcher);
    EXPECT_EQ(ini.ReadString("queue2", "driver", ""), "setup_e2e");
    EXPECT_EQ(ini.ReadString("queue2", "port", ""), "CUPS:setup_e2e");
    EXPECT_EQ(ini.ReadString("queue1", "name", ""), "lp");
    EXPECT_TRUE(boxes->Shown().empty());
}

// 'SettingKeys()' - the sections and keys of a settings file, in their order.
std::vector<std::pair<std::string, std::string>> SettingKeys(const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> keys;
    std::string section;
    std::istringstream lines(ReadFile(path));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.starts_with('['))
            section = line.substr(1, line.find(']') - 1);
        else if (std::size_t eq = line.find('='); eq != std::string::npos && !line.starts_with(';'))
            keys.emplace_back(section, line.substr(0, eq));
    }
    return keys;
}

TEST_F(SetupBesideMainWindow, OkWithoutAnEditKeepsTheBundledSettingsAndRestartListensOnTheirPort)
{
    REQUIRE_PRIVATE_NETWORK();   // the bundled port, 515, free for this test
    REQUIRE_CUPS_SCHEDULER(cups);
    ASSERT_TRUE(cups->AddQueue("PDF"));   // the bundled queue's printer, here capturing its jobs
    ScopedEnv path("PATH", std::string(SUITE_BIN_DIR) + ":" + std::getenv("PATH"));   // qx_bin
    const std::string bundled = SourcePath("data/tarnwick.ini");
    std::filesystem::copy_file(bundled, cwd / "tarnwick.ini");
    vcl::Application->CreateForm(FMain);
    vcl::Application->CreateForm(FSetup);
    ASSERT_EQ(FMain->Status->Sections(1)->Text(), "Server is up.");
    const QueueDefinition queue = QueueTable[1];

    SetupAnd([&] {
        EXPECT_EQ(FSetup->SEPort->Value(), 515);
        EXPECT_EQ(FSetup->CBPrinters->Text(), "PDF on CUPS:PDF");
        FSetup->BOk->Click();
    });

    // The saved file says what the bundled one said; the other nine queues stay unnamed.
    vcl::TIniFile before(bundled);
    vcl::TIniFile after(SettingsPath);
    for (const auto& [section, key] : SettingKeys(bundled))
        EXPECT_EQ(after.ReadString(section, key, "(missing)"), before.ReadString(section, key, "")) << section << " " << key;
    for (int q = 2; q <= 10; ++q)
        EXPECT_EQ(after.ReadString("queue" + std::to_string(q), "name", ""), "");

    // Restart listens on the same port, and the next job goes through the same queue.
    FMain->BRestart->Click();
    EXPECT_EQ(FMain->Status->Sections(1)->Text(), "Server is up.");
    EXPECT_TRUE(Accepts(515));
    EXPECT_EQ(QueueTable[1].name, queue.name);
    EXPECT_EQ(QueueTable[1].launch, queue.launch);
    EXPECT_EQ(QueueTable[1].driver, "PDF");
    EXPECT_EQ(QueueTable[1].port, "CUPS:PDF");
    auto sent = std::async(std::launch::async, [&] {
        return RunProcess({"/usr/bin/rlpr", "-N", "-Plp@127.0.0.1", SourcePath("data/sample.txt")});
    });
    ASSERT_TRUE(vcl::WaitUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                               kWait));
    ASSERT_EQ(sent.get().exitCode, 0);
    ASSERT_TRUE(vcl::WaitUntil([&] { return !cups->Jobs("PDF").empty(); }, kWait)) << cwd.path();
    EXPECT_EQ(cups->Jobs("PDF")[0].bytes, ReadFile(SourcePath("data/sample.txt")));
    EXPECT_TRUE(boxes->Shown().empty());
}

}  // namespace
