// Panel, picture, radio group and timer on Qt widgets.
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"

#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QTimer>

namespace vcl {

using detail::FromQ;
using detail::ToQ;

// Colours of the bevel edges.
static const QColor kHighlight(255, 255, 255);
static const QColor kShadow(128, 128, 128);

// 'PanelWidget' - draws the panel's bevels and caption.
class PanelWidget : public QFrame {
public:
    explicit PanelWidget(TPanel* panel) : panel_(panel) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QRect r = rect();
        DrawBevel(p, r, panel_->BevelOuter());
        if (panel_->BevelOuter() != bvNone)
            r.adjust(panel_->BevelWidth(), panel_->BevelWidth(), -panel_->BevelWidth(), -panel_->BevelWidth());
        DrawBevel(p, r, panel_->BevelInner());
        if (!panel_->Caption().empty()) {
            p.setPen(palette().color(QPalette::WindowText));
            p.drawText(rect(), Qt::AlignCenter, detail::StripAccel(ToQ(panel_->Caption())));
        }
    }

private:
    // 'DrawBevel()' - a raised edge is light at top and left, a lowered one at bottom and right.
    static void DrawBevel(QPainter& p, const QRect& r, TPanelBevel bevel)
    {
        if (bevel == bvNone)
            return;
        QColor topLeft = bevel == bvRaised ? kHighlight : kShadow;
        QColor bottomRight = bevel == bvRaised ? kShadow : kHighlight;
        p.setPen(topLeft);
        p.drawLine(r.left(), r.top(), r.right(), r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom());
        p.setPen(bottomRight);
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
        p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    }

    TPanel* panel_;
};

TPanel::TPanel(TWinControl* AParent) : TWinControl(nullptr, AParent, new PanelWidget(this)) {}

void TPanel::SetCaption(const std::string& caption)
{
    caption_ = caption;
    widget_->update();
}

void TPanel::SetBevelInner(TPanelBevel bevel)
{
    inner_ = bevel;
    widget_->update();
}

void TPanel::SetBevelOuter(TPanelBevel bevel)
{
    outer_ = bevel;
    widget_->update();
}

void TPanel::SetBevelWidth(int width)
{
    bevelWidth_ = width;
    widget_->update();
}

// ---- TImage ----

TImage::TImage(TWinControl* AParent) : TControl(nullptr, AParent, new QLabel), label_(static_cast<QLabel*>(widget_))
{
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TImage::SetPicture(const TPicture& picture)
{
    picture_ = picture;
    Render();
}

void TImage::SetStretch(bool stretch)
{
    stretch_ = stretch;
    Render();
}

void TImage::Render()
{
    label_->setScaledContents(stretch_);
    if (picture_.Pixmap())
        label_->setPixmap(*picture_.Pixmap());
    else
        label_->clear();
}

// ---- TRadioGroup ----

// Room the group's caption takes above the buttons, and the buttons' left indent.
constexpr int kGroupCaptionHeight = 16;
constexpr int kGroupIndent = 8;

// 'TRadioGroup::ItemList' - the items; each change rebuilds the buttons.
class TRadioGroup::ItemList : public TStrings {
public:
    explicit ItemList(TRadioGroup* owner) : owner_(owner) {}
    int Count() const override { return list_.Count(); }
    std::string Get(int index) const override { return list_.Get(index); }
    void Put(int index, const std::string& s) override
    {
        list_.Put(index, s);
        owner_->Rebuild();
    }
    void Insert(int index, const std::string& s) override
    {
        list_.Insert(index, s);
        owner_->Rebuild();
    }
    void Delete(int index) override
    {
        list_.Delete(index);
        owner_->Rebuild();
    }
    void Clear() override
    {
        list_.Clear();
        owner_->Rebuild();
    }

private:
    TRadioGroup* owner_;
    TStringList list_;
};

TRadioGroup::TRadioGroup(TWinControl* AParent)
    : TWinControl(nullptr, AParent, new QGroupBox), group_(static_cast<QGroupBox*>(widget_)), items_(std::make_unique<ItemList>(this))
{
}

TRadioGroup::~TRadioGroup() = default;

std::string TRadioGroup::Caption() const { return FromQ(group_->title()); }
void TRadioGroup::SetCaption(const std::string& caption) { group_->setTitle(ToQ(caption)); }
TStrings& TRadioGroup::Items() { return *items_; }
const TStrings& TRadioGroup::Items() const { return *items_; }

void TRadioGroup::SetColumns(int columns)
{
    columns_ = columns < 1 ? 1 : columns;
    Arrange();
}

void TRadioGroup::SetBounds(int left, int top, int width, int height)
{
    TWinControl::SetBounds(left, top, width, height);
    Arrange();
}

// 'TRadioGroup::SetItemIndex()' - below -1 gives -1, beyond the last item the last one; a
// newly checked button runs OnClick, as a click on it would.
void TRadioGroup::SetItemIndex(int index)
{
    int count = items_->Count();
    if (index < -1)
        index = -1;
    if (index >= count)
        index = count - 1;
    if (index == itemIndex_)
        return;
    itemIndex_ = index;
    auto buttons = group_->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i]->setAutoExclusive(false);
        buttons[i]->setChecked(i == index);
        buttons[i]->setAutoExclusive(true);
    }
    if (index >= 0 && OnClick && Application)
        Application->Guard([this] { OnClick(this); });
}

