#pragma once
// Small shared operations of the editor's widgets: the keyboard steps of a focused
// dial, what a dial and the other parameter widgets tell the accessibility tree, and
// the sink through which the editor's parameter gestures reach the host.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fx/mixbus/param_table.h"
#include "ui/accessibility.h"
#include "ui/id.h"

namespace ui {
class Context;
class InputState;
struct Response;
}  // namespace ui

namespace vst3::abi {
class EditorEditRoad;
struct HostEdit;
}  // namespace vst3::abi

namespace nattle::views {

// A dial's range and mapping: the parameter's descriptor.
using DialRange = fx::mixbus::ParamInfo;

// A key step of this pass, in normalised units: arrows +-0.01 (+-0.002 with Shift),
// Page Up/Down +-0.05, Home -10 and End +10 (beyond any range: to its ends). None while
// Alt, Ctrl or Command is held, or without such a key press.
std::optional<float> dial_key_step(const ui::InputState& input);

struct DialStep {
  bool changed = false;
  float value = 0.0f;
};

// While the dial `id` has keyboard focus, moves `value` (this pass's value when it
// already changed, else the dial's stored one) by this pass's key step in the range's
// normalised mapping; a step of -5 or less gives the minimum, +5 or more the maximum.
// Without focus or step: (changed, value) unchanged.
DialStep dial_keyboard_steps(const ui::Context& ctx, ui::Id id, const DialRange& range,
                             bool changed, float value);

// A dial as a slider with its label and value; a value that is not finite reads as
// the range's default, clamped into the range.
ui::WidgetInfo dial_info(std::string_view label, float value, const DialRange& range);
// Slider widgets whose enabled state follows the editor's (a Tone node, a colour
// drag zone) or is always on (pass true).
ui::WidgetInfo slider_info(bool enabled, std::string_view label, double value);
// A picture (the stereo-by-frequency display, the meters' and the fold's pictures):
// enabled and named by the caller's text (a label: the toolkit has no image role).
ui::WidgetInfo picture_info(std::string_view label);
// A section power switch: a button, selected while the section is on.
ui::WidgetInfo section_switch_info(bool enabled, std::string_view label, bool on);
// A meter toggle: a button while it can act, else a label.
ui::WidgetInfo meter_toggle_info(bool active, std::string_view label);
// A plain label (the playback position readout).
ui::WidgetInfo label_info(std::string_view label);
// The playback position readout: "Playback position", two spaces, elapsed, " / ",
// total, the texts kept as given; `caption` is the localised "Playback position".
std::string playback_position_label(std::string_view caption, std::string_view elapsed,
                                    std::string_view total);

// Describes the dial of `response` (built only when the tree wants it).
void describe_dial(const ui::Response& response, std::string_view label, float value,
                   const DialRange& range);

// Hands one gesture to the host road: at once while the editor runs on the host's ui
// thread, otherwise queued in order for the next delivery of pending notifications.
void send_host_edit(vst3::abi::EditorEditRoad& road, const vst3::abi::HostEdit& edit);

}  // namespace nattle::views
