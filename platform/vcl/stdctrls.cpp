// Standard controls on Qt widgets: label, edit, button, check box, combo box and memo.
#include "platform/vcl/forms.h"
#include "platform/vcl/qt_text.h"
#include "platform/vcl/repaint_rate.h"
#include "platform/vcl/stdctrls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QAbstractItemView>
#include <QValidator>

#include <algorithm>

namespace vcl {

using detail::FromQ;
using detail::ToQ;

// 'RunEvent()' - a handler of the programs, under the application's error guard.
static void RunEvent(const TNotifyEvent& event, TObject* sender)
{
    if (!event)
        return;
    // Without an application object there is no guard to run under, so the handler is called
    // directly and its exceptions reach the caller.
    if (Application)
        Application->Guard([&] { event(sender); });
    else
        event(sender);
}

// 'MaxLengthValidator' - refuses typing that would make the text longer than the limit; a
// longer text that the program set may still be shortened.
class MaxLengthValidator : public QValidator {
public:
    MaxLengthValidator(QLineEdit* edit, int maxLength) : QValidator(edit), edit_(edit), max_(maxLength) {}
    State validate(QString& input, int&) const override
    {
        // A limit of 0 or less accepts everything. Sizes count QString characters, not the bytes
        // of the program's text: with a limit of 3, "äöü" passes although it takes 6 bytes in
        // UTF-8.
        if (max_ <= 0 || input.size() <= max_ || input.size() < edit_->text().size())
            return Acceptable;
        return Invalid;
    }

private:
    QLineEdit* edit_;
    int max_;
};

// ---- TLabel ----

TLabel::TLabel(TWinControl* AParent) : TControl(nullptr, AParent, new QLabel), label_(static_cast<QLabel*>(widget_))
{
    // Plain text keeps Qt from reading a caption with "<b>" in it as markup.
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Fit() sizes the label from the font metrics of the text alone, so margins and indent must
    // add nothing, or the text would be cut off.
    label_->setContentsMargins(0, 0, 0, 0);
    label_->setMargin(0);
    label_->setIndent(0);
}

// Answers the caption as it was set, accelerator marks included; the widget holds the stripped
// text.
std::string TLabel::Caption() const { return caption_; }

void TLabel::SetCaption(const std::string& caption)
{
    caption_ = caption;
    label_->setText(detail::StripAccel(ToQ(caption)));
    Fit();
}

void TLabel::SetAutoSize(bool autoSize)
{
    autoSize_ = autoSize;
    Fit();
}

void TLabel::SetWordWrap(bool wordWrap)
{
    wordWrap_ = wordWrap;
    label_->setWordWrap(wordWrap);
    Fit();
}

void TLabel::SetTransparent(bool transparent) { label_->setAutoFillBackground(!transparent); }

void TLabel::SetFont(const TFont& font)
{
    TControl::SetFont(font);
    Fit();
}

void TLabel::ApplyFont()
{
    // The base call comes first because Fit() measures with the label's current font.
    TControl::ApplyFont();
    Fit();
}

void TLabel::SetColor(TColor color)
{
    TControl::SetColor(color);
    // Giving a colour makes the label opaque, or the colour would not show; a later
    // SetTransparent(true) undoes this.
    label_->setAutoFillBackground(true);
}

void TLabel::SetBounds(int left, int top, int width, int height)
{
    // Kept apart from the widget's width, which Fit() overwrites. A label given width 200 may
    // shrink to 60 for a short text, yet wraps at 200 once WordWrap is switched on.
    wrapWidth_ = width;
    TControl::SetBounds(left, top, width, height);
    Fit();
}

// 'TLabel::Fit()' - with AutoSize the size follows the text (the height only, when wrapping).
void TLabel::Fit()
{
    if (!autoSize_)
        return;
    QFontMetrics metrics(label_->font());
    if (wordWrap_) {
        // Before SetBounds() has given a width, the present widget width serves. The resize goes
        // straight to the widget, since SetBounds() would call Fit() again and overwrite
        // wrapWidth_.
        int width = wrapWidth_ > 0 ? wrapWidth_ : label_->width();
        int height = label_->heightForWidth(width);
        // At least one line high, so an empty caption does not collapse the label.
        label_->resize(width, std::max(height, metrics.height()));
    } else {
        QString text = label_->text();
        label_->resize(std::max(metrics.horizontalAdvance(text), 1), metrics.height());
    }
}

// ---- TEdit ----

TEdit::TEdit(TWinControl* AParent) : TWinControl(nullptr, AParent, new QLineEdit), edit_(static_cast<QLineEdit*>(widget_))
{
    // textChanged comes for typing and for setText() alike, so OnChange hears both. With edit_ as
    // the context object the connection ends with the widget.
    QObject::connect(edit_, &QLineEdit::textChanged, edit_, [this] { RunEvent(OnChange, this); });
}

std::string TEdit::Text() const { return later_ ? laterText_ : FromQ(edit_->text()); }

// 'TEdit::SetText()' - a text equal to the one shown changes nothing (as in the class library),
// which spares a field that a program sets for every connection its layout.
void TEdit::SetText(const std::string& text)
{
    // While a text waits, it is the one to compare with, not the one on screen. With "1" shown and
    // "2" waiting, SetText("1") must get through, or the field would end up showing "2".
    if (later_ ? text == laterText_ : ToQ(text) == edit_->text())
        return;
    // A delay is allowed just where it goes unnoticed: a user may type into an editable field, and
    // an OnChange handler expects its call during SetText().
    if (edit_->isReadOnly() && !OnChange)
        ShowLater(text);
    else
        Show(text);
}

// 'TEdit::Show()' - the text into the field now (laid out at once), a waiting one dropped.
void TEdit::Show(const std::string& text)
{
    QString shown = ToQ(text);   // before the waiting text (which text may be) is dropped
    // The waiting state is cleared before setText(), which may run OnChange and through it
    // SetText() again. A timer still running is left alone; it finds later_ false and does
    // nothing.
    later_ = false;
    laterText_.clear();
    shownAt_ = std::chrono::steady_clock::now();
    if (shown == edit_->text())
        return;
    edit_->setText(shown);
    // Qt leaves the cursor at the end after setText(); at 0 the field shows the beginning of a
    // long text.
    edit_->setCursorPosition(0);
}

// 'TEdit::ShowLater()' - a display field shows a text at once when its last one has been up
// for the repaint interval; else the text waits for the interval's end, a later one replacing
// it. Laying the text out is most of what a field costs a program that counts every connection.
void TEdit::ShowLater(const std::string& text)
{
    const auto interval = std::chrono::milliseconds(detail::kRepaintIntervalMs);
    const auto sinceShown = std::chrono::steady_clock::now() - shownAt_;
    // An example with the 50 ms interval: a text shown at 0 ms, one set at 20 ms waits with a 30
    // ms timer, one set at 35 ms replaces it, and at about 50 ms the last one appears.
    if (!later_ && sinceShown >= interval) {
        Show(text);
        return;
    }
    later_ = true;
    laterText_ = text;
    if (laterTimer_ == nullptr) {
        // The edit widget owns the timer, which is made once and then reused.
        laterTimer_ = new QTimer(edit_);
        laterTimer_->setSingleShot(true);
        QObject::connect(laterTimer_, &QTimer::timeout, edit_, [this] {
            if (later_)
                Show(laterText_);
        });
    }
    // A running timer is not restarted. Otherwise texts arriving faster than the interval would
    // push the display back again and again.
    if (!laterTimer_->isActive()) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(interval - sinceShown);
        // The cast drops fractions (29.6 ms left becomes 29), and the lower limit of 0 keeps a
        // negative time from the timer when the interval is already over.
        laterTimer_->start(static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)));
    }
}

