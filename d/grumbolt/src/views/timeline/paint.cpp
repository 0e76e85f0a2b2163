// Painting of the timeline canvas.

#include "views/timeline/paint.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "base/saturate.h"
#include "base/tempo_range.h"
#include "grumbolt/domain/note/labels.h"
#include "ostrel/primitives/color.h"
#include "ostrel/studio/colour.h"
#include "views/shell/catalog.h"
#include "views/shell/painting.h"

namespace grumbolt {
namespace {

using namespace timeline_drag;
using ui::Color32;
using ui::Rect;
using ui::Vec2;

using namespace painting;

// Paints the timeline canvas from the layout, the frame's data and the gesture in progress, and
// changes none of them. paint_timeline clips to the canvas and calls the other painters from back
// to front: backgrounds, gutter, grid and lanes, then strings and notes, and on top the drag
// preview, playhead, navigation lane and separators. Outside the navigation lane, times become x
// through ms_to_x and strings become y through the row geometry, which keeps the layers aligned.
// For a note, note_look first settles its state and colours, and paint_note then draws the block.
constexpr float kBeatsPerBar = 4.0f;
constexpr float kMinBeatPixels = 48.0f;  // per bar: beat lines and bar times from here
constexpr float kMinTickPixels = 6.0f;
constexpr float kGhostRowHalf = 11.0f;
constexpr float kLabelWidthPerByte = 0.62f;  // estimated text width per byte and point
constexpr std::uint8_t kGripAlpha = 166;
constexpr float kBrightFill = 142.0f;
constexpr float kFretTextPad = 1.0f;  // points between a fret number and its box's edges

void paint_labels(const ui::Painter& p, const TimelineLayout& l, Locale locale, Color32 muted) {
  const float cx = l.gutter.center().x;
  const auto label = [&](const Rect& lane, std::string_view en, std::string_view zh, float size) {
    p.text({cx, lane.center().y}, kCentre, pick_en_or_zh(locale, en, zh), mono(size), muted);
  };
  label(l.bar_lane, "BAR", "小节", 9.5f);
  // A lane at most one point high counts as hidden. The lane painters and paint_separators use the
  // same test, so a change to it has to be made in all of them.
  if (l.wave_lane.height() > 1.0f) label(l.wave_lane, "WAVE", "波形", 9.5f);
  if (l.chord_lane.height() > 1.0f) label(l.chord_lane, "CHORD", "和弦", 9.0f);
  label(l.nav_lane, "NAV", "导航", 8.5f);
}

void paint_badges(const ui::Painter& p, const TimelineLayout& l, const TimelineInput& in,
                  const ostrel::Theme& theme) {
  const float h = l.row_height();
  // The badge follows the row height within limits: a row of 16 gives a badge of 14 with the small
  // font, a row of 30 gives 20 with the larger one. Rows under 13 keep a badge of 11.
  const float b = std::clamp(h - 2.0f, 11.0f, 20.0f);
  for (std::size_t i = 0; i < l.string_count; ++i) {
    const Color32 c = string_color(i, theme.dark);
    const Vec2 centre{l.gutter.center().x, l.row_center(i)};
    const Rect badge{{centre.x - 13.0f, centre.y - b / 2.0f},
                     {centre.x + 13.0f, centre.y + b / 2.0f}};
    p.rect_filled(badge, radius(4.0f), ostrel::fade_linear(c, theme.dark ? 0.22f : 0.16f));
    p.rect_stroke(badge, radius(4.0f), {1.0f, ostrel::fade_linear(c, 0.75f)});
    p.text(centre, kCentre, in.tuning.string_name(i), mono(b >= 15.0f ? 11.5f : 9.5f),
           theme.dark ? c : theme.text);
  }
}

// The bars to draw and their spacing. first and last are bar indexes from zero, both included.
struct BarGrid {
  double bar_ms;
  double beat_ms;
  std::int64_t first, last;
  float pixels_per_bar;
  int subdivisions;  // per bar; 0 without subdivision lines
};

// At 120 bpm a beat is 500 ms and a bar 2000 ms. A view from 3000 ms spanning 8000 ms of a longer
// score gives first = 1 and last = ceil(5.5) + 1 = 7. On 900 points of content that makes 150
// points per bar, so sixteenths (9.4 points apart) are drawn and thirty-seconds (4.7 points) are
// not.
BarGrid bar_grid(const TimelineLayout& l, const TimelineInput& in) {
  // A tempo at or below the lowest a score takes is no tempo.
  const float tempo = in.tempo && *in.tempo > static_cast<float>(base::kScoreTempoRange.lowest)
                          ? *in.tempo
                          : static_cast<float>(base::kDefaultTempoBpm);
  BarGrid g{};
  g.beat_ms = 60000.0 / tempo;
  g.bar_ms = g.beat_ms * kBeatsPerBar;
  g.first = base::saturating_floor<std::int64_t>(l.view_start_ms / g.bar_ms);
  const double end = static_cast<double>(std::min(l.view_start_ms + l.view_span_ms, l.total_ms));
  g.last = base::saturating_ceil<std::int64_t>(end / g.bar_ms) + 1;
  // A view that starts beyond the end of the score can leave last at or below first; the 1 keeps
  // the divisor positive.
  g.pixels_per_bar =
      l.content.width() / static_cast<float>(std::max<std::int64_t>(g.last - g.first, 1));
  const int n = in.grid == BassGrid::Eighth         ? 8
                : in.grid == BassGrid::Sixteenth    ? 16
                : in.grid == BassGrid::ThirtySecond ? 32
                                                    : 0;
  g.subdivisions = n > 0 && g.pixels_per_bar / static_cast<float>(n) >= kMinTickPixels ? n : 0;
  return g;
}

void paint_bar_grid(const ui::Painter& clip, const TimelineLayout& l, const TimelineInput& in,
                    const ostrel::Theme& t) {
  const ui::Painter p = clip.with_clip_rect(l.content);
  const BarGrid g = bar_grid(l, in);
  const float top = l.bar_lane.min.y, bar_bottom = l.bar_lane.max.y, bottom = l.strings.max.y;
  const float mid = l.bar_lane.center().y;
  const bool beats = g.pixels_per_bar > kMinBeatPixels;
  // Rounds to whole milliseconds, the unit of note times, before mapping to x. At 90 bpm the
  // second beat, at 666.67 ms, is drawn at 667.
  const auto at = [&](double ms) { return l.ms_to_x(std::round(ms)); };
  for (std::int64_t j = g.first; j <= g.last; ++j) {
    const double bar_start = static_cast<double>(j) * g.bar_ms;
    const float x = at(bar_start);
    // A bar line out of view does not end the pass through the loop: the first bar may start left
    // of the content while its beats and subdivisions are visible.
    if (within(x, l.content, 2.0f)) {
      vline(p, x, top, bottom, {1.0f, pick(t.dark, white(26), black(28))});
      p.text({x + 4.0f, mid}, kLeft, fmt::format("{}", j + 1), mono(10.0f), t.text);
      // The time starts 22 points after the bar line and is left out where fewer than 58 points
      // remain, so it is not cut off at the right edge.
      if (beats && l.content.max.x > x + 58.0f)
        p.text({x + 22.0f, mid}, kLeft,
               format_clock_ms(base::saturating_round<std::uint64_t>(bar_start)), mono(9.0f),
               t.text_muted);
    }
    if (beats)
      for (int k = 1; k < 4; ++k) {
        // Counted in beats from zero: the second beat of bar index 2 is beat 4 * 2 + 1 = 9, which
        // is 4500 ms at 120 bpm.
        const float bx = at((kBeatsPerBar * static_cast<double>(j) + k) * g.beat_ms);
        if (within(bx, l.content, 0.0f))
          vline(p, bx, bar_bottom - 6.0f, bottom, {0.85f, pick(t.dark, white(13), black(15))});
      }
    for (int i = 1; i < g.subdivisions; ++i) {
      // These positions fall on the beats, which have their own lines: with 16 subdivisions 4, 8
      // and 12 are skipped. The divisor cannot be zero, since subdivisions is 8, 16 or 32 whenever
      // the loop body runs.
      if (i % (g.subdivisions / 4) == 0) continue;
      const float sx = at(bar_start + i * g.bar_ms / g.subdivisions);
      if (!within(sx, l.content, 0.0f)) continue;
      vline(p, sx, bar_bottom - 3.5f, bar_bottom, {0.8f, pick(t.dark, white(22), black(22))});
      // The subdivision is drawn as two pieces, a short tick in the bar lane and a faint line over
      // the strings, which leaves the lanes between them clear.
      vline(p, sx, l.strings.min.y, bottom, {0.65f, pick(t.dark, white(6), black(8))});
    }
  }
}

void paint_wave_lane(const ui::Painter& clip, const TimelineLayout& l, const TimelineFrame& f,
                     const ostrel::Theme& t) {
  if (!(l.wave_lane.height() > 1.0f)) return;
  const ui::Painter p = clip.with_clip_rect(l.wave_lane);
  hline(p, l.wave_lane.center().y, l.wave_lane.min.x, l.wave_lane.max.x,
        {1.0f, ostrel::fade_linear(t.border, 0.35f)});
  // The lane holds just its centre line; the prompt appears while there are no notes.
  if (f.input.notes.empty())
    p.text(l.wave_lane.center(), kCentre, catalog_text(f.locale, "timeline.empty_prompt"),
           prop(11.5f), t.text_muted);
}

void paint_chord_lane(const ui::Painter& clip, const TimelineLayout& l, const TimelineInput& in,
                      const ostrel::Theme& t) {
  if (!(l.chord_lane.height() > 1.0f)) return;
  const Rect lane = l.chord_lane;
  const ui::Painter p = clip.with_clip_rect(lane);
  const std::uint64_t view_end = l.view_start_ms + l.view_span_ms;
  // The x up to which label text is taken. It starts left of the lane so that the first label is
  // not held back.
  float cursor = lane.min.x - 6.0f;
  const std::vector<ChordLaneItem> items = chord_lane_items(l, in);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ChordLaneItem& item = items[i];
    if (item.endMs < l.view_start_ms || item.startMs > view_end) continue;
    const float x0 = std::max(lane.min.x, l.ms_to_x(static_cast<double>(item.startMs)));
    const float x1 = std::min(lane.max.x, l.ms_to_x(static_cast<double>(item.endMs)));
    if (x1 - x0 < 1.5f) continue;
    // Wide blocks are inset by 1.5 points a side, leaving a visible gap between neighbours; narrow
    // ones by 0.5, or little would remain. A block from 100 to 102 is painted from 100.5 to 102,
    // since the right edge keeps a width of at least 1.5.
    const float d = x1 - x0 >= 8.0f ? 1.5f : 0.5f;
    const Rect r{{x0 + d, lane.min.y + 3.0f}, {std::max(x1 - d, x0 + d + 1.5f), lane.max.y - 3.0f}};
    const float w = r.width();
    // i counts every block, drawn or not, so the stripes stay put while scrolling.
    const Color32 fill = item.current ? ostrel::fade_linear(t.accent, t.dark ? 0.32f : 0.22f)
                         : i % 2 == 1 ? pick(t.dark, hex(0x1E2636), hex(0xD6E0EE))
                                      : pick(t.dark, hex(0x181E2A), hex(0xE1E8F2));
    p.rect_filled(r, radius(w >= 8.0f ? 4.5f : 1.5f), fill);
    if (w >= 5.0f || item.current)
      p.rect_stroke(r, radius(w >= 8.0f ? 4.5f : 1.5f), {1.0f, item.current ? t.accent : t.border});
    const float tx = r.min.x + (w >= 26.0f ? 6.0f : 3.0f);
    const float size = w >= 34.0f ? 11.0f : 9.5f;
    // A label is dropped when it would start inside the previous one or when its block is under 20
    // points wide. The current chord is exempt from the width test, and in a narrow block its text
    // is clipped to the lane instead, so it may run over its neighbours.
    if (tx < cursor || !(w >= 20.0f || item.current)) continue;
    const Color32 colour = item.current ? pick(t.dark, Color32::white(), t.accent_text) : t.text;
    p.with_clip_rect(w >= 20.0f ? r : lane)
        .text({tx, lane.center().y}, kLeft, item.label, prop(size), colour);
    // The end of the label is estimated from its byte count, without laying out the text: five
    // bytes at size 11 take 5 * 11 * 0.62 = 34.1 points. Short labels reserve 20.
    cursor =
        tx + std::max(static_cast<float>(item.label.size()) * size * kLabelWidthPerByte, 20.0f);
  }
}

// The empty result means no symbol; paint_note then writes the pitch name alone.
std::string_view technique_symbol(NoteTechnique t) {
  switch (t) {
    case NoteTechnique::HammerOn:
      return "H";
    case NoteTechnique::PullOff:
      return "P";
    case NoteTechnique::Slide:
      return "/";
    case NoteTechnique::Slap:
      return "S";
    default:
      return {};
  }
}

struct NoteLook {
  Color32 base, fill;
  bool selected, hovered, playing;
};

// Playing takes precedence over selected for the fill. A selected note that is playing can still
// be told by its outline, which paint_note picks from `selected`.
NoteLook note_look(const EditorNote& n, const TimelineFrame& f, const TimelineInteraction& ia,
                   bool dark) {
  NoteLook k{};
  const bool ghost = n.technique == NoteTechnique::Ghost;
  k.selected = f.selection.contains(n.id);
  k.hovered = ia.hovered_note == n.id;
  // The end is excluded: a note from 1000 to 1500 plays at 1499 but not at 1500, so of two notes
  // that touch, one lights up at a time. A note of zero length does not light up.
  k.playing = n.startMs <= f.input.playhead_ms && f.input.playhead_ms < n.endMs;
  k.base = note_color(n.velocity, ghost, dark);
  if (k.playing)
    k.fill = ostrel::studio::mix(k.base, Color32::white(), dark ? 0.3f : 0.16f);
  else if (k.selected)
    k.fill = k.base;
  else
    k.fill = ostrel::fade_linear(k.base, ghost ? (dark ? 0.72f : 0.8f) : (dark ? 0.9f : 0.94f));
  return k;
}

// A block that would run into the next note on its string row stops at that note's
// onset and its fret box narrows with it, but never below its number and a point each
// side; where even that does not fit, the note painted later lies over the rest.
void paint_note(const ui::Painter& p, const TimelineLayout& l, const EditorNote& n,
                const NoteLook& k, const ostrel::Theme& t, std::optional<float> next_onset_x) {
  const bool ghost = n.technique == NoteTechnique::Ghost;
  const std::string fret = ghost ? std::string("×") : fmt::format("{}", n.fret);
  const ui::FontId fret_font = mono(11.0f);
  const Color32 fret_colour = pick(t.dark, Color32::white(), hex(0x0F172A));
  // The width for a block with room to itself; the branch below replaces it when the next onset
  // cuts the block short.
  Rect r = l.note_rect(n);
  float box_w = std::min(r.width() - 2.0f * kFretBoxInset, fret_box_width(n));
  if (next_onset_x && *next_onset_x < r.max.x) {
    // The width this very number needs, measured with the font it is painted in: text 7 points
    // wide gives 9.
    const float least =
        p.ctx().layout_text(fret, fret_font, fret_colour, INFINITY)->size.x + 2.0f * kFretTextPad;
    r.max.x = std::max(*next_onset_x, r.min.x + kFretBoxInset + least);
    const float full = fret_box_width(n);
    // std::clamp needs its lower limit not to exceed the upper one, hence the min: a number wider
    // than the normal box gets the normal box.
    box_w = std::clamp(r.width() - 2.0f * kFretBoxInset, std::min(least, full), full);
  }
  // The halo reaches 2 points beyond the block and is painted first, so the block covers its
  // middle.
  if (k.playing || k.selected)
    p.rect_filled(r.expand(2.0f), radius(6.0f), ostrel::scale_color(k.base, 0.24f));
  const ui::Stroke outline =
      k.selected ? ui::Stroke{1.8f, pick(t.dark, Color32::white(), hex(0x0F172A))}
                 : ui::Stroke{1.0f, k.hovered ? t.text : ostrel::fade_linear(k.base, 0.6f)};
  // Fill and outline as one shape: half the tessellation of a dense bass line.
  p.rect(r, radius(5.0f), k.fill, outline);
  const Rect box = Rect::from_min_size({r.min.x + kFretBoxInset, r.min.y + kFretBoxInset},
                                       {box_w, r.height() - 2.0f * kFretBoxInset});
  p.rect_filled(box, radius(3.5f), pick(t.dark, hex(0x0E121A), hex(0xFAFCFF)));
  p.text(box.center(), kCentre, fret, fret_font, fret_colour);
  // The text colour follows the brightness of the fill and not the theme, because velocity,
  // selection and playback all change the fill.
  const Color32 label = luminance(k.fill) > kBrightFill ? hex(0x0C1018) : hex(0xF8FAFF);
  // The points left for text beside the fret box. From 26 on, the symbol and the pitch name are
  // written; from 11 to 26 the symbol alone; below that nothing. A ghost note has no symbol here,
  // as its × stands in the fret box.
  const float room = r.max.x - box.max.x - 4.0f;
  const std::string_view symbol = ghost ? std::string_view{} : technique_symbol(n.technique);
  if (room >= 26.0f) {
    const std::string name = midi_note_name(n.pitch);
    p.text({box.max.x + 5.0f, r.center().y}, kLeft,
           symbol.empty() ? name : fmt::format("{} {}", symbol, name), mono(9.5f), label);
  } else if (room >= 11.0f && !symbol.empty()) {
    p.text({box.max.x + 4.0f, r.center().y}, kLeft, symbol, mono(9.5f), label);
  }
  if ((k.selected || k.hovered) && r.width() >= 26.0f) {
    // Premultiplied colours carry their alpha in the channels, so these are scaled by 0.65, which
    // matches 166 / 255. The 0.5 rounds to the nearest value: 248 becomes 161.
    const Color32 grip = Color32::from_rgba_premultiplied(
        static_cast<std::uint8_t>(label.r * 0.65f + 0.5f),
        static_cast<std::uint8_t>(label.g * 0.65f + 0.5f),
        static_cast<std::uint8_t>(label.b * 0.65f + 0.5f), kGripAlpha);
    vline(p, r.max.x - 4.5f, r.min.y + 5.0f, r.max.y - 5.0f, {1.5f, grip});
  }
}

void paint_nav_lane(const ui::Painter& p, const TimelineLayout& l, const TimelineFrame& f,
                    const TimelineInteraction& ia, const ostrel::Theme& t) {
  p.rect_filled(l.nav_lane, radius(0.0f), pick(t.dark, hex(0x10141D), hex(0xE4EAF4)));
  const Rect inner = l.nav_inner();
  const Rect thumb = l.nav_thumb_rect();
  const bool dragging = std::holds_alternative<NavThumb>(ia.drag);
  // Part of the score lies outside the view, so there is something to scroll to. The thumb takes
  // the accent colour then or while dragged, and the border colour otherwise.
  const bool partial = l.view_span_ms < l.total_ms;
  const Color32 base = dragging || partial ? t.accent : t.border;
  const float factor = dragging ? 0.55f : partial ? (t.dark ? 0.34f : 0.28f) : 0.45f;
  p.rect_filled(thumb, radius(4.0f), ostrel::scale_color(base, factor));
  p.rect_stroke(thumb, radius(4.0f), {1.0f, base});
  if (thumb.width() >= 28.0f)
    for (const float dx : {-3.0f, 0.0f, 3.0f})
      vline(p, thumb.center().x + dx, thumb.min.y + 2.5f, thumb.max.y - 2.5f,
            {1.0f, pick(t.dark, white(120), t.accent_text)});
  // This lane maps the whole score and not the view, so ms_to_x does not apply. A playhead at
  // 15000 of 60000 ms stands at a quarter of the width; past the end it stays at the right edge,
  // and the 1 avoids dividing by zero in an empty score.
  const double shown =
      std::min(1.0, static_cast<double>(f.input.playhead_ms) /
                        static_cast<double>(std::max<std::uint64_t>(l.total_ms, 1)));
  const float x = inner.min.x + inner.width() * static_cast<float>(shown);
  vline(p, x, l.nav_lane.min.y + 1.0f, l.nav_lane.max.y - 1.0f, {1.5f, t.text});
}

void paint_separators(const ui::Painter& p, const TimelineLayout& l, const ostrel::Theme& t) {
  const ui::Stroke s{1.0f, ostrel::fade_linear(t.border, t.dark ? 0.72f : 0.85f)};
  hline(p, l.bar_lane.max.y, l.full.min.x, l.full.max.x, s);
  if (l.wave_lane.height() > 1.0f) hline(p, l.wave_lane.max.y, l.full.min.x, l.full.max.x, s);
  if (l.chord_lane.height() > 1.0f) hline(p, l.chord_lane.max.y, l.full.min.x, l.full.max.x, s);
  hline(p, l.strings.max.y, l.full.min.x, l.full.max.x, s);
  vline(p, l.gutter.max.x, l.full.min.y, l.full.max.y, s);
}

}  // namespace

