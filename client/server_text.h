// The server's text as the memo shows it: pieces of at most 255 bytes continue the last line,
// LF ends a line, and a line holds at most 255 characters.
#pragma once

#include "platform/vcl/classes.h"

#include <string>

// 'AppendServerText()' - a piece of the server's text into the memo's lines.
void AppendServerText(vcl::TStrings& lines, const std::string& Text);
