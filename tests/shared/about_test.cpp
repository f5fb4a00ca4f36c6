// The about box of both programs: its labels, the facts of this machine read anew at each
// showing, the two layouts, and screenshots of both boxes in the build folder.
#include "shared/about.h"
#include "shared/aboutdlg.h"
#include "platform/win/sysinfo.h"
#include "tests/support/test_support.h"

#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <regex>

using namespace vcl;

namespace {

// 'ShowAndInspect()' - runs ShowAbout; while the box is open, hands it to the inspector and
// then presses its OK button.
void ShowAndInspect(TAboutBoxDlg& dialog, const std::function<void(TAboutBox&)>& inspect)
{
    // Stays false unless the timer callback finds an open box, so the check after ShowAbout can
    // tell a box that was inspected from one that never appeared.
    bool seen = false;
    // The timer has to be queued before ShowAbout, because that call returns only once the box is
    // closed. The callback runs from the box's own event loop, while the locals it captures by
    // reference are still alive.
    QTimer::singleShot(0, [&] {
        TAboutBox* box = nullptr;
        for (TForm* form : Application->Forms())
            if (auto* about = dynamic_cast<TAboutBox*>(form))
                box = about;
        // A failed ASSERT leaves only this callback, not the test; seen then stays false and the
        // check below fails as well.
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->Modal());
        seen = true;
        // An ASSERT that fails inside the inspector returns from the inspector alone, so the click
        // below still closes the box and ShowAbout can return.
        inspect(*box);
        box->Button1->Click();
    });
    dialog.ShowAbout();
    EXPECT_TRUE(seen);
    // The forms are searched again after the showing, since a box left behind would also be picked
    // up by the search of a later showing.
    for (TForm* form : Application->Forms())
        EXPECT_EQ(dynamic_cast<TAboutBox*>(form), nullptr) << "the box is released when closed";
}

// 'ScreenshotPath()' - a file in the build folder's screenshots directory.
std::string ScreenshotPath(const std::string& name)
{
    // SUITE_BIN_DIR must be a string macro set by the build; the screenshots go into a sibling of
    // that directory.
    std::string dir = std::string(SUITE_BIN_DIR) + "/../screenshots";
    // An existing directory is no error here, while a failure to create one throws and fails the
    // calling test.
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

// The about dialog with the server's texts and the photo turned on; every test that needs it
// builds its own, so no text carries over between tests.
struct ServerBox {
    TAboutBoxDlg dialog{Application};
    ServerBox()
    {
        dialog.ProductName = "Tarnwick 1.5";
        dialog.Version = "September, 1996";
        dialog.Copyright = "Copyright (c) 1996 the Tarnwick authors";
        dialog.Comments = "Fault reports to your print administrator";
        dialog.ShowPhoto = true;
    }
};

// 'SetClientTexts()' - the about dialog's texts as the client sets them.
void SetClientTexts(TAboutBoxDlg& client)
{
    // The trailing blank matters: the caption test expects it to survive as "About Ebbstone ".
    // ShowPhoto is left untouched, and the client tests rely on its default giving the layout
    // without a photo.
    client.ProductName = "Ebbstone ";
    client.Version = "1.0";
    client.Copyright = "Copyright (c) 1996 the Ebbstone authors";
    client.Comments = "Contact: lpd-admin@localhost";
}

}  // namespace

