// Standard controls: label, edit, button, check box, combo box and memo.
#pragma once

#include "platform/vcl/controls.h"

#include <chrono>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QTimer;

namespace vcl {

// 'TLabel' - static text. With AutoSize (the default) its size follows its text; with WordWrap
// the text wraps at the label's width and the height follows.
class TLabel : public TControl {
public:
    explicit TLabel(TWinControl* AParent);
    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;
    void SetAutoSize(bool autoSize);
    void SetWordWrap(bool wordWrap);
    void SetTransparent(bool transparent);
    void SetFont(const TFont& font) override;
    void SetColor(TColor color) override;
    void SetBounds(int left, int top, int width, int height) override;

protected:
    void ApplyFont() override;

private:
    void Fit();
    QLabel* label_;
    std::string caption_;
    bool autoSize_ = true;
    bool wordWrap_ = false;
    int wrapWidth_ = 0;   // the width given by SetBounds: a wrapping label keeps it
};

// 'TEdit' - one-line edit. MaxLength limits what the user types (0: no limit); a text set by
// the program is taken whole. A read-only edit without a change handler is a display field:
// Text() answers the text set at once, and the field shows it at the window's repaint rate.
class TEdit : public TWinControl {
public:
    explicit TEdit(TWinControl* AParent);
    std::string Text() const;
    void SetText(const std::string& text);
    std::string Caption() const override { return Text(); }
    void SetCaption(const std::string& caption) override { SetText(caption); }
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int maxLength);
    void SelectAll();

    TNotifyEvent OnChange;   // the text changed (by the user or the program)

private:
    void Show(const std::string& text);
    void ShowLater(const std::string& text);

    QLineEdit* edit_;
    int maxLength_ = 0;
    bool later_ = false;                          // laterText_ waits for laterTimer_
    std::string laterText_;
    QTimer* laterTimer_ = nullptr;                // made at the first text that waits
    std::chrono::steady_clock::time_point shownAt_{};
};

// 'TButton' - push button. The default button answers Enter, the cancel button Escape; a
// button with a modal result sets its form's ModalResult when clicked (closing a modal form).
class TButton : public TWinControl {
public:
    explicit TButton(TWinControl* AParent);
    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;
    void SetDefault(bool isDefault);
    bool Default() const { return default_; }
    void SetCancel(bool isCancel);
    bool Cancel() const { return cancel_; }
    void SetModalResult(int result) { modalResult_ = result; }
    int ModalResult() const { return modalResult_; }
    // 'Click()' - what a click by the user does: OnClick, then the modal result.
    void Click();

protected:
    TButton(TWinControl* AParent, QPushButton* button);
    QPushButton* button_;
    bool default_ = false;
    bool cancel_ = false;
    int modalResult_ = 0;
};

// 'TCheckBox' - check box; OnClick runs when the state changes (by the user or the program).
class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TWinControl* AParent);
    std::string Caption() const override;
    void SetCaption(const std::string& caption) override;
    bool Checked() const;
    void SetChecked(bool checked);

private:
    QCheckBox* box_;
};

enum TComboBoxStyle { csDropDown, csDropDownList, csSimple };

// 'TComboBox' - editable combo box (csDropDown) or drop-down list (csDropDownList).
class TComboBox : public TWinControl {
public:
    explicit TComboBox(TWinControl* AParent);
    ~TComboBox() override;
    void SetStyle(TComboBoxStyle style);
    TComboBoxStyle Style() const { return style_; }
    TStrings& Items();
    const TStrings& Items() const;
    int ItemIndex() const;               // -1 when no entry is selected
    void SetItemIndex(int index);        // -1 selects none
    std::string Text() const;            // the edit text, or the selected entry of a list
    void SetText(const std::string& text);
    std::string Caption() const override { return Text(); }
    void SetCaption(const std::string& caption) override { SetText(caption); }
    void SetMaxLength(int maxLength);
    bool DroppedDown() const;

    TNotifyEvent OnChange;   // the user picked an entry or edited the text

    QComboBox* Combo() const { return combo_; }

private:
    class ItemList;
    QComboBox* combo_;
    TComboBoxStyle style_ = csDropDown;
    std::unique_ptr<ItemList> items_;
    bool programChange_ = false;
};

enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// 'TMemo' - multi-line text; Lines() is its list of lines.
class TMemo : public TWinControl {
public:
    explicit TMemo(TWinControl* AParent);
    ~TMemo() override;
    TStrings& Lines();
    const TStrings& Lines() const;
    std::string Text() const;
    void SetText(const std::string& text);
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);
    void SetScrollBars(TScrollStyle bars);
    void SetWordWrap(bool wordWrap);
    void Clear() { Lines().Clear(); }

    TNotifyEvent OnChange;

private:
    class LineList;
    QPlainTextEdit* text_;
    std::unique_ptr<LineList> lines_;
    bool wordWrap_ = true;
};

}  // namespace vcl
