// The header control drawn with the style's header sections, repainted at a bounded rate.
#include "platform/vcl/comctrls.h"
#include "platform/vcl/qt_text.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QTimer>
#include <QWidget>

namespace vcl {

// Room between a section's edge and its text.
constexpr int kSectionTextMargin = 4;

// Least time between two repaints of a header. A status line that a program sets for every
// block it receives would otherwise be laid out and drawn thousands of times a second; a text
// replaced within this time need not be seen, and the last one is always painted.
constexpr int kRepaintIntervalMs = 50;

// 'HeaderWidget' - paints the sections left to right and an empty filler after the last one.
class HeaderWidget : public QWidget {
public:
    explicit HeaderWidget(THeaderControl* header) : header_(header)
    {
        later_.setSingleShot(true);
        QObject::connect(&later_, &QTimer::timeout, this, [this] { RepaintNow(); });
    }

    // 'RequestRepaint()' - a repaint now, or, when the last one is too recent, one at the end
    // of the interval (which then shows whatever text the sections hold by then).
    void RequestRepaint()
    {
        if (later_.isActive())
            return;
        if (!lastRepaint_.isValid() || lastRepaint_.elapsed() >= kRepaintIntervalMs) {
            RepaintNow();
            return;
        }
        later_.start(static_cast<int>(kRepaintIntervalMs - lastRepaint_.elapsed()));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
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
    // 'RepaintNow()' - asks the window system for a repaint of the whole header.
    void RepaintNow()
    {
        lastRepaint_.start();
        update();
    }

    THeaderControl* header_;
    QElapsedTimer lastRepaint_;   // since the latest repaint request
    QTimer later_;                // the repaint held back to the end of the interval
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

void THeaderControl::Changed() { static_cast<HeaderWidget*>(widget_)->RequestRepaint(); }

}  // namespace vcl