TEST(AboutTexts, FactsAreShownInTheirUnits)
{
    // The minor number is written as it is, without padding: 3 and 10 give "3.10", 3 and 0 give
    // "3.0".
    EXPECT_EQ(VersionText(3, 10), "3.10");
    EXPECT_EQ(VersionText(3, 0), "3.0");
    EXPECT_EQ(VersionText(6, 22), "6.22");
    EXPECT_EQ(VersionText(5, 0), "5.0");
    // A KB is 1000 bytes here and the remainder is dropped: 12345678 gives 12345, and 999 gives 0.
    EXPECT_EQ(FreeMemoryText(12345678), "12345 KB");
    EXPECT_EQ(FreeMemoryText(999), "0 KB");
    EXPECT_EQ(FreeMemoryText(8000000000LL), "8000000 KB") << "beyond 32 bits the sum stays right";
    // A MB is 1000000 bytes, again rounded down, so 123456789 gives 123.
    EXPECT_EQ(FreeDiskText(123456789), "123 MB");
    // A negative byte count must appear as zero, without a minus sign.
    EXPECT_EQ(FreeDiskText(-1), "0 MB");
    EXPECT_EQ(FreeDiskText(5000000000000LL), "5000000 MB");
}

TEST(AboutBox, EveryControlStandsWithItsTextAndWeightWhereTheLayoutPutsIt)
{
    // The server's layout; the client's stands higher: 40 pixels for the two texts below the
    // icon, 48 pixels for everything below the panel.
    struct Control {
        // One expected row of the layout table; left and top are relative to the parent that
        // inPanel selects.
        TControl* control;
        const char* text;   // nullptr: a picture
        bool bold;
        bool inPanel;
        int left, top;
    };
    for (bool withPhoto : {true, false}) {
        // The box is built directly, without ShowAbout, so the labels still hold their initial
        // texts and the value labels are empty. Each pass frees its box before the next one is
        // built.
        auto box = std::make_unique<TAboutBox>(Application, withPhoto);
        const int textShift = withPhoto ? 0 : 40;
        // Without the photo, Label8 moves from 160 to 112 and the button from 328 to 280.
        const int rowShift = withPhoto ? 0 : 48;
        const Control controls[] = {
            {box->ProgramIcon, nullptr, false, true, 8, 8},
            {box->ProductName, "Product Name", true, true, 56, 8},
            {box->Version, "Version", false, true, 56, 28},
            {box->Copyright, "Copyright", false, true, 8, 92 - textShift},
            {box->Comments, "Comments", false, true, 8, 112 - textShift},
            {box->Label8, "User:", true, false, 12, 160 - rowShift},
            {box->UserName, "", false, false, 128, 160 - rowShift},
            {box->Label10, "Company:", true, false, 12, 176 - rowShift},
            {box->CompanyName, "", false, false, 128, 176 - rowShift},
            {box->Label1, "Windows Version:", true, false, 12, 200 - rowShift},
            {box->WinVersion, "", false, false, 128, 200 - rowShift},
            {box->Label2, "DOS Version:", true, false, 12, 216 - rowShift},
            {box->DosVersion, "", false, false, 128, 216 - rowShift},
            {box->Label3, "Coprocessor:", true, false, 12, 232 - rowShift},
            {box->Coprocessor, "", false, false, 128, 232 - rowShift},
            {box->Label4, "CPU:", true, false, 12, 248 - rowShift},
            {box->CPU, "", false, false, 128, 248 - rowShift},
            {box->Label5, "Free Memory:", true, false, 12, 272 - rowShift},
            {box->FreeMemory, "", false, false, 128, 272 - rowShift},
            {box->Label6, "Free Resources:", true, false, 12, 288 - rowShift},
            {box->FreeResources, "", false, false, 128, 288 - rowShift},
            {box->Label9, "Free Disk Space:", true, false, 12, 304 - rowShift},
            {box->FreeDisk, "", false, false, 128, 304 - rowShift},
            {box->Button1, "OK", false, false, 118, 328 - rowShift},
        };
        EXPECT_EQ(box->Caption(), "About");
        EXPECT_EQ(box->ClientWidth(), 298);
        EXPECT_EQ(box->Panel1->Left(), 8);
        EXPECT_EQ(box->Panel1->Top(), 8);
        EXPECT_EQ(box->Panel1->Width(), 281);
        EXPECT_EQ(box->Panel1->BevelInner(), bvRaised);
        EXPECT_EQ(box->Panel1->BevelOuter(), bvLowered);
        for (const Control& c : controls) {
            // The trace names the control and the layout in a failure message, for instance 'CPU:'
            // (client). The value labels all read '' there, so their coordinates have to tell them
            // apart.
            const std::string name = c.text ? std::string("'") + c.text + "'" : "a picture";
            SCOPED_TRACE(name + (withPhoto ? " (server)" : " (client)"));
            ASSERT_NE(c.control, nullptr);
            EXPECT_EQ(c.control->Left(), c.left);
            EXPECT_EQ(c.control->Top(), c.top);
            // Both branches are cast to TWinControl because the conditional operator needs one
            // common pointer type.
            EXPECT_EQ(c.control->Parent(), c.inPanel ? static_cast<TWinControl*>(box->Panel1)
                                                     : static_cast<TWinControl*>(box.get()));
            if (c.text == nullptr)
                continue;
            EXPECT_EQ(c.control->Caption(), c.text);
            // The button's font is not compared, so the bold value in its row has no effect.
            if (c.control == box->Button1)
                continue;
            EXPECT_EQ(c.control->Font().Bold, c.bold);
            EXPECT_EQ(c.control->Font().Name, "MS Sans Serif");
            EXPECT_EQ(c.control->Font().Size, 8);
            EXPECT_EQ(c.control->Font().Color, clBlack);
        }
        EXPECT_EQ(box->ProgramIcon->Width(), 32);
        EXPECT_EQ(box->ProgramIcon->Height(), 32);
        // IFoto is looked at only in the photo layout; in the other one it is null.
        if (withPhoto) {
            ASSERT_NE(box->IFoto, nullptr);
            EXPECT_EQ(box->IFoto->Parent(), box->Panel1);
            EXPECT_EQ(box->IFoto->Top(), 8);
            EXPECT_EQ(box->IFoto->Width(), 60);
            EXPECT_EQ(box->IFoto->Height(), 75);
        }
    }
}

