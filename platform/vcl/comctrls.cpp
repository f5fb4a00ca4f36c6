// The header control drawn with the style's header sections.
#include "platform/vcl/comctrls.h"
#include "platform/vcl/qt_text.h"

#include <QPainter>
#include <QStyleOptionHeader>
#include <QWidget>

namespace vcl {

// Room between a section's edge and its text.
constexpr int kSectionTextMargin = 4;

// 'HeaderWidget' - paints the sections left to right and an empty filler after the last one.
class HeaderWidget : public QWidget {
public:
    explicit HeaderWidget(THeaderControl* header) : header_(header) {}

    // 'Changed()' - asks for a repaint once until it is painted: the window repaints at a
    // bounded rate, and a status line set for every received block would ask thousands of times.
    void Changed()
    {
        if (repaintAsked_)
            return;
        repaintAsked_ = true;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        repaintAsked_ = false;
        QPainter p(this);
        int left = 0;
        for (int i = 0; i <= header_->SectionCount(); ++i) {
            THeaderSection* section = header_->Sections(i);
            int width = section ? section->Width() : this->width() - left;
            if (width <= 0)
                continue;
            QStyleOptionHeader option;
            option.initFrom(this);
            option.rect = QRect(left, 0, width, height());
            option.section = i;
            option.position = QStyleOptionHeader::Middle;
            option.state |= QStyle::State_Raised;
            style()->drawControl(QStyle::CE_HeaderSection, &option, &p, this);
            if (section) {
                p.setPen(palette().color(QPalette::ButtonText));
                QRect textRect = option.rect.adjusted(kSectionTextMargin, 0, -kSectionTextMargin, 0);
                p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, detail::ToQ(section->Text()));
            }
            left += width;
        }
    }

private:
    THeaderControl* header_;
    bool repaintAsked_ = false;   // a repaint is asked for and not done yet
};

void THeaderSection::SetText(const std::string& text)
{
    text_ = text;
    header_->Changed();
}

void THeaderSection::SetWidth(int width)
{
    width_ = width;
    header_->Changed();
}

THeaderControl::THeaderControl(TWinControl* AParent) : TWinControl(nullptr, AParent, new HeaderWidget(this)) {}

THeaderControl::~THeaderControl() = default;

THeaderSection* THeaderControl::AddSection(const std::string& text, int width)
{
    sections_.push_back(std::unique_ptr<THeaderSection>(new THeaderSection(this)));
    THeaderSection* section = sections_.back().get();
    section->text_ = text;
    section->width_ = width;
    Changed();
    return section;
}

THeaderSection* THeaderControl::Sections(int index) const
{
    if (index < 0 || index >= SectionCount())
        return nullptr;
    return sections_[static_cast<std::size_t>(index)].get();
}

void THeaderControl::Changed() { static_cast<HeaderWidget*>(widget_)->Changed(); }

}  // namespace vcl
