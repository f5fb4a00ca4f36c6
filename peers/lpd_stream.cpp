// What an RFC 1179 client sends to a server, split into its elements as a server reads them.
#include "peers/lpd_stream.h"

#include <algorithm>
#include <limits>

namespace lpdpeer {

namespace {

// 'ReadCount()' - the decimal count of a file subcommand line ("\2" count SP name LF); false
// when it is missing, not a number or too large.
bool ReadCount(const std::string& line, std::uint64_t& count, std::string& name)
{
    std::size_t blank = line.find(' ', 1);
    if (blank == std::string::npos || blank == 1)
        return false;
    count = 0;
    for (std::size_t i = 1; i < blank; ++i) {
        char digit = line[i];
        if (digit < '0' || digit > '9')
            return false;
        std::uint64_t value = static_cast<std::uint64_t>(digit - '0');
        if (count > (std::numeric_limits<std::uint64_t>::max() - value) / 10)
            return false;
        count = count * 10 + value;
    }
    name = line.substr(blank + 1, line.size() - blank - 2);  // without the LF
    return true;
}

}  // namespace

const char* PartName(LpdPart part)
{
    switch (part) {
    case LpdPart::Command: return "command";
    case LpdPart::Subcommand: return "subcommand";
    case LpdPart::ControlFile: return "control file";
    case LpdPart::DataFile: return "data file";
    case LpdPart::FileEnd: return "file end";
    case LpdPart::Extra: return "extra";
    }
    return "?";
}

bool LpdStream::Feed(std::string_view bytes, const PieceHandler& onPiece)
{
    // Each turn hands out one piece; the state names the element that follows it, so that a
    // handler asking Expecting() already sees the next one.
    while (!bytes.empty()) {
        switch (state_) {
        case LpdPart::Command:
        case LpdPart::Subcommand: {
            std::size_t lf = bytes.find(kLineEnd);
            std::size_t take = lf == std::string_view::npos ? bytes.size() : lf + 1;
            line_.append(bytes.substr(0, take));
            bytes.remove_prefix(take);
            if (lf != std::string_view::npos) {
                if (!EndLine(onPiece))
                    return false;
            } else if (line_.size() >= kMaxLineLength) {
                std::string held;
                held.swap(line_);
                state_ = LpdPart::Extra;
                if (!onPiece({LpdPart::Extra, held, false}))
                    return false;
            }
            break;
        }
        case LpdPart::ControlFile:
        case LpdPart::DataFile: {
            std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), fileLeft_));
            fileLeft_ -= take;
            LpdPart part = state_;
            bool ends = fileLeft_ == 0;
            if (ends)
                state_ = LpdPart::FileEnd;
            if (!onPiece({part, bytes.substr(0, take), ends}))
                return false;
            bytes.remove_prefix(take);
            break;
        }
        case LpdPart::FileEnd:
            state_ = LpdPart::Subcommand;
            if (!onPiece({LpdPart::FileEnd, bytes.substr(0, 1), true}))
                return false;
            bytes.remove_prefix(1);
            break;
        case LpdPart::Extra:
            return onPiece({LpdPart::Extra, bytes, false});
        }
    }
    return true;
}

// 'EndLine()' - hands out the completed line and sets what follows it.
bool LpdStream::EndLine(const PieceHandler& onPiece)
{
    std::string line;
    line.swap(line_);
    LpdPart part = state_;
    if (part == LpdPart::Command) {
        // Only a receive-job command has subcommands; a query or remove command is all.
        state_ = line[0] == kReceiveJob ? LpdPart::Subcommand : LpdPart::Extra;
    } else if (line[0] == kControlFileSub || line[0] == kDataFileSub) {
        filePart_ = line[0] == kControlFileSub ? LpdPart::ControlFile : LpdPart::DataFile;
        state_ = ReadCount(line, fileLeft_, fileName_) ? filePart_ : LpdPart::Extra;
    }
    // An abort subcommand, or one this peer does not know, is followed by the next line.
    if (!onPiece({part, line, true}))
        return false;
    if (state_ == filePart_ && fileLeft_ == 0) {
        // An empty file is complete at once; its end byte comes next.
        state_ = LpdPart::FileEnd;
        return onPiece({filePart_, {}, true});
    }
    return true;
}

}  // namespace lpdpeer
