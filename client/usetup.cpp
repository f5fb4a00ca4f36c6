// Module Usetup of EBBSTONE: the setup dialog, its loading at each showing, which option fields
// it shows, and its OK, Save and Cancel buttons.
#include "client/usetup.h"

#include "client/settings.h"
#include "client/umain.h"
#include "shared/settings_values.h"

TFSetup* FSetup = nullptr;

namespace {

constexpr char kCaption[] = "Setup";
constexpr int kClientWidth = 457;
constexpr int kClientHeight = 393;
constexpr char kDialogFace[] = "Times New Roman";

constexpr long kLowestPort = 1;      // the port box's bounds; indent and width have none
constexpr long kHighestPort = 1000;
constexpr int kClassTyped = 31;      // characters the user may type into class, title, job name
constexpr int kTitleTyped = 79;
constexpr int kJobNameTyped = 99;

constexpr char kSaveFailed[] = "Error writing ini file!";

// The file formats, by item index (fileformat); items 2 and 10 end in a blank.
constexpr const char* kFileFormats[] = {
    "CIFplot (Caltech)", "DVI (TeX filter)", "Default formatted ", "Plot (Berkeley Unix plot)",
    "Default formatted (literal)", "Ditroff filter", "Postscript output", "/bin/pr filter",
    "FORTRAN-style filter", "troff filter", "Sun raster filter ",
};
constexpr int kNoFormat = -1;
constexpr int kDefaultFormatted = 2;
constexpr int kLiteral = 4;
constexpr int kPrFilter = 7;
constexpr int kTroff = 9;

// Places: the two top rows, the frame of the control file's options and its rows, the buttons.
constexpr int kEditHeight = 25;
constexpr int kLabelDrop = 4;          // a label's top below its field's top
constexpr int kFirstRow = 8;
constexpr int kSecondRow = 40;
constexpr int kFrameLeft = 8;
constexpr int kFrameTop = 88;
constexpr int kFrameWidth = 441;
constexpr int kFrameHeight = 261;
constexpr int kCheckRow = 96;
constexpr int kOptionRow = 120;        // the first row of option fields
constexpr int kOptionStep = 28;
constexpr int kOptionLabel = 16;
constexpr int kOptionField = 96;
constexpr int kOptionWidth = 139;
constexpr int kButtonRow = 360;
constexpr int kButtonWidth = 81;
constexpr int kButtonHeight = 25;

}  // namespace