ui::Color32 string_color(std::size_t row, bool dark) {
  static constexpr Color32 kDark[] = {hex(0x2DD4BF), hex(0x60A5FA), hex(0xF59E0B), hex(0xF472B6),
                                      hex(0xA78BFA)};
  static constexpr Color32 kLight[] = {hex(0x20948D), hex(0x4573B9), hex(0xB06E08), hex(0xAF4F86),
                                       hex(0x7861B9)};
  // Rows past the fifth share the last colour.
  const std::size_t i = std::min<std::size_t>(row, 4);
  return dark ? kDark[i] : kLight[i];
}

ui::Color32 note_color(std::uint8_t velocity, bool ghost, bool dark) {
  static constexpr Color32 kDark[] = {hex(0x5684F8), hex(0x12DAAE), hex(0xF8C222), hex(0xF63A60)};
  static constexpr Color32 kLight[] = {hex(0x385ECE), hex(0x0A9C80), hex(0xD08C06), hex(0xD62048)};
  const Color32* stops = dark ? kDark : kLight;
  // Ghost notes take the first colour whatever their velocity.
  if (ghost) return stops[0];
  // Velocity 0 (a note-off) counts below the first stop.
  const float v =
      velocity == 0 ? -33.0f : static_cast<float>(std::min<std::uint8_t>(velocity, 127));
  // Maps velocity to a place on the four stops, which lie at 34, 64, 94 and 124. Velocity 79 gives
  // 45 / 90 * 3 = 1.5, halfway between the second and the third stop.
  const float k = std::clamp((v - 34.0f) / 90.0f, 0.0f, 1.0f) * 3.0f;
  // Held at 2 so that stops[i + 1] exists. From velocity 124 on, k is 3 and the mix factor 1,
  // which yields the last stop.
  const int i = std::min(static_cast<int>(std::floor(k)), 2);
  return ostrel::studio::mix(stops[i], stops[i + 1], k - static_cast<float>(i));
}

