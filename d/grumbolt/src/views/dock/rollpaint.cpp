// Painting of the piano-roll dock.

#include "views/dock/rollpaint.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "base/tempo_range.h"
#include "grumbolt/domain/note/labels.h"
#include "ostrel/primitives/color.h"
#include "ostrel/studio/colour.h"
#include "views/shell/catalog.h"
#include "views/shell/painting.h"
#include "views/timeline/paint.h"

namespace grumbolt {
namespace {

using ui::Color32;
using ui::Rect;
using ui::Vec2;

using namespace painting;

// "The colour at p %": all four bytes scaled.
Color32 at(Color32 c, float percent) {
  return ostrel::scale_color(c, percent / 100.0f);
}

constexpr ui::Align2 kRight{ui::Align::max, ui::Align::center};

constexpr auto kDefaultTempo = static_cast<float>(base::kDefaultTempoBpm);
// A tempo at or below the lowest a score takes is no tempo.
constexpr auto kMinTempo = static_cast<float>(base::kScoreTempoRange.lowest);
// Every bar counts as four beats. The beat loop in paint_bar_grid runs k = 1 to 3 and its division
// counts start at 4, so a change here must reach those too.
constexpr float kBeatsPerBar = 4.0f;
constexpr float kMinBarLabelGap = 38.0f;
constexpr float kLongBarLabel = 68.0f;  // bar width from which labels read "Bar n"
constexpr float kMinBeatPixels = 48.0f;
constexpr float kMinTickPixels = 6.0f;
constexpr float kSoundingLift = 0.28f;
// A note's name turns dark on a fill with a luminance above this and near-white on the rest.
constexpr float kBrightFill = 142.0f;
constexpr float kNoteNameWidth = 24.0f;
constexpr float kNoteNameHeight = 7.5f;
constexpr float kLabelledRow = 11.5f;

// The remainder of a negative number is negative in C++, so 12 is added and the remainder taken
// again: pitch -1 gives -1, then 11, not a class outside 0..11.
bool black_key(std::int32_t pitch) {
  const int pc = ((pitch % 12) + 12) % 12;
  return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}
int pitch_class(std::int32_t pitch) {
  return ((pitch % 12) + 12) % 12;
}

// An empty optional equals no pitch, so with neither member set no row is lit.
struct Highlight {
  std::optional<std::int32_t> active, hovered;
  bool operator()(std::int32_t pitch) const { return active == pitch || hovered == pitch; }
};

// Pitches ascend, so rows are painted from the bottom up. The line under each row lies on its edge
// with the row painted before it, so no later row fill covers it. Row fills and lines are clipped
// to the grid; keys go through p, as they lie left of it.
void paint_keys_and_rows(const ui::Painter& p, const RollLayout& l, const Highlight& lit,
                         const ostrel::Theme& t) {
  const float h = l.row_height();
  const ui::Painter rows = p.with_clip_rect(l.grid);
  for (std::int32_t pitch = l.low_pitch; pitch <= l.high_pitch; ++pitch) {
    const float top = l.grid.min.y + static_cast<float>(l.row_of(pitch)) * h;
    const Rect row{{l.grid.min.x, top}, {l.grid.max.x, top + h}};
    const bool bright = lit(pitch), is_black = black_key(pitch);
    const int pc = pitch_class(pitch);
    if (bright)
      rows.rect_filled(row, radius(0.0f), at(t.accent, t.dark ? 14.0f : 10.0f));
    else if (is_black)
      rows.rect_filled(row, radius(0.0f), pick(t.dark, black(38), black(12)));
    const Color32 line =
        pc == 0 ? pick(t.dark, white(20), black(22)) : pick(t.dark, white(6), black(7));
    hline(rows, top + h, l.grid.min.x, l.grid.max.x, {0.7f, line});
    // Keys are inset by a point in all to leave a gap between neighbours, yet stay at least 2
    // points high when rows get very thin.
    const Rect key{{l.keyboard.min.x + 1.0f, top + 0.5f},
                   {l.keyboard.max.x - 1.0f, top + 0.5f + std::max(h - 1.0f, 2.0f)}};
    const Color32 key_fill = bright     ? at(t.accent, t.dark ? 35.0f : 24.0f)
                             : is_black ? pick(t.dark, hex(0x141822), hex(0xCED6E2))
                                        : pick(t.dark, hex(0x1C222E), hex(0xF5F8FC));
    p.rect_filled(key, radius(1.5f), key_fill);
    // C, E and A are named at any zoom; the other keys only when the row is at least 11.5 points
    // high or lit, which keeps names from crowding each other.
    if (pc == 0 || pc == 4 || pc == 9 || h >= kLabelledRow || bright) {
      const Color32 colour = bright ? t.text : pc == 0 ? t.accent : t.text_muted;
      p.text({l.keyboard.max.x - 5.0f, key.center().y}, kRight, midi_note_name(pitch),
             mono(h >= 10.0f ? 8.5f : 7.5f), colour);
    }
  }
}

void paint_bar_grid(const ui::Painter& clip, const RollLayout& l, const RollFrame& f,
                    const ostrel::Theme& t) {
  // Covers ruler, grid and velocity lane but not the keyboard column, so a line or label near the
  // left edge can't run over the keys.
  const Rect right{{l.grid.min.x, l.rect.min.y}, l.rect.max};
  const ui::Painter p = clip.with_clip_rect(right);
  // At 120 beats a minute a beat is 500 ms and a bar 2000 ms. A scroll of 5000 and a span of 8000
  // then give first = 2, view_end = 13000 and last = 7 + 1 = 8.
  const double beat_ms = 60000.0 / roll_grid_tempo(f.input.tempo);
  const double bar_ms = kBeatsPerBar * beat_ms;
  const double view_end =
      static_cast<double>(std::min(base::saturating_add(l.scroll_ms, l.span_ms), l.end_ms));
  const auto first =
      std::max<std::int64_t>(base::saturating_floor<std::int64_t>(l.scroll_ms / bar_ms), 0);
  const std::int64_t last = base::saturating_ceil<std::int64_t>(view_end / bar_ms) + 1;
  // Decides only how much detail is drawn; the lines themselves are placed by x_of. The max keeps
  // the divisor at 1 or more.
  const float bar_px = l.grid.width() / static_cast<float>(std::max<std::int64_t>(last - first, 1));
  // Divisions in a bar: grid values 0 to 3 give 4, 8, 16 and 32, and a higher value counts as 3.
  const int n =
      4 << static_cast<int>(std::min<std::uint8_t>(static_cast<std::uint8_t>(f.input.grid), 3));
  const float top = l.ruler.min.y, bottom = l.velocity.max.y;
  // The x of the last label drawn. With bars 20 points apart, the next one is skipped and the one
  // after it, at 40, is labelled.
  std::optional<float> labelled;
  for (std::int64_t b = first; b <= last; ++b) {
    const double start = static_cast<double>(b) * bar_ms;
    const float x = l.x_of(std::round(start));
    if (within(x, l.grid, 2.0f)) {
      vline(p, x, top, bottom, {1.0f, pick(t.dark, white(22), black(24))});
      if (!labelled || x - *labelled >= kMinBarLabelGap) {
        const std::string label =
            bar_px >= kLongBarLabel ? fmt::format("Bar {}", b + 1) : fmt::format("{}", b + 1);
        p.text({x + 4.0f, l.ruler.center().y}, kLeft, label, mono(9.0f), t.text_muted);
        labelled = x;
      }
    }
    if (bar_px > kMinBeatPixels)
      for (int k = 1; k < 4; ++k) {
        // Counted in beats from time zero and rounded once, so rounding doesn't add up over a long
        // score: b = 2, k = 1 at 500 ms a beat is 4500.
        const float bx = l.x_of(std::round((kBeatsPerBar * static_cast<double>(b) + k) * beat_ms));
        if (within(bx, l.grid, 0.0f))
          vline(p, bx, l.grid.min.y, bottom, {0.75f, pick(t.dark, white(10), black(12))});
      }
    // With four divisions the ticks would fall on the beats, so there is nothing to add. Sixteen
    // need a bar_px of at least 96.
    if (n == 4 || bar_px / static_cast<float>(n) < kMinTickPixels) continue;
    for (int i = 1; i < n; ++i) {
      // Skips the positions of the beats: for n = 16 these are i = 4, 8 and 12.
      if (i % (n / 4) == 0) continue;
      const float sx = l.x_of(std::round(start + i * bar_ms / n));
      if (within(sx, l.grid, 0.0f))
        vline(p, sx, l.grid.min.y, l.grid.max.y, {0.6f, pick(t.dark, white(5), black(7))});
    }
  }
}

// The end is exclusive: a note from 500 to 1000 sounds at 500 but not at 1000, so of two notes
// back to back only the second sounds at the join.
bool sounding(const RollFrame& f, const EditorNote& n) {
  return f.playing && n.startMs <= f.input.playhead_ms && f.input.playhead_ms < n.endMs;
}

// Notes are painted in list order, so a later one covers an earlier one where they overlap. Each
// visible note also gets its stem in the velocity lane here.
void paint_notes(const ui::Painter& clip, const RollLayout& l, const RollFrame& f,
                 const ostrel::Theme& t) {
  const ui::Painter p = clip.with_clip_rect(l.grid);
  const ui::Painter stems = clip.with_clip_rect(l.velocity);
  const float lane_travel = std::max(l.velocity.height() - 10.0f, 8.0f);
  for (const EditorNote& n : f.input.notes) {
    if (!l.visible(n)) continue;
    const Color32 c = note_color(n.velocity, n.technique == NoteTechnique::Ghost, t.dark);
    const bool selected = f.selection.contains(n.id);
    const Color32 fill = roll_note_fill(c, sounding(f, n), selected);
    const Rect r = l.note_rect(n);
    const ui::Stroke outline = selected ? ui::Stroke{1.6f, pick(t.dark, Color32::white(), t.text)}
                                        : ui::Stroke{0.8f, at(c, 55.0f)};
    p.rect(r, radius(3.0f), fill, outline);
    if (r.width() >= kNoteNameWidth && r.height() >= kNoteNameHeight)
      p.text({r.min.x + 4.0f, r.center().y}, kLeft, midi_note_name(n.pitch), mono(8.0f),
             luminance(fill) > kBrightFill ? hex(0x0C1018) : hex(0xF8FAFF));
    // A visible note that starts outside the lane's width keeps its stem, held 2 points inside the
    // edge.
    const float x = std::clamp(r.min.x, l.velocity.min.x + 2.0f, l.velocity.max.x - 2.0f);
    const float base = l.velocity.max.y - 4.0f;
    // Velocity 127 gives (127 - 16) / 111 = 1, the full travel, and 72 about half. From 22 down
    // the share stays at 0.06, so a soft note still shows a short stem.
    const float share = std::clamp((static_cast<float>(n.velocity) - 16.0f) / 111.0f, 0.06f, 1.0f);
    const float tip = base - share * lane_travel;
    vline(stems, x, base, tip,
          selected ? ui::Stroke{2.6f, t.text} : ui::Stroke{1.8f, at(c, 92.0f)});
    stems.circle({x, tip}, selected ? 3.6f : 2.6f, selected ? t.text : c, {});
  }
}

void paint_drag_preview(const ui::Painter& clip, const RollLayout& l, const RollFrame& f,
                        const RollGesture& g, const ostrel::Theme& t) {
  const ui::Painter p = clip.with_clip_rect(l.grid);
  if (g.drag == RollGesture::Drag::Move) {
    // The time shift is divided as doubles because delta_ms may be negative while span_ms is
    // unsigned. Over a span of 8000 ms and a grid 800 points wide, 500 ms moves the copy 50 points
    // right. A rise in pitch is negative because y grows downwards.
    const Vec2 shift{static_cast<float>(static_cast<double>(g.delta_ms) /
                                        static_cast<double>(std::max<std::uint64_t>(l.span_ms, 1)) *
                                        l.grid.width()),
                     -static_cast<float>(g.delta_pitch) * l.row_height()};
    for (const EditorNote& n : f.input.notes) {
      // Goes by the ids held in the gesture, not the current selection. Notes out of view aren't
      // skipped, since the shift may bring them into it; the clip cuts off the rest.
      if (!g.moving_ids.contains(n.id)) continue;
      const Rect r = l.note_rect(n).translate(shift);
      p.rect(r, radius(3.0f), at(t.accent, 45.0f), {1.5f, t.accent});
    }
  } else if (g.drag == RollGesture::Drag::Marquee) {
    // The pointer may have moved in any direction from the press, so the corners are sorted to
    // keep min at or below max.
    const Rect r{{std::min(g.press.x, g.current.x), std::min(g.press.y, g.current.y)},
                 {std::max(g.press.x, g.current.x), std::max(g.press.y, g.current.y)}};
    p.rect(r, radius(2.0f), at(t.accent, 18.0f), {1.5f, t.accent});
  }
}

void paint_playhead(const ui::Painter& clip, const RollLayout& l, const RollFrame& f,
                    const ostrel::Theme& t) {
  const float x = l.x_of(static_cast<double>(f.input.playhead_ms));
  if (!within(x, l.grid, 2.0f)) return;
  const ui::Painter p = clip.with_clip_rect({{l.grid.min.x, l.rect.min.y}, l.rect.max});
  const float top = l.ruler.min.y, bottom = l.velocity.max.y;
  // The wide faint stroke goes first so that the thin line lies on top of it as a core.
  vline(p, x, top, bottom, {3.5f, at(t.accent, 22.0f)});
  vline(p, x, top, bottom, {1.5f, t.accent});
  p.polygon({{x - 4.5f, top}, {x + 4.5f, top}, {x, top + 7.5f}}, t.accent, {});
}

void paint_separators_and_labels(const ui::Painter& p, const RollLayout& l, const RollFrame& f,
                                 const ostrel::Theme& t) {
  const ui::Stroke s{1.0f, at(t.border, t.dark ? 75.0f : 85.0f)};
  hline(p, l.ruler.max.y, l.rect.min.x, l.rect.max.x, s);
  hline(p, l.velocity.min.y, l.rect.min.x, l.rect.max.x, s);
  vline(p, l.keyboard.max.x, l.rect.min.y, l.rect.max.y, s);
  const float cx = l.keyboard.center().x;
  p.text({cx, l.ruler.center().y}, kCentre, pick_en_or_zh(f.locale, "PITCH", "音高"), mono(8.5f),
         t.text_muted);
  p.text({cx, l.velocity.center().y}, kCentre, pick_en_or_zh(f.locale, "VELOCITY", "力度"),
         mono(8.5f), t.text_muted);
}

}  // namespace

// Falls back to the default when the tempo is absent, not finite or too low. An infinite tempo
// would pass the comparison alone and make a beat 0 ms, by which paint_bar_grid then divides.
float roll_grid_tempo(const std::optional<float>& tempo) {
  return tempo && std::isfinite(*tempo) && *tempo > kMinTempo ? *tempo : kDefaultTempo;
}

// The pitch whose row and key light up. While playing it is that of the last sounding note in the
// list, so a chord lights one key, and the selection doesn't count even in a silence. When
// stopped, exactly one note must be selected.
std::optional<std::int32_t> active_roll_pitch(const RollFrame& f) {
  const std::vector<EditorNote>& notes = f.input.notes;
  if (f.playing) {
    for (auto it = notes.rbegin(); it != notes.rend(); ++it)
      if (sounding(f, *it)) return it->pitch;
    return std::nullopt;
  }
  // Also guards the dereference of begin() below, which needs a selection that isn't empty.
  if (f.selection.size() != 1) return std::nullopt;
  for (const EditorNote& n : notes)
    if (n.id == *f.selection.begin()) return n.pitch;
  return std::nullopt;
}

// Sounding wins over selected; a selected note that sounds is still told apart by its outline in
// paint_notes.
ui::Color32 roll_note_fill(ui::Color32 colour, bool sounding_now, bool selected) {
  if (sounding_now) return ostrel::studio::mix(colour, Color32::white(), kSoundingLift);
  return selected ? colour : at(colour, 88.0f);
}

// The order of the calls is the stacking: bar lines run over the rows but under the notes, the
// drag preview covers the notes it copies, and the separators and lane labels come last.
void paint_piano_roll(const ui::Painter& painter, const RollLayout& l, const RollFrame& f,
                      const RollGesture& g, const ostrel::Theme& t) {
  const ui::Painter p = painter.with_clip_rect(l.rect);
  p.rect_filled(l.rect, radius(0.0f), pick(t.dark, hex(0x0D1017), hex(0xF1F5FA)));
  const Color32 lane = pick(t.dark, hex(0x10141D), hex(0xE9EFF7));
  for (const Rect& r : {l.ruler, l.velocity, l.keyboard}) p.rect_filled(r, radius(0.0f), lane);
  // Rows, keys and notes change only with edits, hover, selection, playback and
  // scrolling: an unchanged painting reuses the last frame's tessellation.
  p.retained(ui::Id::from("gbt-roll-rows"), [&](const ui::Painter& rows) {
    paint_keys_and_rows(rows, l, Highlight{active_roll_pitch(f), g.hovered_key}, t);
  });
  paint_bar_grid(p, l, f, t);
  p.retained(ui::Id::from("gbt-roll-notes"),
             [&](const ui::Painter& notes) { paint_notes(notes, l, f, t); });
  paint_drag_preview(p, l, f, g, t);
  paint_playhead(p, l, f, t);
  paint_separators_and_labels(p, l, f, t);
}

}  // namespace grumbolt
