// The control file builder: the control file of a job byte for byte for the settings that shape
// it, the job's cfA / dfA names, and a control file of the longest settings going out whole.
#include "client/control_file.h"

#include "client/settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// The job of the 72-byte example: number 7 from host pc12, user guest, banner page and mail,
// the default format with indent 80 and width 132, file C:\DOCS\REPORT.TXT.
void ExampleJob()
{
    // A reset to the settings' own defaults undoes what the case before changed, since these are
    // globals shared by the tests here. The banner page, the mail line, format 2, indent 80 and
    // width 132 of the example come from these defaults; just the user is set by hand.
    ClientSettings = {};
    ClientSettings.user = "guest";
    // The number goes into the job's names padded to three digits: 7 gives cfA007pc12 and
    // dfA007pc12.
    JobNumber = 7;
    ShortHost = "pc12";
    FileToPrint = "C:\\DOCS\\REPORT.TXT";
}

// 'BuildJob()' - the names and the control file, in the order the job transfer makes them.
std::string BuildJob()
{
    // Both names are made from JobNumber and ShortHost, and the U and format lines carry the data
    // file's name, so the names come before the control file.
    ControlFileName = MakeControlFileName();
    DataFileName = MakeDataFileName();
    // Filling the buffer first makes the zero check below mean something: without it, a zero left
    // from the start of the program or from an earlier build could pass for the terminator.
    std::memset(ControlBuffer, '#', sizeof ControlBuffer);
    // The length leaves out the terminating zero, so ControlBuffer[ControlLength] is the zero
    // itself.
    ControlLength = BuildControlFile(ControlBuffer);
    EXPECT_EQ(ControlBuffer[ControlLength], '\0') << "zero-terminated";
    // The text is taken by its length and not up to the first zero, so a stray zero byte inside
    // the file or a wrong length shows up in the comparison.
    return std::string(ControlBuffer, static_cast<std::size_t>(ControlLength));
}

// The lines shared by many rows: C, J and L lines go between kHead and kTail. Both strings must
// stay above kCases, because globals of one source file are initialised in the order of their
// definition and the rows are built from them.
const std::string kHead = "Hpc12\nPguest\n";
const std::string kTail = "NREPORT.TXT\nUdfA007pc12\n";

// One row of the table: a change to the example job and the results it must give. A row that
// changes neither the host nor the number can leave out the two names, which then stay those of
// job 7 from pc12.
struct Case {
    const char* what;
    std::function<void()> change;   // applied to the example job
    std::string controlFile;
    std::string controlName = "cfA007pc12";
    std::string dataName = "dfA007pc12";
};