// 'TRadioGroup::Rebuild()' - one radio button per item.
void TRadioGroup::Rebuild()
{
    qDeleteAll(group_->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly));
    for (int i = 0; i < items_->Count(); ++i) {
        auto* button = new QRadioButton(ToQ(items_->Get(i)), group_);
        button->setChecked(i == itemIndex_);
        QObject::connect(button, &QRadioButton::clicked, button, [this, i] {
            if (itemIndex_ == i)
                return;
            itemIndex_ = i;
            if (OnClick && Application)
                Application->Guard([this] { OnClick(this); });
        });
        button->show();
    }
    if (itemIndex_ >= items_->Count())
        itemIndex_ = -1;
    Arrange();
}

// 'TRadioGroup::Arrange()' - the buttons in columns, rows evenly over the area below the caption.
void TRadioGroup::Arrange()
{
    auto buttons = group_->findChildren<QRadioButton*>(QString(), Qt::FindDirectChildrenOnly);
    if (buttons.isEmpty())
        return;
    int rows = (static_cast<int>(buttons.size()) + columns_ - 1) / columns_;
    int areaHeight = std::max(group_->height() - kGroupCaptionHeight - 4, rows);
    int rowHeight = areaHeight / rows;
    int columnWidth = (group_->width() - kGroupIndent) / columns_;
    for (int i = 0; i < buttons.size(); ++i) {
        int column = i / rows;
        int row = i % rows;
        int height = std::min(rowHeight, buttons[i]->sizeHint().height() + 2);
        buttons[i]->setGeometry(kGroupIndent + column * columnWidth,
                                kGroupCaptionHeight + row * rowHeight + (rowHeight - height) / 2,
                                columnWidth - 2, height);
    }
}

// ---- TTimer ----

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner), timer_(new QTimer)
{
    // Each tick is posted like a WM_TIMER message: at most one waits at a time, and the handler
    // runs from the queue, so the timer can tick again while a handler sits in a modal box.
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
        if (tickPending_)
            return;
        tickPending_ = true;
        QMetaObject::invokeMethod(timer_, [this] {
            tickPending_ = false;
            if (enabled_ && OnTimer && Application)
                Application->Guard([this] { OnTimer(this); });
        }, Qt::QueuedConnection);
    });
    Update();
}

TTimer::~TTimer() { delete timer_; }

void TTimer::SetInterval(unsigned milliseconds)
{
    interval_ = milliseconds;
    Update();
}

void TTimer::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    Update();
}

// 'TTimer::Update()' - restarts the count after any change, as the class library does.
void TTimer::Update()
{
    timer_->stop();
    if (enabled_ && interval_ > 0)
        timer_->start(static_cast<int>(interval_));
}

}  // namespace vcl
