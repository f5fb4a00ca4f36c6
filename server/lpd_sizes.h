// Sizes that the server's modules share, each named once here, beside the counted text, LF
// and AckByte that it shares with the client.
#pragma once

#include "shared/lpd_sizes.h"

constexpr int kPathZSize = 301;          // bytes of a zero-terminated path for the file calls
constexpr int kSlotBufferSize = 2000;    // bytes of a slot's ReceiveBuffer and LineBuffer: the
                                         // most taken per read event, the most kept of a line
