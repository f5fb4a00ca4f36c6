// The text conversion of a file in place, written once for the two file layers that run it (the
// Windows file calls of the converting launchers, the DOS file services of LINEPREP): the file's
// blocks through the byte rule into a temporary file beside it, which then takes the file's name.
#pragma once

#include "shared/text_bytes.h"
#include "shared/text_rule.h"

#include <cstddef>
#include <cstdint>
#include <string>

constexpr std::int32_t kConvertBlockSize = 2000;   // bytes read from the file at a time

// 'ConvertTempPath()' - the path without its last four characters, then ".tmp" (".tmp" in the
// current directory for a path of four characters or fewer).
std::string ConvertTempPath(const std::string& path);

// 'BlockHasByte()' - whether 'value' occurs among the first 'count' bytes of the block (false
// for a count of 0 or less); the search stops at the first match.
bool BlockHasByte(const std::uint8_t* block, std::int32_t count, std::uint8_t value);

// 'ConvertStep' - the file operations of the pass, in their order; a failure names its step.
enum class ConvertStep {
    OpeningFile,    // the file to convert
    TempIsFile,     // the temporary path names the file itself, which creating it would empty
    CreatingTemp,   // the temporary file, created or emptied
    Reading,        // a block of the file
    Writing,        // a block's output to the temporary file
    ClosingTemp,    // the temporary file, complete
    ClosingFile,    // the file to convert
    DeletingFile,   // the file to convert, before the temporary file takes its name
    RenamingTemp,   // the temporary file to the file's name
};

// 'ConvertFileInPlace()' - converts the file at path through tempPath with the byte rule (each
// LF as CR LF when lfToCrLf, each TAB as blanksPerTab blanks when that is above 0), in blocks of
// kConvertBlockSize bytes until a short read: a block with an LF or a TAB is converted, any
// other is written as it is, each block's output in one write. Then the temporary file is
// closed, the file closed and deleted, and the temporary file renamed to the file's path.
//
// A failed operation is handed to files.Failed(step, error number). One up to the closing of the
// complete temporary file ends the pass: what it still holds open is closed and the incomplete
// temporary file removed, so the file stays as it was (a Failed that ends the program leaves
// everything as it was at the failure). The results of closing the file, deleting it and
// renaming the temporary file are tested only when Files::kTestsReplace; a failure there ends the
// pass with the converted content under tempPath.
//
// Files is the file layer, called directly (not through a virtual call), so the block loop costs
// what a loop written for one layer costs. It has a Handle type and, each giving 0 or an error
// number: Open(path, Handle&) (the file to convert), Create(path, Handle&), Read(Handle, buffer,
// count, done&), Write(Handle, buffer, count) (an error unless all bytes were taken),
// Close(Handle), Delete(path), Rename(from, to); and SameFile(a, b) -> bool.
template <class Files>
void ConvertFileInPlace(Files& files, const std::string& path, const std::string& tempPath, int blanksPerTab,
                        bool lfToCrLf)
{
    using Handle = typename Files::Handle;

    // Open the file, then create the temporary file beside it.
    Handle file{};
    if (int error = files.Open(path, file)) {
        files.Failed(ConvertStep::OpeningFile, error);
        return;
    }
    if (files.SameFile(tempPath, path)) {
        files.Failed(ConvertStep::TempIsFile, 0);
        files.Close(file);
        return;
    }
    Handle temp{};
    if (int error = files.Create(tempPath, temp)) {
        files.Failed(ConvertStep::CreatingTemp, error);
        files.Close(file);
        return;
    }

    // Blocks with an LF or a TAB converted, others in one piece, until a short read.
    std::uint8_t block[kConvertBlockSize];
    static std::uint8_t converted[ConvertedRoom(kConvertBlockSize)];
    constexpr std::size_t kBlockBytes = kConvertBlockSize;
    std::size_t n = 0;
    int error = 0;
    ConvertStep step = ConvertStep::Reading;
    do {
        step = ConvertStep::Reading;
        if ((error = files.Read(file, block, kBlockBytes, n)) != 0)
            break;
        step = ConvertStep::Writing;
        const auto count = static_cast<std::int32_t>(n);
        if (BlockHasByte(block, count, kLf) || BlockHasByte(block, count, kTab))
            error = files.Write(temp, converted, ConvertBytes(block, n, converted, blanksPerTab, lfToCrLf));
        else if (n > 0)
            error = files.Write(temp, block, n);
    } while (error == 0 && n == kBlockBytes);

    // Close both; only a complete temporary file takes the file's name.
    if (error != 0) {
        files.Failed(step, error);
        files.Close(temp);
    } else if ((error = files.Close(temp)) != 0) {
        files.Failed(ConvertStep::ClosingTemp, error);
    }
    if (error != 0) {
        files.Close(file);
        files.Delete(tempPath);
        return;
    }
    const int closed = files.Close(file);
    if (Files::kTestsReplace && closed != 0) {
        files.Failed(ConvertStep::ClosingFile, closed);
        return;
    }
    const int deleted = files.Delete(path);
    if (Files::kTestsReplace && deleted != 0) {
        files.Failed(ConvertStep::DeletingFile, deleted);
        return;
    }
    const int renamed = files.Rename(tempPath, path);
    if (Files::kTestsReplace && renamed != 0)
        files.Failed(ConvertStep::RenamingTemp, renamed);
}
