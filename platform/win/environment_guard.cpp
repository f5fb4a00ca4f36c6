// Guard of the process environment: the C library's calls that change it are wrapped here so
// that they wait while a worker thread holds an EnvironmentReading.
//
// The C library's getenv walks the environment without a lock, and setenv may move the
// environment's array (and free the old one) when it adds a variable; its own callers inside
// the C library (strerror's message texts, the resolver, the time zone) cannot be reached.
// So the change side waits: this file defines setenv, unsetenv, putenv and clearenv for the
// program (every module of the process, Qt too, binds to the program's definitions first) and
// hands each call on to the C library's own function while no reader holds the guard.
#include "platform/win/environment_guard.h"

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>
#include <shared_mutex>

namespace {

// 'Guard()' - the lock between readers (shared) and changes (exclusive); built at first use,
// since a change may come from another module's start-up code before this file's statics.
std::shared_mutex& Guard()
{
    static std::shared_mutex* guard = new std::shared_mutex;
    return *guard;
}

// Readings this thread holds: a reader that changes the environment itself must not wait for
// its own reading.
thread_local int readingsHeld = 0;

// 'CLibrary()' - the C library's own definition of an environment call.
template <typename Function>
Function* CLibrary(const char* name)
{
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

// 'Changing()' - runs one change of the environment while no other thread reads it.
template <typename Call>
int Changing(Call call)
{
    if (readingsHeld > 0)
        return call();
    std::unique_lock<std::shared_mutex> change(Guard());
    return call();
}

}  // namespace

extern "C" int setenv(const char* name, const char* value, int overwrite) noexcept
{
    static auto* next = CLibrary<int(const char*, const char*, int)>("setenv");
    return Changing([&] { return next(name, value, overwrite); });
}

extern "C" int unsetenv(const char* name) noexcept
{
    static auto* next = CLibrary<int(const char*)>("unsetenv");
    return Changing([&] { return next(name); });
}

extern "C" int putenv(char* text) noexcept
{
    static auto* next = CLibrary<int(char*)>("putenv");
    return Changing([&] { return next(text); });
}

extern "C" int clearenv() noexcept
{
    static auto* next = CLibrary<int()>("clearenv");
    return Changing([&] { return next(); });
}

namespace win {

// 'EnvironmentReading()' - waits for a change in progress, then holds changes off.
EnvironmentReading::EnvironmentReading()
{
    if (readingsHeld++ == 0)
        Guard().lock_shared();
}

// '~EnvironmentReading()' - lets changes go on again.
EnvironmentReading::~EnvironmentReading()
{
    if (--readingsHeld == 0)
        Guard().unlock_shared();
}

}  // namespace win
