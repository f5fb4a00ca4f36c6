// The gauge: a progress bar with an optional percentage text.
#pragma once

#include "platform/vcl/controls.h"

namespace vcl {

// 'TGauge' - Progress between MinValue and MaxValue (0 and 100 by default), drawn in
// ForeColor on BackColor with a single border; ShowText draws "N%" in the middle.
class TGauge : public TControl {
public:
    explicit TGauge(TWinControl* AParent);
    long Progress() const { return progress_; }
    void SetProgress(long progress);
    long MinValue() const { return min_; }
    long MaxValue() const { return max_; }
    void SetMinValue(long value);
    void SetMaxValue(long value);
    bool ShowText() const { return showText_; }
    void SetShowText(bool showText);
    TColor ForeColor() const { return foreColor_; }
    TColor BackColor() const { return backColor_; }
    void SetForeColor(TColor color);
    void SetBackColor(TColor color);
    int PercentDone() const;   // percentage shown, 0 to 100

private:
    friend class GaugeWidget;
    long progress_ = 0;
    long min_ = 0;
    long max_ = 100;
    bool showText_ = true;
    TColor foreColor_ = clBlack;
    TColor backColor_ = clWhite;
};

}  // namespace vcl
