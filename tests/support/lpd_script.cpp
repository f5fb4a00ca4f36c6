// An RFC 1179 server's side of one connection as a test scripts it.
#include "tests/support/lpd_script.h"

#include <algorithm>
#include <cstdio>

namespace testsupport {

namespace {

// 'Printable()' - bytes with control bytes and non-ASCII as \xNN, for failure messages.
std::string Printable(const std::string& bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        // The backslash is escaped as well (\x5c), so a real one cannot be mistaken for the start
        // of an escape.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace

LpdAnswer LpdAnswer::Ack() { return Text(std::string(1, lpdpeer::kAck)); }
LpdAnswer LpdAnswer::Nothing() { return LpdAnswer(); }
LpdAnswer LpdAnswer::Text(std::string text)
{
    LpdAnswer answer;
    answer.bytes = std::move(text);
    return answer;
}
LpdAnswer LpdAnswer::AckThen(std::string more) { return Text(std::string(1, lpdpeer::kAck) + more); }
// The -1 means no byte limit: the step is read to its end, then closed without an answer.
// CloseAfter(0) closes before any byte of the step.
LpdAnswer LpdAnswer::Close() { return CloseAfter(-1); }
LpdAnswer LpdAnswer::CloseAfter(std::int64_t bytes)
{
    LpdAnswer answer;
    answer.close = true;
    answer.closeAfter = bytes;
    return answer;
}
LpdAnswer LpdAnswer::SaysAfter(std::int64_t bytes, std::string text)
{
    // The acknowledgement still follows at the end of the step; the text only goes out ahead of
    // it.
    return {std::string(1, lpdpeer::kAck), false, -1, std::move(text), bytes};
}
LpdAnswer LpdAnswer::SaysAndClosesAfter(std::int64_t bytes, std::string text)
{
    // Both counts are the same, and TakePiece() sends the early text before it closes, so the
    // client can get the text first.
    return {"", true, bytes, std::move(text), bytes};
}

LpdAnswer LpdAnswer::ThenClose() const
{
    LpdAnswer answer = *this;
    answer.close = true;
    return answer;
}

LpdAnswer LpdAnswer::ThenReset() const
{
    // A reset is a kind of close: the flag is read only where the script closes, so close is set
    // with it.
    LpdAnswer answer = ThenClose();
    answer.reset = true;
    return answer;
}

LpdElement LpdElement::Of(LpdPart part, std::string bytes)
{
    LpdElement element;
    element.part = part;
    // Taken before the move below, which leaves 'bytes' with unspecified contents.
    element.size = bytes.size();
    element.bytes = std::move(bytes);
    element.complete = true;
    return element;
}

bool LpdElement::operator==(const LpdElement& other) const
{
    // The size is compared besides the bytes because a peer keeps only the first keepBytes_ of an
    // element; two long files may agree in what was kept and still differ in length.
    return part == other.part && bytes == other.bytes && size == other.size && complete == other.complete;
}

void PrintTo(const LpdElement& element, std::ostream* out)
{
    *out << lpdpeer::PartName(element.part) << " \"" << Printable(element.bytes.substr(0, 200))
         << (element.bytes.size() > 200 ? "..." : "") << "\" (" << element.size << " bytes"
         << (element.complete ? ")" : ", cut off)");
}

std::vector<LpdElement> LpdConnection::Parts(LpdPart part) const
{
    std::vector<LpdElement> found;
    for (const LpdElement& element : elements)
        if (element.part == part)
            found.push_back(element);
    return found;
}

LpdScriptPeer::LpdScriptPeer(LpdScript script, std::size_t keepBytes)
    : script_(std::move(script)), keepBytes_(keepBytes)
{
}

const LpdAnswer& LpdScriptPeer::StepAnswer() const
{
    return step_ < script_.steps.size() ? script_.steps[step_] : script_.otherwise;
}

// TakePiece() calls this after each finished step too, so a following step with closeAfter 0
// closes right behind the previous answer, without waiting for more input.
bool LpdScriptPeer::Begin()
{
    // A step whose answer is to close before any of its bytes closes now.
    if (StepAnswer().closeAfter == 0)
        CloseByScript(StepAnswer().reset);
    return Open();
}

bool LpdScriptPeer::Feed(std::string_view bytes, const Answer& answer)
{
    if (!Open())
        return false;
    return stream_.Feed(bytes, [&](const lpdpeer::LpdPiece& piece) { return TakePiece(piece, answer); });
}

// 'LpdScriptPeer::Say()' - bytes of the server to the client, recorded.
void LpdScriptPeer::Say(const std::string& bytes, const Answer& answer)
{
    answer(bytes);
    record.answered += bytes;
}

// 'LpdScriptPeer::CloseByScript()' - the script ends the connection.
void LpdScriptPeer::CloseByScript(bool reset)
{
    // Only marks the record; no socket is touched here.
    record.serverClosed = true;
    record.serverReset = reset;
}

// 'LpdScriptPeer::TakePiece()' - records one piece; at the end of a step sends its answer.
// False when the script closed the connection.
bool LpdScriptPeer::TakePiece(const lpdpeer::LpdPiece& piece, const Answer& answer)
{
    const LpdAnswer& step = StepAnswer();
    std::string_view bytes = piece.bytes;
    bool cut = false;
    if (step.closeAfter >= 0) {
        // Cannot wrap below zero: the bytes counted for a step are cut to this remainder each
        // time, so stepBytes_ stays at or below closeAfter.
        std::uint64_t left = static_cast<std::uint64_t>(step.closeAfter) - stepBytes_;
        if (bytes.size() >= left) {
            // With closeAfter 10 and 6 bytes taken, 4 are left: a piece of 9 is cut to 4. A piece
            // of exactly 4 is cut only if its element goes on; one that ends there counts as
            // whole.
            cut = bytes.size() > left || !piece.ends;
            bytes = bytes.substr(0, static_cast<std::size_t>(left));
        }
    }
    // Nothing of this piece falls within the limit, so it closes before an empty element gets into
    // the record.
    if (cut && bytes.empty()) {
        CloseByScript(step.reset);
        return false;
    }
    stepBytes_ += bytes.size();

    // Record: a piece continues the last element while that one is incomplete and alike.
    std::vector<LpdElement>& elements = record.elements;
    if (elements.empty() || elements.back().complete || elements.back().part != piece.part) {
        elements.push_back({});
        elements.back().part = piece.part;
    }
    LpdElement& element = elements.back();
    // Limits what is stored, not what is counted: with keepBytes_ 10 and 8 held, a piece of 5 adds
    // 2 bytes but 5 to the size.
    std::size_t room = keepBytes_ > element.bytes.size() ? keepBytes_ - element.bytes.size() : 0;
    element.bytes.append(bytes.substr(0, std::min(room, bytes.size())));
    element.size += bytes.size();
    element.complete = piece.ends && !cut;

    // Looked at once per piece, hence the >=: with earlyAfter 100 and pieces of 60, the text goes
    // out at 120 bytes. earlySent_ keeps later pieces of the step from repeating it.
    if (!step.early.empty() && !earlySent_ && step.earlyAfter >= 0 &&
        stepBytes_ >= static_cast<std::uint64_t>(step.earlyAfter)) {
        Say(step.early, answer);
        earlySent_ = true;
    }

    if (cut) {
        CloseByScript(step.reset);
        return false;
    }

    // A step ends with its line, or with the byte after its file.
    bool stepEnds = piece.ends && (piece.part == LpdPart::Command || piece.part == LpdPart::Subcommand ||
                                   piece.part == LpdPart::FileEnd);
    if (!stepEnds)
        return true;
    // The answer goes out before the close, so Ack().ThenClose() still acknowledges the step.
    if (!step.bytes.empty())
        Say(step.bytes, answer);
    if (step.close) {
        CloseByScript(step.reset);
        return false;
    }
    // The step and its counters move on together before Begin(), which already looks at the new
    // step's answer; a leftover stepBytes_ would spoil the new step's limits.
    ++step_;
    stepBytes_ = 0;
    earlySent_ = false;
    return Begin();
}

}  // namespace testsupport
