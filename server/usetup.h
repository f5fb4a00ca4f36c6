// Module Usetup of TARNWICK: the setup dialog FSetup, shown modally by the main window.
#pragma once

#include "platform/vcl/vcl.h"

// 'TFSetup' - the server's setup dialog.
class TFSetup : public vcl::TForm {
public:
    explicit TFSetup(vcl::TComponent* AOwner);

    vcl::TBitBtn* BCancel;
    vcl::TButton* BOk;

    void BOkClick(vcl::TObject* Sender);
    void BCancelClick(vcl::TObject* Sender);
};

extern TFSetup* FSetup;