bool TEdit::ReadOnly() const { return edit_->isReadOnly(); }

// 'TEdit::SetReadOnly()' - a field the user may edit shows a waiting text first.
void TEdit::SetReadOnly(bool readOnly)
{
    // If the text went on waiting, the timer would later write it over what the user had typed.
    if (!readOnly && later_)
        Show(laterText_);
    edit_->setReadOnly(readOnly);
}

void TEdit::SetMaxLength(int maxLength)
{
    maxLength_ = maxLength;
    // The line edit does not delete a validator when it gets another, so the old one is removed
    // here. A validator is used because QLineEdit's own maximum length would also cut texts set by
    // the program.
    delete edit_->validator();
    edit_->setValidator(maxLength > 0 ? new MaxLengthValidator(edit_, maxLength) : nullptr);
}

void TEdit::SelectAll() { edit_->selectAll(); }

// ---- TButton ----

TButton::TButton(TWinControl* AParent) : TButton(AParent, new QPushButton) {}

TButton::TButton(TWinControl* AParent, QPushButton* button) : TWinControl(nullptr, AParent, button), button_(button)
{
    // In a dialog Qt makes push buttons auto-default, so the focused one would take Enter from the
    // button chosen with SetDefault().
    button_->setAutoDefault(false);
    // Leads from the Qt widget back to this object. It is stored as void* made from a TButton*,
    // and must be read back as exactly that.
    button_->setProperty("vclButton", QVariant::fromValue<void*>(this));
    QObject::connect(button_, &QPushButton::clicked, button_, [this] {
        if (Application)
            Application->Guard([this] { Click(); });
        else
            Click();
    });
}

