// Controls of the class library: a control at pixel coordinates of its parent's client area,
// and windowed controls that hold other controls.
#pragma once

#include "platform/vcl/classes.h"
#include "platform/vcl/graphics.h"

#include <string>
#include <vector>

class QWidget;

namespace vcl {

class TWinControl;

// 'TControl' - a visible control placed by left, top, width and height in pixels (96 dpi) of its
// parent's client area. Its owner and parent is the control or form it is created on.
class TControl : public TComponent {
public:
    ~TControl() override;

    virtual void SetBounds(int left, int top, int width, int height);
    virtual int Left() const;
    virtual int Top() const;
    virtual int Width() const;
    virtual int Height() const;
    virtual void SetLeft(int left);
    virtual void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const;
    void SetEnabled(bool enabled);

    // The caption of labels, buttons, check boxes, panels, radio groups; the text of edits and
    // combo boxes. '&' in a caption marks the accelerator letter.
    virtual std::string Caption() const;
    virtual void SetCaption(const std::string& caption);

    // A control takes its parent's font until it is given one of its own (ParentFont).
    TFont Font() const { return font_; }
    virtual void SetFont(const TFont& font);
    bool ParentFont() const { return parentFont_; }
    TColor Color() const { return color_; }
    virtual void SetColor(TColor color);

    TWinControl* Parent() const { return parent_; }
    QWidget* Handle() const { return widget_; }   // for the library and its tests

    TNotifyEvent OnClick;

protected:
    // A control's owner is its parent unless given; a form has an owner and no parent.
    TControl(TComponent* AOwner, TWinControl* AParent, QWidget* widget);
    virtual void ApplyFont();   // puts font_ onto the widget
    TWinControl* parent_;
    QWidget* widget_;
    TFont font_;
    TColor color_ = clBtnFace;
    bool visible_ = true;
    bool parentFont_ = true;

    friend class TWinControl;
};

// 'TWinControl' - a control that can hold other controls (forms, panels, radio groups).
class TWinControl : public TControl {
public:
    // The widget that children are placed in (the client area).
    virtual QWidget* ClientHandle() const { return widget_; }
    bool Focused() const;
    void SetFocus();

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(index); }
    void SetFont(const TFont& font) override;   // also to children that keep ParentFont

protected:
    TWinControl(TComponent* AOwner, TWinControl* AParent, QWidget* widget);
    ~TWinControl() override;
    std::vector<TControl*> controls_;
    friend class TControl;
};

}  // namespace vcl
