#pragma once
// The kit's looping animation: a phase that runs from 0 to 1 once per period of input
// time, starting at 0 on the first frame it is asked for. Its start lies under the
// caller's id combined with "ostrel-cycle"; stopping (a disabled ui, reduced motion, a
// period that is not a positive normal number) forgets it, so the loop starts again
// from 0. While it runs it asks for a repaint after 16 ms.
//
// [ui thread]

#include "ui/id.h"

namespace ui {
class Context;
}

namespace ostrel {

// The phase 0..1 at the context's input time; 0 while stopped or when the input time is
// not finite.
float cycle(float period, ui::Context& ctx, ui::Id id, bool reduced_motion, bool enabled);

}  // namespace ostrel