std::string TButton::Caption() const { return FromQ(button_->text()); }
void TButton::SetCaption(const std::string& caption) { button_->setText(ToQ(caption)); }

void TButton::SetDefault(bool isDefault)
{
    default_ = isDefault;
    button_->setDefault(isDefault);
}

void TButton::SetCancel(bool isCancel) { cancel_ = isCancel; }

// 'TButton::Click()' - OnClick, then the modal result goes to the button's form.
void TButton::Click()
{
    // OnClick runs before modalResult_ is read, so a handler can still change the result, or set
    // it to 0 to leave the form's result alone.
    if (OnClick)
        OnClick(this);
    if (modalResult_ == 0)
        return;
    // The button may sit in nested containers; the search stops at the nearest form, so a form
    // further out is not touched.
    for (TWinControl* up = Parent(); up; up = up->Parent())
        if (auto* form = dynamic_cast<TForm*>(up)) {
            form->SetModalResult(modalResult_);
            break;
        }
}

// ---- TCheckBox ----

TCheckBox::TCheckBox(TWinControl* AParent) : TWinControl(nullptr, AParent, new QCheckBox), box_(static_cast<QCheckBox*>(widget_))
{
    // toggled, unlike clicked, also comes when SetChecked() changes the state; setting the state
    // it already has runs nothing.
    QObject::connect(box_, &QCheckBox::toggled, box_, [this] { RunEvent(OnClick, this); });
}

std::string TCheckBox::Caption() const { return FromQ(box_->text()); }
void TCheckBox::SetCaption(const std::string& caption) { box_->setText(ToQ(caption)); }
bool TCheckBox::Checked() const { return box_->isChecked(); }
void TCheckBox::SetChecked(bool checked) { box_->setChecked(checked); }

// ---- TComboBox ----

// 'TComboBox::ItemList' - the drop-down list; changing it leaves the edit text alone.
class TComboBox::ItemList : public TStrings {
public:
    explicit ItemList(TComboBox* owner) : owner_(owner) {}
    int Count() const override { return owner_->combo_->count(); }
    std::string Get(int index) const override
    {
        return index >= 0 && index < Count() ? FromQ(owner_->combo_->itemText(index)) : std::string();
    }
    void Put(int index, const std::string& s) override
    {
        if (index >= 0 && index < Count())
            Keep([&] { owner_->combo_->setItemText(index, ToQ(s)); });
    }
    void Insert(int index, const std::string& s) override
    {
        // A position outside the list appends: with 3 entries, both -1 and 7 become 3.
        if (index < 0 || index > Count())
            index = Count();
        Keep([&] { owner_->combo_->insertItem(index, ToQ(s)); });
    }
    void Delete(int index) override
    {
        if (index >= 0 && index < Count())
            Keep([&] { owner_->combo_->removeItem(index); });
    }
    void Clear() override
    {
        owner_->programChange_ = true;
        owner_->combo_->clear();
        owner_->programChange_ = false;
    }

private:
    // 'Keep()' - a change of the list that keeps the edit text and a "nothing selected".
    template <class F>
    void Keep(F change)
    {
        QComboBox* combo = owner_->combo_;
        owner_->programChange_ = true;
        QString text = combo->isEditable() ? combo->currentText() : QString();
        // Remembered because Qt selects the first entry by itself when it is added to an empty
        // combo box: the index goes from -1 to 0 and is set back to -1 below.
        bool noneSelected = combo->currentIndex() < 0;
        change();
        if (noneSelected && combo->currentIndex() >= 0 && !combo->isEditable())
            combo->setCurrentIndex(-1);
        if (combo->isEditable()) {
            if (noneSelected)
                combo->setCurrentIndex(-1);
            // Comes last, because a change of the current index overwrites the edit text.
            combo->setEditText(text);
        }
        owner_->programChange_ = false;
    }

