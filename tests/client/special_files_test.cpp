// The print job from the client's window when the file to print is no file: a FIFO, a folder, a
// Unix socket or a device chosen in the file field, or put in the file's place while the job
// runs. Nothing waits on such a name: the job ends with its message, the connection is closed
// and the buttons come back.
#include "tests/client/client_window.h"
#include "tests/support/lpd_script_server.h"
#include "tests/support/special_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace testsupport;
using Answer = LpdAnswer;

namespace {

constexpr char kNoSuchFile[] = "No such file.";
constexpr char kCannotOpen[] = "I can not open the file to send!";

class SpecialFiles : public ClientWindow {
protected:
    std::string file = cwd / "report.txt";

    // 'WhenSending()' - runs the change once, at the client's first send in that job state (the
    // window's own progress handler still runs).
    void WhenSending(std::int16_t state, std::function<void()> change)
    {
        auto original = FMain->ClientSocket1->OnInfo;
        FMain->ClientSocket1->OnInfo = [=, done = false](vcl::TObject* s, winsock::TSockInfo code,
                                                         winsock::TSocket* k) mutable {
            if (code == winsock::infoSending && Session().JobState == state && !done) {
                change();
                done = true;
            }
            original(s, code, k);
        };
    }

    // 'BecomeFifo()' / 'BecomeFolder()' - the file to print replaced by a FIFO or a folder.
    void BecomeFifo() const
    {
        std::filesystem::remove(file);
        ASSERT_TRUE(MakeFifo(file));
    }
    void BecomeFolder() const
    {
        std::filesystem::remove(file);
        std::filesystem::create_directory(file);
    }

    // 'ExpectCannotOpenAfterBecoming()' - a job whose file becomes no file after its size was
    // taken: "I can not open the file to send!", the connection closed, the buttons back.
    void ExpectCannotOpenAfterBecoming(const std::function<void()>& become)
    {
        LpdScriptServer server;
        Start(Settings(server.port()));
        WriteFile(file, "printed soon");
        FMain->EFile->SetText(file);
        WhenSending(AwaitControlFileAck, become);
        FifoWatchdog watchdog(file);
        EXPECT_TRUE(Press(FMain->BLpr));
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{kCannotOpen});
        EXPECT_TRUE(Memo().empty());
        EXPECT_TRUE(vcl::WaitUntil([&] { return server.Ended(0); }, kWaitMs)) << "the connection is closed";
        EXPECT_TRUE(DataLineSent(server.Connection(0)));
        EXPECT_EQ(Session().TransferHandle, HFILE_ERROR);
        EXPECT_FALSE(watchdog.fired()) << "the window waited on the FIFO";
    }

    // 'DataLineSent()' - whether the server received a data-file subcommand line.
    static bool DataLineSent(const LpdConnection& c)
    {
        for (const LpdElement& element : c.Parts(LpdPart::Subcommand))
            if (!element.bytes.empty() && element.bytes[0] == '\x03') return true;
        return false;
    }
};

// Chosen as the file: the start check finds no such file, and no connection is made.
TEST_F(SpecialFiles, ANameThatIsNoFileIsNoSuchFileAtTheStart)
{
    LpdScriptServer server;
    Start(Settings(server.port()));
    SpecialNames specials(cwd.path());
    FifoWatchdog watchdog(specials.of(SpecialKind::Fifo).host);
    for (const SpecialName& name : specials.all()) {
        SCOPED_TRACE(name.what);
        const std::size_t shown = BoxTexts().size();
        EXPECT_TRUE(Print(name.host));
        ASSERT_EQ(BoxTexts().size(), shown + 1);
        EXPECT_EQ(BoxTexts().back(), kNoSuchFile);
        EXPECT_TRUE(Idle());
    }
    EXPECT_EQ(server.ConnectionCount(), 0u);
    EXPECT_TRUE(Memo().empty());
    EXPECT_TRUE(specials.Unchanged());
    EXPECT_FALSE(watchdog.fired()) << "the window waited on the FIFO";
}

// Put in the file's place after its size was taken, while the data-file line goes out: the file
// cannot be opened to send, the connection is closed and the buttons are back.
TEST_F(SpecialFiles, AFifoPutInPlaceBeforeTheDataCannotBeOpenedToSend)
{
    ExpectCannotOpenAfterBecoming([this] { BecomeFifo(); });
}

TEST_F(SpecialFiles, AFolderPutInPlaceBeforeTheDataCannotBeOpenedToSend)
{
    ExpectCannotOpenAfterBecoming([this] { BecomeFolder(); });
}

// Put in the file's place after the start check, before its size is taken: the size cannot be
// taken (the error box of the failed file operation), no data-file line goes out, and the job
// ends when the server closes the connection.
TEST_F(SpecialFiles, ANameThatBecameAFifoBeforeItsSizeEndsTheJobWithoutWaiting)
{
    LpdScript script;
    script.steps = {Answer::Ack(), Answer::Ack(), Answer::Ack().ThenClose()};
    LpdScriptServer server(script);
    Start(Settings(server.port()));
    WriteFile(file, "printed soon");
    FMain->EFile->SetText(file);
    WhenSending(AwaitJobAck, [&] { BecomeFifo(); });
    FifoWatchdog watchdog(file);
    EXPECT_TRUE(Press(FMain->BLpr));
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0].rfind("I/O error ", 0), 0u) << BoxTexts()[0];
    EXPECT_TRUE(Memo().empty());
    EXPECT_TRUE(server.Ended(0));
    EXPECT_FALSE(DataLineSent(server.Connection(0)));
    EXPECT_FALSE(watchdog.fired()) << "the window waited on the FIFO";
    EXPECT_TRUE(IsKind(file, SpecialKind::Fifo));
}

}  // namespace
