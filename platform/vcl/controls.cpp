// Controls at pixel positions of their parent's client area.
#include "platform/vcl/controls.h"
#include "platform/vcl/qt_text.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace vcl {

// 'TControl::TControl()' - places the widget in the parent's client area, with its font.
TControl::TControl(TComponent* AOwner, TWinControl* AParent, QWidget* widget)
    : TComponent(AOwner ? AOwner : AParent), parent_(AParent), widget_(widget)
{
    if (parent_) {
        parent_->controls_.push_back(this);
        font_ = parent_->font_;
        widget_->setParent(parent_->ClientHandle());
        widget_->show();
    }
    widget_->setFont(detail::ToQFont(font_));
}

// 'TControl::~TControl()' - frees the owned controls first, then the widget.
TControl::~TControl()
{
    DestroyComponents();
    if (parent_) {
        auto& list = parent_->controls_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    delete widget_;
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    widget_->setGeometry(left, top, std::max(width, 0), std::max(height, 0));
}

int TControl::Left() const { return widget_->x(); }
int TControl::Top() const { return widget_->y(); }
int TControl::Width() const { return widget_->width(); }
int TControl::Height() const { return widget_->height(); }
void TControl::SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
void TControl::SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
void TControl::SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
void TControl::SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }

// 'TControl::SetVisible()' - shows or hides the control (it shows once its form shows).
void TControl::SetVisible(bool visible)
{
    visible_ = visible;
    widget_->setVisible(visible);
}

bool TControl::Enabled() const { return widget_->isEnabled(); }
void TControl::SetEnabled(bool enabled) { widget_->setEnabled(enabled); }

std::string TControl::Caption() const { return detail::FromQ(widget_->windowTitle()); }
void TControl::SetCaption(const std::string& caption) { widget_->setWindowTitle(detail::ToQ(caption)); }

// 'TControl::SetFont()' - gives the control a font of its own.
void TControl::SetFont(const TFont& font)
{
    font_ = font;
    parentFont_ = false;
    ApplyFont();
}

// 'TControl::ApplyFont()' - font and text colour onto the widget.
void TControl::ApplyFont()
{
    widget_->setFont(detail::ToQFont(font_));
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::WindowText, detail::ToQColor(font_.Color));
    palette.setColor(QPalette::Text, detail::ToQColor(font_.Color));
    palette.setColor(QPalette::ButtonText, detail::ToQColor(font_.Color));
    widget_->setPalette(palette);
}

// 'TControl::SetColor()' - the background colour.
void TControl::SetColor(TColor color)
{
    color_ = color;
    QPalette palette = widget_->palette();
    palette.setColor(QPalette::Window, detail::ToQColor(color));
    palette.setColor(QPalette::Base, detail::ToQColor(color));
    widget_->setPalette(palette);
    widget_->setAutoFillBackground(true);
}

TWinControl::TWinControl(TComponent* AOwner, TWinControl* AParent, QWidget* widget)
    : TControl(AOwner, AParent, widget)
{
}

TWinControl::~TWinControl() = default;

bool TWinControl::Focused() const { return widget_->hasFocus(); }
void TWinControl::SetFocus() { widget_->setFocus(Qt::OtherFocusReason); }

// 'TWinControl::SetFont()' - also to every child that keeps its parent's font.
void TWinControl::SetFont(const TFont& font)
{
    TControl::SetFont(font);
    for (TControl* child : controls_) {
        if (!child->parentFont_)
            continue;
        if (auto* container = dynamic_cast<TWinControl*>(child)) {
            container->SetFont(font);
            container->parentFont_ = true;
        } else {
            child->font_ = font;
            child->ApplyFont();
        }
    }
}

}  // namespace vcl
