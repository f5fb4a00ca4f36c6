// How often the class library lets a window change what it shows.
#pragma once

namespace vcl::detail {

// Least time between two repaints of a window, and between two layouts of a display field's
// text. A program that sets its fields and status line for every connection and every received
// block would otherwise have them laid out and drawn thousands of times a second; a text
// replaced within this time need not be seen, and the latest one is always shown at the end of
// the interval.
constexpr int kRepaintIntervalMs = 50;

}  // namespace vcl::detail
