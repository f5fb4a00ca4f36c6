// The client's settings: reading ebbstone.ini at start and the setup dialog's save.
#include "client/settings.h"

#include "shared/search_path.h"
#include "shared/settings_values.h"

// Carries the client's settings between an ini file and ClientSettings, the one object the main
// window takes them from. At start-up the file is opened before it is read; when none is found,
// the read still runs and asks for each key with its default. Reading and saving both reach the
// file through Ini(), which creates the object if there is none. A save can also move the client
// from the empty path to a new file, and then path and object change together.
TClientSettings ClientSettings;
std::string ClientSettingsPath;
std::unique_ptr<vcl::TIniFile> ClientSettingsFile;

namespace {

constexpr char kClientSection[] = "client";
constexpr char kControlSection[] = "control";
constexpr char kOthersSection[] = "others";

// 'Ini()' - the settings file; one on the empty path when start-up has not opened one.
vcl::TIniFile& Ini()
{
    // FreeClientSettingsFile() keeps the path, so a call after it opens a new object on the same
    // file.
    if (!ClientSettingsFile)
        ClientSettingsFile = std::make_unique<vcl::TIniFile>(ClientSettingsPath);
    return *ClientSettingsFile;
}

}  // namespace

bool OpenClientSettings()
{
    return OpenSettingsFile(kClientSettingsFileName, ClientSettingsPath, ClientSettingsFile);
}

void ReadClientSettings()
{
    // A fresh object supplies the defaults from its member initialisers, so a missing port falls
    // back to 515 and not to what ClientSettings holds at the time.
    const TClientSettings defaults;
    const vcl::TIniFile& ini = Ini();
    TClientSettings& s = ClientSettings;
    s.port = ReadInteger16(ini, kClientSection, "port", defaults.port);
    s.server = ini.ReadString(kClientSection, "server", defaults.server);
    s.queue = ini.ReadString(kClientSection, "queue", defaults.queue);
    s.user = ini.ReadString(kClientSection, "user", defaults.user);
    s.debug = ini.ReadBool(kClientSection, "debug", defaults.debug);
    s.deleteafterprinted = ini.ReadBool(kOthersSection, "deleteafterprinted", defaults.deleteafterprinted);
    s.fileformat = ReadInteger16(ini, kControlSection, "fileformat", defaults.fileformat);
    s.indent = ReadInteger16(ini, kControlSection, "indent", defaults.indent);
    s.width = ReadInteger16(ini, kControlSection, "width", defaults.width);
    s.printbannerpage = ini.ReadBool(kControlSection, "printbannerpage", defaults.printbannerpage);
    s.mailwhenprinted = ini.ReadBool(kControlSection, "mailwhenprinted", defaults.mailwhenprinted);
    s.class_ = ini.ReadString(kControlSection, "class", defaults.class_);
    s.title = ini.ReadString(kControlSection, "title", defaults.title);
    s.jobname = ini.ReadString(kControlSection, "jobname", defaults.jobname);
    s.troffrfont = ini.ReadString(kControlSection, "troffrfont", defaults.troffrfont);
    s.troffifont = ini.ReadString(kControlSection, "troffifont", defaults.troffifont);
    s.troffbfont = ini.ReadString(kControlSection, "troffbfont", defaults.troffbfont);
    s.troffsfont = ini.ReadString(kControlSection, "troffsfont", defaults.troffsfont);
}

bool SaveClientSettings()
{
    // Without a settings file found at start, the save creates ebbstone.ini in the first place
    // the search looks (the current directory), so the next start finds it there.
    if (ClientSettingsPath.empty()) {
        std::string first = FirstSearchPlace(kClientSettingsFileName);
        if (!first.empty()) {
            ClientSettingsPath = first;
            // Replaces the object start-up may have opened on the empty path, which Ini() alone
            // would go on returning. With the path set, later saves skip this block.
            ClientSettingsFile = std::make_unique<vcl::TIniFile>(ClientSettingsPath);
        }
    }
    // Taken only after the block above: replacing the object there destroys the old one and would
    // leave an earlier reference dangling.
    vcl::TIniFile& ini = Ini();

    // Each write must succeed before the next one.
    const TClientSettings& s = ClientSettings;
    // Sections and keys must match those in ReadClientSettings(), or a saved value is not found at
    // the next start. If writing queue fails, port and server are already written and && skips
    // user and the rest.
    return ini.WriteInteger(kClientSection, "port", s.port) &&
           ini.WriteString(kClientSection, "server", s.server) &&
           ini.WriteString(kClientSection, "queue", s.queue) &&
           ini.WriteString(kClientSection, "user", s.user) &&
           ini.WriteInteger(kControlSection, "fileformat", s.fileformat) &&
           ini.WriteInteger(kControlSection, "indent", s.indent) &&
           ini.WriteInteger(kControlSection, "width", s.width) &&
           ini.WriteBool(kControlSection, "printbannerpage", s.printbannerpage) &&
           ini.WriteBool(kControlSection, "mailwhenprinted", s.mailwhenprinted) &&
           ini.WriteBool(kOthersSection, "deleteafterprinted", s.deleteafterprinted) &&
           ini.WriteString(kControlSection, "class", s.class_) &&
           ini.WriteString(kControlSection, "title", s.title) &&
           ini.WriteString(kControlSection, "jobname", s.jobname) &&
           ini.WriteString(kControlSection, "troffrfont", s.troffrfont) &&
           ini.WriteString(kControlSection, "troffifont", s.troffifont) &&
           ini.WriteString(kControlSection, "troffbfont", s.troffbfont) &&
           ini.WriteString(kControlSection, "troffsfont", s.troffsfont);
}

void FreeClientSettingsFile()
{
    ClientSettingsFile.reset();
}
