// File search on the Windows search path, and the trailing-backslash routine of paths.
#include "shared/search_path.h"

#include "platform/win/files.h"

#include <cstring>

// 'FindOnSearchPath()' - asks OpenFile whether the file exists and takes the path it found.
std::string FindOnSearchPath(const std::string& name)
{
    // Copy the name into a zero-terminated buffer.
    char buffer[kSearchTextMax + 1];
    std::size_t length = name.size() < kSearchTextMax ? name.size() : kSearchTextMax;
    std::memcpy(buffer, name.data(), length);
    buffer[length] = '\0';

    // Test the file with a fresh record; failure of any kind is a missing file.
    OFSTRUCT fileInfo{};
    if (OpenFile(buffer, &fileInfo, OF_EXIST) == HFILE_ERROR) return "";
    fileInfo.szPathName[sizeof fileInfo.szPathName - 1] = '\0';
    return std::string(fileInfo.szPathName);
}

// 'StripTrailingBackslash()' - deletes the last character when it is a backslash.
void StripTrailingBackslash(std::string& path)
{
    if (!path.empty() && path.back() == '\\') path.pop_back();
}
