// Guard of the process environment between a thread that changes it and worker threads that
// call libraries which read it at moments of their own choosing.
#pragma once

namespace win {

// 'EnvironmentReading' - held by a worker thread around calls into libcups and the C library
// (which read the environment lazily: message texts, time zone, resolver, the print system's
// settings). While one is held, setenv, unsetenv, putenv and clearenv of every other thread
// wait for its end, so that a reader never walks an environment that a change is moving.
class EnvironmentReading {
public:
    EnvironmentReading();
    ~EnvironmentReading();
    EnvironmentReading(const EnvironmentReading&) = delete;
    EnvironmentReading& operator=(const EnvironmentReading&) = delete;
};

}  // namespace win
