// Watch on WIN.INI: a change on disk, settled for a moment (an editor writes in steps), reaches
// every form as WM_WININICHANGE with no section named.
#pragma once

#include <memory>

namespace vcl {

// 'TWinIniWatch' - watches the WIN.INI that the profile calls use, and its folder (so that a
// file created or replaced by an editor is seen); needs the application object's Qt side.
class TWinIniWatch {
public:
    TWinIniWatch();
    ~TWinIniWatch();
    TWinIniWatch(const TWinIniWatch&) = delete;
    TWinIniWatch& operator=(const TWinIniWatch&) = delete;

    // 'Watching()' - false when there is no WIN.INI path to watch.
    bool Watching() const;

private:
    struct Private;
    std::unique_ptr<Private> d_;
};

}  // namespace vcl
