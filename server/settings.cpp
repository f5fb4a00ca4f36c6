// The server's settings: reading tarnwick.ini at start, the queue table, and the save on OK.
#include "server/settings.h"

#include "shared/search_path.h"
#include "shared/settings_values.h"

// Loads the server's settings from the ini file into plain globals and writes most of them back.
// Reads and writes go through the one TIniFile that Ini() hands out, so OpenSettings has to run
// before the key readers for them to see the file it found. LoadSettings covers section "server"
// only; the queue table is filled by a separate LoadQueues call. SaveSettings takes its values
// from the same globals, so changed values must be stored there before it runs.
QueueDefinition QueueTable[kQueueCount + 1];

std::int16_t ServerPort = 0;
bool ShowCloseDialog = false;
bool UseLogFile = false;
std::string SpoolDir;
// False until ReadBlockedSetup has run, so a save before that point would not be held back and
// would write the start values above.
bool BlockedSetup = false;
bool DeleteOldFiles = false;
bool UseHostsLpd = false;
std::int16_t TimeoutSeconds = 0;
std::int16_t DebugLevel = 0;

std::string SettingsPath;
std::unique_ptr<vcl::TIniFile> SettingsFile;
std::string ProgramDir;
std::string HostsLpdPath;

namespace {

// Defaults of section "server".
constexpr std::int16_t kDefaultPort = 515;
constexpr bool kDefaultShowCloseDialog = true;
constexpr bool kDefaultUseLogFile = true;
constexpr char kDefaultSpoolDir[] = "C:\\TMP";
constexpr bool kDefaultBlockedSetup = true;
constexpr bool kDefaultDeleteOldFiles = false;
constexpr bool kDefaultUseHostsLpd = false;
constexpr std::int16_t kDefaultTimeout = 10;
constexpr std::int16_t kDefaultDebug = 0;
constexpr long kHighestDebugLevel = 2;

constexpr char kQueueSectionPrefix[] = "queue";

// 'QueueSection()' - the section name of queue q: "queue" and q in decimal.
std::string QueueSection(int q)
{
    // The number is not padded: queue 1 is read from "queue1" and queue 10 from "queue10".
    return kQueueSectionPrefix + std::to_string(q);
}

// 'Ini()' - the settings file; one on the empty path when start-up has not opened one.
vcl::TIniFile& Ini()
{
    // Creates the object on first use only. The returned reference is valid until SettingsFile is
    // replaced, as SaveSettings may do.
    if (!SettingsFile)
        SettingsFile = std::make_unique<vcl::TIniFile>(SettingsPath);
    return *SettingsFile;
}

}  // namespace

bool OpenSettings()
{
    return OpenSettingsFile(kSettingsFileName, SettingsPath, SettingsFile);
}

void ReadServerPort()
{
    ServerPort = ReadInteger16(Ini(), kServerSection, "port", kDefaultPort);
}

void ReadShowCloseDialog()
{
    ShowCloseDialog = Ini().ReadBool(kServerSection, "showclosedialog", kDefaultShowCloseDialog);
}

void ReadUseLogFile()
{
    UseLogFile = Ini().ReadBool(kServerSection, "uselogfile", kDefaultUseLogFile);
}

void ReadSpoolDir()
{
    SpoolDir = Ini().ReadString(kServerSection, "spooldir", kDefaultSpoolDir);
    StripTrailingBackslash(SpoolDir);
}

void ReadBlockedSetup()
{
    BlockedSetup = Ini().ReadBool(kServerSection, "blockedsetup", kDefaultBlockedSetup);
}

void ReadDeleteOldFiles()
{
    DeleteOldFiles = Ini().ReadBool(kServerSection, "deleteoldfiles", kDefaultDeleteOldFiles);
}

void ReadUseHostsLpd()
{
    UseHostsLpd = Ini().ReadBool(kServerSection, "usehostslpd", kDefaultUseHostsLpd);
}

void ReadTimeoutSeconds()
{
    TimeoutSeconds = ReadInteger16(Ini(), kServerSection, "timeout", kDefaultTimeout);
}

void ReadDebugLevel()
{
    DebugLevel = ReadInteger16(Ini(), kServerSection, "debug", kDefaultDebug);
    // An out-of-range level switches tracing off instead of being limited to the nearest valid
    // one: 3 becomes 0, not 2.
    if (DebugLevel < 0 || DebugLevel > kHighestDebugLevel)
        DebugLevel = 0;
}

