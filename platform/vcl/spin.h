// The spin edit: a number box with up and down arrows and the class library's own rules.
#pragma once

#include "platform/vcl/controls.h"

class QAbstractSpinBox;

namespace vcl {

// 'TSpinEdit' - with MinValue and MaxValue apart, a value outside them becomes the nearest
// bound when it is set and when the box loses the focus, and a text that is not a number reads
// as MinValue; with both 0 there are no bounds (and a non-number reads as 0). Every keystroke
// is taken: the text is checked only when it is read or the focus leaves.
class TSpinEdit : public TWinControl {
public:
    explicit TSpinEdit(TWinControl* AParent);
    long Value() const;
    void SetValue(long value);
    std::string Text() const;
    void SetText(const std::string& text);   // as if typed
    long MinValue() const { return min_; }
    long MaxValue() const { return max_; }
    void SetMinValue(long value) { min_ = value; }
    void SetMaxValue(long value) { max_ = value; }
    void SetIncrement(long increment) { increment_ = increment; }
    long Increment() const { return increment_; }
    // 'CheckValue()' - a value brought into the bounds (unchanged without bounds).
    long CheckValue(long value) const;
    // 'Exit()' - what leaving the box does: a value outside the bounds is replaced.
    void Exit();

    TNotifyEvent OnChange;

private:
    class Box;
    friend class Box;
    Box* box_;
    long min_ = 0;
    long max_ = 0;
    long increment_ = 1;
};

}  // namespace vcl