// Every row spells out the whole file, so a line in the wrong place fails as well as a wrong line.
// The order is H, P, C, J, L, N, U, M and then the lines of the format.
const Case kCases[] = {
    {"the 72-byte example", [] {},
     "Hpc12\nPguest\nLguest\nNREPORT.TXT\nUdfA007pc12\nMguest\nfdfA007pc12\nI80\nW132\n"},

    // The user of the job.
    {"an empty user is unknown and gets no mail", [] { ClientSettings.user = ""; },
     "Hpc12\nPunknown\nLunknown\n" + kTail + "fdfA007pc12\nI80\nW132\n"},
    {"a user of one blank is unknown", [] { ClientSettings.user.assign(1, ' '); },
     "Hpc12\nPunknown\nLunknown\n" + kTail + "fdfA007pc12\nI80\nW132\n"},
    {"a user named unknown gets no mail", [] { ClientSettings.user = "unknown"; },
     "Hpc12\nPunknown\nLunknown\n" + kTail + "fdfA007pc12\nI80\nW132\n"},
    {"a user of two blanks is used as it stands", [] { ClientSettings.user = "  "; },
     "Hpc12\nP  \nL  \n" + kTail + "M  \nfdfA007pc12\nI80\nW132\n"},
    {"the unknown test of the mail line minds the letter case", [] { ClientSettings.user = "Unknown"; },
     "Hpc12\nPUnknown\nLUnknown\n" + kTail + "MUnknown\nfdfA007pc12\nI80\nW132\n"},
    {"mail off", [] { ClientSettings.mailwhenprinted = false; },
     kHead + "Lguest\n" + kTail + "fdfA007pc12\nI80\nW132\n"},

    // Banner page, class and job name.
    {"banner off: no L line, class and job name still given",
     [] {
         // Without the banner page just the L line goes; the C and J lines depend on their own
         // texts being set.
         ClientSettings.printbannerpage = false;
         ClientSettings.class_ = "Accounts";
         ClientSettings.jobname = "March report";
     },
     kHead + "CAccounts\nJMarch report\n" + kTail + "Mguest\nfdfA007pc12\nI80\nW132\n"},
    {"banner on with class and job name", [] {
         // An operand follows its letter directly and keeps its blanks: class "C" gives the line
         // "CC", job name " J " gives "J J ".
         ClientSettings.class_ = "C";
         ClientSettings.jobname = " J ";
     },
     kHead + "CC\nJ J \nLguest\n" + kTail + "Mguest\nfdfA007pc12\nI80\nW132\n"},

    // The N operand: the file's own name.
    {"a file name without a directory is taken whole", [] { FileToPrint = "REPORT.TXT"; },
     "Hpc12\nPguest\nLguest\nNREPORT.TXT\nUdfA007pc12\nMguest\nfdfA007pc12\nI80\nW132\n"},
    {"a drive without a directory", [] { FileToPrint = "A:LETTER.DOC"; },
     kHead + "Lguest\nNLETTER.DOC\nUdfA007pc12\nMguest\nfdfA007pc12\nI80\nW132\n"},
    {"a native path counts / as a separator", [] { FileToPrint = "/home/tquill/notes/plan.txt"; },
     kHead + "Lguest\nNplan.txt\nUdfA007pc12\nMguest\nfdfA007pc12\nI80\nW132\n"},
    {"a name of 140 characters gives its first 131", [] { FileToPrint = "C:\\" + std::string(140, 'n'); },
     kHead + "Lguest\nN" + std::string(131, 'n') + "\nUdfA007pc12\nMguest\nfdfA007pc12\nI80\nW132\n"},
    {"a path ending in a separator gives an empty N", [] { FileToPrint = "C:\\DOCS\\"; },
     kHead + "Lguest\nN\nUdfA007pc12\nMguest\nfdfA007pc12\nI80\nW132\n"},

    // The eleven format blocks and the values that give none.
    {"0 CIFplot", [] { ClientSettings.fileformat = 0; }, kHead + "Lguest\n" + kTail + "Mguest\ncdfA007pc12\n"},
    {"1 DVI", [] { ClientSettings.fileformat = 1; }, kHead + "Lguest\n" + kTail + "Mguest\nddfA007pc12\n"},
    {"2 default formatted", [] { ClientSettings.fileformat = 2; },
     kHead + "Lguest\n" + kTail + "Mguest\nfdfA007pc12\nI80\nW132\n"},
    {"3 plot", [] { ClientSettings.fileformat = 3; }, kHead + "Lguest\n" + kTail + "Mguest\ngdfA007pc12\n"},
    {"4 literal", [] { ClientSettings.fileformat = 4; },
     kHead + "Lguest\n" + kTail + "Mguest\nldfA007pc12\nW132\n"},
    {"5 ditroff", [] { ClientSettings.fileformat = 5; }, kHead + "Lguest\n" + kTail + "Mguest\nndfA007pc12\n"},
    {"6 postscript", [] { ClientSettings.fileformat = 6; }, kHead + "Lguest\n" + kTail + "Mguest\nodfA007pc12\n"},
    {"7 pr with a title", [] {
         ClientSettings.fileformat = 7;
         ClientSettings.title = "Weekly figures";
     },
     kHead + "Lguest\n" + kTail + "Mguest\npdfA007pc12\nTWeekly figures\nW132\n"},
    {"7 pr with an empty title", [] { ClientSettings.fileformat = 7; },
     kHead + "Lguest\n" + kTail + "Mguest\npdfA007pc12\nW132\n"},
    {"8 FORTRAN", [] { ClientSettings.fileformat = 8; }, kHead + "Lguest\n" + kTail + "Mguest\nrdfA007pc12\n"},
    {"9 troff with every font", [] {
         // The font lines come before the t line, in the order R, I, B, S.
         ClientSettings.fileformat = 9;
         ClientSettings.troffrfont = "R";
         ClientSettings.troffifont = "I";
         ClientSettings.troffbfont = "B";
         ClientSettings.troffsfont = "S";
     },
     kHead + "Lguest\n" + kTail + "Mguest\n1R\n2I\n3B\n4S\ntdfA007pc12\n"},
    {"9 troff with only the R and B fonts", [] {
         ClientSettings.fileformat = 9;
         ClientSettings.troffrfont = "Times-Roman";
         ClientSettings.troffbfont = "Times-Bold";
     },
     kHead + "Lguest\n" + kTail + "Mguest\n1Times-Roman\n3Times-Bold\ntdfA007pc12\n"},
    {"9 troff without fonts", [] { ClientSettings.fileformat = 9; },
     kHead + "Lguest\n" + kTail + "Mguest\ntdfA007pc12\n"},
    {"10 Sun raster", [] { ClientSettings.fileformat = 10; }, kHead + "Lguest\n" + kTail + "Mguest\nvdfA007pc12\n"},
    {"11 gives no format line", [] { ClientSettings.fileformat = 11; }, kHead + "Lguest\n" + kTail + "Mguest\n"},
    {"-1 gives no format line", [] { ClientSettings.fileformat = -1; }, kHead + "Lguest\n" + kTail + "Mguest\n"},
    {"fonts and title belong to their formats only", [] {
         ClientSettings.title = "T";
         ClientSettings.troffrfont = "R";
     },
     kHead + "Lguest\n" + kTail + "Mguest\nfdfA007pc12\nI80\nW132\n"},

    // Numbers.
    {"a negative width and indent keep their sign", [] {
         // -32768 is the lowest 16-bit value and, with its sign, one of the longest numbers the
         // line can hold.
         ClientSettings.width = -5;
         ClientSettings.indent = -32768;
     },
     kHead + "Lguest\n" + kTail + "Mguest\nfdfA007pc12\nI-32768\nW-5\n"},
    {"indent and width 0", [] {
         // Zero is a value like any other here and does not suppress its line.
         ClientSettings.width = 0;
         ClientSettings.indent = 0;
     },
     kHead + "Lguest\n" + kTail + "Mguest\nfdfA007pc12\nI0\nW0\n"},

    // The host and the job's names.
    {"an empty short host name", [] { ShortHost = ""; },
     "H\nPguest\nLguest\nNREPORT.TXT\nUdfA007\nMguest\nfdfA007\nI80\nW132\n", "cfA007", "dfA007"},
    {"job 0", [] { JobNumber = 0; },
     kHead + "Lguest\nNREPORT.TXT\nUdfA000pc12\nMguest\nfdfA000pc12\nI80\nW132\n", "cfA000pc12", "dfA000pc12"},
    {"job 42", [] { JobNumber = 42; },
     kHead + "Lguest\nNREPORT.TXT\nUdfA042pc12\nMguest\nfdfA042pc12\nI80\nW132\n", "cfA042pc12", "dfA042pc12"},
    {"job 999", [] { JobNumber = 999; },
     kHead + "Lguest\nNREPORT.TXT\nUdfA999pc12\nMguest\nfdfA999pc12\nI80\nW132\n", "cfA999pc12", "dfA999pc12"},
    {"operands are taken exactly as they stand", [] {
         ShortHost = "PC12";
         ClientSettings.user = " Guest\t";
         FileToPrint = "C:\\DOCS\\Re port.txt";
     },
     "HPC12\nP Guest\t\nL Guest\t\nNRe port.txt\nUdfA007PC12\nM Guest\t\nfdfA007PC12\nI80\nW132\n",
     "cfA007PC12", "dfA007PC12"},
};

