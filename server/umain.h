// Module Umain of TARNWICK: the main window TFMain with its controls, menus and handlers, the
// start-up, Restart and close of the service, the handlers of the listening socket's events
// and the idle sweep's timer.
#pragma once

#include "platform/vcl/vcl.h"
#include "platform/winsock/sockets.h"
#include "shared/aboutdlg.h"

#include <string>

// 'TFMain' - the server's main window.
class TFMain : public vcl::TForm {
public:
    explicit TFMain(vcl::TComponent* AOwner);
    ~TFMain() override;

    // Controls, as the window shows them.
    vcl::THeaderControl* Status;
    vcl::TLabel* LConexiones;
    vcl::TEdit* EConexiones;
    vcl::TLabel* LPort;
    vcl::TEdit* EPort;
    vcl::TLabel* LServername;
    vcl::TEdit* EServername;
    vcl::TLabel* LLastclient;
    vcl::TEdit* ELastclient;
    vcl::TLabel* Lsocketversion;
    vcl::TEdit* Esocketversion;
    vcl::TLabel* LSpoolerJobs;
    vcl::TEdit* ESpoolerJobs;
    vcl::TButton* BRestart;
    vcl::TButton* BSetup;
    vcl::TBitBtn* BExit;
    TAboutBoxDlg* AboutBoxDlg1;
    vcl::TTimer* Timer1;

    // The menu bar.
    vcl::TMainMenu* MainMenu1;
    vcl::TMenuItem* MIServer;
    vcl::TMenuItem* MIRestart;
    vcl::TMenuItem* MISetup;
    vcl::TMenuItem* N1;
    vcl::TMenuItem* MIClose;
    vcl::TMenuItem* MILog;
    vcl::TMenuItem* MIViewLog;
    vcl::TMenuItem* MIClearLog;
    vcl::TMenuItem* MIUtils;
    vcl::TMenuItem* MIEnableSpooler;
    vcl::TMenuItem* N2;
    vcl::TMenuItem* MIPanelControl;
    vcl::TMenuItem* MIHelp;
    vcl::TMenuItem* MITopics;
    vcl::TMenuItem* MIAbout;

    // The listening socket and its accepted connections (replaced at every Restart).
    winsock::TServerSocket* ServerSocket = nullptr;

    // Window events.
    void FormCreate(vcl::TObject* Sender);
    void FormCloseQuery(vcl::TObject* Sender, bool& CanClose);
    void BRestartClick(vcl::TObject* Sender);
    void BSetupClick(vcl::TObject* Sender);
    void BExitClick(vcl::TObject* Sender);
    void MIRestartClick(vcl::TObject* Sender);
    void MISetupClick(vcl::TObject* Sender);
    void MICloseClick(vcl::TObject* Sender);
    void MIViewLogClick(vcl::TObject* Sender);
    void MIClearLogClick(vcl::TObject* Sender);
    void MIEnableSpoolerClick(vcl::TObject* Sender);
    void MIPanelControlClick(vcl::TObject* Sender);
    void MITopicsClick(vcl::TObject* Sender);
    void MIAboutClick(vcl::TObject* Sender);
    void WMWinIniChange(vcl::TMessage& Msg) override;
    void WMSpoolerStatus(vcl::TMessage& Msg) override;

    // The idle time-out sweep, on every tick of Timer1.
    void Timer1Timer(vcl::TObject* Sender);

    // Socket events of ServerSocket.
    void ServerAccept(vcl::TObject* Sender, winsock::TSocket* Socket);
    void ServerDisconnect(vcl::TObject* Sender, winsock::TSocket* Socket);
    void ServerInfo(vcl::TObject* Sender, winsock::TSockInfo icode, winsock::TSocket* Socket);
    void ServerWrite(vcl::TObject* Sender, winsock::TSocket* Socket);
    void ServerRead(vcl::TObject* Sender, winsock::TSocket* Socket);

    // The start of the listening socket, at start-up and at Restart.
    void StartServer();
};

extern TFMain* FMain;
