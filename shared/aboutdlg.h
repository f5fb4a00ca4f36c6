// Module Aboutdlg: the about-dialog component a main window holds with its product texts.
#pragma once

#include "platform/vcl/classes.h"
#include "platform/win/types.h"

#include <string>

// 'TAboutBoxDlg' - the four product texts and ShowAbout, which shows the about box (module
// About) with them and the facts of this machine, modally, and releases it when it closes.
class TAboutBoxDlg : public vcl::TComponent {
public:
    explicit TAboutBoxDlg(vcl::TComponent* AOwner) : vcl::TComponent(AOwner) {}

    std::string ProductName;
    std::string Version;
    std::string Copyright;
    std::string Comments;
    bool ShowPhoto = false;   // the server's box shows the picture IFoto, the client's does not

    // 'ShowAbout()' - returns when the operator has closed the box.
    void ShowAbout();

private:
    // Working fields kept between showings.
    UINT userModule_ = 0;
    char buffer_[30] = {};
    WORD winVersion_ = 0;
    WORD dosVersion_ = 0;
    DWORD winFlags_ = 0;
};
