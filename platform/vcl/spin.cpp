// The spin edit with the class library's rules, on a Qt spin box frame that takes every keystroke.
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"
#include "platform/vcl/spin.h"

#include <QAbstractSpinBox>
#include <QFocusEvent>
#include <QLineEdit>

#include <cctype>
#include <climits>
#include <optional>

namespace vcl {

// 'ParseInteger()' - the class library's number rule: leading blanks, a sign, then decimal
// digits or '$' and hexadecimal digits, and nothing after them; fits in 32 bits.
static std::optional<long> ParseInteger(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i >= text.size())
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        int c = static_cast<unsigned char>(text[i]);
        int digit;
        if (std::isdigit(c))
            digit = c - '0';
        else if (base == 16 && std::isxdigit(c))
            digit = std::tolower(c) - 'a' + 10;
        else
            return std::nullopt;
        value = value * base + digit;
        if (value > 0x80000000LL)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return static_cast<long>(value);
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
