// A file system of a few kilobytes (tmpfs) for the tests of writes that run out of room.
#pragma once

#include "tests/support/test_support.h"

#include <sys/mount.h>

#include <fstream>
#include <string>

namespace testsupport {

// 'TinyDisk' - a tmpfs of 'size' bytes mounted on a fresh folder; mounted() is false where the
// machine does not let the test mount (then the test skips).
class TinyDisk {
public:
    explicit TinyDisk(const std::string& size = "64k")
    {
        std::string options = "size=" + size + ",mode=0777";
        mounted_ = mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~TinyDisk()
    {
        if (mounted_) umount2(dir_.path().c_str(), MNT_DETACH);
    }
    TinyDisk(const TinyDisk&) = delete;
    TinyDisk& operator=(const TinyDisk&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& path() const { return dir_.path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }

    // 'Fill()' - writes a file until the disk refuses more; its path.
    std::string Fill() const
    {
        std::string filler = dir_ / "filler";
        std::ofstream out(filler, std::ios::binary);
        const std::string block(4096, 'f');
        while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
        }
        return filler;
    }

private:
    TempDir dir_;
    bool mounted_ = false;
};

}  // namespace testsupport
