// File search on the Windows search path, and the trailing-backslash routine of paths.
#include "shared/search_path.h"

#include "platform/win/files.h"

#include <cstring>

namespace {

// 'PathOf()' - the path OpenFile gives for the name in the style; "" when it fails.
std::string PathOf(const std::string& name, UINT style)
{
    // Copy the name into a zero-terminated buffer.
    constexpr std::size_t kNameMax = kTextMax;
    char buffer[kNameMax + 1];
    std::size_t length = name.size() < kNameMax ? name.size() : kNameMax;
    std::memcpy(buffer, name.data(), length);
    buffer[length] = '\0';

    // A fresh record; failure of any kind gives no path.
    OFSTRUCT fileInfo{};
    if (OpenFile(buffer, &fileInfo, style) == HFILE_ERROR) return "";
    fileInfo.szPathName[sizeof fileInfo.szPathName - 1] = '\0';
    return std::string(fileInfo.szPathName);
}

}  // namespace

// 'FindOnSearchPath()' - asks OpenFile whether the file exists and takes the path it found.
std::string FindOnSearchPath(const std::string& name)
{
    return PathOf(name, OF_EXIST);
}

// 'FirstSearchPlace()' - OpenFile's parse of the name: its full path in the current directory.
std::string FirstSearchPlace(const std::string& name)
{
    return PathOf(name, OF_PARSE);
}

// 'StripTrailingBackslash()' - deletes the last character when it is a backslash.
void StripTrailingBackslash(std::string& path)
{
    if (!path.empty() && path.back() == '\\') path.pop_back();
}