// Minutes, seconds and tenths, cut off and not rounded: 83450 ms gives 01:23.4. Minutes are not
// wrapped into hours, so 6000000 ms gives 100:00.0.
std::string format_clock_ms(std::uint64_t ms) {
  return fmt::format("{:02}:{:02}.{}", ms / 60000, ms / 1000 % 60, ms / 100 % 10);
}

void paint_strings_and_notes(const ui::Painter& clip, const TimelineLayout& l,
                             const TimelineFrame& f, const TimelineInteraction& ia,
                             const ostrel::Theme& t) {
  // Halos and blocks partly scrolled out reach past the strings area; the clip keeps them off the
  // gutter and the other lanes.
  const ui::Painter p = clip.with_clip_rect(l.strings);
  const float h = l.row_height();
  for (std::size_t i = 0; i < l.string_count; ++i) {
    if (i % 2 == 1)
      p.rect_filled({{l.strings.min.x, l.strings.min.y + h * i},
                     {l.strings.max.x, l.strings.min.y + h * (i + 1)}},
                    radius(0.0f), pick(t.dark, white(4), black(6)));
    // Lower strings are drawn thicker, as on the instrument.
    hline(p, l.row_center(i), l.strings.min.x, l.strings.max.x,
          {1.0f + 0.42f * static_cast<float>(i), pick(t.dark, hex(0x4C566C), hex(0xA0ACBE))});
  }
  // The next onset after each note on its row, from the notes in start order per row.
  const std::vector<EditorNote>& notes = f.input.notes;
  std::vector<std::size_t> order(notes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // A note on a string beyond the last row is treated as lying on the last row.
  const auto row = [&](std::size_t i) { return std::min(notes[i].string, l.string_count - 1); };
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return row(a) != row(b) ? row(a) < row(b) : notes[a].startMs < notes[b].startMs;
  });
  // Looks for a strictly later onset, so notes that start together do not cut each other to
  // nothing. For starts 0, 500, 500 and 900 on one row, the first stops at 500, both middle ones
  // at 900, and the last has no limit. Notes out of view take part too, as they can still cut a
  // visible block.
  std::vector<std::optional<float>> next_x(notes.size());
  for (std::size_t k = 0; k < order.size(); ++k)
    for (std::size_t j = k + 1; j < order.size() && row(order[j]) == row(order[k]); ++j)
      if (notes[order[j]].startMs > notes[order[k]].startMs) {
        next_x[order[k]] = l.ms_to_x(static_cast<double>(notes[order[j]].startMs));
        break;
      }
  // Painting follows the order of the list, not the sorted one, so where blocks overlap the later
  // note in the list lies on top.
  for (std::size_t i = 0; i < notes.size(); ++i)
    if (l.overlaps_view(notes[i]))
      paint_note(p, l, notes[i], note_look(notes[i], f, ia, t.dark), t, next_x[i]);
}

