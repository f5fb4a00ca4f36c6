// The spin edit with the class library's rules, on a Qt spin box frame that takes every keystroke.
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"
#include "platform/vcl/numbers.h"
#include "platform/vcl/spin.h"

#include <QAbstractSpinBox>
#include <QFocusEvent>
#include <QLineEdit>

#include <optional>

namespace vcl {

// 'ParseInteger()' - the spin edit's number rule: decimal or '$' hexadecimal, 32 bits.
static std::optional<long> ParseInteger(const std::string& text)
{
    return detail::ParseInteger(text, {.cHexPrefix = false, .hexFillsInt32 = false});
}

// 'TSpinEdit::Box' - the arrows and the edit; every text is acceptable while typing.
class TSpinEdit::Box : public QAbstractSpinBox {
public:
    explicit Box(TSpinEdit* owner) : owner_(owner)
    {
        setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
        setKeyboardTracking(true);
        QObject::connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
            if (owner_->OnChange && Application)
                Application->Guard([this] { owner_->OnChange(owner_); });
        });
    }
    QLineEdit* Edit() const { return lineEdit(); }

    QValidator::State validate(QString&, int&) const override { return QValidator::Acceptable; }
    void fixup(QString&) const override {}
    void stepBy(int steps) override { owner_->SetValue(owner_->Value() + steps * owner_->Increment()); }

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    void focusOutEvent(QFocusEvent* event) override
    {
        QAbstractSpinBox::focusOutEvent(event);
        if (Application)
            Application->Guard([this] { owner_->Exit(); });
    }

private:
    TSpinEdit* owner_;
};

TSpinEdit::TSpinEdit(TWinControl* AParent) : TWinControl(nullptr, AParent, new Box(this))
{
    box_ = static_cast<Box*>(widget_);
    box_->Edit()->setText("0");
}

// 'TSpinEdit::CheckValue()' - the nearest bound for a value outside them; no bounds when equal.
long TSpinEdit::CheckValue(long value) const
{
    if (max_ != min_) {
        if (value < min_)
            return min_;
        if (value > max_)
            return max_;
    }
    return value;
}

// 'TSpinEdit::Value()' - the text as a number (MinValue when it is none), within the bounds.
long TSpinEdit::Value() const
{
    std::optional<long> value = ParseInteger(Text());
    return CheckValue(value ? *value : min_);
}

void TSpinEdit::SetValue(long value) { box_->Edit()->setText(QString::number(CheckValue(value))); }

std::string TSpinEdit::Text() const { return detail::FromQ(box_->Edit()->text()); }
void TSpinEdit::SetText(const std::string& text) { box_->Edit()->setText(detail::ToQ(text)); }

// 'TSpinEdit::Exit()' - leaving the box replaces a value outside the bounds by the nearest one.
void TSpinEdit::Exit()
{
    std::optional<long> value = ParseInteger(Text());
    if (value && CheckValue(*value) != *value)
        SetValue(*value);
}

}  // namespace vcl