    TComboBox* owner_;
};

TComboBox::TComboBox(TWinControl* AParent)
    : TWinControl(nullptr, AParent, new QComboBox), combo_(static_cast<QComboBox*>(widget_)), items_(std::make_unique<ItemList>(this))
{
    // By default Qt adds a typed text to the list on Enter; the list belongs to the program alone.
    combo_->setInsertPolicy(QComboBox::NoInsert);
    SetStyle(csDropDown);
    // activated comes for picks by the user, including picking the same entry again, and not for
    // index changes made by the program.
    QObject::connect(combo_, &QComboBox::activated, combo_, [this] {
        if (!programChange_)
            RunEvent(OnChange, this);
    });
}

// Defined here, where ItemList is a complete type, as the unique_ptr needs to delete it.
TComboBox::~TComboBox() = default;

// 'TComboBox::SetStyle()' - editable or a fixed list.
void TComboBox::SetStyle(TComboBoxStyle style)
{
    style_ = style;
    // csSimple is treated like csDropDown.
    bool editable = style != csDropDownList;
    // Nothing to do when the mode stays; going on would connect the same line edit a second time,
    // and OnChange would run twice per keystroke.
    if (combo_->isEditable() == editable)
        return;
    combo_->setEditable(editable);
    if (editable) {
        combo_->setInsertPolicy(QComboBox::NoInsert);
        // Qt's completer would fill in entries while the user types.
        combo_->setCompleter(nullptr);
        // Each switch to editable makes a new line edit, so the connection is made anew here.
        // textEdited leaves out changes by the program.
        QObject::connect(combo_->lineEdit(), &QLineEdit::textEdited, combo_, [this] {
            if (!programChange_)
                RunEvent(OnChange, this);
        });
    }
}

TStrings& TComboBox::Items() { return *items_; }
const TStrings& TComboBox::Items() const { return *items_; }
int TComboBox::ItemIndex() const { return combo_->currentIndex(); }

void TComboBox::SetItemIndex(int index)
{
    programChange_ = true;
    combo_->setCurrentIndex(index >= -1 && index < combo_->count() ? index : -1);
    programChange_ = false;
}

std::string TComboBox::Text() const { return FromQ(combo_->currentText()); }

// 'TComboBox::SetText()' - the edit text; for a list, selects the entry equal to it.
void TComboBox::SetText(const std::string& text)
{
    programChange_ = true;
    if (combo_->isEditable()) {
        int index = Items().IndexOf(text);
        // The entry is selected only on an exact match. The edit text is set afterwards, since
        // selecting an entry puts that entry's text into the field.
        if (index >= 0 && FromQ(combo_->itemText(index)) == text)
            combo_->setCurrentIndex(index);
        combo_->setEditText(ToQ(text));
    } else {
        // A text not in the list gives a negative index, which leaves nothing selected.
        combo_->setCurrentIndex(Items().IndexOf(text));
    }
    programChange_ = false;
}

void TComboBox::SetMaxLength(int maxLength)
{
    // A fixed list has no line edit, so the limit is dropped, not remembered. The validator also
    // goes with its line edit when the style changes, so the limit belongs after SetStyle().
    if (!combo_->isEditable())
        return;
    QLineEdit* edit = combo_->lineEdit();
    delete edit->validator();
    edit->setValidator(maxLength > 0 ? new MaxLengthValidator(edit, maxLength) : nullptr);
}

bool TComboBox::DroppedDown() const { return combo_->view() && combo_->view()->isVisible(); }

// ---- TMemo ----

// 'ShownLine()' - a memo line as shown: carriage returns are not drawn.
static QString ShownLine(const std::string& line)
{
    // Only the display loses the carriage returns; the stored line keeps them, and Get() returns
    // it unchanged.
    QString text = ToQ(line);
    text.remove('\r');
    return text;
}

