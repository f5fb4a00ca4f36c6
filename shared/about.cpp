// Module About: the about box form, its layout for both programs and the texts of its facts.
#include "shared/about.h"
#include "shared/center_form.h"

// Client areas of the two layouts, and how much higher the client's lower part stands.
constexpr int kBoxWidth = 298;
constexpr int kBoxHeightWithPhoto = 358;
constexpr int kBoxHeightWithoutPhoto = 313;
constexpr int kPanelHeightWithPhoto = 129;
constexpr int kPanelHeightWithoutPhoto = 93;
constexpr int kTextShiftWithoutPhoto = 40;   // Copyright and Comments inside the panel
constexpr int kRowShiftWithoutPhoto = 48;    // the rows below the panel and the button

// Left edges of the fact rows' captions and values.
constexpr int kCaptionLeft = 12;
constexpr int kValueLeft = 128;

// 'MakeLabel()' - a label at a place, with a caption, bold or not.
static vcl::TLabel* MakeLabel(vcl::TWinControl* parent, int left, int top, int width, int height,
                              const std::string& caption, bool bold)
{
    auto* label = new vcl::TLabel(parent);
    label->SetBounds(left, top, width, height);
    vcl::TFont font;
    font.Bold = bold;
    font.Color = vcl::clBlack;
    label->SetFont(font);
    label->SetCaption(caption);
    return label;
}

// 'TAboutBox::TAboutBox()' - the controls of the box; the value labels start empty.
TAboutBox::TAboutBox(vcl::TComponent* AOwner, bool withPhoto) : vcl::TForm(AOwner)
{
    int rowShift = withPhoto ? 0 : kRowShiftWithoutPhoto;
    int textShift = withPhoto ? 0 : kTextShiftWithoutPhoto;
    Name = "AboutBox";
    SetCaption("About");
    SetBorderStyle(vcl::bsDialog);
    SetBorderIcons(vcl::biSystemMenu);
    SetClientSize(kBoxWidth, withPhoto ? kBoxHeightWithPhoto : kBoxHeightWithoutPhoto);

    // The panel with the program's icon, the product texts and (server) the photo.
    Panel1 = new vcl::TPanel(this);
    Panel1->SetBounds(8, 8, 281, withPhoto ? kPanelHeightWithPhoto : kPanelHeightWithoutPhoto);
    Panel1->SetBevelInner(vcl::bvRaised);
    Panel1->SetBevelOuter(vcl::bvLowered);
    ProgramIcon = new vcl::TImage(Panel1);
    ProgramIcon->SetBounds(8, 8, 32, 32);
    ProgramIcon->SetStretch(true);
    ProgramIcon->SetPicture(vcl::TPicture::ProgramIcon());
    ProductName = MakeLabel(Panel1, 56, 8, 189, 13, "Product Name", true);
    Version = MakeLabel(Panel1, 56, 28, 217, 13, "Version", false);
    Copyright = MakeLabel(Panel1, 8, 92 - textShift, 265, 13, "Copyright", false);
    Comments = MakeLabel(Panel1, 8, 112 - textShift, 265, 13, "", false);
    Comments->SetWordWrap(true);
    Comments->SetCaption("Comments");
    if (withPhoto) {
        IFoto = new vcl::TImage(Panel1);
        IFoto->SetBounds(216, 8, 60, 75);
        IFoto->SetStretch(true);
        IFoto->SetPicture(vcl::TPicture::Portrait());
    }

    // The facts of the machine: bold captions, values beside them.
    struct Row {
        vcl::TLabel** caption;
        vcl::TLabel** value;
        const char* text;
        int top;
    };
    const Row rows[] = {
        {&Label8, &UserName, "User:", 160},
        {&Label10, &CompanyName, "Company:", 176},
        {&Label1, &WinVersion, "Windows Version:", 200},
        {&Label2, &DosVersion, "DOS Version:", 216},
        {&Label3, &Coprocessor, "Coprocessor:", 232},
        {&Label4, &CPU, "CPU:", 248},
        {&Label5, &FreeMemory, "Free Memory:", 272},
        {&Label6, &FreeResources, "Free Resources:", 288},
        {&Label9, &FreeDisk, "Free Disk Space:", 304},
    };
    for (const Row& row : rows) {
        *row.caption = MakeLabel(this, kCaptionLeft, row.top - rowShift, 100, 13, row.text, true);
        *row.value = MakeLabel(this, kValueLeft, row.top - rowShift, 160, 13, "", false);
    }

    Button1 = new vcl::TButton(this);
    Button1->SetBounds(118, 328 - rowShift, 62, 26);
    Button1->SetCaption("OK");
    Button1->SetDefault(true);
    Button1->OnClick = [this](vcl::TObject* Sender) { Button1Click(Sender); };

    CenterForm(this);
}

// 'TAboutBox::Button1Click()' - closes the about form.
void TAboutBox::Button1Click(vcl::TObject*)
{
    Close();
}

// 'VersionText()' - major and minor number in decimal, joined by ".".
std::string VersionText(int major, int minor)
{
    return std::to_string(major) + "." + std::to_string(minor);
}

// 'FreeMemoryText()' - kilobytes of 1000 bytes, truncated toward zero.
std::string FreeMemoryText(std::int64_t freeBytes)
{
    constexpr std::int64_t kBytesPerKB = 1000;
    return std::to_string(freeBytes / kBytesPerKB) + " KB";
}

// 'FreeDiskText()' - megabytes of 1000000 bytes, truncated toward zero (-1 reads 0 MB).
std::string FreeDiskText(std::int64_t freeBytes)
{
    constexpr std::int64_t kBytesPerMB = 1000000;
    return std::to_string(freeBytes / kBytesPerMB) + " MB";
}
