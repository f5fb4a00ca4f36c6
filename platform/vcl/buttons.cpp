// The picture button: a push button with a glyph.
#include "platform/vcl/buttons.h"
#include "platform/vcl/forms.h"

#include <QIcon>
#include <QPixmap>
#include <QPushButton>

namespace vcl {

TBitBtn::TBitBtn(TWinControl* AParent) : TButton(AParent) {}

// 'TBitBtn::SetKind()' - the glyph of a kind; OK is a default button with the result mrOk,
// Cancel a cancel button with mrCancel, Yes and No give mrYes and mrNo. Close only draws its
// glyph: the program's own handler closes the form.
void TBitBtn::SetKind(TBitBtnKind kind)
{
    kind_ = kind;
    switch (kind) {
    case bkOK:
        SetGlyph(TPicture::Stock("ok"));
        SetDefault(true);
        SetModalResult(mrOk);
        break;
    case bkCancel:
        SetGlyph(TPicture::Stock("cancel"));
        SetCancel(true);
        SetModalResult(mrCancel);
        break;
    case bkClose:
        SetGlyph(TPicture::Stock("close"));
        break;
    case bkHelp:
        SetGlyph(TPicture::Stock("help"));
        break;
    case bkYes:
        SetGlyph(TPicture::Stock("yes"));
        SetModalResult(mrYes);
        break;
    case bkNo:
        SetGlyph(TPicture::Stock("no"));
        SetModalResult(mrNo);
        break;
    case bkCustom:
        break;
    }
}

void TBitBtn::SetGlyph(const TPicture& glyph)
{
    button_->setIcon(glyph.Pixmap() ? QIcon(*glyph.Pixmap()) : QIcon());
}

}  // namespace vcl