// 'TMemo::LineList' - the memo's lines, kept here and mirrored into the text widget block by block.
class TMemo::LineList : public TStrings {
public:
    explicit LineList(TMemo* owner) : owner_(owner) {}
    int Count() const override { return static_cast<int>(lines_.size()); }
    std::string Get(int index) const override
    {
        return index >= 0 && index < Count() ? lines_[static_cast<std::size_t>(index)] : std::string();
    }
    void Put(int index, const std::string& s) override
    {
        if (index < 0 || index >= Count())
            return;
        lines_[static_cast<std::size_t>(index)] = s;
        // Text block n shows line n; the index lookups here and in Insert() depend on it. A line
        // must therefore hold no line feed, which would split it into two blocks.
        QTextCursor cursor(Document()->findBlockByNumber(index));
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(ShownLine(s));
        Changed();
    }
    void Insert(int index, const std::string& s) override
    {
        if (index < 0 || index > Count())
            index = Count();
        // An empty document still has one empty block. The first line has to fill that block;
        // adding another would leave a blank line on top.
        bool wasEmpty = lines_.empty();
        lines_.insert(lines_.begin() + index, s);
        if (wasEmpty) {
            // Count() already includes the new line here: inserting at 2 into two lines gives a
            // count of 3, so index 2 is the end.
            owner_->text_->setPlainText(ShownLine(s));
        } else if (index == Count() - 1) {
            QTextCursor cursor(Document());
            cursor.movePosition(QTextCursor::End);
            cursor.insertBlock();
            cursor.insertText(ShownLine(s));
        } else {
            // The cursor stands at the start of the block now at this index. Inserting "B" at 1
            // into "A", "C" first makes "BC", then the new block splits it into "B" and "C".
            QTextCursor cursor(Document()->findBlockByNumber(index));
            cursor.insertText(ShownLine(s));
            cursor.insertBlock();
        }
        Changed();
    }
    void Delete(int index) override
    {
        if (index < 0 || index >= Count())
            return;
        lines_.erase(lines_.begin() + index);
        // Rebuilds the whole text, so a deletion costs more the longer the memo is.
        Render();
    }
    void Clear() override
    {
        lines_.clear();
        owner_->text_->clear();
        Changed();
    }
    // 'Render()' - the whole text anew.
    void Render()
    {
        QStringList shown;
        for (const auto& line : lines_)
            shown << ShownLine(line);
        owner_->text_->setPlainText(shown.join('\n'));
        Changed();
    }

private:
    QTextDocument* Document() const { return owner_->text_->document(); }
    void Changed()
    {
        // Any change scrolls to the end, whichever line it touched, so a memo used as a running
        // log shows its newest line.
        owner_->text_->verticalScrollBar()->setValue(owner_->text_->verticalScrollBar()->maximum());
        // Runs after the list and the widget agree again, so the handler can read Lines().
        RunEvent(owner_->OnChange, owner_);
    }

    TMemo* owner_;
    std::vector<std::string> lines_;
};

TMemo::TMemo(TWinControl* AParent)
    : TWinControl(nullptr, AParent, new QPlainTextEdit), text_(static_cast<QPlainTextEdit*>(widget_)), lines_(std::make_unique<LineList>(this))
{
    // Otherwise the undo history would grow with each line the program adds.
    text_->setUndoRedoEnabled(false);
    // Replaces Qt's default of bars that appear when needed, and sets the matching wrap mode.
    SetScrollBars(ssNone);
}

TMemo::~TMemo() = default;

TStrings& TMemo::Lines() { return *lines_; }
const TStrings& TMemo::Lines() const { return *lines_; }
std::string TMemo::Text() const { return lines_->Text(); }
void TMemo::SetText(const std::string& text) { lines_->SetText(text); }
bool TMemo::ReadOnly() const { return text_->isReadOnly(); }
void TMemo::SetReadOnly(bool readOnly) { text_->setReadOnly(readOnly); }

// 'TMemo::SetScrollBars()' - with a horizontal bar the lines do not wrap.
void TMemo::SetScrollBars(TScrollStyle bars)
{
    bool horizontal = bars == ssHorizontal || bars == ssBoth;
    bool vertical = bars == ssVertical || bars == ssBoth;
    text_->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    text_->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // wordWrap_ is left as it is, so wrapping returns with the bar's removal: with wordWrap_ true,
    // ssBoth gives NoWrap and a later ssVertical gives WidgetWidth again.
    text_->setLineWrapMode(horizontal || !wordWrap_ ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
}

void TMemo::SetWordWrap(bool wordWrap)
{
    wordWrap_ = wordWrap;
    // The bar policy tells whether a horizontal bar is set; while it is, the wish is just kept in
    // wordWrap_ for the next SetScrollBars().
    if (text_->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOn)
        text_->setLineWrapMode(wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

}  // namespace vcl
