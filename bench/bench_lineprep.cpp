// Benchmark of the text conversion: LINEPREP and ConvertTextFile side by side with unix2dos on
// copies of one 100 MB text file with many LFs and TABs (plain figures and the ratios).
#include "launchers/convert.h"
#include "launchers/launcher_state.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr std::size_t kDefaultMegabytes = 100;
constexpr int kRounds = 3;   // each tool runs this often; the best time counts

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

// 'Best()' - the best wall-clock seconds of a conversion over fresh copies of the source.
template <typename Convert>
double Best(const std::string& source, const std::string& copy, Convert convert)
{
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
        auto start = std::chrono::steady_clock::now();
        convert();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds < best) best = seconds;
    }
    return best;
}

}  // namespace

// 'main()' - bench_lineprep [MEGABYTES] [FOLDER]
int main(int argc, char** argv)
{
    std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : kDefaultMegabytes;
    std::string folder = argc > 2 ? argv[2] : std::filesystem::temp_directory_path().string();
    std::string dir = folder + "/bench_lineprep_" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    std::string lineprep = std::string(SUITE_BIN_DIR) + "/lineprep";

    std::string source = dir + "/source.txt";
    MakeText(source, megabytes * 1000 * 1000);
    double mb = static_cast<double>(std::filesystem::file_size(source)) / 1e6;

    double lineprepTime = Best(source, dir + "/lineprep.dat", [&] {
        if (Run({lineprep, dir + "/lineprep.dat", "5", "1"}) != 0) std::fprintf(stderr, "lineprep failed\n");
    });
    double convertTime = Best(source, dir + "/convert.dat", [&] {
        PrintFile = dir + "/convert.dat";
        SpacesByTab = 5;
        ConvertLf = 1;
        ConvertTextFile();
    });
    double unix2dosTime = Best(source, dir + "/unix2dos.dat", [&] {
        if (Run({"unix2dos", "-q", dir + "/unix2dos.dat"}) != 0) std::fprintf(stderr, "unix2dos failed\n");
    });
    bool same = ReadAll(dir + "/lineprep.dat") == ReadAll(dir + "/convert.dat");

    std::printf("text file: %.1f MB (LF and TAB rich), best of %d runs each\n", mb, kRounds);
    std::printf("%-16s %8.3f s %8.1f MB/s\n", "lineprep", lineprepTime, mb / lineprepTime);
    std::printf("%-16s %8.3f s %8.1f MB/s\n", "ConvertTextFile", convertTime, mb / convertTime);
    std::printf("%-16s %8.3f s %8.1f MB/s\n", "unix2dos", unix2dosTime, mb / unix2dosTime);
    std::printf("ratio unix2dos/lineprep:        %.2f (above 1: lineprep is faster)\n", unix2dosTime / lineprepTime);
    std::printf("ratio unix2dos/ConvertTextFile: %.2f (above 1: ConvertTextFile is faster)\n", unix2dosTime / convertTime);
    std::printf("lineprep and ConvertTextFile give the same bytes: %s\n", same ? "yes" : "NO");
    std::filesystem::remove_all(dir);
    return same ? 0 : 1;
}
