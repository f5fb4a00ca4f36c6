// The byte rule of the text conversion that the converting launchers and LINEPREP apply: each
// LF as CR LF, each TAB as a run of blanks, every other byte as it is, one byte at a time with
// no look at its neighbours.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::int16_t kMostBlanksPerTab = 20;   // the longest run of blanks a TAB can become

// 'ConvertedRoom()' - the bytes that the conversion of 'count' bytes can give at most.
constexpr std::size_t ConvertedRoom(std::size_t count)
{
    return count * static_cast<std::size_t>(kMostBlanksPerTab);
}

// 'ConvertBytes()' - the 'count' bytes of 'block', converted, into 'out' (room for
// ConvertedRoom(count) bytes): an LF as CR LF when 'lfToCrLf', a TAB as 'blanksPerTab' blanks
// when that is above 0 (at most kMostBlanksPerTab). The number of bytes written.
std::size_t ConvertBytes(const std::uint8_t* block, std::size_t count, std::uint8_t* out, int blanksPerTab,
                         bool lfToCrLf);
