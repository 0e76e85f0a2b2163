#pragma once
// Pointer input on a fader track as a new control value: a click off the cap jumps to
// the pointer, a drag from the cap keeps the grab point under the pointer, and Shift
// during a drag makes the rest of it relative, ten times finer while held.
//
// [ui thread]

#include <optional>

#include "nattle/views/value_range.h"
#include "ostrel/studio/instrument/fader_track.h"

namespace ui {
class Context;
struct Response;
}  // namespace ui

namespace nattle::views {

// The control's new value (inside the range) or none for no change; called every
// frame while the control is shown. Keeps "scrub.grip" and "scrub.relative" under
// the response's id.
std::optional<float> scrub_track(const ostrel::studio::FaderTrack& track, ui::Context& ctx,
                                 const ui::Response& response, const ValueRange& range,
                                 float value);

}  // namespace nattle::views
