/*
 * Paints a staff whose layout is already done, adding only small offsets to the engraving's
 * positions. paint_staff turns the palette into Roles once, finds the systems inside the clip and
 * hands each to paint_system, which draws the tint, the lines and the signs around them, then
 * calls paint_measure for the measures in view and draws the cursor last. Repeat barlines, ties
 * and slurs follow the systems, because they are stored for the whole placement. Later strokes
 * cover earlier ones, so the order of calls is the stacking order.
 */
#include "ostrel/notation/staff/paint_chrome.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/invariant.h"
#include "ostrel/notation/staff/paint.h"
#include "ostrel/notation/staff/paint_curves.h"

namespace ostrel::notation {
namespace {

// Resolved once per paint_staff call and passed down by reference, so the helpers don't mix
// colours again for each glyph. The palette travels along because paint_measure_label takes it
// whole.
struct Roles {
  ui::Color32 note, cursor_note, lines, brace, thin, thick, marks, key, ink, faded_curve;
  ui::Color32 label, caption, accent, glow, tint, highlight, halo;
  StaffPalette palette;
};

Roles roles_of(const StaffPalette& p) {
  Roles r{};
  // The weight runs from the background at 0 to the text colour at 1. Notes stop at 0.9 so that
  // those in the cursor's measure, drawn in the full text colour, stand out.
  r.note = staff_mix(p, 0.9f);
  r.cursor_note = p[StaffColour::Text];
  r.lines = staff_mix(p, 0.42f);
  r.brace = staff_mix(p, 0.72f);
  r.thin = staff_mix(p, 0.64f);
  r.thick = staff_mix(p, 0.86f);
  r.marks = staff_mix(p, 0.82f);
  r.key = staff_mix(p, 0.88f);
  r.ink = p[StaffColour::Text];
  r.faded_curve = staff_mix(p, 0.78f);
  r.label = p[StaffColour::MutedText];
  r.caption = p[StaffColour::StrongAccent];
  r.accent = p[StaffColour::StrongAccent];
  r.glow = p[StaffColour::Accent].multiply(0.18f);
  r.tint = p[StaffColour::Accent].multiply(0.07f);
  r.highlight = p[StaffColour::Warning];
  r.halo = p[StaffColour::Warning].multiply(0.22f);
  r.palette = p;
  return r;
}

// The fallback of 8.5 is the spacing that paint_barline and paint_brace divide by, so their
// offsets then keep their nominal size.
float first_spacing(const std::vector<engrave::StaffFrame>& frames) {
  return frames.empty() ? 8.5f : frames.front().staff_space;
}

// Top line of the first staff and bottom line of the last, or the measure's own box.
std::pair<float, float> staff_extent(const std::vector<engrave::StaffFrame>& frames,
                                     const engrave::SystemMeasure& measure) {
  if (frames.empty()) return {measure.top_y, measure.bottom_y};
  // Five lines enclose four gaps: a last staff with its top at 100 and a spacing of 8.5 ends at
  // 134.
  return {frames.front().top_y, frames.back().top_y + 4 * frames.back().staff_space};
}

void paint_cursor(const ui::Painter& painter, const engrave::StaffSystem& system,
                  const std::vector<engrave::StaffFrame>& frames,
                  const engrave::NotationPlacement& placement, const StaffCursor& cursor, float s,
                  const Roles& roles) {
  // paint_system calls this for each system it paints, and a failed search ends the call for those
  // that don't hold the cursor's measure.
  const auto it = std::find_if(
      system.measures.begin(), system.measures.end(),
      [&](const engrave::SystemMeasure& m) { return m.span_index == cursor.span_index; });
  if (it == system.measures.end() || cursor.span_index >= placement.measure_maps.size()) return;
  const float x = engrave::x_at(placement.measure_maps[cursor.span_index], cursor.fraction);
  const auto [top, bottom] = staff_extent(frames, *it);
  // The wide glow goes first so that the narrow line lies on top of it.
  painter.line_segment({x, top - 6}, {x, bottom + 6 + 0.5f * s}, ui::Stroke{4, roles.glow});
  painter.line_segment({x, top - 6}, {x, bottom + 6 + 0.5f * s}, ui::Stroke{1.5f, roles.accent});
  painter.polygon({{x - 3.5f, top - 11.5f}, {x + 3.5f, top - 11.5f}, {x, top - 6.5f}}, roles.accent,
                  ui::Stroke{});
}

// Must be called before the glyph is painted, or the filled disc would lie over it.
void halo(const ui::Painter& painter, ui::Vec2 at, float radius, const Roles& roles) {
  painter.circle(at, radius, roles.halo, ui::Stroke{});
  painter.circle(at, radius, ui::Color32::transparent(), ui::Stroke{1.5f, roles.highlight});
}

// Picks out one measure's content by filtering the placement's flat lists on the span index, so
// each call walks all the notes, beams and rests. Calling it just for the measures in view keeps
// that cost down.
void paint_measure(const ui::Painter& painter, const StaffView& view, const score::ScorePart* part,
                   const StaffEngraving& e, const StaffCursor& cursor,
                   const engrave::StaffSystem& system,
                   const std::vector<engrave::StaffFrame>& frames, const engrave::SystemMeasure& m,
                   const Roles& roles, float lane) {
  const engrave::NotationPlacement& placement = e.placement;
  const float s = e.staff_space;
  const float g = first_spacing(frames);
  const std::uint64_t span = m.span_index;
  // Without a part, or with a measure index past its end, the captions and metronome marks are
  // left out, but the barline, notes and rests are still painted.
  if (part != nullptr && m.measure_index < part->measures.size()) {
    const score::Measure& measure = part->measures[m.measure_index];
    paint_captions(painter, view.input, m, placement, measure.attributes.divisions, s,
                   roles.caption);
    // Such an index means that layout and input disagree, so it is reported before spans[span] is
    // read.
    if (span >= view.input.spans.size())
      base::fail_invariant("a measure names a span outside the staff's spans");
    paint_metronome_marks(painter, measure, m, view.input.spans[span], placement, view.input.ppq, s,
                          roles.ink, lane);
  }
  paint_barline(painter, system, m, part, view.input.spans.size(), e.staff_count, s, roles.thin,
                roles.thick);
  for (const engrave::SignatureChange& change : placement.signature_changes) {
    if (change.span_index == span) paint_signature_change(painter, change, g, roles.ink, roles.key);
  }
  const bool current = cursor.shown && cursor.span_index == span;
  const ui::Color32 note_ink = current ? roles.cursor_note : roles.note;
  for (const engrave::PlacedNote& note : placement.notes) {
    if (note.span_index != span) continue;
    // Built anew for each note, so the highlight of the menu's note doesn't carry over to the next
    // one. Grace notes share it and light up with their main note.
    NoteColors colors{note_ink, roles.lines};
    if (view.menu_note && *view.menu_note == note.note_id) {
      halo(painter, {note.head_x, note.head_y}, 0.95f * s, roles);
      colors.glyph = roles.highlight;
    }
    const auto graces = placement.grace_notes.find({span, note.note_id});
    if (graces != placement.grace_notes.end()) {
      for (const engrave::PlacedGraceNote& grace : graces->second) {
        paint_grace_note(painter, grace, s, colors);
      }
    }
    paint_note(painter, note, s, colors);
  }
  for (const engrave::PlacedBeam& beam : placement.beams) {
    if (beam.span_index == span) paint_beam(painter, beam, s, note_ink);
  }
  for (const engrave::PlacedRest& rest : placement.rests) {
    if (rest.span_index != span) continue;
    ui::Color32 color = note_ink;
    if (view.menu_note && *view.menu_note == rest.rest_id) {
      // Rests get a wider halo than heads: at a spacing of 10 the radius is 11.5 instead of 9.5.
      halo(painter, {rest.x, rest.y}, 1.15f * s, roles);
      color = roles.highlight;
    }
    paint_rest(painter, rest, s, color);
  }
}

// index must be the system's position in e.systems, because braces, voltas, time signatures and
// system_signatures refer to their system by that number.
void paint_system(const ui::Painter& painter, const StaffView& view, const score::ScorePart* part,
                  const StaffEngraving& e, const StaffCursor& cursor, std::size_t index,
                  const Roles& roles, float lane) {
  const engrave::StaffSystem& system = e.systems[index];
  const engrave::NotationPlacement& placement = e.placement;
  const float s = e.staff_space;
  const ui::Rect clip = painter.clip_rect();
  const std::vector<engrave::StaffFrame> frames = engrave::staff_frames(system, s, e.staff_count);
  const float g = first_spacing(frames);
  if (cursor.shown) {
    for (const engrave::SystemMeasure& m : system.measures) {
      if (m.span_index != cursor.span_index) continue;
      ui::Rect r{{m.left_x, m.top_y}, {m.right_x, m.bottom_y}};
      if (!frames.empty()) {
        // With frames the tint follows the staves and not the measure's box. One staff at 100 with
        // a spacing of 10 is tinted from 94 to 146.
        r.min.y = frames.front().top_y - 0.6f * s;
        r.max.y = frames.back().top_y + 4 * frames.back().staff_space + 0.6f * s;
      }
      painter.rect_filled(r, ui::CornerRadius::same(3), roles.tint);
    }
  }
  // Has to come after the tint, which would otherwise lie over the lines.
  paint_staff_lines(painter, system, e.staff_count, s, roles.lines);
  for (const engrave::TupletBracket& tuplet : placement.tuplets) {
    const bool here = std::any_of(
        system.measures.begin(), system.measures.end(),
        [&](const engrave::SystemMeasure& m) { return m.span_index == tuplet.span_index; });
    if (here) paint_tuplet(painter, tuplet, s, roles.marks);
  }
  for (const engrave::SystemBrace& brace : placement.braces) {
    if (brace.system_index != index) continue;
    paint_brace(painter, brace, g, roles.brace);
    // One brace per system is drawn, and later entries for the same system are ignored.
    break;
  }
  if (index < placement.system_signatures.size()) {
    paint_signatures(painter, placement.system_signatures[index], g, roles.ink, roles.key);
  }
  for (const engrave::VoltaBracket& volta : placement.voltas) {
    if (volta.system_index == index) paint_volta(painter, volta, s, roles.marks);
  }
  for (const engrave::TimeSignatureMark& mark : placement.time_signatures) {
    if (mark.system_index != index) continue;
    // The mark is repeated on each staff, at that staff's own top and spacing.
    for (const engrave::StaffFrame& frame : frames) {
      paint_time_signature(painter, mark, frame.top_y, frame.staff_space, roles.ink);
    }
  }
  const auto& ms = system.measures;
  // Both searches are binary and rely on the measures running from left to right. With edges at 0,
  // 100, 200 and 300 and a clip from 120 to 180, the first finds the measure ending at 200 and the
  // second stops at the one starting there, so a single measure is painted.
  const auto first =
      std::partition_point(ms.begin(), ms.end(),
                           [&](const engrave::SystemMeasure& m) { return m.right_x < clip.min.x; });
  const auto last = std::partition_point(
      first, ms.end(), [&](const engrave::SystemMeasure& m) { return m.left_x <= clip.max.x; });
  paint_measure_label(painter, view.input, system, cursor.shown, cursor.span_index, s,
                      roles.palette);
  for (auto it = first; it != last; ++it) {
    paint_measure(painter, view, part, e, cursor, system, frames, *it, roles, lane);
  }
  if (cursor.shown) paint_cursor(painter, system, frames, placement, cursor, s, roles);
}

}  // namespace

ui::Color32 staff_mix(const StaffPalette& palette, float t) {
  return palette[StaffColour::Background].lerp_to(palette[StaffColour::Text], t);
}

void paint_brace(const ui::Painter& painter, const engrave::SystemBrace& brace, float g,
                 ui::Color32 color) {
  const float w = 7.0f / 8.5f * g;
  const float mid = (brace.top_y + brace.bottom_y) / 2;
  const auto curve = [&](ui::Vec2 p0, ui::Vec2 p3) {
    const float dx = p3.x - p0.x;
    const float sign = dx > 0 ? 1.0f : dx < 0 ? -1.0f : 0.0f;
    // The control points are level with their ends, so both halves arrive at the middle
    // horizontally and form a point there. With a width of 7 at x 10, the upper half runs from 17
    // to 10 with control points at 13.15 and 13.85.
    const float d = 0.55f * w * sign;
    painter.cubic_bezier({p0, ui::Vec2{p0.x + d, p0.y}, ui::Vec2{p3.x - d, p3.y}, p3}, false,
                         ui::Color32::transparent(), ui::Stroke{1.4f, color});
  };
  curve({brace.x + w, brace.top_y}, {brace.x, mid});
  curve({brace.x, mid}, {brace.x + w, brace.bottom_y});
}

void paint_staff_lines(const ui::Painter& painter, const engrave::StaffSystem& system,
                       std::uint8_t staff_count, float s, ui::Color32 color) {
  const float left = system.left_x + 44;
  // The lines end at the last measure's right edge, where its barline stands.
  const float right = system.measures.empty() ? system.right_x : system.measures.back().right_x;
  for (const engrave::StaffFrame& frame : engrave::staff_frames(system, s, staff_count)) {
    for (int k = 0; k < 5; ++k) {
      const float y = frame.top_y + static_cast<float>(k) * frame.staff_space;
      painter.line_segment({left, y}, {right, y}, ui::Stroke{1, color});
    }
  }
}

void paint_barline(const ui::Painter& painter, const engrave::StaffSystem& system,
                   const engrave::SystemMeasure& measure, const score::ScorePart* part,
                   std::uint64_t span_count, std::uint8_t staff_count, float s,
                   ui::Color32 thin_color, ui::Color32 thick_color) {
  const std::vector<engrave::StaffFrame> frames = engrave::staff_frames(system, s, staff_count);
  const auto [top, bottom] = staff_extent(frames, measure);
  const float g = first_spacing(frames);
  // At a spacing of 8.5 the overhang is 2 and the offset between paired strokes is 5; at 17 they
  // are 4 and 10.
  const float m = 2 * g / 8.5f, o = 5 * g / 8.5f;
  const float r = measure.right_x;
  const auto thin = [&](float x, float reach) {
    painter.line_segment({x, top - reach}, {x, bottom + reach}, ui::Stroke{1, thin_color});
  };
  const auto thick = [&](float x) {
    painter.line_segment({x, top - m}, {x, bottom + m}, ui::Stroke{2.2f, thick_color});
  };
  // Stays 0 when the part or the measure is missing, so a barline is still drawn.
  std::uint8_t style = 0;
  if (part != nullptr && measure.measure_index < part->measures.size()) {
    style = part->measures[measure.measure_index].bar_style;
  }
  switch (style) {
    case 0:
      // The staff's last span closes with a thin and a thick line: of 12 spans, that is span 11.
      if (measure.span_index + 1 == span_count) {
        thin(r - o, m);
        // A stroke of 2.2 is pulled in by 1, about half its width, so that it ends almost exactly
        // on the measure's edge.
        thick(r - 1);
      } else {
        thin(r, 2);
      }
      return;
    case 1:
      thin(r - o, m);
      thin(r, m);
      return;
    case 2:
      thin(r - o, m);
      thick(r - 1);
      return;
    case 3:
      thick(r - o);
      thin(r, m);
      return;
    case 4:
      thick(r - o);
      thick(r - 1);
      return;
    case 8:
      return;
    // Styles not listed get a single thin line; style 8 is the one that draws nothing.
    default:
      thin(r, m);
      return;
  }
}

void paint_staff(const ui::Painter& painter, const StaffView& view, const score::ScorePart* part,
                 const StaffEngraving& engraving, const StaffCursor& cursor,
                 const StaffPalette& palette) {
  const Roles roles = roles_of(palette);
  const float s = engraving.staff_space;
  const float lane = caption_lane_height(view.input, s);
  const ui::Rect clip = painter.clip_rect();
  const auto& systems = engraving.systems;
  // Relies on the systems being ordered from top to bottom. Those that end above the clip are
  // skipped here, and the loop stops at the first that starts below it.
  const auto start = std::partition_point(
      systems.begin(), systems.end(),
      [&](const engrave::StaffSystem& system) { return system.bottom_y < clip.min.y; });
  for (auto it = start; it != systems.end(); ++it) {
    if (it->top_y > clip.max.y) break;
    if (it->left_x > clip.max.x || it->right_x < clip.min.x || it->bottom_y < clip.min.y) continue;
    paint_system(painter, view, part, engraving, cursor,
                 static_cast<std::size_t>(it - systems.begin()), roles, lane);
  }
  const float reach = 2 * s;
  for (const engrave::RepeatBarline& bar : engraving.placement.repeat_barlines) {
    if (clip.min.y <= bar.bottom_y + reach && clip.max.y >= bar.top_y - reach) {
      paint_repeat_barline(painter, bar, s, roles.marks);
    }
  }
  // A tie or slur can join notes in different systems, so these are painted once for the whole
  // placement and not per system.
  paint_ties(painter, engraving.placement, cursor.shown, cursor.span_index, s, roles.ink,
             roles.faded_curve);
  paint_slurs(painter, engraving.placement, cursor.shown, cursor.span_index, s, roles.ink,
              roles.faded_curve);
}

}  // namespace ostrel::notation
