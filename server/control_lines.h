// The lines of a received control file, read from its spool file or taken from its bytes as
// they are received: for the banner page's job facts and for the names of the data files a
// job prints.
#pragma once

#include "shared/counted_text.h"

#include <cstdint>
#include <functional>
#include <string_view>

constexpr int kMaxDataFileNames = 52;   // names a control file can give: dfA to dfZ, dfa to dfz

// 'ControlLine' - what is done with one line (its bytes without the LF; a CR before the LF
// stays), at most its first 255 characters.
using ControlLine = std::function<void(const char* line, int length)>;

// 'ReadControlLines()' - hands each line of the control file to take, in order: a line ends at
// LF, and a 0x1A where a line would begin ends the file; a last line without LF counts too.
// False when the file cannot be opened or read.
bool ReadControlLines(std::string_view controlPath, const ControlLine& take);

// 'ControlLineCutter' - cuts a control file's bytes into its lines, piece after piece as they
// come: a line ends at LF, and a 0x1A where a line would begin ends the file.
class ControlLineCutter {
public:
    // 'Take()' - hands each line that a piece completes to take; false once the file has ended.
    bool Take(const char* bytes, int count, const ControlLine& take);
    // 'End()' - the file's end: hands a last line without LF to take.
    void End(const ControlLine& take);

private:
    char line_[kTextMax] = {};
    int lineLength_ = 0;
    bool atLineStart_ = true;
    bool ended_ = false;
};

// 'DataFileNames' - how many different data files a control file names in its print lines (a
// lower-case letter) and unlink lines (U), counted from its bytes as they are received, in
// fixed storage; at most 52 (dfA to dfZ and dfa to dfz).
class DataFileNames {
public:
    // 'Take()' - the next piece of the control file's bytes.
    void Take(const char* bytes, int count);
    // 'Count()' - the names of the whole file (its last line taken without LF too).
    int Count();

private:
    // 'TakeLine()' - one line: a name not counted yet is counted.
    void TakeLine(const char* line, int length);

    ControlLineCutter lines_;
    std::uint64_t names_[kMaxDataFileNames] = {};   // hashes of the names counted
    int count_ = 0;
};