TEST(ControlFile, EachSettingShapesTheControlFileByteForByte)
{
    for (const Case& c : kCases) {
        // The example is set up afresh for each row, so the rows do not depend on their order.
        ExampleJob();
        c.change();
        // BuildJob() also sets the two names, so it has to run before they are compared.
        EXPECT_EQ(BuildJob(), c.controlFile) << c.what;
        EXPECT_EQ(ControlFileName, c.controlName) << c.what;
        EXPECT_EQ(DataFileName, c.dataName) << c.what;
    }
    ExampleJob();
    // The nine lines add up as 6 + 7 + 7 + 12 + 12 + 7 + 12 + 4 + 5 = 72 bytes, line feeds
    // included.
    EXPECT_EQ(BuildJob().size(), 72u);
    EXPECT_EQ(ControlLength, 72);
}

TEST(ControlFile, TheLongestSettingsGiveAControlFileThatGoesOutWhole)
{
    // Every text at 255 characters, a host name of 255 and a file name beyond 131: with the
    // troff fonts the longest file there is, with pr and the default format long ones.
    const std::string text(255, 't');
    for (std::int16_t format : {9, 7, 2}) {
        // The values are given by position and so follow the order of the fields in the settings'
        // declaration; moving or adding a field there means changing this list too.
        ClientSettings = {-32768, text, text, text, false, false, format, -32768, -32768, true, true,
                          text, text, text, text, text, text, text};
        ShortHost = std::string(255, 'h');
        FileToPrint = "C:\\" + std::string(250, 'f');
        JobNumber = 999;
        std::string file = BuildJob();

        // The six characters of "dfA999" leave room for 249 of the host's 255.
        std::string dataName = "dfA999" + std::string(249, 'h');
        EXPECT_EQ(DataFileName, dataName) << "a name is cut to 255 characters";
        // The file name of 250 characters is cut to 131, while the other operands here keep up to
        // 255.
        std::string expected = "H" + ShortHost + "\nP" + text + "\nC" + text + "\nJ" + text + "\nL" + text +
                               "\nN" + std::string(131, 'f') + "\nU" + dataName + "\nM" + text + "\n";
        if (format == 9)
            expected += "1" + text + "\n2" + text + "\n3" + text + "\n4" + text + "\nt" + dataName + "\n";
        if (format == 7)
            expected += "p" + dataName + "\nT" + text + "\nW-32768\n";
        if (format == 2)
            expected += "f" + dataName + "\nI-32768\nW-32768\n";
        EXPECT_EQ(file, expected) << "format " << format;
        EXPECT_EQ(ControlLength, static_cast<std::int32_t>(expected.size()));
        // Twelve lines of 257 bytes (letter, 255 characters, line feed) and the N line of 133 make
        // 3217 bytes; the terminating zero is the one more that fills the buffer.
        if (format == 9) {
            EXPECT_EQ(expected.size() + 1, sizeof ControlBuffer) << "the buffer fits the longest file exactly";
        }
    }
}

TEST(ControlFile, AnOperandLongerThanACountedTextIsCutSoTheBufferCannotOverflow)
{
    ExampleJob();
    ClientSettings.user = std::string(400, 'u');
    ShortHost = std::string(300, 'h');
    std::string file = BuildJob();
    // The H line takes 257 bytes, so the P at offset 257 shows that the host of 300 characters was
    // cut to 255.
    EXPECT_EQ(file.substr(0, 258), "H" + std::string(255, 'h') + "\nP");
    // The user's text starts at offset 258, and the line feed at offset 513 shows that 255 of its
    // 400 characters were taken.
    EXPECT_EQ(file.substr(258, 256), std::string(255, 'u') + "\n");
    EXPECT_LT(file.size(), sizeof ControlBuffer);
}

}  // namespace
