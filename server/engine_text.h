// Texts of the request engine's status, trace and log lines, built in storage that is kept
// between uses, so that building a line allocates nothing once the storage has grown.
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

// 'LineText' - one line under construction.
class LineText {
public:
    // 'Reset()' - starts a new line with a first part.
    LineText& Reset(std::string_view first = {}) {
        text_.clear();
        text_.append(first);
        return *this;
    }
    // 'Add()' - appends a text, or a number in decimal.
    LineText& Add(std::string_view part) {
        text_.append(part);
        return *this;
    }
    LineText& Add(std::int64_t number) {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
        text_.append(digits, static_cast<size_t>(end - digits));
        return *this;
    }
    const std::string& str() const { return text_; }

private:
    std::string text_;
};
