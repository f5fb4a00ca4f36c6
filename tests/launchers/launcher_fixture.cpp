// Running the launcher programs in a drive sandbox, with their settings files and logs.
#include "tests/launchers/launcher_fixture.h"

#include <cstdlib>
#include <filesystem>

using namespace testsupport;

// Keeps each test on a C: drive of its own: settings and job files are written to host paths, a
// launcher runs on them as a separate process, and its log is read back from the same drive.
LauncherTest::LauncherTest()
{
    std::filesystem::create_directories(Host("WINDOWS"));
    std::filesystem::create_directories(Host("SPOOL"));
}

void LauncherTest::WriteSettings(const std::string& name, const std::string& text)
{
    WriteFile(Host("WINDOWS/" + name), text);
}

std::string LauncherTest::Job(const std::string& name, const std::string& bytes)
{
    WriteFile(Host("SPOOL/" + name), bytes);
    return "C:\\SPOOL\\" + name;
}

ProcessResult LauncherTest::Launch(const std::string& program, const std::vector<std::string>& words,
                                   const std::map<std::string, std::string>& env) const
{
    std::vector<std::string> argv = {Program(program)};
    argv.insert(argv.end(), words.begin(), words.end());
    RunOptions options;
    options.cwd = drive_.root();
    options.env = env;
    // An address already set in this process or in 'env' wins, even an empty one; the fallback
    // must follow the copy of 'env', which would overwrite it.
    if (!std::getenv("CUPS_SERVER") && !env.count("CUPS_SERVER"))
        options.env["CUPS_SERVER"] = drive_.host("no-scheduler.sock");
    return RunProcess(argv, options);
}

std::string LauncherTest::LogOf(const std::string& relative) const
{
    // A missing log and an empty one both give "", so a test can poll here before the launcher has
    // written.
    return FileExists(Host(relative)) ? ReadFile(Host(relative)) : "";
}
