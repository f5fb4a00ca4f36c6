// The server's text in the memo: pieces of at most 255 bytes continue the last line, LF ends a
// line, and a line holds at most 255 characters.
#include "client/server_text.h"

#include "shared/counted_text.h"
#include "shared/text_bytes.h"

void AppendServerText(vcl::TStrings& lines, const std::string& Text)
{
    const std::size_t full = static_cast<std::size_t>(kTextMax);

    // 1. A line to continue, which still has room.
    if (lines.Count() == 0 || lines[lines.Count() - 1].size() >= full)
        lines.Add("");

    // 2. Byte by byte: LF completes the line; any other byte (CR among them) goes into it, on a
    // new line when the current one is full.
    int index = lines.Count() - 1;
    std::string current = lines[index];
    for (char byte : Text) {
        if (byte == kLf || current.size() >= full) {
            lines.Put(index, current);
            index = lines.Add("");
            current.clear();
            if (byte == kLf)
                continue;
        }
        current += byte;
    }

    // 3. The current line back into the memo; a text without LF leaves it open.
    lines.Put(index, current);
}
