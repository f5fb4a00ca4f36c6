// The client's window in process for tests of its operations: a fresh start on a settings file
// that points at a test server, the user's steps (texts typed into the controls, a button
// pressed) and what the window shows afterwards.
#pragma once

#include "client/lpr_session.h"
#include "client/umain.h"
#include "client/usetup.h"
#include "tests/client/client_sandbox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// 'Session()' - the operations of the window under test, with their working values.
inline LprSession& Session()
{
    return *FMain->Session;
}

class ClientWindow : public ::testing::Test, public ClientSandbox {
protected:
    static constexpr int kWaitMs = 10000;   // how long one operation may take here

    std::unique_ptr<vcl::ScopedMessageBoxes> boxes = std::make_unique<vcl::ScopedMessageBoxes>();

    // The operations' working values are the new window's session's; the job id is reset.
    ClientWindow() { JobId.clear(); }

    ~ClientWindow() override
    {
        delete FSetup;
        FSetup = nullptr;
        delete FMain;
        FMain = nullptr;
        boxes.reset();
    }

    // 'Settings()' - ebbstone.ini for a server on 127.0.0.1 at this port, queue lp, user guest,
    // with further lines of the sections client, control and others.
    static std::string Settings(int port, const std::string& client = "", const std::string& control = "",
                                const std::string& others = "")
    {
        return "[client]\r\nport=" + std::to_string(port) + "\r\nserver=127.0.0.1\r\nqueue=lp\r\nuser=guest\r\n" +
               client + "[control]\r\n" + control + "[others]\r\n" + others;
    }

    // 'Start()' - the window and the setup dialog, as the main block creates them.
    void Start(const std::string& settings)
    {
        testsupport::WriteFile(ini(), settings);
        vcl::Application->CreateForm(FMain);
        vcl::Application->CreateForm(FSetup);
    }

    // 'Type()' - the user's texts in the combo boxes and the file field.
    static void Type(vcl::TComboBox* box, const std::string& text) { box->SetText(text); }

    // 'Idle()' - the operation has ended: the buttons are back.
    static bool Idle() { return FMain->BLpr->Enabled() && !FMain->ClientSocket1->Connected(); }
    static bool WaitIdle(int timeoutMs = kWaitMs)
    {
        return vcl::WaitUntil([] { return Idle(); }, timeoutMs);
    }

    // 'Press()' - a button, then the loop until the operation has ended.
    static bool Press(vcl::TButton* button, int timeoutMs = kWaitMs)
    {
        button->Click();
        return WaitIdle(timeoutMs);
    }

    static std::vector<std::string> Memo() { return FMain->memorec->Lines().ToVector(); }
    static std::string Status() { return FMain->status->Sections(0)->Text(); }

    // 'Print()' - the file into the file field, then LP&R until the job has ended.
    bool Print(const std::string& path, int timeoutMs = kWaitMs)
    {
        FMain->EFile->SetText(path);
        return Press(FMain->BLpr, timeoutMs);
    }

    std::vector<std::string> BoxTexts() const { return boxes->Texts(); }
};
