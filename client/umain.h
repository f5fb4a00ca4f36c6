// Module Umain of EBBSTONE: the main window TFMain with its controls and handlers, the start-up,
// the file chooser, Setup, About and Exit, the remembered combo lists and the operation buttons.
#pragma once

#include "client/lpr_session.h"
#include "client/operations_view.h"
#include "client/socket_link.h"
#include "platform/vcl/vcl.h"
#include "platform/winsock/sockets.h"
#include "shared/aboutdlg.h"

#include <cstdint>
#include <memory>
#include <string>

// 'TFMain' - the client's main window. Its operation buttons and the events of ClientSocket1
// are handed on to its session, which shows what it does on the window's controls.
class TFMain : public vcl::TForm {
public:
    explicit TFMain(vcl::TComponent* AOwner);
    ~TFMain() override;

    // Controls, from top to bottom.
    vcl::THeaderControl* status;
    vcl::TGauge* Gauge1;
    vcl::TLabel* LServer;
    vcl::TComboBox* CBServer;
    vcl::TLabel* LQueue;
    vcl::TComboBox* CBQueue;
    vcl::TLabel* LUser;
    vcl::TComboBox* CBUser;
    vcl::TLabel* LJobID;
    vcl::TComboBox* CBJobID;
    vcl::TButton* BFile;
    vcl::TEdit* EFile;
    vcl::TMemo* memorec;
    vcl::TButton* BRemove;
    vcl::TButton* BStartQueue;
    vcl::TButton* Bshortlpq;
    vcl::TButton* Blonglpq;
    vcl::TButton* BLpr;
    vcl::TButton* BExit;
    vcl::TButton* BAbout;
    vcl::TButton* BSetup;

    // Components without a place on the window.
    std::unique_ptr<winsock::TClientSocket> ClientSocket1;
    TAboutBoxDlg* AboutBoxDlg1;
    std::unique_ptr<vcl::TOpenDialog> OpenDialog1;
    vcl::TTimer* PrintedAckTimer;   // bounds the wait for the server's acknowledgement of the data

    // The operations, over ClientSocket1 and on the controls above.
    std::unique_ptr<ClientSocketLink> ClientSocket1Link;
    std::unique_ptr<OperationsView> View;
    std::unique_ptr<LprSession> Session;

    // Window events.
    void FormCreate(vcl::TObject* Sender);
    void FormShow(vcl::TObject* Sender);
    void BFileClick(vcl::TObject* Sender);
    void BSetupClick(vcl::TObject* Sender);
    void BAboutClick(vcl::TObject* Sender);
    void BExitClick(vcl::TObject* Sender);

    // The five operations.
    void BLprClick(vcl::TObject* Sender);
    void BshortlpqClick(vcl::TObject* Sender);
    void BlonglpqClick(vcl::TObject* Sender);
    void BRemoveClick(vcl::TObject* Sender);
    void BStartQueueClick(vcl::TObject* Sender);

    // Events of ClientSocket1.
    void ClientSocket1Connect(vcl::TObject* Sender, winsock::TSocket* Socket);
    void ClientSocket1Disconnect(vcl::TObject* Sender, winsock::TSocket* Socket);
    void ClientSocket1Read(vcl::TObject* Sender, winsock::TSocket* Socket);
    void ClientSocket1TimeOut(vcl::TObject* Sender, winsock::TSocket* Socket);
    void ClientSocket1Write(vcl::TObject* Sender, winsock::TSocket* Socket);
    void ClientSocket1Info(vcl::TObject* Sender, winsock::TSockInfo icode, winsock::TSocket* Socket);

    // 'PrintedAckTimerTimer()' - the server did not acknowledge the data file in time.
    void PrintedAckTimerTimer(vcl::TObject* Sender);

    // 'AppendServerText()' - a piece of the server's text (at most 255 bytes) into memorec:
    // it continues the last line, LF ends a line, a line holds at most 255 characters.
    void AppendServerText(const std::string& Text);

    // 'RememberComboTexts()' - the texts of CBServer, CBQueue, CBUser and CBJobID, each added
    // to the end of its list when no entry equals it (letter case of A to Z aside).
    void RememberComboTexts();
    // 'EnableOperationButtons()' / 'DisableOperationButtons()' - the five operation buttons
    // together; File, Setup, About and Exit stay enabled.
    void EnableOperationButtons();
    void DisableOperationButtons();
};

extern TFMain* FMain;

// Working values of the main window.
extern std::string LocalHost;    // the local host name, read when the window is first shown
extern bool SetupCancelled;      // the last showing of the setup dialog ended with Cancel

// 'ShortHostName()' - a host name up to, not including, its first "."; all of it without a
// "."; empty when it begins with ".".
std::string ShortHostName(const std::string& hostName);
