// The client's settings: ebbstone.ini with its sections client, control and others, the values
// the main window, the setup dialog and the control file builder share, and their save.
#pragma once

#include "platform/vcl/inifiles.h"

#include <cstdint>
#include <memory>
#include <string>

constexpr char kClientSettingsFileName[] = "ebbstone.ini";

// 'TClientSettings' - one value per key of ebbstone.ini, named after its key and holding its
// default until the file is read. Texts hold at most 255 characters.
struct TClientSettings {
    std::int16_t port = 515;            // client: TCP port of the LPD server
    std::string server = "localhost";   // client: host of the LPD server
    std::string queue = "eco";          // client: queue name
    std::string user = "tquill";        // client: user of the P, L and M lines
    bool debug = false;                 // client: socket event texts in the status line
    bool deleteafterprinted = false;    // others: delete the file once it went out as a job
    std::int16_t fileformat = 2;        // control: format block, meaningful 0 to 10
    std::int16_t indent = 80;           // control: I line
    std::int16_t width = 132;           // control: W line
    bool printbannerpage = true;        // control: L line
    bool mailwhenprinted = true;        // control: M line
    std::string class_ = "";            // control: key "class", the C line
    std::string title = "";             // control: T line
    std::string jobname = "";           // control: J line
    std::string troffrfont = "";        // control: troff fonts R, I, B and S: lines 1 to 4
    std::string troffifont = "";
    std::string troffbfont = "";
    std::string troffsfont = "";
};

extern TClientSettings ClientSettings;

// The settings file found at start ("" when none was), and the object that reads and writes it.
extern std::string ClientSettingsPath;
extern std::unique_ptr<vcl::TIniFile> ClientSettingsFile;

// 'OpenClientSettings()' - finds ebbstone.ini on the search path and opens ClientSettingsFile
// on it (also when none was found). False when no settings file was found.
bool OpenClientSettings();

// 'ReadClientSettings()' - every key from ClientSettingsFile, in the order of the start-up,
// each with its default.
void ReadClientSettings();

// 'SaveClientSettings()' - writes every key but debug, in the order of the save. Without a
// settings file found at start it creates ebbstone.ini where the search looks first. False at
// the first write that fails; the keys before it stay written, the later ones are not written.
bool SaveClientSettings();

// 'FreeClientSettingsFile()' - releases the settings-file object (Exit).
void FreeClientSettingsFile();
