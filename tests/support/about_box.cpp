// The about box of a window program while it is up, for the tests of both main windows.
#include "tests/support/about_box.h"

#include <QTimer>

namespace testsupport {

namespace {

// 'ShownAboutBox()' - the about box among the application's forms, or null.
TAboutBox* ShownAboutBox()
{
    TAboutBox* box = nullptr;
    for (vcl::TForm* form : vcl::Application->Forms())
        if (auto* about = dynamic_cast<TAboutBox*>(form))
            box = about;
    return box;
}

}  // namespace

bool CheckShownAboutBox(const std::function<void()>& open, const std::function<void(TAboutBox* box)>& check)
{
    // The first turn of the loop that the modal box runs; a timer of this call's own, so that
    // it cannot fire after the call when 'open' showed nothing.
    bool seen = false;
    QTimer whenUp;
    whenUp.setSingleShot(true);
    QObject::connect(&whenUp, &QTimer::timeout, [&] {
        TAboutBox* box = ShownAboutBox();
        if (!box)
            return;
        seen = true;
        check(box);
        box->Button1->Click();
    });
    whenUp.start(0);
    open();
    return seen;
}

}  // namespace testsupport
