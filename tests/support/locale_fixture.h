// A C locale whose letter case differs from plain A to Z, built for the test from the host's
// locale sources and set for the whole process while the fixture lives.
#pragma once

#include "tests/support/test_support.h"

#include <string>

namespace testsupport {

// 'ScopedLocale' - compiles the locale (for example "tr_TR" in "ISO-8859-9") into a temporary
// folder with localedef, sets it with setlocale(LC_ALL) from there (LOCPATH) and restores the
// old one at the end.
// ok() is false when the host cannot build it.
class ScopedLocale {
public:
    ScopedLocale(const std::string& source, const std::string& charmap);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool ok() const { return ok_; }

private:
    TempDir dir_;
    ScopedEnv path_;
    std::string old_;
    bool ok_ = false;
};

}  // namespace testsupport