TEST(AboutBox, ServerBoxShowsProductTextsAndTheFactsOfThisMachine)
{
    // Both variables must be set before the dialog is shown, because the box reads the user and
    // the company at each showing.
    testsupport::ScopedEnv user("WIN16_REGISTERED_USER", "Theo Quill");
    testsupport::ScopedEnv company("WIN16_REGISTERED_COMPANY", "Quill Printing");
    ServerBox server;
    // Free space is taken just before the showing as the reference for the figure in the box.
    std::int64_t diskBefore = win::DiskFreeBytes('C');
    ShowAndInspect(server.dialog, [&](TAboutBox& box) {
        EXPECT_EQ(box.Caption(), "About Tarnwick 1.5");
        EXPECT_EQ(box.ClientWidth(), 298);
        EXPECT_EQ(box.ClientHeight(), 358);
        EXPECT_EQ(box.ProductName->Caption(), "Tarnwick 1.5");
        EXPECT_TRUE(box.ProductName->Font().Bold);
        EXPECT_EQ(box.Version->Caption(), "September, 1996");
        EXPECT_EQ(box.Copyright->Caption(), "Copyright (c) 1996 the Tarnwick authors");
        EXPECT_EQ(box.Comments->Caption(), "Fault reports to your print administrator");
        ASSERT_NE(box.IFoto, nullptr);
        EXPECT_EQ(box.IFoto->Left(), 216);
        EXPECT_FALSE(box.IFoto->Picture().Empty());
        EXPECT_EQ(box.Panel1->Height(), 129);
        EXPECT_EQ(box.UserName->Caption(), "Theo Quill");
        EXPECT_EQ(box.CompanyName->Caption(), "Quill Printing");
        EXPECT_EQ(box.WinVersion->Caption(), "3.10");
        EXPECT_EQ(box.DosVersion->Caption(), "6.22");
        EXPECT_EQ(box.Coprocessor->Caption(), "Present");
        EXPECT_EQ(box.CPU->Caption(), "486");
        EXPECT_TRUE(std::regex_match(box.FreeMemory->Caption(), std::regex("[0-9]+ KB")));
        EXPECT_TRUE(std::regex_match(box.FreeResources->Caption(), std::regex("[0-9]{1,3}%")));
        std::string disk = box.FreeDisk->Caption();
        EXPECT_TRUE(std::regex_match(disk, std::regex("[0-9]+ MB")));
        // stoll stops at the blank, so a caption such as "1234 MB" yields 1234.
        std::int64_t shownMB = std::stoll(disk);
        // Other processes may write to the disk between the two readings, hence a tolerance of 50
        // MB instead of equality. The reference is divided by 1000000 to match the unit of the
        // label.
        EXPECT_NEAR(static_cast<double>(shownMB), static_cast<double>(diskBefore / 1000000), 50.0);
        EXPECT_EQ(box.Button1->Left(), 118);
        EXPECT_EQ(box.Button1->Top(), 328);
        EXPECT_TRUE(box.Button1->Default());
        // The picture has to be taken inside the inspector, as the box no longer exists once
        // ShowAbout returns.
        EXPECT_TRUE(box.SaveScreenshot(ScreenshotPath("about_tarnwick.png")));
    });
}

