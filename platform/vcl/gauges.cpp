// The gauge: a bordered bar, filled in ForeColor to the share done, with "N%" in the middle.
#include "platform/vcl/gauges.h"
#include "platform/vcl/qt_text.h"

#include <QPainter>
#include <QWidget>

namespace vcl {

// 'GaugeWidget' - paints the gauge; the text is drawn in BackColor over the filled part and in
// ForeColor over the rest, as the class library's gauge does.
class GaugeWidget : public QWidget {
public:
    explicit GaugeWidget(TGauge* gauge) : gauge_(gauge) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        QRect outer = rect();
        p.setPen(Qt::black);
        p.setBrush(detail::ToQColor(gauge_->BackColor()));
        p.drawRect(outer.adjusted(0, 0, -1, -1));
        QRect inner = outer.adjusted(1, 1, -1, -1);
        int filled = inner.width() * gauge_->PercentDone() / 100;
        QRect done(inner.left(), inner.top(), filled, inner.height());
        p.fillRect(done, detail::ToQColor(gauge_->ForeColor()));
        if (!gauge_->ShowText())
            return;
        QString text = QString::number(gauge_->PercentDone()) + "%";
        p.setClipRect(QRect(done.right() + 1, inner.top(), inner.width() - filled, inner.height()));
        p.setPen(detail::ToQColor(gauge_->ForeColor()));
        p.drawText(inner, Qt::AlignCenter, text);
        p.setClipRect(done);
        p.setPen(detail::ToQColor(gauge_->BackColor()));
        p.drawText(inner, Qt::AlignCenter, text);
    }

private:
    TGauge* gauge_;
};

TGauge::TGauge(TWinControl* AParent) : TControl(nullptr, AParent, new GaugeWidget(this)) {}

// 'TGauge::SetProgress()' - kept within MinValue and MaxValue.
void TGauge::SetProgress(long progress)
{
    progress_ = progress < min_ ? min_ : (progress > max_ ? max_ : progress);
    widget_->update();
}

void TGauge::SetMinValue(long value)
{
    min_ = value;
    SetProgress(progress_);
}

void TGauge::SetMaxValue(long value)
{
    max_ = value;
    SetProgress(progress_);
}

void TGauge::SetShowText(bool showText)
{
    showText_ = showText;
    widget_->update();
}

void TGauge::SetForeColor(TColor color)
{
    foreColor_ = color;
    widget_->update();
}

void TGauge::SetBackColor(TColor color)
{
    backColor_ = color;
    widget_->update();
}

// 'TGauge::PercentDone()' - the share of the range done, 0 to 100.
int TGauge::PercentDone() const
{
    long range = max_ - min_;
    if (range <= 0)
        return 0;
    return static_cast<int>((static_cast<long long>(progress_ - min_) * 100) / range);
}

}  // namespace vcl
