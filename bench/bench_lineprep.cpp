// Benchmark of the text conversion: LINEPREP (the program) and ConvertTextFile (the converting
// launchers' conversion) side by side with unix2dos and cp on copies of one 100 MB text file
// with many LFs and TABs, in interleaved rounds: median and range, and the ratios.
#include "launchers/convert.h"
#include "launchers/launcher_state.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr std::size_t kDefaultMegabytes = 100;
constexpr int kDefaultRounds = 5;   // each tool runs once per round, in a turning order

// 'MakeText()' - a text of 'bytes' bytes: lines of words, blanks and TABs, each ending in LF.
void MakeText(const std::string& path, std::size_t bytes)
{
    std::string text;
    text.reserve(bytes);
    unsigned seed = 12345;
    while (text.size() < bytes) {
        seed = seed * 1103515245u + 12345u;
        int words = 3 + static_cast<int>((seed >> 16) % 8);
        for (int w = 0; w < words; ++w) {
            seed = seed * 1103515245u + 12345u;
            text.append(2 + (seed >> 16) % 9, static_cast<char>('a' + (seed >> 8) % 26));
            text += (seed >> 4) % 3 == 0 ? '\t' : ' ';
        }
        text += '\n';
    }
    text.resize(bytes);
    std::ofstream(path, std::ios::binary) << text;
}

// 'ReadAll()' - the bytes of a file.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 'Run()' - runs a program to its end; its exit code.
int Run(const std::vector<std::string>& words)
{
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 'Tool' - one contender: what it runs on its copy of the source, and its times.
struct Tool {
    const char* name;
    std::string copy;                     // the file it works on ("" for cp, which makes its own)
    std::function<bool()> convert;        // false when it failed
    std::vector<double> seconds;

    double Median() const
    {
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        std::size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
};

// 'TimeOnce()' - wall-clock seconds of one run on a fresh copy of the source.
double TimeOnce(const std::string& source, Tool& tool)
{
    if (!tool.copy.empty())
        std::filesystem::copy_file(source, tool.copy, std::filesystem::copy_options::overwrite_existing);
    auto start = std::chrono::steady_clock::now();
    bool ok = tool.convert();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) std::fprintf(stderr, "%s failed\n", tool.name);
    return seconds;
}

}  // namespace

// 'main()' - bench_lineprep [MEGABYTES] [FOLDER] [ROUNDS]
int main(int argc, char** argv)
{
    std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : kDefaultMegabytes;
    std::string folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
    int rounds = argc > 3 ? std::atoi(argv[3]) : kDefaultRounds;
    std::string dir = folder + "/bench_lineprep_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::string lineprep = std::string(SUITE_BIN_DIR) + "/lineprep";

    std::string source = dir + "/source.txt";
    MakeText(source, megabytes * 1000 * 1000);
    double mb = static_cast<double>(std::filesystem::file_size(source)) / 1e6;

    std::vector<Tool> tools = {
        {"lineprep", dir + "/lineprep.dat", [&] { return Run({lineprep, dir + "/lineprep.dat", "5", "1"}) == 0; }, {}},
        {"ConvertTextFile", dir + "/convert.dat",
         [&] {
             PrintFile = dir + "/convert.dat";
             SpacesByTab = 5;
             ConvertLf = 1;
             ConvertTextFile();
             return !std::filesystem::exists(dir + "/convert.tmp");
         },
         {}},
        {"unix2dos", dir + "/unix2dos.dat", [&] { return Run({"unix2dos", "-q", dir + "/unix2dos.dat"}) == 0; }, {}},
        {"cp", "", [&] { return Run({"cp", source, dir + "/cp.dat"}) == 0; }, {}},
    };
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < tools.size(); ++i) {
            Tool& tool = tools[(i + static_cast<std::size_t>(round)) % tools.size()];
            tool.seconds.push_back(TimeOnce(source, tool));
        }
    bool same = ReadAll(dir + "/lineprep.dat") == ReadAll(dir + "/convert.dat");

    std::printf("text file: %.1f MB (LF and TAB rich), %d interleaved rounds, files on %s\n", mb, rounds,
                folder.c_str());
    for (const Tool& tool : tools) {
        auto [low, high] = std::minmax_element(tool.seconds.begin(), tool.seconds.end());
        std::printf("%-16s median %7.3f s %8.1f MB/s   (range %.3f .. %.3f s)\n", tool.name, tool.Median(),
                    mb / tool.Median(), *low, *high);
    }
    const double unix2dos = tools[2].Median();
    const double cp = tools[3].Median();
    for (std::size_t i = 0; i < 2; ++i)
        std::printf("%-16s %.2fx unix2dos, %.2fx the time of cp\n", tools[i].name, unix2dos / tools[i].Median(),
                    tools[i].Median() / cp);
    std::printf("lineprep and ConvertTextFile give the same bytes: %s\n", same ? "yes" : "NO");
    std::filesystem::remove_all(dir);
    return same ? 0 : 1;
}
