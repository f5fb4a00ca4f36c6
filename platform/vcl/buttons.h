// The picture button: a push button with a glyph beside its caption.
#pragma once

#include "platform/vcl/stdctrls.h"

namespace vcl {

// Kinds with a glyph of their own; bkOK and bkCancel also act as default and cancel buttons
// and set the modal result, as the class library's kinds do.
enum TBitBtnKind { bkCustom, bkOK, bkCancel, bkClose, bkHelp, bkYes, bkNo };

// 'TBitBtn' - a button with a picture.
class TBitBtn : public TButton {
public:
    explicit TBitBtn(TWinControl* AParent);
    void SetKind(TBitBtnKind kind);
    TBitBtnKind Kind() const { return kind_; }
    void SetGlyph(const TPicture& glyph);

private:
    TBitBtnKind kind_ = bkCustom;
};

}  // namespace vcl
