// Module Usetup of EBBSTONE: the setup dialog FSetup, where the user changes the client's
// settings: the server, port, queue and user, deleting a sent file, and the control file's options.
#pragma once

#include "platform/vcl/vcl.h"

// 'TFSetup' - the client's setup dialog, created hidden at start and shown modally by the main
// window's Setup button. OK takes its values, Save takes and writes them, Cancel takes none.
class TFSetup : public vcl::TForm {
public:
    explicit TFSetup(vcl::TComponent* AOwner);

    // The server, the queue, the user and the port, and deleting a sent file.
    vcl::TLabel* LServer;
    vcl::TEdit* EServer;
    vcl::TLabel* LUser;
    vcl::TEdit* EUser;
    vcl::TLabel* LQueue;
    vcl::TEdit* EQueue;
    vcl::TLabel* LPort;
    vcl::TSpinEdit* SEPort;
    vcl::TCheckBox* CBDeleteafterprinted;

    // The control file's options, in their raised frame under the heading.
    vcl::TLabel* LControlFile;
    vcl::TPanel* PControlFile;
    vcl::TCheckBox* CBBannerPage;
    vcl::TCheckBox* CBSendMail;
    vcl::TLabel* Lclass;
    vcl::TEdit* Eclass;
    vcl::TLabel* LTitle;
    vcl::TEdit* ETitle;
    vcl::TLabel* LJobName;
    vcl::TEdit* EJobName;
    vcl::TLabel* LIndent;
    vcl::TSpinEdit* SEIndent;
    vcl::TLabel* LWidth;
    vcl::TSpinEdit* SEWidth;
    vcl::TLabel* LRfont;
    vcl::TEdit* ERfont;
    vcl::TLabel* LIFont;
    vcl::TEdit* EIFont;
    vcl::TLabel* LBFont;
    vcl::TEdit* EBFont;
    vcl::TLabel* LSFont;
    vcl::TEdit* ESFont;
    vcl::TRadioGroup* RGFileFormat;

    // The closing buttons, left to right.
    vcl::TButton* BSave;
    vcl::TButton* BCancel;
    vcl::TButton* BOk;

    // Event handlers.
    void FormActivate(vcl::TObject* Sender);
    void CBBannerPageClick(vcl::TObject* Sender);
    void RGFileFormatClick(vcl::TObject* Sender);
    void BOkClick(vcl::TObject* Sender);
    void BSaveClick(vcl::TObject* Sender);
    void BCancelClick(vcl::TObject* Sender);

    // 'TakeSetupValues()' - the controls' values into the settings in memory.
    void TakeSetupValues();
    // 'UpdateControlFields()' - which option fields show, by the banner box and the file format.
    void UpdateControlFields();

private:
    void ShowBannerFields();
};

extern TFSetup* FSetup;
