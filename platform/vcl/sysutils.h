// Exceptions of the class library: the base class whose message the application's error box
// shows, and the file input/output error.
#pragma once

#include <stdexcept>
#include <string>

namespace vcl {

// 'Exception' - base of the errors the programs raise; Message() is what the error box shows.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// 'EInOutError' - a failed file operation; ErrorCode is the DOS error number.
class EInOutError : public Exception {
public:
    explicit EInOutError(int errorCode)
        : Exception("I/O error " + std::to_string(errorCode)), ErrorCode(errorCode) {}
    int ErrorCode;
};

}  // namespace vcl
