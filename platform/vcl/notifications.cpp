// Windows notifications: one message queued to every form, each form's handler under the guard.
#include "platform/vcl/notifications.h"

#include "platform/vcl/forms.h"

#include <QApplication>
#include <QTimer>

#include <cstdint>
#include <vector>

namespace vcl {

namespace {

// 'Broadcast()' - queues one message to every form that still exists when it is handled.
void Broadcast(UINT msg, WORD wParam, const std::string& text, LONG lParam)
{
    if (!Application)
        return;
    QTimer::singleShot(0, qApp, [msg, wParam, text, lParam] {
        if (!Application)
            return;
        std::vector<TForm*> forms = Application->Forms();
        for (TForm* form : forms) {
            if (!Application->HasForm(form))
                continue;
            std::intptr_t param = lParam;
            if (msg == WM_WININICHANGE)
                param = text.empty() ? 0 : reinterpret_cast<std::intptr_t>(text.c_str());
            Application->Guard([form, msg, wParam, param] { form->Perform(msg, wParam, param); });
        }
    });
}

}  // namespace

void PostWinIniChange(const std::string& section) { Broadcast(WM_WININICHANGE, 0, section, 0); }

void PostSpoolerStatus(int status, int jobs)
{
    Broadcast(WM_SPOOLERSTATUS, static_cast<WORD>(status), "", static_cast<LONG>(jobs & 0xFFFF));
}

}  // namespace vcl