TEST(AboutBox, ClientBoxHasNoPhotoAndStandsHigher)
{
    testsupport::ScopedEnv user("WIN16_REGISTERED_USER", "Theo Quill");
    TAboutBoxDlg client(Application);
    SetClientTexts(client);
    ShowAndInspect(client, [&](TAboutBox& box) {
        EXPECT_EQ(box.Caption(), "About Ebbstone ") << "the product name ends in a blank";
        EXPECT_EQ(box.IFoto, nullptr);
        // The form is 45 pixels lower than the server's 358 and the panel 36 lower than 129, so
        // neither height follows the 48 and 40 pixel shifts of the controls exactly.
        EXPECT_EQ(box.ClientHeight(), 313);
        EXPECT_EQ(box.Panel1->Height(), 93);
        EXPECT_EQ(box.Copyright->Top(), 52);
        EXPECT_EQ(box.Comments->Top(), 72);
        EXPECT_EQ(box.Label8->Top(), 112);
        EXPECT_EQ(box.FreeDisk->Top(), 256);
        EXPECT_EQ(box.Button1->Top(), 280);
        EXPECT_EQ(box.Version->Caption(), "1.0");
        EXPECT_TRUE(box.SaveScreenshot(ScreenshotPath("about_ebbstone.png")));
    });
}

TEST(AboutBox, TheClientsBoxShowsItsTextsWholeWithTheLongestUserAndCompany)
{
    // The client's product texts, a user and a company of the 29 characters the box reads.
    testsupport::ScopedEnv user("WIN16_REGISTERED_USER", "Christopher Jonathan Williams");
    testsupport::ScopedEnv company("WIN16_REGISTERED_COMPANY", "Northwind Print Services Ltd.");
    TAboutBoxDlg client(Application);
    SetClientTexts(client);
    ShowAndInspect(client, [&](TAboutBox& box) {
        constexpr int kBevels = 2;   // the panel's two bevels, one pixel each
        for (TLabel* label : {box.ProductName, box.Version, box.Copyright, box.Comments}) {
            // Label positions count from the panel's edge: with a panel 281 wide, a label may
            // reach 279 at most.
            EXPECT_LE(label->Left() + label->Width(), box.Panel1->Width() - kBevels) << label->Caption();
            EXPECT_LE(label->Top() + label->Height(), box.Panel1->Height() - kBevels) << label->Caption();
        }
        EXPECT_EQ(box.Comments->Height(), box.Copyright->Height()) << "the comment takes one line";
        // These labels stand on the form itself, so the client width is their limit: from 128 to
        // 298 leaves 170 pixels for the text.
        for (TLabel* label : {box.UserName, box.CompanyName, box.FreeMemory, box.FreeDisk})
            EXPECT_LE(label->Left() + label->Width(), box.ClientWidth()) << label->Caption();
    });
}

