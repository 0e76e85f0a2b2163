#pragma once
// Texts above the staves of a system: the measure label (pinned inside the view when
// the system is scrolled), the chord captions of a measure, and its metronome marks
// (a beat-unit note, its dots and the tempo), in rows above or below the staves.
//
// [ui thread]

#include <array>
#include <cstdint>

#include "engrave/staff/placement_model.h"
#include "ostrel/theme/theme.h"
#include "score/timeline.h"
#include "ui/painter.h"

namespace ostrel::notation {

// The slots of a staff palette: the first fourteen colours of the kit's theme, in its
// order.
enum class StaffColour : std::uint8_t {
  Background,
  Surface,
  Raised,
  Text,
  MutedText,
  Border,
  Accent,
  StrongAccent,
  OnAccent,
  SoftAccent,
  Hover,
  Danger,
  Success,
  Warning,
};

struct StaffPalette {
  static constexpr std::size_t kSlots = 14;
  std::array<ui::Color32, kSlots> colors{};
  static StaffPalette from_theme(const Theme& theme);
  ui::Color32 operator[](std::size_t token) const { return colors[token]; }
  ui::Color32 operator[](StaffColour slot) const { return colors[static_cast<std::size_t>(slot)]; }
};

// Height of the caption lane over the systems: max(2.2 s, 14) with any caption, else 0.
float caption_lane_height(const engrave::StaffInput& input, float s);

// A measure offset in divisions as ticks at ppq (rounded; divisions below 2 count as 1).
std::uint64_t offset_ticks(std::uint32_t offset, std::uint16_t divisions, std::uint32_t ppq);

void paint_measure_label(const ui::Painter& painter, const engrave::StaffInput& input,
                         const engrave::StaffSystem& system, bool cursor_shown,
                         std::uint64_t cursor_span, float s, const StaffPalette& palette);

void paint_captions(const ui::Painter& painter, const engrave::StaffInput& input,
                    const engrave::SystemMeasure& measure,
                    const engrave::NotationPlacement& placement, std::uint16_t divisions, float s,
                    ui::Color32 color);

// `lane` is the caption lane height the marks above start below.
void paint_metronome_marks(const ui::Painter& painter, const score::Measure& measure,
                           const engrave::SystemMeasure& box, const engrave::MeasureSpan& span,
                           const engrave::NotationPlacement& placement, std::uint32_t ppq, float s,
                           ui::Color32 ink, float lane);

}  // namespace ostrel::notation
