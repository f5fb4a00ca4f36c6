// Extra controls: panel, picture, radio group and the timer.
#pragma once

#include "platform/vcl/controls.h"

#include <memory>
#include <string>

class QFrame;
class QLabel;
class QGroupBox;
class QTimer;

namespace vcl {

enum TPanelBevel { bvNone, bvLowered, bvRaised };

// 'TPanel' - a framed area that holds controls; its two bevels draw a raised or lowered edge
// (outer bevel at the border, inner bevel BevelWidth pixels inside it).
class TPanel : public TWinControl {
public:
    explicit TPanel(TWinControl* AParent);
    std::string Caption() const override { return caption_; }
    void SetCaption(const std::string& caption) override;
    void SetBevelInner(TPanelBevel bevel);
    void SetBevelOuter(TPanelBevel bevel);
    void SetBevelWidth(int width);
    TPanelBevel BevelInner() const { return inner_; }
    TPanelBevel BevelOuter() const { return outer_; }
    int BevelWidth() const { return bevelWidth_; }

private:
    std::string caption_;
    TPanelBevel inner_ = bvNone;
    TPanelBevel outer_ = bvRaised;
    int bevelWidth_ = 1;
};

// 'TImage' - a picture; Stretch scales it to the control's size.
class TImage : public TControl {
public:
    explicit TImage(TWinControl* AParent);
    void SetPicture(const TPicture& picture);
    const TPicture& Picture() const { return picture_; }
    void SetStretch(bool stretch);
    bool Stretch() const { return stretch_; }

private:
    void Render();
    QLabel* label_;
    TPicture picture_;
    bool stretch_ = false;
};

// 'TRadioGroup' - a captioned frame of radio buttons, one per entry of Items, in Columns
// columns. ItemIndex -1 selects none; setting an index above the last item selects the last.
class TRadioGroup : public TWinControl {
public:
    explicit TRadioGroup(TWinControl* AParent);
    ~TRadioGroup() override;
    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;
    TStrings& Items();
    const TStrings& Items() const;
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index);
    void SetColumns(int columns);
    void SetBounds(int left, int top, int width, int height) override;

    // OnClick (inherited) runs when the user picks an item.

private:
    class ItemList;
    friend class ItemList;
    void Rebuild();
    void Arrange();
    QGroupBox* group_;
    std::unique_ptr<ItemList> items_;
    int itemIndex_ = -1;
    int columns_ = 1;
};

// 'TTimer' - fires OnTimer every Interval milliseconds while Enabled. A tick also comes while
// a handler (this one included) runs a modal box, as Windows' timer messages do.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* AOwner);
    ~TTimer() override;
    void SetInterval(unsigned milliseconds);   // 1000 by default
    unsigned Interval() const { return interval_; }
    void SetEnabled(bool enabled);             // true by default
    bool Enabled() const { return enabled_; }

    TNotifyEvent OnTimer;

private:
    void Update();
    QTimer* timer_;
    unsigned interval_ = 1000;
    bool enabled_ = true;
    bool tickPending_ = false;
};

}  // namespace vcl
