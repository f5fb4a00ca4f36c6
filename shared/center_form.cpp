// Window centring: places a form in the middle of the screen.
#include "shared/center_form.h"

// 'CenteredOrigin()' - (screen - window) div 2 in signed 16 bits, truncating toward zero.
short CenteredOrigin(int screenExtent, int windowExtent)
{
    short difference = static_cast<short>(screenExtent - windowExtent);
    return static_cast<short>(difference / 2);
}

// 'CenterForm()' - moves the form's outer frame to the middle of the screen.
void CenterForm(vcl::TForm* form)
{
    int width = form->Width();
    int height = form->Height();
    form->SetLeft(CenteredOrigin(vcl::Screen->Width(), width));
    form->SetTop(CenteredOrigin(vcl::Screen->Height(), height));
}
