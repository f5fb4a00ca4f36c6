// Module Aboutdlg: ShowAbout fills the about box with the product texts and this machine's facts.
#include "shared/about.h"
#include "shared/aboutdlg.h"
#include "platform/win/sysinfo.h"

#include <memory>

// Lowest module handle that is not a failure code.
constexpr HINSTANCE kFirstValidHandle = 32;

// 'ShowAbout()' - creates, fills, shows modally and releases the about box; every showing
// reads the facts anew.
void TAboutBoxDlg::ShowAbout()
{
    // The form, owned by the application.
    auto owned = std::make_unique<TAboutBox>(vcl::Application, ShowPhoto);
    TAboutBox* box = owned.get();

    // The product texts and the caption.
    box->ProductName->SetCaption(ProductName);
    box->Version->SetCaption(Version);
    box->Copyright->SetCaption(Copyright);
    box->Comments->SetCaption(Comments);
    box->SetCaption("About " + ProductName);

    // Windows version from the low word, DOS version from the high word.
    winVersion_ = static_cast<WORD>(GetVersion() & 0xFFFF);
    box->WinVersion->SetCaption(VersionText(winVersion_ & 0xFF, winVersion_ >> 8));
    dosVersion_ = static_cast<WORD>(GetVersion() >> 16);
    box->DosVersion->SetCaption(VersionText(dosVersion_ >> 8, dosVersion_ & 0xFF));

    // Coprocessor and processor class.
    winFlags_ = GetWinFlags();
    box->Coprocessor->SetCaption(winFlags_ & WF_80x87 ? "Present" : "Not Present");
    if (winFlags_ & WF_CPU486)
        box->CPU->SetCaption("486");
    if (winFlags_ & WF_CPU386)
        box->CPU->SetCaption("386");
    if (winFlags_ & WF_CPU286)
        box->CPU->SetCaption("286");

    // Free memory, free resources, free disk space of drive C:. Memory and disk are
    // taken at full width, so that sizes beyond 2 GB do not show as negative numbers.
    box->FreeMemory->SetCaption(FreeMemoryText(win::FreeMemoryBytes()));
    box->FreeResources->SetCaption(std::to_string(GetFreeSystemResources(GFSR_SYSTEMRESOURCES)) + "%");
    box->FreeDisk->SetCaption(FreeDiskText(win::DiskFreeBytes('C')));

    // Registered user and company from the USER module's strings.
    userModule_ = LoadLibrary("USER");
    if (userModule_ >= kFirstValidHandle) {
        if (LoadString(userModule_, IDS_REGISTERED_USER, buffer_, sizeof buffer_) != 0)
            box->UserName->SetCaption(buffer_);
        if (LoadString(userModule_, IDS_REGISTERED_COMPANY, buffer_, sizeof buffer_) != 0)
            box->CompanyName->SetCaption(buffer_);
        FreeLibrary(userModule_);
    }

    // The application's icon.
    box->ProgramIcon->SetPicture(vcl::Application->Icon());

    // Shown modally, released when closed.
    box->ShowModal();
    owned.reset();
}
