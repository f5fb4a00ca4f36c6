// The temporary path of the conversion in place and the block test that decides whether a block
// needs converting.
#include "shared/convert_in_place.h"

#include "shared/temp_extension.h"

#include <cstring>

namespace {

constexpr std::size_t kReplacedLength = 4;   // characters of the path that ".tmp" replaces

}  // namespace

std::string ConvertTempPath(const std::string& path)
{
    if (path.size() <= kReplacedLength) return kTempExtension;
    return path.substr(0, path.size() - kReplacedLength) + kTempExtension;
}

bool BlockHasByte(const std::uint8_t* block, std::int32_t count, std::uint8_t value)
{
    return count > 0 && std::memchr(block, value, static_cast<std::size_t>(count)) != nullptr;
}
