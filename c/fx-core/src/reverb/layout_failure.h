#pragma once
// The reverb's stop on a history layout without addressable storage, apart so
// its message can be checked.

#include "fx/dattorro_reverb.h"

namespace fx {

// Prints "reverb histories must have addressable storage layouts: <variant>"
// and aborts.
[[noreturn]] void stop_on_layout_failure(HistoryLayoutError e) noexcept;

}  // namespace fx
