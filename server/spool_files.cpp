// The spool files of a job and their names, and the removal of old spool files at start.
#include "server/spool_files.h"

#include "platform/win/file_pattern.h"
#include "platform/win/paths.h"
#include "platform/win/text_case.h"
#include "server/settings.h"

#include <chrono>
#include <cstring>
#include <random>

namespace {

constexpr char kPathSeparator = '\\';   // between the spool directory and a file's name

// The extensions of the files that a start with deleteoldfiles removes, in their order: the
// spool directory is searched for "*" and each of them, by the Windows file pattern rules.
constexpr const char* kOldSpoolExtensions[] = {kDataExtension, kControlExtension, kTempExtension};

std::mt19937 gSpoolNames;   // the generator of the spool base names, seeded at start

constexpr char kAnyName[] = "*";   // before an extension, the pattern of every name with it

}  // namespace

void SeedSpoolNames()
{
    auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    gSpoolNames.seed(static_cast<std::mt19937::result_type>(
        std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count()));
}

void DrawBaseName(SpoolBaseName& baseName)
{
    std::uniform_int_distribution<int> digit(0, 9);
    for (int i = 0; i < kBaseNameDigits; ++i)
        baseName[i] = static_cast<char>('0' + digit(gSpoolNames));
    baseName[kBaseNameDigits] = '\0';
}

void SetSpoolPath(const char* baseName, const char* extension, std::string& path, char (&pathZ)[kPathZSize])
{
    path.assign(SpoolDir);
    path.push_back(kPathSeparator);
    path.append(baseName);
    path.append(extension);
    if (path.size() >= static_cast<size_t>(kPathZSize))
        path.resize(kPathZSize - 1);
    std::memcpy(pathZ, path.c_str(), path.size() + 1);
}

int TemporaryPathOf(std::string_view dataPath, char* target, int targetSize)
{
    constexpr std::string_view kData = kDataExtension;
    constexpr std::string_view kTemp = kTempExtension;
    std::string_view stem = dataPath;
    if (stem.size() >= kData.size() && win::SameTextAZ(stem.substr(stem.size() - kData.size()), kData))
        stem.remove_suffix(kData.size());
    int length = static_cast<int>(stem.size() + kTemp.size());
    if (length >= targetSize)
        return -1;
    std::memcpy(target, stem.data(), stem.size());
    std::memcpy(target + stem.size(), kTemp.data(), kTemp.size());
    target[length] = 0;
    return length;
}

void DeleteOldSpoolFiles()
{
    for (const char* extension : kOldSpoolExtensions) {
        const std::string pattern = std::string(kAnyName) + extension;
        for (const std::string& name : win::FileNamesIn(SpoolDir))
            if (win::MatchesFilePattern(name, pattern))
                win::DeleteFile(SpoolDir + kPathSeparator + name);
    }
}