// 'TFSetup::TFSetup()' - builds the dialog's controls at their places and wires their events.
TFSetup::TFSetup(vcl::TComponent* AOwner) : vcl::TForm(AOwner)
{
    SetCaption(kCaption);
    SetClientSize(kClientWidth, kClientHeight);
    SetBorderStyle(vcl::bsDialog);
    SetFont({.Name = kDialogFace, .Bold = true});

    auto label = [this](const char* caption, int left, int fieldTop) {
        auto* text = new vcl::TLabel(this);
        text->SetCaption(caption);
        text->SetLeft(left);
        text->SetTop(fieldTop + kLabelDrop);
        return text;
    };
    auto edit = [this](int left, int top, int width) {
        auto* field = new vcl::TEdit(this);
        field->SetBounds(left, top, width, kEditHeight);
        return field;
    };
    auto spin = [this](int left, int top, int width) {
        auto* box = new vcl::TSpinEdit(this);
        box->SetBounds(left, top, width, kEditHeight);
        return box;
    };
    auto check = [this](const char* caption, int left, int top, int width) {
        auto* box = new vcl::TCheckBox(this);
        box->SetCaption(caption);
        box->SetBounds(left, top, width, 17);
        return box;
    };

    // Server and user; queue, port and the delete check box.
    LServer = label("Server:", 8, kFirstRow);
    EServer = edit(60, kFirstRow, 165);
    LUser = label("User:", 240, kFirstRow);
    EUser = edit(280, kFirstRow, 169);
    LQueue = label("Queue:", 8, kSecondRow);
    EQueue = edit(60, kSecondRow, 117);
    LPort = label("Port:", 188, kSecondRow);
    SEPort = spin(224, kSecondRow, 57);
    SEPort->SetMinValue(kLowestPort);
    SEPort->SetMaxValue(kHighestPort);
    CBDeleteafterprinted = check("&Delete after printed", 296, kSecondRow + kLabelDrop, 153);

    // The control file's options in a raised frame; the fields stand on top of the frame.
    LControlFile = new vcl::TLabel(this);
    LControlFile->SetCaption("Control File:");
    LControlFile->SetLeft(kFrameLeft);
    LControlFile->SetTop(kFrameTop - 16);
    PControlFile = new vcl::TPanel(this);
    PControlFile->SetBounds(kFrameLeft, kFrameTop, kFrameWidth, kFrameHeight);
    PControlFile->SetBevelOuter(vcl::bvRaised);
    CBBannerPage = check("Print banner page", kOptionLabel, kCheckRow, 145);
    CBBannerPage->OnClick = [this](vcl::TObject* s) { CBBannerPageClick(s); };
    CBSendMail = check("Mail when printed", 168, kCheckRow, 145);

    auto row = [](int n) { return kOptionRow + n * kOptionStep; };
    Lclass = label("Class:", kOptionLabel, row(0));
    Eclass = edit(kOptionField, row(0), kOptionWidth);
    Eclass->SetMaxLength(kClassTyped);
    LTitle = label("Title:", kOptionLabel, row(1));
    ETitle = edit(kOptionField, row(1), kOptionWidth);
    ETitle->SetMaxLength(kTitleTyped);
    LJobName = label("Job Name:", kOptionLabel, row(2));
    EJobName = edit(kOptionField, row(2), kOptionWidth);
    EJobName->SetMaxLength(kJobNameTyped);
    LIndent = label("Indent:", kOptionLabel, row(3));
    SEIndent = spin(64, row(3), 57);
    LWidth = label("Width:", 136, row(3));
    SEWidth = spin(184, row(3), 51);
    LRfont = label("Troff R font:", kOptionLabel, row(4));
    ERfont = edit(kOptionField, row(4), kOptionWidth);
    LIFont = label("Troff I font:", kOptionLabel, row(5));
    EIFont = edit(kOptionField, row(5), kOptionWidth);
    LBFont = label("Troff B font:", kOptionLabel, row(6));
    EBFont = edit(kOptionField, row(6), kOptionWidth);
    LSFont = label("Troff S font:", kOptionLabel, row(7));
    ESFont = edit(kOptionField, row(7), kOptionWidth);

    RGFileFormat = new vcl::TRadioGroup(this);
    RGFileFormat->SetBounds(243, kOptionRow, 202, row(7) + kEditHeight - kOptionRow);
    RGFileFormat->SetCaption("File Format:");
    for (const char* format : kFileFormats)
        RGFileFormat->Items().Add(format);
    RGFileFormat->OnClick = [this](vcl::TObject* s) { RGFileFormatClick(s); };

    // Save, Cancel (Escape) and OK (Enter).
    auto button = [this](const char* caption, int left, void (TFSetup::*handler)(vcl::TObject*)) {
        auto* b = new vcl::TButton(this);
        b->SetBounds(left, kButtonRow, kButtonWidth, kButtonHeight);
        b->SetCaption(caption);
        b->OnClick = [this, handler](vcl::TObject* s) { (this->*handler)(s); };
        return b;
    };
    BSave = button("&Save", 96, &TFSetup::BSaveClick);
    BCancel = button("&Cancel", 188, &TFSetup::BCancelClick);
    BCancel->SetCancel(true);
    BOk = button("&Ok", 280, &TFSetup::BOkClick);
    BOk->SetDefault(true);

    OnActivate = [this](vcl::TObject* s) { FormActivate(s); };
}