bool LoadSettings()
{
    // The result is only kept for the caller. The keys are read either way, so without a settings
    // file the globals still get their values here.
    bool found = OpenSettings();
    ReadServerPort();
    ReadShowCloseDialog();
    ReadUseLogFile();
    ReadSpoolDir();
    ReadBlockedSetup();
    ReadDeleteOldFiles();
    ReadUseHostsLpd();
    ReadTimeoutSeconds();
    ReadDebugLevel();
    return found;
}

void LoadQueues()
{
    vcl::TIniFile& ini = Ini();
    // Starts at 1 because the section numbers are also the table indexes; entry 0 keeps its empty
    // definition.
    for (int q = 1; q <= kQueueCount; ++q) {
        std::string section = QueueSection(q);
        QueueDefinition& queue = QueueTable[q];
        queue.name = ini.ReadString(section, "name", "");
        queue.launch = ini.ReadString(section, "launch", "");
        queue.driver = ini.ReadString(section, "driver", "");
        queue.port = ini.ReadString(section, "port", "");
        queue.options = ini.ReadString(section, "options", "");
        queue.writecontrolfile = ini.ReadBool(section, "writecontrolfile", false);
        queue.uselogfile = ini.ReadBool(section, "uselogfile", false);
        queue.launchminimized = ini.ReadBool(section, "launchminimized", false);
        queue.banner = ini.ReadBool(section, "banner", false);
        queue.ffattheend = ini.ReadBool(section, "ffattheend", false);
    }
}

void ReleaseQueues()
{
    // Assigning a fresh definition clears the flags as well as the strings. Job reception reads
    // the launch, banner and form feed flags from this table while a job runs, so the table must
    // outlast the last job.
    for (QueueDefinition& queue : QueueTable)
        queue = QueueDefinition{};
}

bool SaveSettings()
{
    // A blocked save also reports success, so the caller cannot tell it from a real one.
    if (BlockedSetup)
        return true;

    // Without a settings file found at start, the save creates tarnwick.ini in the program
    // directory, so the operator's changes are kept where the next start looks for them.
    if (SettingsPath.empty()) {
        // The path stays set even if a write below fails, so a later save skips this block and
        // tries the same file again.
        SettingsPath = ProgramDir + "\\" + kSettingsFileName;
        SettingsFile = std::make_unique<vcl::TIniFile>(SettingsPath);
    }
    // Fetched only after the block above, which may destroy the object that an earlier reference
    // would point to.
    vcl::TIniFile& ini = Ini();

    // Section "server", in this order; each write must succeed before the next one.
    bool ok = ini.WriteBool(kServerSection, "showclosedialog", ShowCloseDialog) &&
              ini.WriteInteger(kServerSection, "port", ServerPort) &&
              ini.WriteString(kServerSection, "spooldir", SpoolDir) &&
              ini.WriteBool(kServerSection, "uselogfile", UseLogFile) &&
              ini.WriteBool(kServerSection, "deleteoldfiles", DeleteOldFiles) &&
              ini.WriteBool(kServerSection, "usehostslpd", UseHostsLpd);

    // The ten queue sections, each in its key order.
    for (int q = 1; ok && q <= kQueueCount; ++q) {
        std::string section = QueueSection(q);
        const QueueDefinition& queue = QueueTable[q];
        // Undefined queues are written too, so a name emptied in the table is emptied in the file.
        // The chain stops at the first failure without undoing anything: if "driver" of queue 3
        // fails, queues 1 and 2 and the name and launch of queue 3 are already written.
        ok = ini.WriteString(section, "name", queue.name) &&
             ini.WriteString(section, "launch", queue.launch) &&
             ini.WriteString(section, "driver", queue.driver) &&
             ini.WriteString(section, "port", queue.port) &&
             ini.WriteString(section, "options", queue.options) &&
             ini.WriteBool(section, "writecontrolfile", queue.writecontrolfile) &&
             ini.WriteBool(section, "launchminimized", queue.launchminimized) &&
             ini.WriteBool(section, "banner", queue.banner) &&
             ini.WriteBool(section, "ffattheend", queue.ffattheend);
    }
    return ok;
}
