// The launcher frame shared by DX_COOK, QX_COOK, DX_BIN and QX_BIN: settings, log, command line,
// the launcher's steps and its exit code.
#include "launchers/launcher_frame.h"

#include "launchers/convert.h"
#include "launchers/launcher_end.h"
#include "launchers/launcher_log.h"
#include "launchers/launcher_state.h"
#include "launchers/pass_through.h"
#include "launchers/spool_hand_off.h"
#include "platform/win/exec.h"
#include "platform/win/paths.h"
#include "platform/win/profile.h"
#include "shared/launcher_words.h"
#include "shared/search_path.h"
#include "shared/text_bytes.h"

#include <cstdint>
#include <vector>

namespace {

// What sets the four launchers apart.
struct LauncherDefinition {
    const char* settingsFile;        // found on the search path
    const char* logSection;          // section of the key logfile
    const char* defaultLog;          // logfile when the key is missing
    const char* conversionSection;   // section of spacesbytab and convertlf; null: no conversion
    bool passThrough;                // true: PassThroughPrint, false: SpoolToPrinter
    JobTitle jobTitle;               // title of a spooled job
};

// 'Definition()' - the settings and steps of one launcher.
const LauncherDefinition& Definition(LauncherKind kind)
{
    static const LauncherDefinition dxCook{"filters.ini", "dx_bin", "c:\\dx_bin.log", "qx_cook", true, JobTitle::FullPath};
    static const LauncherDefinition qxCook{"tabmend.ini", "general", "c:\\tmp\\tabmend.log", "general", false, JobTitle::FullPath};
    static const LauncherDefinition dxBin{"filters.ini", "dx_bin", "c:\\dx_bin.log", nullptr, true, JobTitle::FullPath};
    static const LauncherDefinition qxBin{"filters.ini", "qx_bin", "c:\\qx_bin.log", nullptr, false, JobTitle::Directory};
    switch (kind) {
    case LauncherKind::DxCook: return dxCook;
    case LauncherKind::QxCook: return qxCook;
    case LauncherKind::DxBin: return dxBin;
    case LauncherKind::QxBin: return qxBin;
    }
    return dxBin;
}

// Settings keys, their defaults and limits.
constexpr char kLogFileKey[] = "logfile";
constexpr char kSpacesByTabKey[] = "spacesbytab";
constexpr char kConvertLfKey[] = "convertlf";
constexpr int kSpacesByTabDefault = 5;
constexpr int kSpacesByTabMax = 20;
constexpr int kConvertLfDefault = 1;
constexpr int kSettingsBufferSize = 300;   // buffer of the text key

// Words of the command line, and the log lines of the frame.
constexpr std::size_t kMinWords = 3;
constexpr std::size_t kMaxWords = 4;
constexpr char kInvalidParameters[] = "Invalid number of parameters.";
constexpr char kMissingFileLine[] = "";

// 'Cut()' - a text cut to the launcher's 255 characters.
std::string Cut(std::string text)
{
    if (text.size() > kTextMax)
        text.resize(kTextMax);
    return text;
}

// 'SettingText()' - a text key of the settings file, or its default when there is no file.
std::string SettingText(const char* section, const char* key, const char* defaultValue)
{
    if (LauncherSettingsPath.empty())
        return defaultValue;
    char buffer[kSettingsBufferSize] = {};
    GetPrivateProfileString(section, key, defaultValue, buffer, sizeof buffer, LauncherSettingsPath.c_str());
    return buffer;
}

// 'SettingInt()' - an integer key of the settings file as a signed 16-bit value.
std::int16_t SettingInt(const char* section, const char* key, int defaultValue)
{
    if (LauncherSettingsPath.empty())
        return static_cast<std::int16_t>(defaultValue);
    return static_cast<std::int16_t>(GetPrivateProfileInt(section, key, defaultValue, LauncherSettingsPath.c_str()));
}

// 'RunLaunch()' - the steps of one launch, in order; ends through EndLauncher.
[[noreturn]] void RunLaunch(const LauncherDefinition& launcher, const std::string& commandLine)
{
    // Settings: the settings file on the search path, the log path, the conversion values.
    LauncherSettingsPath = Cut(FindOnSearchPath(launcher.settingsFile));
    LauncherLogPath = Cut(SettingText(launcher.logSection, kLogFileKey, launcher.defaultLog));
    if (launcher.conversionSection) {
        SpacesByTab = SettingInt(launcher.conversionSection, kSpacesByTabKey, kSpacesByTabDefault);
        if (SpacesByTab < 0)
            SpacesByTab = kSpacesByTabDefault;
        if (SpacesByTab > kSpacesByTabMax)
            SpacesByTab = kSpacesByTabMax;
        ConvertLf = SettingInt(launcher.conversionSection, kConvertLfKey, kConvertLfDefault);
        if (ConvertLf < 0)
            ConvertLf = 0;
        if (ConvertLf > 1)
            ConvertLf = 1;
    }

    // The log, before the command line is looked at, so a refused line is logged there.
    OpenLauncherLog();

    // Three or four words, else the launch is refused.
    std::vector<std::string> words = win::SplitWords(commandLine);
    if (words.size() < kMinWords || words.size() > kMaxWords) {
        WriteLauncherLog(kInvalidParameters);
        CloseLauncherLog();
        EndLauncher(kExitRefused);
    }

    // File, printer (each '$' a blank), port and options.
    PrintFile = Cut(words[0]);
    PrinterName = Cut(words[1]);
    WordToPrinterName(PrinterName);
    PortName = Cut(words[2]);
    LaunchOptions = words.size() == kMaxWords ? Cut(words[3]) : "";

    // The file must exist, else the launch is refused.
    if (!win::FileExists(PrintFile)) {
        WriteLauncherLog(kMissingFileLine);
        CloseLauncherLog();
        EndLauncher(kExitRefused);
    }

    // Converting launchers rewrite the text first.
    if (launcher.conversionSection)
        ConvertTextFile();

    // Print through the driver's pass-through escape, or hand the file to the spooler.
    if (launcher.passThrough) {
        PassThroughPrint();
    } else {
        SpoolToPrinter(launcher.jobTitle);
        CloseLauncherLog();
    }
    EndLauncher(kExitDone);
}

}  // namespace

std::string CommandLineOf(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += kBlank;
        line += argv[i];
    }
    return line;
}

int LauncherMain(LauncherKind kind, const std::string& commandLine)
{
    try {
        RunLaunch(Definition(kind), commandLine);
    } catch (const LauncherEnd& end) {
        // A step that ended early leaves the log open: close it, which may still fail.
        try {
            CloseLauncherLog();
        } catch (const LauncherEnd& failed) {
            return failed.exitCode;
        }
        return end.exitCode;
    }
}
