// The server's settings: tarnwick.ini, the values read from its section "server", the ten
// queue definitions, and the save that the setup dialog makes on OK.
#pragma once

#include "platform/vcl/inifiles.h"

#include <cstdint>
#include <memory>
#include <string>

constexpr int kQueueCount = 10;                 // queues are numbered 1 to 10
constexpr char kSettingsFileName[] = "tarnwick.ini";
constexpr char kServerSection[] = "server";

// 'QueueDefinition' - one printer queue; an empty name means the queue is not defined.
struct QueueDefinition {
    std::string name;              // queue name the LPD clients use (compared case-blind)
    std::string launch;            // launcher program started for each completed job
    std::string driver;            // Windows printer (device) name
    std::string port;              // printer port
    std::string options;           // last word of the launcher's command line
    bool writecontrolfile = false; // keep the job's control file after the job
    bool uselogfile = false;       // the setup dialog's log-file check box (not saved)
    bool launchminimized = false;  // start the launcher minimized, without activation
    bool banner = false;           // put a banner page in front of the job's data
    bool ffattheend = false;       // append one form feed to the job's data
};

// The queue table: QueueTable[1] to QueueTable[10] (QueueTable[0] is not used).
extern QueueDefinition QueueTable[kQueueCount + 1];

// Settings values, read once at start and held for the life of the program.
extern std::int16_t ServerPort;      // key port: TCP port the server listens on
extern bool ShowCloseDialog;         // key showclosedialog: ask before closing the main window
extern bool UseLogFile;              // key uselogfile: keep tarnwick.log
extern std::string SpoolDir;         // key spooldir: spool directory, no trailing backslash
extern bool BlockedSetup;            // key blockedsetup: the setup dialog can neither store nor save
extern bool DeleteOldFiles;          // key deleteoldfiles: delete old spool files at start
extern bool UseHostsLpd;             // key usehostslpd: admit only clients listed in hosts.lpd
extern std::int16_t TimeoutSeconds;  // key timeout: idle time-out of a connection in seconds
extern std::int16_t DebugLevel;      // key debug: 0 none, 1 trace lines, 2 also byte dumps

// Where the settings and the program's own files are.
extern std::string SettingsPath;     // full path of the tarnwick.ini found, or ""
extern std::unique_ptr<vcl::TIniFile> SettingsFile;   // reader and writer on SettingsPath
extern std::string ProgramDir;       // the program's directory, no trailing backslash
extern std::string HostsLpdPath;     // ProgramDir + "\hosts.lpd"

// 'OpenSettings()' - finds tarnwick.ini on the search path and opens SettingsFile on it (also
// when none was found). False when no settings file was found.
bool OpenSettings();

// 'ReadServerPort()' ... 'ReadDebugLevel()' - each reads one key of section "server" into its
// value, with the key's default, range rule and 16-bit width; the start-up calls them in the
// order below, with its own steps in between.
void ReadServerPort();
void ReadShowCloseDialog();
void ReadUseLogFile();
void ReadSpoolDir();
void ReadBlockedSetup();
void ReadDeleteOldFiles();
void ReadUseHostsLpd();
void ReadTimeoutSeconds();
void ReadDebugLevel();

// 'LoadSettings()' - OpenSettings and every key of section "server" in order. False when no
// settings file was found.
bool LoadSettings();

// 'LoadQueues()' - reads the ten queue sections into QueueTable.
void LoadQueues();

// 'ReleaseQueues()' - empties the queue table when the main window closes.
void ReleaseQueues();

// 'SaveSettings()' - writes section "server" and the ten queue sections (the keys blockedsetup,
// timeout, debug and the queues' uselogfile are never written). With BlockedSetup set nothing
// is written. False when a write failed; the keys after it are then not written.
bool SaveSettings();
