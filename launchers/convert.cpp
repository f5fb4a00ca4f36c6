// Text conversion of the converting launchers: the conversion in place of PrintFile on the
// Windows file calls, whose failures leave the file as it was and are not reported.
#include "launchers/convert.h"

#include "launchers/launcher_state.h"
#include "platform/win/dos_errors.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"

namespace {

constexpr int kCallFailed = win::kGeneralFailure;   // the file calls give no number of their own

// 'WindowsFiles' - the Windows file calls as the conversion in place takes them. The results of
// closing, deleting and renaming the file are not tested: when the delete fails (a read-only
// file), so does the rename, and the converted copy stays beside the unconverted file.
struct WindowsFiles {
    using Handle = HFILE;
    static constexpr bool kTestsReplace = false;

    int Open(const std::string& path, HFILE& file)
    {
        file = _lopen(path.c_str(), OF_READ);
        return file == HFILE_ERROR ? kCallFailed : win::kNoError;
    }
    int Create(const std::string& path, HFILE& file)
    {
        file = _lcreat(path.c_str(), ATTR_NORMAL);
        return file == HFILE_ERROR ? kCallFailed : win::kNoError;
    }
    int Read(HFILE file, void* buffer, std::size_t count, std::size_t& done)
    {
        UINT got = _lread(file, buffer, static_cast<UINT>(count));
        done = got == static_cast<UINT>(HFILE_ERROR) ? 0 : got;
        return got == static_cast<UINT>(HFILE_ERROR) ? kCallFailed : win::kNoError;
    }
    int Write(HFILE file, const void* buffer, std::size_t count)
    {
        return _lwrite(file, buffer, static_cast<UINT>(count)) == count ? win::kNoError : win::kWriteFault;
    }
    int Close(HFILE file) { return _lclose(file) == HFILE_ERROR ? kCallFailed : win::kNoError; }
    int Delete(const std::string& path) { return win::DeleteFile(path) ? win::kNoError : kCallFailed; }
    int Rename(const std::string& from, const std::string& to)
    {
        return win::RenameFile(from, to) ? win::kNoError : kCallFailed;
    }
    bool SameFile(const std::string& a, const std::string& b) { return win::SameFile(a, b); }
    void Failed(ConvertStep, int) {}   // the launcher goes on and prints the file as it is
};

}  // namespace

void ConvertTextFile()
{
    WindowsFiles files;
    ConvertFileInPlace(files, PrintFile, ConvertTempPath(PrintFile), SpacesByTab, ConvertLf == 1);
}
