// A program stand-in that records its start: path, words, show state and a copy of its file.
#include "tests/support/recording_program.h"

#include "tests/support/test_support.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>

namespace testsupport {

namespace {

// Writes a shell script for a test to start in place of a real program, and reads back the files a
// start leaves in the record folder. The script and the readers share only the file names in that
// folder. A test reads the records once WaitStarted() returns true and calls Forget() before the
// next start, since an old words file would pass for the new one.
constexpr mode_t kScriptMode = 0755;

// 'ScriptText()' - the script that records into the folder.
std::string ScriptText(const std::string& record)
{
    // With WIN16_DRIVE_C set to /tmp/c, a first word of C:\A\B.TXT is read from /tmp/c/A/B.TXT.
    // The list of words is built in words.tmp and renamed last, so a polling test does not see
    // half a list.
    return "#!/bin/sh\n"
           "dir='" + record + "'\n"
           "printf '%s\\n' \"$0\" > \"$dir/program\"\n"
           "printf '%s' \"$WIN16_SHOW\" > \"$dir/show\"\n"
           "f=$(printf '%s' \"$1\" | sed \"s#^[Cc]:#$WIN16_DRIVE_C#\" | tr '\\\\' '/')\n"
           "if [ -f \"$f\" ]; then cp \"$f\" \"$dir/data\"; fi\n"
           "if [ -f \"$f\" ]; then mkdir -p \"$dir/copies\"; cp \"$f\" \"$dir/copies/${f##*/}\"; fi\n"
           "for word in \"$@\"; do printf '%s\\n' \"$word\"; done > \"$dir/words.tmp\"\n"
           "mv \"$dir/words.tmp\" \"$dir/words\"\n";
}

}  // namespace

RecordingProgram::RecordingProgram(std::string scriptPath, std::string recordDir)
    : script_(std::move(scriptPath)), record_(std::move(recordDir))
{
    ::mkdir(record_.c_str(), kScriptMode);
    WriteFile(script_, ScriptText(record_));
    ::chmod(script_.c_str(), kScriptMode);
}

bool RecordingProgram::Started() const { return FileExists(record_ + "/words"); }

bool RecordingProgram::WaitStarted(std::chrono::milliseconds within) const
{
    return WaitUntil([&] { return Started(); }, within);
}

std::string RecordingProgram::Program() const { return ReadFile(record_ + "/program"); }
std::string RecordingProgram::Words() const { return ReadFile(record_ + "/words"); }
std::string RecordingProgram::Show() const { return ReadFile(record_ + "/show"); }
std::string RecordingProgram::Data() const { return ReadFile(record_ + "/data"); }

std::vector<std::string> RecordingProgram::Copies() const
{
    std::vector<std::string> copies;
    std::error_code error;
    // Through the error code, a missing copies folder gives an empty list instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(record_ + "/copies", error))
        copies.push_back(ReadFile(entry.path().string()));
    std::sort(copies.begin(), copies.end());
    return copies;
}

void RecordingProgram::Forget() const
{
    // The words file goes first, as Started() looks at that one alone.
    for (const char* name : {"words", "program", "show", "data"})
        std::remove((record_ + "/" + name).c_str());
    std::error_code error;
    std::filesystem::remove_all(record_ + "/copies", error);
}

}  // namespace testsupport
