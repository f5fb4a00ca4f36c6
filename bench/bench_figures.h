// What the benchmarks share: the figures of one measure over interleaved rounds (median and
// range), their command-line options, a process's resident memory and the folder for their files.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace benchfigures {

// 'Figures' - the values of one measure over the rounds.
struct Figures {
    std::vector<double> values;
    double Median() const
    {
        std::vector<double> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        std::size_t n = sorted.size();
        return n == 0 ? 0 : n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    double Low() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
    double High() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

// 'Option()' - the number after "--name" on the command line, or the default.
inline long Option(int argc, char** argv, const char* name, long fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::strtol(argv[i + 1], nullptr, 10);
    return fallback;
}

// 'TextOption()' - the word after "--name" on the command line, or the default.
inline std::string TextOption(int argc, char** argv, const char* name, const std::string& fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return fallback;
}

// 'ResidentKb()' - the resident memory of a process now (VmRSS), in kB.
inline long ResidentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// 'DefaultFolder()' - a tmpfs when there is one (the disk then takes no part), else the
// temporary folder.
inline std::string DefaultFolder()
{
    struct stat info {};
    if (::stat("/dev/shm", &info) == 0 && S_ISDIR(info.st_mode) && ::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path().string();
}

// 'RunFolder()' - base/<prefix><process id>, made for this run. Folders of earlier runs with
// that prefix whose process has ended (a run interrupted before it could clean up; on a tmpfs
// such a folder holds memory, up to the size of the big job) are removed first.
inline std::filesystem::path RunFolder(const std::filesystem::path& base, const std::string& prefix)
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(base, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::strtol(digits.c_str(), nullptr, 10));
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;   // still running, or another user's
        fs::remove_all(entry.path(), error);
    }
    fs::path folder = base / (prefix + std::to_string(::getpid()));
    fs::create_directories(folder);
    return folder;
}

}  // namespace benchfigures
