// Window centring: places a form in the middle of the screen.
#pragma once

#include "platform/vcl/forms.h"

// 'CenterForm()' - left := (screen width - outer width) div 2, top := (screen height - outer
// height) div 2, each a signed 16-bit division truncating toward zero; the size stays.
void CenterForm(vcl::TForm* form);

// 'CenteredOrigin()' - the left (or top) edge that centres an extent on a screen extent.
short CenteredOrigin(int screenExtent, int windowExtent);
