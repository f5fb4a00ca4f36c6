// The DOS file services: DOS error numbers, read-only files, collected writes, reads served from
// a larger read, and a full disk.
#include "platform/dos/files.h"

#include "tests/platform/win/tiny_disk.h"
#include "tests/support/special_files.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

using namespace testsupport;

namespace {

TEST(DosFiles, ErrorNumbers)
{
    TempDir dir;
    WriteFile(dir / "ro.txt", "keep");
    // Deleting this file must fail although POSIX unlink looks at the folder's permissions and not
    // the file's, so the refusal has to come from the DOS layer itself.
    chmod((dir / "ro.txt").c_str(), 0444);
    WriteFile(dir / "a.txt", "a");
    WriteFile(dir / "b.txt", "b");
    std::filesystem::create_directory(dir / "sub");
    dos::FileHandle handle = -1;

    struct Case { const char* what; int error; int expected; };
    // The calls run here, in row order, while the array is being filled; the loop below merely
    // compares results. A new row therefore sees what the rows above it did to the files. The
    // opens and creates are all expected to fail, so the shared handle is not closed.
    const Case cases[] = {
        {"open missing", dos::Open(dir / "missing.txt", dos::Access::Read, handle), dos::kFileNotFound},
        {"open in missing folder", dos::Open(dir / "no/x.txt", dos::Access::Read, handle), dos::kPathNotFound},
        {"open read-only for writing", dos::Open(dir / "ro.txt", dos::Access::ReadWrite, handle), dos::kAccessDenied},
        {"open a folder", dos::Open(dir / "sub", dos::Access::Read, handle), dos::kAccessDenied},
        {"create over read-only", dos::Create(dir / "ro.txt", handle), dos::kAccessDenied},
        {"create in missing folder", dos::Create(dir / "no/x.txt", handle), dos::kPathNotFound},
        {"delete missing", dos::Delete(dir / "missing.txt"), dos::kFileNotFound},
        {"delete read-only", dos::Delete(dir / "ro.txt"), dos::kAccessDenied},
        {"rename over an existing file", dos::Rename(dir / "a.txt", dir / "b.txt"), dos::kAccessDenied},
        {"rename missing", dos::Rename(dir / "missing.txt", dir / "c.txt"), dos::kFileNotFound},
        {"close a bad handle", dos::Close(9999), dos::kInvalidHandle},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error, c.expected) << c.what;
    EXPECT_EQ(ReadFile(dir / "ro.txt"), "keep");
    // A POSIX rename would have replaced b.txt without a word; its old content shows that the
    // refused rename left the target alone.
    EXPECT_EQ(ReadFile(dir / "b.txt"), "b");
}

// A FIFO, a folder, a Unix socket and a device are no files: opening, creating and deleting fail
// at once with access denied and leave them as they were; a regular file opens as before.
TEST(DosFiles, NamesThatAreNoFilesAreRefusedAtOnce)
{
    TempDir dir;
    SpecialNames specials(dir.path());
    // Opening a FIFO normally blocks until the other end is opened, so a missing check would show
    // as a hang. The watchdog is set up before the first call and asked at the end whether one
    // waited.
    FifoWatchdog watchdog(specials.of(SpecialKind::Fifo).host);
    WriteFile(dir / "plain", "text");

    struct Case { std::string what; std::string path; int expected; bool own; };
    // The regular file runs through the same loop as the counterexample: the refusals must depend
    // on the kind of name, not on the calls.
    std::vector<Case> cases = {{"a regular file", dir / "plain", dos::kNoError, true}};
    for (const SpecialName& name : specials.all()) cases.push_back({name.what, name.host, dos::kAccessDenied, name.own});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each access is tried because they block differently on a FIFO: reading waits for a
        // writer, writing for a reader.
        for (dos::Access access : {dos::Access::Read, dos::Access::Write, dos::Access::ReadWrite}) {
            dos::FileHandle file = -1;
            EXPECT_EQ(dos::Open(c.path, access, file), c.expected) << "access " << static_cast<int>(access);
            if (file >= 0) dos::Close(file);
        }
        if (!c.own) continue;   // the system's own device is neither emptied nor deleted
        dos::FileHandle file = -1;
        EXPECT_EQ(dos::Create(c.path, file), c.expected);
        if (file >= 0) dos::Close(file);
        // The regular file is not deleted, since its content is checked after the loop.
        if (c.expected != dos::kNoError) {
            EXPECT_EQ(dos::Delete(c.path), c.expected);
        }
    }
    EXPECT_TRUE(specials.Unchanged());
    EXPECT_FALSE(watchdog.fired()) << "a call waited on the FIFO";
    EXPECT_EQ(ReadFile(dir / "plain"), "");   // emptied by its create
}

