#include "ostrel/notation/staff/viewport.h"

#include <algorithm>
#include <cmath>

#include "engrave/staff/notation_operations.h"

namespace ostrel::notation {

const engrave::PlacedNote* note_head_at(const engrave::NotationPlacement& placement,
                                        ui::Vec2 p, float s) {
  const engrave::PlacedNote* best = nullptr;
  float best_d = 0;
  for (const engrave::PlacedNote& note : placement.notes) {
    const bool whole = (note.glyph_code & 1) != 0 && (note.glyph_code >> 8 & 0xff) == 0;
    const float w = whole ? 1.688f : 1.18f;
    const float dx = p.x - note.head_x, dy = p.y - note.head_y;
    // A point on the box's edge, as the pointer reports it, may round a hair outside.
    const float slack = 1e-4f * s;
    if (std::abs(dx) > w * s / 2 + 0.25f * s + slack || std::abs(dy) > 0.55f * s + slack) continue;
    const float d = dx * dx + dy * dy;
    if (best == nullptr || d < best_d) best = &note, best_d = d;
  }
  return best;
}

std::optional<NoteHit> note_at(const engrave::NotationPlacement& placement, ui::Vec2 p, float s) {
  if (const engrave::PlacedNote* head = note_head_at(placement, p, s)) {
    return NoteHit{head->note_id, head->span_index, false};
  }
  const engrave::PlacedRest* best = nullptr;
  float best_d = 0;
  for (const engrave::PlacedRest& rest : placement.rests) {
    const float dx = p.x - rest.x, dy = p.y - rest.y;
    if (std::abs(dx) > 0.95f * s || std::abs(dy) > 1.25f * s) continue;
    const float d = dx * dx + dy * dy;
    if (best == nullptr || d < best_d) best = &rest, best_d = d;
  }
  if (best == nullptr) return std::nullopt;
  return NoteHit{best->rest_id, best->span_index, true};
}

std::optional<std::uint64_t> measure_at(const std::vector<engrave::StaffSystem>& systems,
                                        ui::Vec2 p) {
  for (const engrave::StaffSystem& system : systems) {
    if (p.y < system.top_y || p.y > system.bottom_y) continue;
    for (const engrave::SystemMeasure& m : system.measures) {
      if (p.x >= m.left_x && p.x <= m.right_x) return m.span_index;
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> target_span(const StaffView& view, std::uint64_t span) {
  return engrave::nearest_second_span_tick(view.input, span, view.cursor_present,
                                           view.cursor_tick);
}

std::optional<Seek> seek_at(const StaffView& view, const StaffEngraving& engraving,
                            ui::Vec2 point, bool double_click) {
  const std::optional<std::uint64_t> span = measure_at(engraving.systems, point);
  if (!span || *span >= engraving.placement.measure_maps.size()) return std::nullopt;
  const std::optional<std::uint64_t> target = target_span(view, *span);
  if (!target) return std::nullopt;
  const float fraction = engrave::fraction_at(engraving.placement.measure_maps[*span], point.x);
  const std::optional<std::uint64_t> tick =
      engrave::tick_at_fraction(view.input, *target, fraction);
  if (!tick) return std::nullopt;
  return Seek{*target, *tick, double_click};
}

std::int8_t pitch_steps(float press_y, std::optional<float> pointer_y, float step) {
  if (!pointer_y || !std::isfinite(step) || !(step > 0)) return 0;
  const float steps = std::round((press_y - *pointer_y) / step);
  if (!std::isfinite(steps)) return 0;
  return static_cast<std::int8_t>(std::clamp(steps, -127.0f, 127.0f));
}

}  // namespace ostrel::notation
