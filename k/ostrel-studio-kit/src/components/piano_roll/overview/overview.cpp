/*
 * Draws a dense piano roll as one cell per physical pixel column and pitch, so painting cost
 * follows the width of the grid and not the number of notes. overview_plan decides whether that is
 * worthwhile and fixes the time-to-column mapping, which RollOverview and note_in_marquee then
 * share. add() has to see the notes before finish(), because finish() turns the collected cells
 * into a mesh and puts it in the paint slot reserved at construction. Marquee hits use the same
 * column rounding as add(), so selection agrees with what is on screen.
 */
#include "ostrel/studio/piano_roll/overview.h"

#include <algorithm>
#include <cmath>

#include "../quad.h"
#include "base/saturate.h"
#include "ostrel/primitives/color.h"
#include "ostrel/studio/colour.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/shapes.h"

namespace ostrel::studio {
namespace {

// A grid wider than this many physical pixels is never planned dense: the rows would be
// allocated at this length per pitch.
constexpr std::uint64_t kMaxColumns = std::uint64_t{1} << 20;

// The whole pixel columns a short note covers, [first, end), unclamped.
struct ColumnSpan {
  double first = 0.0;
  double end = 0.0;
};

// Columns of a note shorter than three columns of the plan; none for a longer note (and
// for one whose length is not a number).
std::optional<ColumnSpan> short_note_columns(const DensePlan& plan, double start, double end) {
  // The length in columns, possibly fractional. With 100 columns a second, a note of 0.02 s has n
  // = 2 and is short, while one of 0.03 s or more is normally left to the caller.
  const double n = (end - start) * plan.columns_per_second;
  if (!(n < 3.0)) return std::nullopt;
  const double c0 = (start - plan.plan_start) * plan.columns_per_second;
  // Rounds outwards, so a partly covered column counts. For c0 = 10.5 and n = 1 the span is [10,
  // 12). For c0 = 10 and n = 0 the ceiling is 10 as well, and the floor + 1 keeps one column, so
  // an empty note stays visible.
  return ColumnSpan{std::floor(c0), std::max(std::ceil(c0 + n), std::floor(c0) + 1.0)};
}

}  // namespace

std::optional<DensePlan> overview_plan(const NoteSource& notes, const RollGeometry& geometry,
                                       const ui::Painter& painter) {
  const ui::Rect visible = geometry.grid_rect.intersect(painter.clip_rect());
  const NoteRegion region = geometry.region_of(visible);
  const float ppp = painter.ctx().pixels_per_point();
  const float width_px = geometry.grid_rect.width() * ppp;
  const auto columns = base::saturating_ceil<std::uint64_t>(width_px);
  if (columns > kMaxColumns) return std::nullopt;
  // The count is asked for the visible region alone, with the column count as the limit.
  if (!notes.exceeds(region, columns)) return std::nullopt;
  DensePlan plan;
  plan.columns = columns;
  plan.plan_start = geometry.view_start;
  // Uses the unrounded width, not the column count, so a column stays exactly one physical pixel.
  // At 1000.5 px there are 1001 columns, the last one half covered.
  plan.columns_per_second = static_cast<double>(width_px) / geometry.view_span;
  plan.pixels_per_point = ppp;
  return plan;
}

// slot_ is taken from painter_, so painter_ must be declared before it in the class.
RollOverview::RollOverview(const DensePlan& plan, const ui::Painter& painter,
                           const RollGeometry& geometry)
    : plan_(plan),
      painter_(painter.with_clip_rect(geometry.grid_rect)),
      slot_(painter_.reserve_slot()),
      rows_(128) {}

// False means the note is too long for the cells and was not recorded, so the caller must draw it
// itself. True means it is dealt with, also when it lies outside the columns.
bool RollOverview::add(const NoteDraw& note) {
  const auto span = short_note_columns(plan_, note.start, note.end);
  if (!span) return false;
  // Saturation turns a negative column into 0 and the min caps the far side, so a note wholly left
  // or right of the plan ends with first >= end.
  const auto first = std::min(base::saturating_cast<std::uint64_t>(span->first), plan_.columns);
  const auto end = std::min(base::saturating_cast<std::uint64_t>(span->end), plan_.columns);
  if (first >= end) return true;
  // Ranks the states for the contest below; 0 is left for an empty cell, which paint() skips.
  const std::uint8_t level = note.dragging ? 4 : note.selected ? 3 : note.playing ? 2 : 1;
  std::vector<Cell>& row = rows_[std::min<std::uint8_t>(note.pitch, 127)];
  // A row gets its cells at its first visible note, so unused pitches cost no columns.
  if (row.empty()) row.resize(plan_.columns);
  for (std::uint64_t c = first; c < end; ++c) {
    Cell& cell = row[c];
    // The stronger state wins; on equal state the louder; ties go to the newcomer.
    if (cell.level > level || (cell.level == level && cell.velocity > note.velocity)) continue;
    cell = {level, note.velocity};
  }
  return true;
}

std::shared_ptr<ui::Mesh> RollOverview::paint(const RollGeometry& geometry, const Theme& theme,
                                              bool velocity_colors) const {
  auto mesh = std::make_shared<ui::Mesh>();
  const float p = 1.0f / plan_.pixels_per_point;
  const float left = geometry.grid_rect.min.x;
  for (int pitch = 0; pitch < 128; ++pitch) {
    const std::vector<Cell>& row = rows_[pitch];
    if (row.empty()) continue;
    const float top = geometry.row_top(static_cast<std::uint8_t>(pitch));
    std::size_t j = 0;
    while (j < row.size()) {
      const Cell cell = row[j];
      // Joins equal neighbours into one run: if cells 5 to 9 match, j = 5 and k = 10 give a single
      // rectangle five pixels wide.
      std::size_t k = j + 1;
      while (k < row.size() && row[k].level == cell.level && row[k].velocity == cell.velocity) ++k;
      if (cell.level > 0) {
        const ui::Color32 base =
            velocity_colors ? velocity_colour(cell.velocity, theme.dark) : theme.accent;
        ui::Color32 fill = base;
        switch (cell.level) {
          case 2: fill = mix(base, ui::Color32::white(), 0.35f); break;
          case 3: fill = base; break;
          case 4: fill = fade_linear(base, 0.34f); break;
          default:
            // Without velocity colours the loudness shows in the fade, from 0.48 at velocity 0 to
            // 0.80 at 127.
            fill = fade_linear(base, velocity_colors ? 0.86f
                                                     : 0.48f + 0.32f *
                                                                   static_cast<float>(cell.velocity) /
                                                                   127.0f);
            break;
        }
        const ui::Color32 edge = cell.level == 1 ? base : theme.text;
        const float x0 = left + static_cast<float>(j) * p;
        const float x1 = left + static_cast<float>(k) * p;
        add_quad(*mesh, {{x0, top + 1.0f}, {x1, top + geometry.row_height - 1.0f}}, fill);
        add_quad(*mesh, {{x0, top + 1.0f}, {x1, top + 1.0f + p}}, edge);
      }
      j = k;
    }
  }
  return mesh;
}

void RollOverview::finish(const RollGeometry& geometry, const Theme& theme,
                          bool velocity_colors) const {
  painter_.fill_slot(slot_, ui::MeshShape{paint(geometry, theme, velocity_colors)});
}

bool note_in_marquee(const RollNote& note, const RollGeometry& geometry,
                     const std::optional<DensePlan>& plan, ui::Rect marquee) {
  const ui::Rect r = note_rect(geometry, note.pitch, note.start, note.end);
  const bool rows = r.min.y <= marquee.max.y && r.max.y >= marquee.min.y;
  if (plan) {
    // A short note is tested where its columns are painted, which can be wider than its true
    // rectangle.
    if (const auto span = short_note_columns(*plan, note.start, note.end)) {
      const double left = geometry.grid_rect.min.x;
      const double x0 = left + span->first / plan->pixels_per_point;
      const double x1 = left + span->end / plan->pixels_per_point;
      // The end column is exclusive, hence the strict comparison on the right side.
      return rows && x0 <= marquee.max.x && x1 > marquee.min.x;
    }
  }
  return rows && r.min.x <= marquee.max.x && r.max.x >= marquee.min.x;
}

}  // namespace ostrel::studio
