// Module About: the about box form with the product texts and the machine's facts.
#pragma once

#include "platform/vcl/buttons.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

#include <cstdint>
#include <string>

// 'TAboutBox' - the form AboutBox. Built with the photo (server, 298 x 358) or without it
// (client, 298 x 313, panel 93 high, everything below the panel 48 pixels higher).
class TAboutBox : public vcl::TForm {
public:
    TAboutBox(vcl::TComponent* AOwner, bool withPhoto);

    vcl::TPanel* Panel1;
    vcl::TImage* ProgramIcon;
    vcl::TLabel* ProductName;
    vcl::TLabel* Version;
    vcl::TLabel* Copyright;
    vcl::TLabel* Comments;
    vcl::TImage* IFoto = nullptr;
    vcl::TLabel* Label8;
    vcl::TLabel* UserName;
    vcl::TLabel* Label10;
    vcl::TLabel* CompanyName;
    vcl::TLabel* Label1;
    vcl::TLabel* WinVersion;
    vcl::TLabel* Label2;
    vcl::TLabel* DosVersion;
    vcl::TLabel* Label3;
    vcl::TLabel* Coprocessor;
    vcl::TLabel* Label4;
    vcl::TLabel* CPU;
    vcl::TLabel* Label5;
    vcl::TLabel* FreeMemory;
    vcl::TLabel* Label6;
    vcl::TLabel* FreeResources;
    vcl::TLabel* Label9;
    vcl::TLabel* FreeDisk;
    vcl::TButton* Button1;

    void Button1Click(vcl::TObject* Sender);
};

// The texts of the fact labels.
std::string VersionText(int major, int minor);           // "3.10", "5.0"
std::string FreeMemoryText(std::int64_t freeBytes);      // bytes div 1000, " KB"
std::string FreeDiskText(std::int64_t freeBytes);        // bytes div 1000000, " MB"; -1: "0 MB"
