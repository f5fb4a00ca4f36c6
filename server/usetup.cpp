// Module Usetup of TARNWICK: the setup dialog FSetup.
#include "server/usetup.h"

TFSetup* FSetup = nullptr;

namespace {

constexpr char kCaption[] = "Setup";
constexpr int kClientWidth = 475;
constexpr int kClientHeight = 409;

}  // namespace

TFSetup::TFSetup(vcl::TComponent* AOwner) : vcl::TForm(AOwner)
{
    SetCaption(kCaption);
    SetClientSize(kClientWidth, kClientHeight);
    SetBorderStyle(vcl::bsDialog);

    BCancel = new vcl::TBitBtn(this);
    BCancel->SetBounds(136, 384, 105, 25);
    BCancel->SetKind(vcl::bkCancel);
    BCancel->SetCaption("&Cancel");
    BCancel->OnClick = [this](vcl::TObject* s) { BCancelClick(s); };

    BOk = new vcl::TButton(this);
    BOk->SetBounds(256, 384, 105, 25);
    BOk->SetCaption("Ok");
    BOk->SetDefault(true);
    BOk->OnClick = [this](vcl::TObject* s) { BOkClick(s); };
}

void TFSetup::BOkClick(vcl::TObject*)
{
    SetModalResult(vcl::mrOk);
}

void TFSetup::BCancelClick(vcl::TObject*)
{
    SetModalResult(vcl::mrCancel);
}