// Previews what the drag would do while the notes themselves stay painted at their old places.
// Scrubbing, panning and the navigation thumb draw nothing here.
void paint_drag_overlay(const ui::Painter& clip, const TimelineLayout& l, const TimelineFrame& f,
                        const TimelineInteraction& ia, const ostrel::Theme& t) {
  const ui::Painter p = clip.with_clip_rect(l.strings);
  const auto ghost_rect = [&](std::uint64_t start, std::uint64_t end, std::size_t row,
                              float min_w) {
    const float x0 = l.ms_to_x(static_cast<double>(start));
    const float cy = l.row_center(row);
    return Rect{{x0, cy - kGhostRowHalf},
                {std::max(l.ms_to_x(static_cast<double>(end)), x0 + min_w), cy + kGhostRowHalf}};
  };
  // A press that has not yet moved the notes shows no preview.
  if (const auto* move = std::get_if<MoveNotes>(&ia.drag);
      move && (move->dt_ms != 0 || move->ds_strings != 0)) {
    for (const EditorNote& n : f.input.notes) {
      if (std::find(move->ids.begin(), move->ids.end(), n.id) == move->ids.end()) continue;
      // Computed signed, so a move to the left cannot wrap below zero: a start of 1000 with dt_ms
      // = -1500 gives 0.
      const std::int64_t moved =
          std::clamp<std::int64_t>(static_cast<std::int64_t>(n.startMs) + move->dt_ms, 0,
                                   static_cast<std::int64_t>(l.total_ms));
      const auto start = static_cast<std::uint64_t>(moved);
      // The length is kept, but cut at the end of the score: a 500 ms note moved to 59800 of 60000
      // is shown to 60000. An end before the start counts as zero length, where the unsigned
      // difference would wrap.
      const std::uint64_t end =
          std::min(start + (n.endMs > n.startMs ? n.endMs - n.startMs : 0), l.total_ms);
      const auto row = static_cast<std::size_t>(
          std::clamp<std::int64_t>(static_cast<std::int64_t>(n.string) + move->ds_strings, 0,
                                   static_cast<std::int64_t>(l.string_count) - 1));
      const Rect r = ghost_rect(start, end, row, kMinNoteWidth);
      p.rect_filled(
          r, radius(5.0f),
          ostrel::scale_color(note_color(n.velocity, n.technique == NoteTechnique::Ghost, t.dark),
                              0.35f));
      p.rect_stroke(r, radius(5.0f), {1.5f, Color32::white()});
    }
  } else if (const auto* resize = std::get_if<ResizeNote>(&ia.drag)) {
    for (const EditorNote& n : f.input.notes)
      if (n.id == resize->id) {
        // The start stays where it is and the end comes from the drag. At least 18 points are
        // drawn, so the outline stays visible on a very short note.
        const Rect r = ghost_rect(n.startMs, resize->new_end_ms,
                                  std::min(n.string, l.string_count - 1), 18.0f);
        p.rect_stroke(r, radius(5.0f), {1.8f, t.accent});
        break;
      }
  } else if (const auto* m = std::get_if<Marquee>(&ia.drag)) {
    // The drag may run in any direction, so the corners are sorted before they form a rectangle.
    const Rect r{{std::min(m->first.x, m->second.x), std::min(m->first.y, m->second.y)},
                 {std::max(m->first.x, m->second.x), std::max(m->first.y, m->second.y)}};
    p.rect_filled(r, radius(3.0f), ostrel::scale_color(t.accent, 0.16f));
    p.rect_stroke(r, radius(3.0f), {1.2f, t.accent});
  }
}

