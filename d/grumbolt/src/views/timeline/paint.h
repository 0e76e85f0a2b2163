#pragma once
// Painting of the timeline canvas in one pass per frame, from the frame's layout,
// inputs and gesture state only: backgrounds, lane labels, string badges, the bar
// grid, the wave and chord lanes, the string rows with their note blocks, the drag
// overlays, the playhead, the navigation lane and the separators.
//
// [ui thread]

#include <cstdint>
#include <string>

#include "ostrel/theme/theme.h"
#include "ui/painter.h"
#include "views/timeline/canvas.h"
#include "views/timeline/interact.h"

namespace grumbolt {

// The colour of a string row (0 the top string); rows past the fifth share the last.
ui::Color32 string_color(std::size_t row, bool dark);
// A note's colour by velocity across four stops (ghost notes take the first).
ui::Color32 note_color(std::uint8_t velocity, bool ghost, bool dark);
// "mm:ss.t" of a time in milliseconds.
std::string format_clock_ms(std::uint64_t ms);

void paint_timeline(const ui::Painter& painter, const TimelineLayout& layout,
                    const TimelineFrame& frame, const TimelineInteraction& interaction,
                    const ostrel::Theme& theme);
void paint_strings_and_notes(const ui::Painter& painter, const TimelineLayout& layout,
                             const TimelineFrame& frame, const TimelineInteraction& interaction,
                             const ostrel::Theme& theme);
void paint_drag_overlay(const ui::Painter& painter, const TimelineLayout& layout,
                        const TimelineFrame& frame, const TimelineInteraction& interaction,
                        const ostrel::Theme& theme);
void paint_playhead(const ui::Painter& painter, const TimelineLayout& layout,
                    const TimelineInput& input, const ostrel::Theme& theme);

}  // namespace grumbolt