TEST(AboutBox, UserNameIsCutAt29CharactersAndEmptyTextsLeaveLabelsEmpty)
{
    struct Case {
        std::string user, shown;
    };
    // The lengths lie around the limit: 28 and 29 characters pass whole, 40 are cut to the first
    // 29.
    const Case cases[] = {
        {std::string(28, 'u'), std::string(28, 'u')},
        {std::string(29, 'v'), std::string(29, 'v')},
        {std::string(40, 'w'), std::string(29, 'w')},
        {"", ""},
    };
    for (const Case& c : cases) {
        testsupport::ScopedEnv user("WIN16_REGISTERED_USER", c.user);
        // The company gets no value at all here, and its label must still come out empty.
        testsupport::ScopedEnv company("WIN16_REGISTERED_COMPANY", std::nullopt);
        ServerBox server;
        ShowAndInspect(server.dialog, [&](TAboutBox& box) {
            EXPECT_EQ(box.UserName->Caption(), c.shown);
            EXPECT_EQ(box.CompanyName->Caption(), "");
        });
    }
}

TEST(AboutBox, AnUnreadableDriveShowsZeroMegabytes)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "plainfile", "");
    // A path below a regular file can never be a directory, so reading the free space of drive C
    // fails whatever rights the test runs with.
    testsupport::ScopedEnv drive("WIN16_DRIVE_C", dir / "plainfile/drive");   // cannot exist
    ServerBox server;
    ShowAndInspect(server.dialog, [&](TAboutBox& box) { EXPECT_EQ(box.FreeDisk->Caption(), "0 MB"); });
}

TEST(AboutBox, EveryShowingReadsTheFactsAnew)
{
    // One dialog serves both showings, so a name kept from the first would turn up again in the
    // second.
    ServerBox server;
    std::vector<std::string> users;
    for (const char* name : {"First Operator", "Second Operator"}) {
        testsupport::ScopedEnv user("WIN16_REGISTERED_USER", name);
        // The caption is copied out while the box is open, because the box is released before
        // ShowAndInspect returns.
        ShowAndInspect(server.dialog, [&](TAboutBox& box) { users.push_back(box.UserName->Caption()); });
    }
    EXPECT_EQ(users, (std::vector<std::string>{"First Operator", "Second Operator"}));
}

TEST(MachineFacts, VersionWordsAndFlagsAreThoseOfWindows31)
{
    // The low word holds Windows with the major number in its low byte, the high word DOS with the
    // major number in its high byte. Windows 3.10 on DOS 6.22 is therefore 0x06160A03.
    DWORD version = GetVersion();
    EXPECT_EQ(version & 0xFF, 3u);
    EXPECT_EQ((version >> 8) & 0xFF, 10u);
    EXPECT_EQ((version >> 24) & 0xFF, 6u);
    EXPECT_EQ((version >> 16) & 0xFF, 22u);
    DWORD flags = GetWinFlags();
    EXPECT_TRUE(flags & WF_CPU486);
    EXPECT_FALSE(flags & (WF_CPU386 | WF_CPU286));
    // In 16-bit Windows a LoadLibrary result below 32 is an error code, and anything from 32 up is
    // a module handle.
    EXPECT_GE(LoadLibrary("USER"), 32u);
    EXPECT_LT(LoadLibrary("NOSUCH"), 32u);
    char buffer[30];
    // LoadString returns the number of characters copied, so 0 means that the module has no string
    // 999.
    EXPECT_EQ(LoadString(LoadLibrary("USER"), 999, buffer, sizeof buffer), 0);
    // The amount differs between machines and moments, so only a figure above zero can be
    // required.
    EXPECT_GT(GetFreeSpace(0), 0u);
}
