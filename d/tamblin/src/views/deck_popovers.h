#pragma once
// The deck's popovers (speed, pitch, input monitor) and the plug-in's host group (DAW
// sync, bypass, the monitor button). They change nothing themselves: each gesture
// appends commands to the frame's list, a slider drag as one begin, value commands
// while it moves, and one end.
//
// [ui thread]

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/language.h"
#include "state/editor/app_command.h"

namespace ui {
class Ui;
}
namespace tamblin {
struct PracticeSession;
}

namespace tamblin::views {

// Host parameter groups of the gestures.
inline constexpr std::uint8_t kSpeedGroup = 1;
inline constexpr std::uint8_t kPitchGroup = 2;
inline constexpr std::uint8_t kThruGroup = 6;

// Least widths of the popovers, points.
inline constexpr float kSpeedPopoverWidth = 226.0f;
inline constexpr float kPitchPopoverWidth = 214.0f;
inline constexpr float kThruPopoverWidth = 204.0f;

// Every popover's frame inside its popup: the popup at least `min_width` wide, then 8
// points of margin left and right and 6 above and below, without fill or outline (the
// popup draws the surface).
void popover_frame(ui::Ui& ui, float min_width, const std::function<void(ui::Ui&)>& body);

// The first speed preset within 0.015 of `speed` (index into .5, .75, .85, 1, 1.25).
std::optional<std::size_t> speed_preset_index(double speed) noexcept;

// The monitor button's percent: the level × 100 rounded, 0 below zero.
std::uint32_t thru_percent(float level) noexcept;

void speed_popover_body(ui::Ui& ui, double speed, base::Language language,
                        editor::CommandList& commands);
void pitch_popover_body(ui::Ui& ui, float pitch, base::Language language, std::string_view unit,
                        editor::CommandList& commands);
void monitor_popover_body(ui::Ui& ui, const PracticeSession& session, base::Language language,
                          editor::CommandList& commands);

// DAW sync and bypass toggles and the monitor button with its popover
// ("tmb-tb-thru-popover").
void show_host_group(ui::Ui& ui, bool compact, base::Language language,
                     const PracticeSession& session, bool wide_labels,
                     editor::CommandList& commands);

}  // namespace tamblin::views
