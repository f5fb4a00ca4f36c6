// The header control: a row of captioned sections, used as a status line.
#pragma once

#include "platform/vcl/controls.h"

#include <memory>
#include <string>
#include <vector>

namespace vcl {

class THeaderControl;

// 'THeaderSection' - one section: its text and width in pixels.
class THeaderSection {
public:
    std::string Text() const { return text_; }
    void SetText(const std::string& text);
    int Width() const { return width_; }
    void SetWidth(int width);

private:
    friend class THeaderControl;
    explicit THeaderSection(THeaderControl* header) : header_(header) {}
    THeaderControl* header_;
    std::string text_;
    int width_ = 50;
};

// 'THeaderControl' - sections from left to right; the last one ends where its width ends.
class THeaderControl : public TWinControl {
public:
    explicit THeaderControl(TWinControl* AParent);
    ~THeaderControl() override;
    THeaderSection* AddSection(const std::string& text, int width);
    THeaderSection* Sections(int index) const;   // nullptr for an index out of range
    int SectionCount() const { return static_cast<int>(sections_.size()); }

private:
    friend class THeaderSection;
    void Changed();
    std::vector<std::unique_ptr<THeaderSection>> sections_;
};

}  // namespace vcl
