// The control file builder: the RFC 1179 control file of a print job and the cfA / dfA names
// under which the job's two files are announced, with the working values they are made from.
#pragma once

#include "shared/lpd_protocol.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Lengths the builder keeps to: operands are counted texts of at most 255 characters, the
// source file name (N) at most 131, a number at most six ("-32768").
constexpr std::size_t kOperandMax = kTextMax;
constexpr std::size_t kSourceNameMax = 131;
constexpr std::size_t kNumberTextMax = 6;

// 'ControlLineLength()' - a line of one letter, an operand of at most so many characters, LF.
constexpr std::size_t ControlLineLength(std::size_t operandMax)
{
    return 1 + operandMax + 1;
}

// The longest control file the settings can give: H, P, C, J, L, U and M lines of full-length
// operands, the N line, and the longest format block (troff: four font lines and t).
constexpr std::size_t kLongestControlFile =
    7 * ControlLineLength(kOperandMax) + ControlLineLength(kSourceNameMax) + 5 * ControlLineLength(kOperandMax);

// 'ControlBuffer' room: the longest control file and its terminating zero, so every job's
// control file goes out whole.
constexpr std::size_t kControlBufferSize = kLongestControlFile + 1;

// Working values of the current job, set by the operations and the job transfer.
extern std::string FileToPrint;       // path of the file to print (EFile when LPR starts)
extern std::string ShortHost;         // the local host name up to its first "."
extern std::int16_t JobNumber;        // number of the last accepted job, 0 to 999; -1 at start
extern std::string ControlFileName;   // "cfA", the job number in three digits, ShortHost
extern std::string DataFileName;      // "dfA", the job number in three digits, ShortHost
extern char ControlBuffer[kControlBufferSize];   // the job's control file, zero-terminated
extern std::int32_t ControlLength;    // characters of ControlBuffer before the terminator

// 'MakeControlFileName()' - the control file's name for JobNumber and ShortHost.
std::string MakeControlFileName();

// 'MakeDataFileName()' - the data file's name for JobNumber and ShortHost.
std::string MakeDataFileName();

// 'BuildControlFile()' - writes the job's control file, zero-terminated, into the buffer from
// the settings and working values as they stand, and returns its length without the zero.
std::int32_t BuildControlFile(char (&buffer)[kControlBufferSize]);

// 'SourceFileName()' - the N operand of a path: the part after its last "\", ":" or "/", cut to
// its first 131 characters.
std::string SourceFileName(const std::string& path);
