// The Windows file calls (_lcreat family, OpenFile) on host files, with Windows' results.
//
// Paths are Windows paths (see paths.h). A file whose write permission bits are all off counts
// as read-only (Windows' read-only attribute), also for root: opening it for writing fails. Only
// a regular file is a file: a FIFO, a device, a socket or a directory is refused at once with
// access denied, and no call waits on one.
// Small writes may be collected in a buffer of the stand-in; the bytes on disk and the error
// results stay those of unbuffered writes (a write failure shows at the latest at _lclose).
#pragma once

#include "platform/win/types.h"

#include <cstdint>
#include <string>

// Open modes of _lopen and OpenFile.
constexpr UINT OF_READ = 0x0000;
constexpr UINT OF_WRITE = 0x0001;
constexpr UINT OF_READWRITE = 0x0002;
constexpr UINT OF_SHARE_COMPAT = 0x0000;
constexpr UINT OF_SHARE_EXCLUSIVE = 0x0010;
constexpr UINT OF_SHARE_DENY_WRITE = 0x0020;
constexpr UINT OF_SHARE_DENY_READ = 0x0030;
constexpr UINT OF_SHARE_DENY_NONE = 0x0040;
constexpr UINT OF_PARSE = 0x0100;
constexpr UINT OF_DELETE = 0x0200;
constexpr UINT OF_CREATE = 0x1000;
constexpr UINT OF_EXIST = 0x4000;

// _llseek origins.
constexpr int FILE_BEGIN = 0;
constexpr int FILE_CURRENT = 1;
constexpr int FILE_END = 2;

// File attributes of _lcreat.
constexpr int ATTR_NORMAL = 0;
constexpr int ATTR_READONLY = 1;

// 'OFSTRUCT' - what OpenFile reports of the file it found.
struct OFSTRUCT {
    BYTE cBytes;            // size of this record
    BYTE fFixedDisk;        // non-zero for a file on a fixed disk
    WORD nErrCode;          // DOS error number when OpenFile failed
    WORD reserved1;
    WORD reserved2;
    char szPathName[128];   // full Windows path of the file, zero-terminated
};

HFILE _lcreat(LPCSTR path, int attribute);
HFILE _lopen(LPCSTR path, int mode);
UINT _lread(HFILE file, void* buffer, UINT count);          // HFILE_ERROR (as UINT) on failure
UINT _lwrite(HFILE file, const void* buffer, UINT count);   // HFILE_ERROR (as UINT) on failure
LONG _llseek(HFILE file, LONG offset, int origin);          // new position, or HFILE_ERROR
HFILE _lclose(HFILE file);                                  // 0, or HFILE_ERROR
long _hread(HFILE file, void* buffer, long count);
long _hwrite(HFILE file, const void* buffer, long count);

// 'OpenFile()' - OF_EXIST, OF_READ (and the other modes): a name without a directory part is
// searched in the current directory, the Windows directory, the system directory, the program's
// directory, then the PATH directories. Fills the record with the full path found.
HFILE OpenFile(LPCSTR fileName, OFSTRUCT* info, UINT style);

namespace win {
// 'Seek64()' - _llseek for files of 2 GB and more: the new position, or -1.
std::int64_t Seek64(HFILE file, std::int64_t offset, int origin);

// 'SearchFile()' - the host path of the first file of that bare name in OpenFile's search order
// (current directory, Windows directory, system directory, program directory, PATH), or "".
std::string SearchFile(const std::string& bareName);
}  // namespace win