void paint_playhead(const ui::Painter& clip, const TimelineLayout& l, const TimelineInput& in,
                    const ostrel::Theme& t) {
  const float x = l.ms_to_x(static_cast<double>(in.playhead_ms));
  if (!within(x, l.content, 2.0f)) return;
  const ui::Painter p = clip.with_clip_rect(l.content);
  const float top = l.bar_lane.min.y;
  // The wide faint stroke goes under the thin one and forms a glow around it.
  vline(p, x, top, l.strings.max.y, {4.0f, ostrel::scale_color(t.accent, 0.22f)});
  vline(p, x, top, l.strings.max.y, {1.6f, t.text});
  p.polygon({{x, top + 11.0f}, {x - 5.5f, top + 2.0f}, {x + 5.5f, top + 2.0f}}, t.accent, {});
}

void paint_timeline(const ui::Painter& painter, const TimelineLayout& l, const TimelineFrame& f,
                    const TimelineInteraction& ia, const ostrel::Theme& t) {
  const ui::Painter p = painter.with_clip_rect(l.full);
  p.rect_filled(l.full, radius(0.0f), pick(t.dark, hex(0x0D1017), hex(0xF1F5FA)));
  p.rect_filled(l.gutter, radius(0.0f), pick(t.dark, hex(0x12161F), hex(0xE9EFF7)));
  paint_labels(p, l, f.locale, t.text_muted);
  paint_badges(p, l, f.input, t);
  paint_bar_grid(p, l, f.input, t);
  paint_wave_lane(p, l, f, t);
  paint_chord_lane(p, l, f.input, t);
  // The rows and note blocks change only on edits, hover, selection and scrolling: an
  // unchanged painting reuses last frame's tessellation.
  p.retained(ui::Id::from("gbt-timeline-notes"),
             [&](const ui::Painter& rows) { paint_strings_and_notes(rows, l, f, ia, t); });
  // The drag preview and the playhead follow the pointer and the playback, so they stay outside
  // the retained part, and they come after it to lie above the note blocks.
  paint_drag_overlay(p, l, f, ia, t);
  paint_playhead(p, l, f.input, t);
  paint_nav_lane(p, l, f, ia, t);
  // Comes last so that the fills of the lanes do not cover the lines along their edges.
  paint_separators(p, l, t);
}

}  // namespace grumbolt
