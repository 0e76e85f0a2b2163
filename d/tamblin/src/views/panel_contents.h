#pragma once
// Small routines the stem player's panels hand to toolkit containers: the status
// display's hover texts, the busy panel, the points of an arc and the language list of
// a select. None keeps state.
//
// [ui thread] (arc_points and language_options: [any thread])

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/language.h"
#include "ostrel/components/select.h"
#include "ui/geometry.h"

namespace ui {
class Ui;
}

namespace tamblin::views {

// Hover texts of the status display. The chord cell's adds "oled.notes" while the
// chord display is active; the level cell's adds the level in dB when it has a finite
// one; the plain form wraps at the style's tooltip width.
void chord_status_tooltip(ui::Ui& ui, std::string_view text, bool chord_display_active,
                          base::Language language);
void level_status_tooltip(ui::Ui& ui, std::string_view text, std::optional<float> level,
                          base::Language language);
void plain_status_tooltip(ui::Ui& ui, std::string_view text);

// The job a busy panel shows; progress 0..1 (none: indeterminate).
struct BusyJob {
  std::string text;
  std::optional<float> progress;
  std::optional<float> elapsed_seconds;  // shown by the strip when known
};

// A panel of exactly `size`: its header, then while a job runs the progress strip
// "tmb-busy-progress" (progress limited to 0..1, not a number as 0), else a 1-point
// line in `line` across the width with a little space around it, then the rest.
void busy_panel(ui::Ui& ui, ui::Vec2 size, const std::function<void(ui::Ui&)>& header,
                const std::optional<BusyJob>& job, ui::Color32 line,
                const std::function<void(ui::Ui&)>& rest);

// Appends centre + radius·(cos a, sin a) for i = i0..i1 with a = φ + i·(2π − 2φ)/36: 0..36
// walk the arc from φ to 2π − φ in 36 equal steps. Nothing when i0 > i1.
void arc_points(ui::Vec2 centre, float radius, float start_angle, int i0, int i1,
                std::vector<ui::Vec2>& out);

// One select option per language, under its own name, without an icon, enabled.
std::vector<ostrel::SelectOption> language_options(std::span<const base::Language> languages);

}  // namespace tamblin::views