TEST(DosFiles, CreateWriteReadDeleteRename)
{
    DriveSandbox drive;
    dos::FileHandle file = -1;
    ASSERT_EQ(dos::Create("C:\\new.txt", file), dos::kNoError);
    for (char c : std::string("abc")) EXPECT_EQ(dos::Write(file, &c, 1), dos::kNoError);
    EXPECT_EQ(dos::Close(file), dos::kNoError);
    // The content is checked after the close, because single-byte writes may be collected until
    // then.
    EXPECT_EQ(ReadFile(drive.host("new.txt")), "abc");

    ASSERT_EQ(dos::Open("c:\\NEW.TXT", dos::Access::Read, file), dos::kNoError);   // letter case
    char buffer[8];
    std::size_t done = 0;
    EXPECT_EQ(dos::Read(file, buffer, sizeof buffer, done), dos::kNoError);
    // Asking for 8 bytes of a 3-byte file is no error; the count alone tells that the end was
    // reached.
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(dos::Write(file, "x", 1), dos::kAccessDenied);   // opened for reading only
    EXPECT_EQ(dos::Close(file), dos::kNoError);

    EXPECT_EQ(dos::Rename("C:\\new.txt", "C:\\moved.txt"), dos::kNoError);
    EXPECT_TRUE(dos::SameFile("C:\\moved.txt", "C:\\MOVED.TXT"));
    // Delete takes the host's path here, while the calls above use drive letters; both forms must
    // reach the same file.
    EXPECT_EQ(dos::Delete(drive.host("moved.txt")), dos::kNoError);
    EXPECT_FALSE(FileExists(drive.host("moved.txt")));
}

TEST(DosFiles, SmallReadsGiveEveryByteInOrderAndAWriteAfterThemLandsWhereTheyEnded)
{
    TempDir dir;
    std::string content;
    // The letters repeat every 26 bytes, which does not divide 2000, so a block that is skipped or
    // read twice shows up as wrong letters.
    for (int i = 0; content.size() < 300001; ++i) content += static_cast<char>('a' + i % 26);
    WriteFile(dir / "big.txt", content);

    // Blocks of 2000 bytes, as LINEPREP reads them, and one large read, meet the file's bytes.
    dos::FileHandle file = -1;
    ASSERT_EQ(dos::Open(dir / "big.txt", dos::Access::ReadWrite, file), dos::kNoError);
    std::string read;
    char block[2000];
    std::size_t done = 0;
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(dos::Read(file, block, sizeof block, done), dos::kNoError);
        read.append(block, done);
    }
    std::string rest(200000, '\0');
    // The ten blocks end at byte 20000. This read must go on from there, even if the system has
    // already read further ahead, and ends at 220000.
    ASSERT_EQ(dos::Read(file, rest.data(), rest.size(), done), dos::kNoError);
    read.append(rest.data(), done);
    do {
        ASSERT_EQ(dos::Read(file, block, sizeof block, done), dos::kNoError);
        read.append(block, done);
    } while (done == sizeof block);
    EXPECT_EQ(done, 1u);   // 300001 bytes: the last block holds one
    // EXPECT_TRUE keeps a failure from printing two strings of 300001 bytes.
    EXPECT_TRUE(read == content);
    EXPECT_EQ(dos::Close(file), dos::kNoError);

    // A write after a small read goes where the reading stopped, not where the system read to.
    ASSERT_EQ(dos::Open(dir / "big.txt", dos::Access::ReadWrite, file), dos::kNoError);
    ASSERT_EQ(dos::Read(file, block, 10, done), dos::kNoError);
    ASSERT_EQ(dos::Write(file, "XY", 2), dos::kNoError);
    ASSERT_EQ(dos::Read(file, block, 3, done), dos::kNoError);
    // The read took bytes 0 to 9 and the write replaced 10 and 11, so this one starts at 12 and
    // gives "mno". The file keeps its length: "XY" overwrites "kl" and is not inserted.
    EXPECT_EQ(std::string(block, done), content.substr(12, 3));
    EXPECT_EQ(dos::Close(file), dos::kNoError);
    EXPECT_EQ(ReadFile(dir / "big.txt"), content.substr(0, 10) + "XY" + content.substr(12));
}

TEST(DosFiles, AFullDiskIsAWriteFault)
{
    TinyDisk disk("64k");
    if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    dos::FileHandle file = -1;
    ASSERT_EQ(dos::Create(disk / "big.dat", file), dos::kNoError);
    int error = dos::kNoError;
    // The bound allows 200000 bytes, well above the 64k of the disk, and still ends the loop if no
    // write ever fails.
    for (int i = 0; i < 100000 && error == dos::kNoError; ++i) error = dos::Write(file, "xy", 2);
    // Collected writes may not reach the disk before the close, so the fault may first appear
    // there. If a write has already failed, the handle is closed all the same and that result is
    // ignored, to keep the first error.
    if (error == dos::kNoError) error = dos::Close(file);
    else dos::Close(file);
    EXPECT_EQ(error, dos::kWriteFault);
}

}  // namespace
