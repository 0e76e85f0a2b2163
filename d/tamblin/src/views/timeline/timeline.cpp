/*
 * Runs the timeline canvas for one frame: it turns zoom and scroll into a window of milliseconds,
 * reads the pointer against that window and paints ruler, chord band, lanes, loop and playhead
 * with it. show_timeline copies zoom, scroll and the remembered drag into a view, calls
 * show_timeline_canvas and writes them back, so what lasts between frames passes through that
 * view. The order inside the canvas matters: following, zooming and scrolling come first, then the
 * window is built, and hit tests and painting share it. Seeking, looping and opening a song are
 * appended as commands and not applied to the session here. A loop drag lives as a preview in the
 * view until its release turns it into a command.
 */
#include "views/timeline/timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/saturate.h"
#include "i18n/catalog.h"
#include "ostrel/input/editor_input.h"
#include "ostrel/primitives/color.h"
#include "ostrel/studio/waveform_preview/ruler.h"
#include "ostrel/studio/waveform_preview/time_grid.h"
#include "ostrel/theme/theme.h"
#include "tamblin/harmony_notation.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/response.h"
#include "ui/text.h"
#include "ui/ui.h"
#include "views/menus.h"
#include "views/timeline/lanes/lanes.h"

namespace tamblin::views {
namespace {

using editor::CommandList;
using ui::Color32;
using ui::Rect;
using ui::Vec2;

constexpr float kRulerHeight = 22.0f;
constexpr float kChordHeight = 30.0f;
constexpr float kHeaderWidth = 100.0f;
constexpr float kMinZoom = 1.0f;
// At this zoom a 240-second song shows 10 seconds across the lanes.
constexpr float kMaxZoom = 24.0f;
constexpr float kHandleReach = 10.0f;  // how close a press must come to a loop handle
constexpr float kHandleShare = 24.0f;  // handles closer than this share their area
// Serves as the unlimited wrap width of chord names and as the distance of a loop handle that is
// out of view.
constexpr float kInf = std::numeric_limits<float>::infinity();
// Chord labels (points): a cell at least this wide takes the larger face and shows its
// label even when it repeats the one before.
constexpr float kWideChordCell = 52.0f;
// A narrow cell repeating the label before it within this reach of that label's end
// stays unlabelled.
constexpr float kRepeatLabelReach = 76.0f;
constexpr float kWideChordLabelSize = 11.75f;
constexpr float kNarrowChordLabelSize = 11.25f;
// Labels overlapping the current or the hovered chord's label by this reach (either
// side) give way to it.
constexpr float kLabelGiveWayReach = 9.0f;
// A zoom factor within this of 1 is no zoom.
constexpr float kNoZoom = 1e-4f;
// One frame's zoom factor stays within these.
constexpr float kFrameZoomLeast = 0.4f;
constexpr float kFrameZoomMost = 2.5f;

// The scroll is the song fraction at the lanes' left edge and the window covers 1 / zoom of the
// song, so zoom 4 allows at most 0.75 and zoom 1 allows none.
float max_scroll(float zoom) {
  return std::max(1.0f - 1.0f / zoom, 0.0f);
}

// A laid-out chord name: the cell it names and its rectangle.
struct ChordLabel {
  std::size_t cell = 0;
  ui::GalleyPtr galley;
  Rect rect;
};

// The visible cells and their names, laid out once per frame and read by both chord_under and
// paint_chord_lane, so the pointer finds what is drawn.
struct ChordLaneLayout {
  Rect band = Rect::nothing();
  std::size_t first = 0;  // first visible cell
  std::size_t count = 0;
  std::vector<ChordLabel> labels;  // ordinary labels, left to right
  // Kept apart from the others because it is placed without regard to them; labels too close to it
  // are dropped when painting and hit testing.
  std::optional<ChordLabel> current;
};

ChordLaneLayout chord_lane_layout(ui::Context& ctx, Rect band, std::span<const GuideItem> cells,
                                  const TimeWindow& window) {
  ChordLaneLayout out;
  out.band = band;
  if (cells.empty() || !band.is_positive()) return out;
  const std::uint64_t start = window.start_ms;
  const std::uint64_t end = window.end_ms();
  // The binary search needs the cells in time order. The window is half open: for 10000 to 20000
  // ms, a cell ending at 10000 and one starting at 20000 are both left out.
  const auto first = std::partition_point(cells.begin(), cells.end(),
                                          [&](const GuideItem& c) { return c.endMs <= start; });
  out.first = static_cast<std::size_t>(first - cells.begin());
  auto last = first;
  while (last != cells.end() && last->startMs < end) ++last;
  out.count = static_cast<std::size_t>(last - first);

  float next_free = band.min.x;
  std::string_view previous;
  const float centre_y = band.center().y;
  for (std::size_t i = out.first; i < out.first + out.count; ++i) {
    const GuideItem& cell = cells[i];
    const float left = std::max(band.min.x, window.x_of_ms(cell.startMs));
    const float width = std::min(band.max.x, window.x_of_ms(cell.endMs)) - left;
    // Written as a negation so that a width that is NaN is skipped along with an empty one.
    if (!(width > 0.0f)) continue;
    const bool wide = width >= kWideChordCell;
    // With the last label's reserved room ending at 100, a narrow cell of the same name at 150
    // stays bare, since 176 lies beyond it, while one at 180 is labelled again.
    const bool repeat = !wide && next_free + kRepeatLabelReach > left && cell.label == previous;
    const bool ordinary = !(left < next_free || repeat);
    // The current cell goes on even where an ordinary label would have no room, so the chord being
    // played keeps its name if the name fits its cell.
    if (!ordinary && !cell.current) continue;
    if (cell.label.empty()) continue;
    const ui::FontId font{wide ? kWideChordLabelSize : kNarrowChordLabelSize, "proportional"};
    ui::GalleyPtr galley = ctx.layout_text(cell.label, font, Color32::white(), kInf);
    if (!galley) continue;
    const Vec2 size = galley->size;
    // A name that does not fit its cell with 4 points to spare is left out, not shortened.
    if (size.x + 4.0f > width) continue;
    // Centred in small cells but at most 8 points from the left edge: a 30-point name sits 5 in
    // from the left of a 40-point cell, and 8 in from that of a 200-point one.
    float x = left + std::clamp((width - size.x) * 0.5f, 2.0f, 8.0f);
    x = std::max(std::min(x, band.max.x - size.x - 2.0f), band.min.x + 2.0f);
    const float y = centre_y - size.y * 0.5f - 1.0f;
    ChordLabel label{i, std::move(galley), {{x, y}, {x + size.x, y + size.y}}};
    // The current label reserves no room: next_free and previous stay as they were, so a following
    // label may be laid over it and has to be dropped later.
    if (cell.current) {
      out.current = std::move(label);
    } else {
      previous = cell.label;
      // Names in cells under 27 points wide keep a larger gap, which thins out a dense row: after
      // one ending at 200 the next may start at 219, after a wider cell at 205.
      next_free = label.rect.max.x + (width >= 27.0f ? 5.0f : 19.0f);
      out.labels.push_back(std::move(label));
    }
  }
  return out;
}

// Grows the second rectangle sideways only, by grow_x on both sides; the heights are compared as
// they are.
bool overlaps_grown(const Rect& a, const Rect& b, float grow_x) {
  const Rect g{{b.min.x - grow_x, b.min.y}, {b.max.x + grow_x, b.max.y}};
  return a.intersects(g);
}

// The cell under the pointer in the chord band, by its label first.
std::optional<std::size_t> chord_under(const ChordLaneLayout& lane,
                                       std::span<const GuideItem> cells, const TimeWindow& window,
                                       Vec2 p) {
  if (lane.count == 0 || !lane.band.contains(p)) return std::nullopt;
  // The lowest 6 points, where the ticks stand, skip the labels and go by time alone.
  if (p.y < lane.band.max.y - 6.0f) {
    const auto hit = [&](const ChordLabel& l) {
      return Rect{{l.rect.min.x - 1.5f, l.rect.min.y - 4.0f},
                  {l.rect.max.x + 1.5f, l.rect.max.y + 4.0f}}
          .contains(p);
    };
    if (lane.current && hit(*lane.current)) return lane.current->cell;
    for (const ChordLabel& l : lane.labels) {
      // Passes over the labels that paint_chord_lane hides beside the current one. Both places
      // must use the same reach, or an unseen name would catch the pointer.
      if (lane.current && overlaps_grown(l.rect, lane.current->rect, kLabelGiveWayReach)) continue;
      if (hit(l)) return l.cell;
    }
  }
  // Start inclusive and end exclusive, so a shared border at 2000 ms belongs to the later chord. A
  // time in a gap between chords finds nothing.
  const std::uint64_t at_ms = window.ms_of_x(p.x);
  for (std::size_t i = lane.first; i < lane.first + lane.count; ++i)
    if (cells[i].startMs <= at_ms && at_ms < cells[i].endMs) return i;
  return std::nullopt;
}

void paint_chord_lane(const ui::Painter& p, const ChordLaneLayout& lane,
                      std::span<const GuideItem> cells, const TimeWindow& window,
                      const LanePalette& pal, std::optional<std::size_t> hovered) {
  if (!lane.band.is_positive()) return;
  const Rect band = lane.band;
  p.rect_filled(band, ui::CornerRadius::same(0.0f), pal.faint);
  // Fills, underlines and ticks of the visible cells are done before any name, so a neighbour's
  // fill cannot cover a label.
  for (std::size_t i = lane.first; i < lane.first + lane.count; ++i) {
    const GuideItem& cell = cells[i];
    const float xs = window.x_of_ms(cell.startMs);
    const float left = std::max(band.min.x, xs);
    const float right = std::min(band.max.x, window.x_of_ms(cell.endMs));
    if (!(right > left)) continue;
    const bool is_hovered = hovered == i;
    std::optional<std::pair<float, float>> fill;  // mix amount, underline width
    if (cell.current) fill = {0.18f, 2.0f};
    if (is_hovered) fill = cell.current ? std::pair{0.18f, 2.0f} : std::pair{0.09f, 1.0f};
    if (fill) {
      // Cells narrower than 30 points are marked by a 5-point strip at the bottom instead of a
      // full fill.
      const float top = right - left >= 30.0f ? band.min.y : band.max.y - 5.0f;
      p.rect_filled({{left, top}, {right, band.max.y}}, ui::CornerRadius::same(0.0f),
                    ostrel::mix_colors(pal.faint, pal.link, fill->first));
      // Half the underline's width above the edge, so the whole stroke lies inside the band.
      const float y = band.max.y - fill->second * 0.5f;
      p.line_segment({left, y}, {right, y}, ui::Stroke{fill->second, pal.link});
    }
    // Tests the true start, not the clipped one: a chord that began before the window has no tick
    // at the band's left edge.
    if (xs >= band.min.x && xs <= band.max.x) {
      const bool marked = is_hovered || cell.current;
      const float tall = marked ? 6.0f : right - left >= 26.0f ? 5.0f : 2.5f;
      p.line_segment({xs, band.max.y}, {xs, band.max.y - tall},
                     ui::Stroke{1.0f, marked ? pal.link : pal.rule});
    }
  }
  // The label under the pointer wins over the current one, and both win over ordinary ones. It
  // stays null when the hovered cell has no laid-out name, and then nothing gives way to it.
  const ChordLabel* hovered_label = nullptr;
  if (hovered) {
    if (lane.current && lane.current->cell == *hovered) hovered_label = &*lane.current;
    for (const ChordLabel& l : lane.labels)
      if (l.cell == *hovered) hovered_label = &l;
  }
  for (const ChordLabel& l : lane.labels) {
    if (&l == hovered_label) continue;
    if (lane.current && overlaps_grown(l.rect, lane.current->rect, kLabelGiveWayReach)) continue;
    if (hovered_label && overlaps_grown(l.rect, hovered_label->rect, kLabelGiveWayReach)) continue;
    p.galley(l.rect.min, l.galley, pal.label);
  }
  if (lane.current && &*lane.current != hovered_label &&
      !(hovered_label &&
        overlaps_grown(lane.current->rect, hovered_label->rect, kLabelGiveWayReach)))
    p.galley(lane.current->rect.min, lane.current->galley, pal.link);
  if (hovered_label) p.galley(hovered_label->rect.min, hovered_label->galley, pal.link);
}

void paint_loop(const ui::Painter& p, const LoopRegion& loop, const TimeWindow& window,
                float ruler_bottom, const LanePalette& pal, const ostrel::Theme& theme) {
  const Rect lanes = window.lanes;
  if (loop.startMs >= loop.endMs) return;
  const float xa = window.x_of_ms(loop.startMs);
  const float xb = window.x_of_ms(loop.endMs);
  if (xb < lanes.min.x || xa > lanes.max.x) return;
  const Color32 u = loop.enabled ? pal.loop : ostrel::scale_color(theme.accent, 0.55f);
  const float opacity = loop.enabled ? 0.12f : 0.06f;
  // The fill is cut to the lanes, while the handles below get the uncut positions, so a loop end
  // scrolled out of view has no handle at the edge.
  const float ca = std::max(xa, lanes.min.x);
  const float cb = std::min(xb, lanes.max.x);
  p.rect_filled({{ca, lanes.min.y}, {cb, lanes.max.y}}, ui::CornerRadius::same(0.0f),
                ostrel::scale_color(u, opacity));
  p.rect_filled({{ca, ruler_bottom - 4.0f}, {cb, ruler_bottom}}, ui::CornerRadius::same(0.0f), u);
  const auto handle = [&](float x, std::string_view letter, bool end) {
    if (x < lanes.min.x || x > lanes.max.x) return;
    p.line_segment({x, lanes.min.y}, {x, lanes.max.y}, ui::Stroke{2.0f, u});
    // A tag is 16 points wide. In narrower lanes the clamp below would have its lower bound above
    // its upper one, which is undefined.
    if (lanes.width() < 16.0f) return;
    // Near an edge the tag is pushed inside the lanes while its line stays at the exact time.
    const float cx = std::clamp(x, lanes.min.x + 8.0f, lanes.max.x - 8.0f);
    // Two 16-point tags would collide on a short loop, so when less than 24 points of it are
    // visible the end's tag moves to the bottom. loop_handle_at reads the top and bottom zones to
    // match.
    const float cy = end && cb - ca < 24.0f ? lanes.max.y - 10.0f : lanes.min.y + 10.0f;
    const Rect tag{{cx - 8.0f, cy - 8.0f}, {cx + 8.0f, cy + 8.0f}};
    p.rect_filled(tag, ui::CornerRadius::same(3.5f), u);
    p.text(tag.center(), ui::Align2::center_center(), letter, {9.5f, "proportional"}, pal.tag_text);
  };
  handle(xa, "A", false);
  handle(xb, "B", true);
}

void paint_playhead(const ui::Painter& p, float x, float top, float chord_height,
                    const TimeWindow& window, const LanePalette& pal) {
  const Rect lanes = window.lanes;
  // The negated range test also turns away a NaN position. One point beyond either edge is still
  // drawn.
  if (!(x >= lanes.min.x - 1.0f && x <= lanes.max.x + 1.0f)) return;
  const auto pair = [&](float y0, float y1) {
    // The wide halo comes first so that the thin line stays visible on top of it.
    p.line_segment({x, y0}, {x, y1}, ui::Stroke{4.5f, pal.halo});
    p.line_segment({x, y0}, {x, y1}, ui::Stroke{1.6f, pal.playhead});
  };
  // With a chord band the line is broken in two and leaves the band free, so it does not run
  // through the chord names.
  if (chord_height > 0.0f) {
    pair(top, top + kRulerHeight);
    pair(lanes.min.y, lanes.max.y);
  } else {
    pair(top, lanes.max.y);
  }
  p.polygon({{x - 5.5f, top}, {x + 5.5f, top}, {x, top + 8.0f}}, pal.playhead, ui::Stroke{});
}

// The frame's zoom factor by the order of precedence of the gestures.
float frame_zoom_factor(const ostrel::TimelineZoomInput& in) {
  const bool command = in.modifiers.ctrl || in.modifiers.command;
  // A pinch is sharpened by this power; a command-scroll zooms by this per point.
  constexpr float kPinchPower = 1.35f;
  constexpr float kScrollZoomPerPoint = 0.008f;
  // A pinch is taken before a wheel zoom and that before a command-scroll, and they do not add up.
  // A pinch of 1.1 becomes about 1.137.
  if (std::isfinite(in.zoom_delta) && std::fabs(in.zoom_delta - 1.0f) > kNoZoom)
    return std::clamp(std::pow(in.zoom_delta, kPinchPower), kFrameZoomLeast, kFrameZoomMost);
  if (std::isfinite(in.wheel_zoom) && std::fabs(in.wheel_zoom - 1.0f) > kNoZoom)
    return std::clamp(in.wheel_zoom, kFrameZoomLeast, kFrameZoomMost);
  // Scrolling by 50 points with the modifier held gives 1.4; by -200 it gives -0.6, which the
  // clamp raises to 0.4.
  if (std::isfinite(in.scroll.y) && std::fabs(in.scroll.y) > 0.1f && command)
    return std::clamp(1.0f + kScrollZoomPerPoint * in.scroll.y, kFrameZoomLeast, kFrameZoomMost);
  return 1.0f;
}

// A path or metadata alone is enough. True also means the pointer is not null, and the callers
// dereference it on that ground.
bool song_open(const PracticeSession* s) {
  return s && (s->currentAudioPath.has_value() || s->audioMetadata.has_value());
}

// The drag in progress, kept in the context's memory between frames for the editor's form.
struct DragMemory {
  // Scrub doubles as the resting state: it is the value between drags, and follow_playhead takes
  // any other value as a loop drag to wait for.
  LoopDrag drag = LoopDrag::Scrub;
  std::uint64_t anchor_ms = 0;
  std::optional<LoopRegion> preview;
};

}  // namespace

// ---- TimeWindow ----

TimeWindow TimeWindow::of(const TimelineViewState& view, std::uint64_t duration_ms, Rect lanes) {
  // A song of 200000 ms at zoom 4 and scroll 0.25 gives 50000 to 100000 ms. Duration and span are
  // kept at 1 or more, so the conversions need no test for zero before dividing.
  TimeWindow w;
  w.duration_ms = std::max<std::uint64_t>(duration_ms, 1);
  w.lanes = lanes;
  const double d = static_cast<double>(w.duration_ms);
  const double zoom = std::isfinite(view.zoom) && view.zoom >= 1.0f ? view.zoom : 1.0;
  const double scroll = std::isfinite(view.scroll) ? view.scroll : 0.0;
  const auto start = base::saturating_cast<std::uint64_t>(std::round(scroll * d));
  // The right edge stops at the song's end even when scroll and 1 / zoom add up to more than 1.
  const auto end =
      base::saturating_cast<std::uint64_t>(std::round(d * std::min(scroll + 1.0 / zoom, 1.0)));
  w.start_ms = start;
  w.span_ms = end > start ? end - start : 1;
  return w;
}

std::uint64_t TimeWindow::end_ms() const {
  return base::saturating_add(start_ms, span_ms);
}

// Not clamped: with lanes from 100 to 1100 and a window of 50000 to 100000 ms, 75000 lies at 600
// and 40000 at -100. Callers cut to the lanes themselves. The subtraction is done in double
// because unsigned values would wrap for times before the window.
float TimeWindow::x_of_ms(std::uint64_t t) const {
  const double f =
      (static_cast<double>(t) - static_cast<double>(start_ms)) / static_cast<double>(span_ms);
  return static_cast<float>(static_cast<double>(lanes.min.x) +
                            f * static_cast<double>(lanes.width()));
}

// The reverse of x_of_ms, but clamped: 350 in that example gives 62500 ms, and a pointer dragged
// past the lanes stays at the window's edge. NaN is tested first because clamp would let it
// through.
std::uint64_t TimeWindow::ms_of_x(float x) const {
  const double width = lanes.width();
  double f = width > 0.0 ? (static_cast<double>(x) - lanes.min.x) / width : 0.0;
  f = std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
  const double t = std::round(f * static_cast<double>(span_ms) + static_cast<double>(start_ms));
  return std::min(base::saturating_cast<std::uint64_t>(t), duration_ms);
}

void zoom_timeline_about(TimelineViewState& view, float factor, float anchor) {
  // A factor that is zero, negative or not finite leaves the view untouched.
  if (!std::isfinite(factor) || !(factor > 0.0f)) return;
  const float z = std::isfinite(view.zoom) ? std::clamp(view.zoom, kMinZoom, kMaxZoom) : 1.0f;
  const float a = std::isfinite(anchor) ? std::clamp(anchor, 0.0f, 1.0f) : 0.5f;
  const float next = std::clamp(z * factor, kMinZoom, kMaxZoom);
  const float scroll = std::isfinite(view.scroll) ? view.scroll : 0.0f;
  // Keeps the song position under the anchor in place: from zoom 2 and scroll 0.25, doubling about
  // the middle gives 0.25 + 0.25 - 0.125 = 0.375, and the middle is at 0.5 before and after. Near
  // the song's ends the limits win and the position shifts.
  view.scroll =
      std::min(max_scroll(next), std::max(a / std::max(z, 1.0f) + scroll - a / next, 0.0f));
  view.zoom = next;
}

void follow_playhead(TimelineViewState& view, std::uint64_t position_ms,
                     std::uint64_t duration_ms) {
  // Unzoomed there is nothing to scroll, and during a loop drag the window must not move under the
  // pointer.
  if (!(view.zoom > 1.01f) || view.drag != LoopDrag::Scrub) return;
  const std::uint64_t d = std::max<std::uint64_t>(duration_ms, 1);
  const float p =
      static_cast<float>(static_cast<double>(std::min(position_ms, d)) / static_cast<double>(d));
  const float v = 1.0f / view.zoom;
  // Turns the page instead of scrolling steadily: at zoom 4 and scroll 0, a playhead at 0.24 is
  // past 0.23 and the window jumps to 0.2025, which puts it 15 percent in. A jump backwards out of
  // view is caught by the first test.
  if (p < view.scroll || p > view.scroll + 0.92f * v)
    view.scroll = std::min(max_scroll(view.zoom), std::max(p - 0.15f * v, 0.0f));
}

std::optional<LoopDrag> loop_handle_at(const std::optional<LoopRegion>& loop,
                                       const TimeWindow& window, Vec2 pos) {
  const Rect lanes = window.lanes;
  if (!loop || !lanes.contains(pos)) return std::nullopt;
  const float xa = window.x_of_ms(loop->startMs);
  const float xb = window.x_of_ms(loop->endMs);
  // A handle outside the visible lanes is infinitely far away, so it cannot be grabbed through the
  // edge.
  const auto distance = [&](float hx) {
    return hx >= lanes.min.x && hx <= lanes.max.x ? std::fabs(pos.x - hx) : kInf;
  };
  const float da = distance(xa);
  const float db = distance(xb);
  if (da > kHandleReach && db > kHandleReach) return std::nullopt;
  // At equal distance the start handle is taken.
  const auto nearer = [&] { return db < da ? LoopDrag::MoveEnd : LoopDrag::MoveStart; };
  if (xb - xa >= kHandleShare) return nearer();
  // With handles closer than 24 points the height decides, as their tags then sit at opposite
  // ends. For handles at 300 and 310, a press at 301 near the bottom moves the end, since 9 is
  // within reach, although the start is nearer.
  if (pos.y >= lanes.max.y - 20.0f)
    return db <= kHandleReach ? LoopDrag::MoveEnd : LoopDrag::MoveStart;
  if (pos.y <= lanes.min.y + 20.0f)
    return da <= kHandleReach ? LoopDrag::MoveStart : LoopDrag::MoveEnd;
  return nearer();
}

// ---- the canvas ----

namespace {

// Where the canvas's parts sit: the stem names' header at the left, the ruler, the
// chord band and the lanes.
struct CanvasLayout {
  Rect canvas;
  bool header = false;
  float left = 0.0f;
  float top = 0.0f;
  float chord_h = 0.0f;
  Rect ruler, band, lanes;
};

CanvasLayout canvas_layout(ui::Ui& ui, bool has_chords, bool header) {
  CanvasLayout l;
  l.chord_h = has_chords ? kChordHeight : 0.0f;
  const Vec2 avail = ui.available_size();
  // The canvas asks for at least 320 points of width and 20 of lane height even in a smaller
  // region; show_timeline's clip rectangle hides what sticks out.
  const float width = std::max(std::isfinite(avail.x) ? avail.x : 0.0f, 320.0f);
  const float height =
      std::max((std::isfinite(avail.y) ? avail.y : 0.0f) - kRulerHeight - l.chord_h, 20.0f) +
      kRulerHeight + l.chord_h;
  l.canvas = ui.allocate_response({width, height}, ui::Sense::hover()).rect;
  l.header = header;
  l.left = l.canvas.min.x + (header ? kHeaderWidth : 0.0f);
  l.top = l.canvas.min.y;
  l.ruler = Rect{{l.left, l.top}, {l.canvas.max.x, l.top + kRulerHeight}};
  // Without chords the band has no height, which chord_lane_layout and paint_chord_lane take as
  // nothing to do, and the lanes begin right under the ruler.
  l.band = Rect{{l.left, l.top + kRulerHeight}, {l.canvas.max.x, l.top + kRulerHeight + l.chord_h}};
  l.lanes = Rect{{l.left, l.band.max.y}, l.canvas.max};
  return l;
}

// The wheel scrolls a zoomed song and a pinch (or Ctrl and the wheel) zooms about the
// pointer.
void wheel_and_pinch(ui::Context& ctx, TimelineViewState& view, const Rect& area,
                     const Rect& lanes) {
  const ostrel::TimelineZoomInput zi = ostrel::timeline_zoom_input(ctx);
  const std::optional<Vec2> hover = ctx.pointer_hover_pos();
  // Outside the area the input is neither used nor cleared, so it stays available to whatever lies
  // under the pointer.
  if (!hover || !area.contains(*hover)) return;
  const float factor = frame_zoom_factor(zi);
  bool used = false;
  if (std::fabs(factor - 1.0f) > kNoZoom) {
    const float anchor =
        zi.hover_present
            ? std::clamp((zi.hover_x - lanes.min.x) / std::max(lanes.width(), 1.0f), 0.0f, 1.0f)
            : 0.5f;
    zoom_timeline_about(view, factor, anchor);
    used = true;
  } else if (view.zoom > 1.01f &&
             (std::fabs(zi.scroll.x) > 0.5f || std::fabs(zi.scroll.y) > 0.5f)) {
    // The stronger axis is used, so a plain vertical wheel scrolls through time as well.
    const float delta = std::fabs(zi.scroll.x) > std::fabs(zi.scroll.y) ? zi.scroll.x : zi.scroll.y;
    // Scrolling by the lanes' full width moves by one window: at zoom 4 on 1000-point lanes, a
    // delta of -100 adds 0.025. Dividing by the zoom makes the content keep pace with the wheel.
    view.scroll = std::min(
        max_scroll(view.zoom),
        std::max(view.scroll - (1.0f / view.zoom) * delta / std::max(lanes.width(), 1.0f), 0.0f));
    used = true;
  }
  // Takes the input out of the frame so that later readers do not scroll or zoom by it a second
  // time.
  if (used) {
    ctx.input_mut().scroll_delta = {};
    ctx.input_mut().consume_zoom();
  }
}

// What the pointer steps of an open song read.
struct CanvasPointer {
  // Holds references to the caller's locals, so it must not outlive the call it is made for. The
  // window in it is the one already built for this frame.
  ui::Context& ctx;
  const ui::Response& r;
  const TimeWindow& window;
  const ChordLaneLayout& lane;
  std::span<const GuideItem> chords;
  const std::optional<LoopRegion>& session_loop;
  std::uint64_t duration = 0;
  TimelineViewState& view;
  CommandList& commands;
};

// A drag starts as a scrub, on a loop handle as that handle's move, and with Shift in
// the lanes as a new loop range.
void begin_canvas_drag(const CanvasPointer& c, const Rect& lanes) {
  const ui::InputState& input = c.ctx.input();
  // The place of the press decides, because by the time the drag is reported the pointer may have
  // left the handle.
  const std::optional<Vec2> press =
      input.pointer.press_origin ? input.pointer.press_origin : c.r.interact_pointer_pos;
  c.view.drag = LoopDrag::Scrub;
  if (!press) return;
  // Asked before Shift, so pressing on a handle moves it even with the key held.
  if (const auto handle = loop_handle_at(c.session_loop, c.window, *press)) {
    c.view.drag = *handle;
  } else if (input.modifiers.shift && lanes.contains(*press)) {
    c.view.drag = LoopDrag::NewRange;
    // Stored as a time, not as an x, so the new range keeps its first end if the lanes change size
    // during the drag.
    c.view.drag_anchor_ms = c.window.ms_of_x(press->x);
  }
}

// The resize cursor over a loop handle under the pointer.
void show_handle_cursor(const CanvasPointer& c) {
  if (!c.r.hovered) return;
  if (std::optional<Vec2> p = c.ctx.pointer_hover_pos()) {
    // The pointer position is taken back through the layer's transform, since the window's
    // coordinates are those inside the layer.
    const ui::LayerTransform t = c.ctx.layer_transform(c.r.layer);
    if (!t.is_identity()) p = t.invert(*p);
    if (loop_handle_at(c.session_loop, c.window, *p))
      c.ctx.set_cursor_icon(ui::CursorIcon::resize_horizontal);
  }
}

// The running drag at the pointer: a scrub jumps there, a loop drag previews its range.
void follow_canvas_drag(const CanvasPointer& c) {
  TimelineViewState& view = c.view;
  // The caller has checked that the response has a pointer position; it is dereferenced here
  // untested.
  const std::uint64_t t = c.window.ms_of_x(c.r.interact_pointer_pos->x);
  switch (view.drag) {
    case LoopDrag::MoveStart:
      // Starts from the session's loop each time, not from the last preview, so the result depends
      // on the present pointer alone and the steps do not pile up.
      view.loop_preview =
          c.session_loop ? LoopRegion::with_start(*c.session_loop, t, c.duration) : std::nullopt;
      break;
    case LoopDrag::MoveEnd:
      view.loop_preview =
          c.session_loop ? LoopRegion::with_end(*c.session_loop, t, c.duration) : std::nullopt;
      break;
    case LoopDrag::NewRange:
      view.loop_preview = LoopRegion::from_points(view.drag_anchor_ms, t, c.duration);
      break;
    // Holds from the cancelling key until the button is released. Falling back to Scrub at once
    // would make the held pointer start seeking.
    case LoopDrag::Cancelled:
      view.loop_preview.reset();
      break;
    case LoopDrag::Scrub:
      // Sent in each frame of the scrub, so playback follows the pointer without waiting for the
      // release.
      c.commands.push_back(editor::command::JumpTo{t});
      view.loop_preview.reset();
      break;
  }
}

// A click jumps to its time, or to the start of the chord under it; a double click on a
// chord also loops it.
void click_canvas(const CanvasPointer& c) {
  const ui::Response& r = c.r;
  const std::uint64_t t = c.window.ms_of_x(r.interact_pointer_pos->x);
  const std::optional<std::size_t> chord =
      chord_under(c.lane, c.chords, c.window, *r.interact_pointer_pos);
  if (chord && r.double_clicked) {
    const GuideItem& g = c.chords[*chord];
    // The loop is set before the jump to its start. If no region can be made of the chord's times,
    // the jump alone is sent.
    if (const auto loop = LoopRegion::from_points(g.startMs, g.endMs, c.duration))
      c.commands.push_back(editor::command::SetLoop{*loop});
    c.commands.push_back(editor::command::JumpTo{g.startMs});
  } else if (chord) {
    c.commands.push_back(editor::command::JumpTo{c.chords[*chord].startMs});
  } else {
    c.commands.push_back(editor::command::JumpTo{t});
  }
}

// The pointer on an open song: scrubbing, loop handles and new ranges, clicks. Returns
// the loop to draw: the session's, or the drag's preview.
std::optional<LoopRegion> canvas_pointer(const CanvasPointer& c, const Rect& lanes) {
  const ui::InputState& input = c.ctx.input();
  const ui::Response& r = c.r;
  TimelineViewState& view = c.view;
  std::optional<LoopRegion> drawn_loop = c.session_loop;
  // Losing the window's focus ends a loop drag just as Escape does.
  const bool cancel = input.key_pressed(ui::Key::escape) || !input.focused;
  const bool primary_down = input.pointer.is_down(ui::PointerButton::primary);
  if (r.drag_started_by(ui::PointerButton::primary) && primary_down) begin_canvas_drag(c, lanes);
  bool cancelled = false;
  // A scrub is not cancelled: its jumps have been sent already and there is no preview to drop.
  if (cancel && view.drag != LoopDrag::Scrub) {
    view.drag = LoopDrag::Cancelled;
    view.loop_preview.reset();
    cancelled = true;
  } else if (view.drag == LoopDrag::MoveStart || view.drag == LoopDrag::MoveEnd) {
    c.ctx.set_cursor_icon(ui::CursorIcon::resize_horizontal);
  }
  show_handle_cursor(c);
  const bool stopped = r.drag_stopped_by(ui::PointerButton::primary);
  // The frame of the release is followed too, so the final pointer position counts in the range
  // that is committed below.
  if (((r.dragged_by(ui::PointerButton::primary) && primary_down) || stopped) &&
      r.interact_pointer_pos)
    follow_canvas_drag(c);
  if (view.loop_preview) drawn_loop = view.loop_preview;
  if (!primary_down || stopped) {
    view.drag = LoopDrag::Scrub;
    // Without the button the view returns to rest, and the preview is taken out of it so that it
    // cannot reappear in the next drag.
    const std::optional<LoopRegion> preview = std::exchange(view.loop_preview, std::nullopt);
    drawn_loop = c.session_loop;
    if (stopped && !cancelled && preview) {
      c.commands.push_back(editor::command::SetLoop{*preview});
      // The session still has the old loop until the command is carried out, so the new one is
      // drawn from the preview to avoid a flash of the old.
      drawn_loop = preview;
    }
  }
  // A click made by the keyboard has no place in the song to jump to.
  if (r.clicked() && !r.key_activated && r.interact_pointer_pos) click_canvas(c);
  return drawn_loop;
}

// The ruler, the chord lane with its tooltip, the stem names, the time grid, the stem or
// mix lanes, the loop and the playhead of an open song.
struct CanvasPaint {
  const ui::Painter& painter;
  const ostrel::Theme& theme;
  const LanePalette& pal;
};

void paint_song_canvas(ui::Ui& ui, const CanvasPaint& paint, const TimelineFacts& facts,
                       std::span<const GuideItem> chords, const TimelineViewState& view,
                       CommandList& commands, const CanvasLayout& l, const ui::Response& r,
                       const TimeWindow& window, const ChordLaneLayout& lane,
                       std::optional<std::size_t> chord_hovered,
                       const std::optional<LoopRegion>& drawn_loop) {
  // Needs an open song: the session is dereferenced without a test, and the caller returns earlier
  // for the empty canvas.
  const PracticeSession& session = *facts.session;
  const ui::Painter& painter = paint.painter;
  const ostrel::Theme& theme = paint.theme;
  const LanePalette& pal = paint.pal;
  {
    ui::Ui row = ui.child(l.ruler, ui::Layout::top_down(), "tmb-timeline-ruler");
    ostrel::studio::show_waveform_ruler(row, l.ruler.min.x, l.ruler.max.x, window.start_ms,
                                        window.end_ms());
  }
  if (lane.band.is_positive()) {
    // The hint stays away during a drag, when the chord under the pointer is not what a release
    // would act on.
    if (r.hovered && view.drag == LoopDrag::Scrub && !r.dragged && chord_hovered) {
      ui::show_tooltip_text(r,
                            chords[*chord_hovered].label + " \u00B7 " +
                                std::string(tamblin_text(facts.language, "canvas.chord_gesture")));
      ui.ctx().set_cursor_icon(ui::CursorIcon::pointing_hand);
    }
    paint_chord_lane(painter, lane, chords, window, pal, r.hovered ? chord_hovered : std::nullopt);
  }
  if (l.header) {
    const ui::FontId font{11.5f, "proportional"};
    const auto head = [&](std::string_view key, float y) {
      painter.text({l.canvas.min.x + 9.0f, y}, {ui::Align::min, ui::Align::center},
                   tamblin_text(facts.language, key), font, theme.text_muted);
    };
    head("menu.stems", l.ruler.center().y);
    if (l.chord_h > 0.0f) head("tb.chords", l.band.center().y);
  }
  const Rect& lanes = l.lanes;
  // The layers go from back to front: grid, lanes, loop, playhead. The loop's tint is translucent
  // and has to lie over the waveform.
  ostrel::studio::paint_time_grid(ui, lanes, window.start_ms, window.end_ms());
  const std::uint64_t d = std::max<std::uint64_t>(session.duration_ms(), 1);
  // A position past the end is held at the song's length.
  const float playhead_x = window.x_of_ms(std::min(session.playerState.positionMs, d));
  // Goes below 0 or above 1 when the playhead is out of view: 40000 ms in a window of 50000 to
  // 100000 gives -0.2, which lies before the first column.
  const float fraction = lanes.width() > 0.0f ? (playhead_x - lanes.min.x) / lanes.width() : 0.0f;
  if (l.header) {
    paint_stem_lanes(ui, session, facts.language, lanes, window.start_ms, window.end_ms(), fraction,
                     commands);
  } else {
    paint_mix_lane(painter, session, lanes, window.start_ms, window.end_ms(), fraction, theme);
  }
  if (drawn_loop) paint_loop(painter, *drawn_loop, window, l.ruler.max.y, pal, theme);
  paint_playhead(painter, playhead_x, l.top, l.chord_h, window, pal);
}

}  // namespace

void show_timeline_canvas(ui::Ui& ui, const TimelineFacts& facts, std::span<const GuideItem> chords,
                          TimelineViewState& view, CommandList& commands) {
  ui::Context& ctx = ui.ctx();
  const PracticeSession* session = facts.session;
  const bool open = song_open(session);
  const std::uint64_t duration = session ? session->duration_ms() : 0;
  const std::uint64_t position = session ? session->playerState.positionMs : 0;
  const std::optional<LoopRegion> session_loop = session ? session->loopRegion : std::nullopt;
  // Stale stems count as missing, and the canvas then falls back to the mix lane without a header.
  const bool stems = session && !session->stemsStale && session->stemPaths.any_present();
  const ui::InputState& input = ctx.input();
  const bool any_button =
      std::any_of(input.pointer.down.begin(), input.pointer.down.end(), [](bool b) { return b; });
  // Dropping the chords here keeps the band from taking up height on the empty canvas.
  if (!open) chords = {};

  // The view comes from kept state, so it is brought into range before following, layout and
  // window use it. NaN has its own test because clamp does not remove it.
  if (!std::isfinite(view.zoom)) view.zoom = 1.0f;
  view.zoom = std::clamp(view.zoom, kMinZoom, kMaxZoom);
  view.scroll =
      std::isfinite(view.scroll) ? std::clamp(view.scroll, 0.0f, max_scroll(view.zoom)) : 0.0f;

  // Runs before the window is built, so the page turns in the same frame. A held mouse button
  // stops it, or the song would slide away under a scrub.
  if (open && facts.follow_playhead && session->playerState.playing && !any_button)
    follow_playhead(view, position, duration);
  const CanvasLayout l = canvas_layout(ui, !chords.empty(), open && stems && view.show_stem_lanes);

  // The interaction area: seeking on an open song, the open-file click on the empty one.
  const bool interactive = ui.is_enabled() && !facts.job_running && !view.export_open &&
                           !view.settings_open && !view.about_open && !ctx.any_popup_open();
  // Begins right of the header, which leaves the stem names to take their own clicks without
  // seeking.
  const Rect area{{l.left, l.top}, l.canvas.max};
  // An open song can be sought even while a job runs or a panel is open; the interactive flag
  // guards the click that opens a file.
  const ui::Sense sense = open          ? ui::Sense{.click = true, .drag = true}
                          : interactive ? ui::Sense::click_only()
                                        : ui::Sense::hover();
  const ui::Response r = ui.interact(area, ui.id().with("tmb-timeline"), sense);
  r.widget_info([&] {
    ui::WidgetInfo info;
    info.kind = ui::Role::unknown;
    info.label =
        std::string(tamblin_text(facts.language, open ? "canvas.seek" : "canvas.drop_cta"));
    info.enabled = open || interactive;
    return info;
  });

  // Has to come before the window is made, or the frame would be drawn and hit tested at the old
  // zoom. It is skipped while a button is down so that a drag's scale stays fixed.
  if (open && !any_button) wheel_and_pinch(ctx, view, area, l.lanes);
  const TimeWindow window = TimeWindow::of(view, duration, l.lanes);
  const ChordLaneLayout lane = chord_lane_layout(ctx, l.band, chords, window);
  std::optional<std::size_t> chord_hovered;  // the chord under the pointer
  if (r.hovered)
    if (const std::optional<Vec2> p = r.interact_pointer_pos)
      chord_hovered = chord_under(lane, chords, window, *p);

  std::optional<LoopRegion> drawn_loop = session_loop;
  if (open) {
    drawn_loop = canvas_pointer(
        CanvasPointer{ctx, r, window, lane, chords, session_loop, duration, view, commands},
        l.lanes);
  } else {
    // The empty canvas.
    view.drag = LoopDrag::Scrub;
    // Drops what is left of a drag if the song was closed in the middle of it.
    view.loop_preview.reset();
    if (interactive) {
      if (r.hovered) ctx.set_cursor_icon(ui::CursorIcon::pointing_hand);
      if (r.clicked()) commands.push_back(editor::command::OpenAudio{});
    }
  }

  // Only painting is skipped from here on; the view and the commands have been dealt with already.
  if (!ui.is_visible() || !l.canvas.intersects(ui.clip_rect())) return;
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const LanePalette pal = lane_palette(theme);
  const ui::Painter painter = ui.painter();
  painter.rect_filled({{l.left, l.top}, l.canvas.max}, ui::CornerRadius::same(0.0f), pal.base);
  if (!open) {
    paint_empty_canvas(painter, r, theme, interactive, facts.plugin, facts.language);
    return;
  }
  paint_song_canvas(ui, CanvasPaint{painter, theme, pal}, facts, chords, view, commands, l, r,
                    window, lane, chord_hovered, drawn_loop);
}

// ---- the editor's entry ----

void show_timeline(ui::Ui& ui, Rect rect, const editor::WorkspaceModel& model,
                   editor::WorkspaceState& workspace, CommandList& commands) {
  ui::Ui region = ui.child(rect, ui::Layout::top_down(), "tmb-timeline-region");
  // Limits the canvas to its own rectangle, which it may exceed because of its minimum size.
  region.set_clip_rect(rect.intersect(ui.clip_rect()));
  ui::Memory& memory = ui.ctx().memory();
  const ui::Id id = region.id();

  TimelineFacts facts;
  facts.session = model.snapshot ? &model.snapshot->session : nullptr;
  facts.follow_playhead = model.follow_playhead;
  facts.job_running = model.job_text.has_value();
  facts.plugin = model.hosted;
  facts.language = model.language;

  // The span passed on below points into this list, so it has to stay alive until the canvas call
  // returns.
  GuideItems items;
  if (facts.session && song_open(facts.session)) {
    const PracticeSession& s = *facts.session;
    // The workspace's one chord cache: the display strip has refreshed it for this
    // frame already, so this only hands out the same list.
    items = workspace.chord_guide.items(s.chordTimeline, s.duration_ms(), s.pitchShift,
                                        s.keySignature, model.chord_display == ChordDisplay::Degree,
                                        s.playerState.positionMs, note_naming(facts.language));
  }

  // Looked up by the region's id. On the first frame there is no entry, and the default is no drag
  // and no preview.
  const DragMemory kept = memory.read_or<DragMemory>(id.with("drag"), DragMemory{});
  TimelineViewState view;
  view.zoom = workspace.timeline_zoom;
  view.scroll = workspace.timeline_scroll;
  view.drag = kept.drag;
  view.drag_anchor_ms = kept.anchor_ms;
  view.loop_preview = kept.preview;
  view.show_stem_lanes = workspace.stacked_stems;
  view.export_open = workspace.export_choices.open;
  view.settings_open = workspace.settings_open;
  view.about_open = workspace.about_open;

  show_timeline_canvas(region, facts,
                       items ? std::span<const GuideItem>(*items) : std::span<const GuideItem>{},
                       view, commands);

  // Written back in each frame, so values the canvas brought into range replace the stored ones.
  workspace.timeline_zoom = view.zoom;
  workspace.timeline_scroll = view.scroll;
  memory.write(id.with("drag"), DragMemory{view.drag, view.drag_anchor_ms, view.loop_preview});
}

}  // namespace tamblin::views
