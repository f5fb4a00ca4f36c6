// The about box of a window program while it is up: found among the application's forms,
// handed to a test's checks, then closed with its button.
#pragma once

#include "shared/about.h"

#include <functional>

namespace testsupport {

// 'CheckShownAboutBox()' - runs 'open' (what shows the about box, modally) and, once the box is
// up, 'check' on it; then closes it with its OK button. False when no about box came up.
bool CheckShownAboutBox(const std::function<void()>& open, const std::function<void(TAboutBox* box)>& check);

}  // namespace testsupport
