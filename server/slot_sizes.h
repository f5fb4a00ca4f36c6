// The sizes of a connection slot's buffers and of the zero-terminated paths the server hands to
// the file calls, each named once here.
#pragma once

#include "shared/lpd_protocol.h"

constexpr int kPathZSize = 301;          // bytes of a zero-terminated path for the file calls
constexpr int kSlotBufferSize = 2000;    // bytes of a slot's ReceiveBuffer and LineBuffer: the
                                         // most taken per read event, the most kept of a line
