// A C locale with a letter case of its own, compiled for the test and set for the process.
#include "tests/support/locale_fixture.h"

#include <clocale>

namespace testsupport {

// 'ScopedLocale()' - builds the locale into the folder and sets it from there.
ScopedLocale::ScopedLocale(const std::string& source, const std::string& charmap)
    : path_("LOCPATH", dir_.path())
{
    const char* current = std::setlocale(LC_ALL, nullptr);
    old_ = current ? current : "C";
    std::string name = source + "." + charmap;
    ProcessResult built = RunProcess({"/usr/bin/localedef", "-i", source, "-f", charmap, dir_ / name});
    // localedef reports warnings with exit code 1 and still writes the locale.
    if (built.exitCode != 0 && built.exitCode != 1) return;
    ok_ = std::setlocale(LC_ALL, name.c_str()) != nullptr;
}

// '~ScopedLocale()' - the locale of before.
ScopedLocale::~ScopedLocale()
{
    std::setlocale(LC_ALL, old_.c_str());
}

}  // namespace testsupport