// 'TFSetup::FormActivate()' - each showing: every control from the settings in memory, so what
// was typed in an earlier showing and not taken is gone.
void TFSetup::FormActivate(vcl::TObject*)
{
    const TClientSettings& s = ClientSettings;
    EServer->SetText(s.server);
    EUser->SetText(s.user);
    EQueue->SetText(s.queue);
    SEPort->SetValue(s.port);
    RGFileFormat->SetItemIndex(s.fileformat);
    CBBannerPage->SetChecked(s.printbannerpage);
    CBSendMail->SetChecked(s.mailwhenprinted);
    CBDeleteafterprinted->SetChecked(s.deleteafterprinted);
    Eclass->SetText(s.class_);
    ETitle->SetText(s.title);
    EJobName->SetText(s.jobname);
    SEIndent->SetValue(s.indent);
    SEWidth->SetValue(s.width);
    ERfont->SetText(s.troffrfont);
    EIFont->SetText(s.troffifont);
    EBFont->SetText(s.troffbfont);
    ESFont->SetText(s.troffsfont);
    UpdateControlFields();
}

// 'TFSetup::CBBannerPageClick()' - class and job name show with the banner page only.
void TFSetup::CBBannerPageClick(vcl::TObject*)
{
    ShowBannerFields();
}

// 'TFSetup::ShowBannerFields()' - Eclass and EJobName visible exactly when CBBannerPage is checked.
void TFSetup::ShowBannerFields()
{
    bool banner = CBBannerPage->Checked();
    Eclass->SetVisible(banner);
    EJobName->SetVisible(banner);
}

// 'TFSetup::RGFileFormatClick()' - the fields of the format chosen; fileformat stays as it is.
void TFSetup::RGFileFormatClick(vcl::TObject*)
{
    UpdateControlFields();
}

void TFSetup::UpdateControlFields()
{
    // 1. Class and job name go with the banner page.
    ShowBannerFields();

    // 2. Indent, width, title and the troff fonts go with the format that uses them; with no
    // format selected they stay as they are.
    int format = RGFileFormat->ItemIndex();
    if (format == kNoFormat)
        return;
    SEIndent->SetVisible(format == kDefaultFormatted);
    SEWidth->SetVisible(format == kDefaultFormatted || format == kLiteral || format == kPrFilter);
    ETitle->SetVisible(format == kPrFilter);
    for (vcl::TEdit* font : {ERfont, EIFont, EBFont, ESFont})
        font->SetVisible(format == kTroff);
}

void TFSetup::TakeSetupValues()
{
    TClientSettings& s = ClientSettings;
    s.server = CountedText(EServer->Text());
    s.user = CountedText(EUser->Text());
    s.queue = CountedText(EQueue->Text());
    s.port = Low16(SEPort->Value());
    s.fileformat = static_cast<std::int16_t>(RGFileFormat->ItemIndex());
    s.printbannerpage = CBBannerPage->Checked();
    s.mailwhenprinted = CBSendMail->Checked();
    s.deleteafterprinted = CBDeleteafterprinted->Checked();
    s.class_ = CountedText(Eclass->Text());
    s.title = CountedText(ETitle->Text());
    s.jobname = CountedText(EJobName->Text());
    s.indent = Low16(SEIndent->Value());
    s.width = Low16(SEWidth->Value());
    s.troffrfont = CountedText(ERfont->Text());
    s.troffifont = CountedText(EIFont->Text());
    s.troffbfont = CountedText(EBFont->Text());
    s.troffsfont = CountedText(ESFont->Text());
}

// 'TFSetup::BOkClick()' - takes the values and closes.
void TFSetup::BOkClick(vcl::TObject*)
{
    TakeSetupValues();
    SetModalResult(vcl::mrOk);
}

// 'TFSetup::BSaveClick()' - takes the values and writes them to ebbstone.ini; the dialog stays.
void TFSetup::BSaveClick(vcl::TObject*)
{
    TakeSetupValues();
    if (!SaveClientSettings())
        vcl::ShowMessage(kSaveFailed);
}

// 'TFSetup::BCancelClick()' - closes without taking anything; the main window keeps its texts.
void TFSetup::BCancelClick(vcl::TObject*)
{
    SetupCancelled = true;
    SetModalResult(vcl::mrCancel);
}
