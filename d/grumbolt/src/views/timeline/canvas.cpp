// The timeline canvas: layout, time mapping and wheel navigation.

#include "views/timeline/canvas.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/saturate.h"
#include "base/tempo_range.h"
#include "grumbolt/domain/session/bass_session.h"
#include "ostrel/theme/theme.h"
#include "views/timeline/interact.h"
#include "views/timeline/paint.h"

namespace grumbolt {
namespace {

// The canvas shows every lane from this height on.
constexpr float kTallCanvas = 460.0f;
// Below this height the lanes that stay get their compact heights.
constexpr float kShortCanvas = 195.0f;
constexpr float kMinStringsHeight = 4.0f;
constexpr float kNavMarginX = 3.0f;
constexpr float kNavMarginY = 2.5f;
constexpr float kMinCanvasWidth = 320.0f;
constexpr float kMinCanvasHeight = 108.0f;
// One wheel line zooms by this factor; a frame counts at most 12 lines either way.
constexpr double kZoomPerLine = 1.18;
constexpr double kMaxWheelLines = 12.0;
// Panning moves the view faster than the pointer so a short swipe crosses a screen.
constexpr double kPanSpeed = 1.6;
constexpr float kZoomEpsilon = 0.005f;
constexpr float kFretBoxNarrow = 18.0f;
constexpr float kFretBoxWide = 22.0f;
// The densest line a first view spreads out: sixteenths at 200 BPM, two-digit frets.
constexpr double kDensestOnsetMs = 75.0;
// Points: the box with an inset on both sides.
constexpr double kDensestRoom = kFretBoxWide + 2.0 * kFretBoxInset;
constexpr double kBeatsPerBar = 4.0;
// A tempo at or below the lowest a score takes is no tempo.
constexpr auto kMinTempo = static_cast<float>(base::kScoreTempoRange.lowest);
constexpr double kDefaultTempo = base::kDefaultTempoBpm;

// A zoom rounded up to the tenth the deck's readout shows; the nudge keeps a product
// that lands on a tenth from rounding the span past it.
float up_to_a_tenth(double zoom) {
  // Because of the nudge an exact tenth moves up one step: 2.3 becomes 23.01 tenths and gives 2.4,
  // as 2.31 does. Zero stays zero.
  return static_cast<float>(std::ceil(zoom * 1.0005 * 10.0) / 10.0);
}

struct LaneHeights {
  float bar, wave, chord, nav;
};

// Heights of the fixed lanes; timeline_layout gives the strings what is left. A tall canvas keeps
// the chord lane even without chords, and it is the one case with a wave lane. At 300 points with
// chords the lanes take 24 + 26 + 15, leaving 235 for the strings.
LaneHeights lane_heights(float height, bool has_chords) {
  if (height >= kTallCanvas) return {24.0f, 64.0f, 26.0f, 15.0f};
  const bool short_canvas = height < kShortCanvas;
  const float chord = !has_chords ? 0.0f : short_canvas ? 18.0f : 26.0f;
  return short_canvas ? LaneHeights{16.0f, 0.0f, chord, 12.0f}
                      : LaneHeights{24.0f, 0.0f, chord, 15.0f};
}

float clamped_zoom(float zoom) {
  // NaN acts as the lower bound like any value below it.
  return zoom >= kMaxZoom ? kMaxZoom : zoom >= kMinZoom ? zoom : kMinZoom;
}

// The part of the axis a zoom shows: 16000 ms at zoom 4 gives 4000, while at zoom 48 the 333 ms
// are raised to 400. The cap at total comes last because timeline_layout subtracts the span from
// the total in unsigned arithmetic.
std::uint64_t span_for(std::uint64_t total, float zoom) {
  const auto span = base::saturating_round<std::uint64_t>(static_cast<double>(total) / zoom);
  return std::min(std::max(span, kMinSpanMs), total);
}

std::uint64_t sub_floor0(std::uint64_t a, std::uint64_t b) {
  return a > b ? a - b : 0;
}

}  // namespace

TimelineInput timeline_input(const EditorSnapshot& snapshot, const EditSession& session,
                             const EditorState& state) {
  // The axis is the session's own end for these notes, chords and tempo (at least
  // eight bars), not the engine's shorter content end.
  BassSession axis;
  axis.notes = snapshot.notes;
  axis.chords = snapshot.chords;
  axis.tempo = snapshot.tempo;
  TimelineInput in;
  // Read before the notes and chords are moved out of axis, since the end depends on them.
  in.content_end_ms = axis.timeline_end_ms();
  in.notes = std::move(axis.notes);
  in.chords = std::move(axis.chords);
  in.key = snapshot.key;
  in.tempo = snapshot.tempo;
  in.grid = snapshot.grid;
  in.snap = session.snap;
  in.tuning = snapshot.tuning;
  in.zoom = state.zoom();
  in.scroll_ms = state.scroll_ms();
  // A pending first view waits for a frame that has notes, as both its zoom and its start are
  // derived from them.
  in.first_view = state.first_view_pending() && !in.notes.empty();
  in.playhead_ms = snapshot.playhead_ms;
  in.chord_display = session.chord_display;
  return in;
}

float fret_box_width(const EditorNote& note) {
  // A ghost note's cross takes the box its fret would.
  return note.fret >= 10 ? kFretBoxWide : kFretBoxNarrow;
}

// At zoom z a millisecond takes z * width / total points, so the zoom needed is density * total /
// width. Single-digit frets 125 ms apart on one row ask for 22 / 125 = 0.176 points per ms; with a
// 16000 ms axis on 800 points that is 3.52, rounded up to 3.6.
float readable_zoom(const TimelineInput& input, float content_width) {
  const double total = static_cast<double>(std::max(input.content_end_ms, kMinTotalMs));
  const double width = std::max(content_width, 1.0f);
  // Points per millisecond the densest pair of neighbours on one row asks for.
  std::vector<const EditorNote*> order;
  order.reserve(input.notes.size());
  for (const EditorNote& n : input.notes) order.push_back(&n);
  // A string past the last row is drawn on it.
  const std::size_t rows = input.tuning.string_count() >= 5 ? input.tuning.string_count() : 4;
  const auto row = [&](const EditorNote* n) { return std::min(n->string, rows - 1); };
  // Sorting by drawn row and then by start puts each note next to its successor on the row, so one
  // pass over adjacent pairs finds the tightest spacing.
  std::sort(order.begin(), order.end(), [&](const EditorNote* a, const EditorNote* b) {
    return row(a) != row(b) ? row(a) < row(b) : a->startMs < b->startMs;
  });
  double density = 0.0;
  for (std::size_t i = 1; i < order.size(); ++i) {
    const EditorNote& a = *order[i - 1];
    const EditorNote& b = *order[i];
    // Pairs that pass have b strictly later than a, so the unsigned difference below neither wraps
    // nor becomes a zero divisor.
    if (row(&a) != row(&b) || b.startMs == a.startMs) continue;
    const double room = fret_box_width(a) + 2.0 * kFretBoxInset;
    density = std::max(density, room / static_cast<double>(b.startMs - a.startMs));
  }
  // Past total / kMinSpanMs the span is held at its minimum, so a higher zoom would not narrow the
  // view.
  const double cap =
      std::min<double>({up_to_a_tenth(kDensestRoom / kDensestOnsetMs * total / width), kMaxZoom,
                        total / static_cast<double>(kMinSpanMs)});
  const double zoom = up_to_a_tenth(density * total / width);
  // The cap can fall below 1 on a short axis: 1000 ms on 800 points gives 0.5. Raising it to 1
  // keeps the bounds of std::clamp in order. With no neighbours to separate, density is 0 and the
  // result is kMinZoom.
  return static_cast<float>(std::clamp(zoom, static_cast<double>(kMinZoom), std::max(cap, 1.0)));
}

// At 120 BPM a bar lasts 2000 ms, so a first note at 4300 ms starts the view at 4000.
std::uint64_t first_view_start(const TimelineInput& input) {
  if (input.notes.empty()) return 0;
  std::uint64_t first = UINT64_MAX;
  for (const EditorNote& n : input.notes) first = std::min(first, n.startMs);
  // A NaN tempo fails the comparison and falls back to the default like a missing one.
  const double tempo = input.tempo && *input.tempo > kMinTempo ? *input.tempo : kDefaultTempo;
  const double bar = 60000.0 / tempo * kBeatsPerBar;
  const double bars = std::floor(static_cast<double>(first) / bar);
  // The bar line is rounded as the grid draws it; a first note just before it still
  // starts the view at the bar before.
  const auto line = base::saturating_round<std::uint64_t>(bars * bar);
  return line <= first ? line : base::saturating_round<std::uint64_t>((bars - 1.0) * bar);
}

TimelineLayout timeline_layout(ui::Rect r, const TimelineInput& input) {
  TimelineLayout l;
  const LaneHeights h = lane_heights(r.height(), !input.chords.empty());
  l.full = r;
  l.gutter = {r.min, {r.min.x + kGutterWidth, r.max.y}};
  l.content = {{r.min.x + kGutterWidth, r.min.y}, r.max};
  const float x0 = l.content.min.x, x1 = l.content.max.x;
  const float bar_bottom = r.min.y + h.bar;
  const float wave_bottom = bar_bottom + h.wave;
  const float chord_bottom = wave_bottom + h.chord;
  const float strings_bottom = std::max(r.max.y - h.nav, chord_bottom + kMinStringsHeight);
  l.bar_lane = {{x0, r.min.y}, {x1, bar_bottom}};
  l.wave_lane = {{x0, bar_bottom}, {x1, wave_bottom}};
  l.chord_lane = {{x0, wave_bottom}, {x1, chord_bottom}};
  l.strings = {{x0, chord_bottom}, {x1, strings_bottom}};
  l.nav_lane = {{x0, strings_bottom}, {x1, r.max.y}};
  // At least 4, so row_height never divides by zero and string_count - 1 never wraps.
  // readable_zoom counts rows the same way and has to stay in step.
  l.string_count = input.tuning.string_count() >= 5 ? input.tuning.string_count() : 4;
  l.total_ms = std::max(input.content_end_ms, kMinTotalMs);
  l.view_span_ms = span_for(l.total_ms, clamped_zoom(input.zoom));
  // A scroll past the end is pulled back to the last full view: with a 16000 ms axis and a 4000 ms
  // span, 15000 becomes 12000.
  l.view_start_ms = std::min(input.scroll_ms, l.total_ms - l.view_span_ms);
  return l;
}

std::vector<ChordLaneItem> chord_lane_items(const TimelineLayout& layout,
                                            const TimelineInput& input) {
  const std::optional<KeySignature> key = analyze_harmony(input.chords, input.key);
  return build_chord_lane(input.chords, layout.total_ms, 0.0f, key,
                          input.chord_display == ChordDisplay::Degree, input.playhead_ms);
}

// The subtraction is done in double so that a time before the view gives a negative offset instead
// of wrapping. With 4000 ms shown from 4000 on 800 points, time 5000 lies 200 points into the
// content.
float TimelineLayout::ms_to_x(double t) const {
  const double span = static_cast<double>(std::max<std::uint64_t>(view_span_ms, 1));
  return content.min.x +
         static_cast<float>((t - static_cast<double>(view_start_ms)) / span * content.width());
}

// Inverse of ms_to_x inside the content. The fraction is clamped, so a drag that leaves the canvas
// holds at the first or last visible time rather than running on.
std::uint64_t TimelineLayout::x_to_ms(float x) const {
  const float f = std::clamp((x - content.min.x) / std::max(content.width(), 1.0f), 0.0f, 1.0f);
  const auto offset = base::saturating_round<std::uint64_t>(static_cast<double>(f) * view_span_ms);
  return std::min(base::saturating_add(view_start_ms, offset), total_ms);
}

ui::Rect TimelineLayout::nav_inner() const {
  return {{nav_lane.min.x + kNavMarginX, nav_lane.min.y + kNavMarginY},
          {nav_lane.max.x - kNavMarginX, nav_lane.max.y - kNavMarginY}};
}

// The thumb's width is the visible share of the axis, and its left edge crosses the leftover room
// in proportion to the view start. Because that room is measured after the minimum width is
// applied, a widened thumb still reaches the right end at the last start.
ui::Rect TimelineLayout::nav_thumb_rect() const {
  const ui::Rect inner = nav_inner();
  const float w = std::max(inner.width(), 1.0f);
  const double shown = std::min(1.0, static_cast<double>(view_span_ms) /
                                         static_cast<double>(std::max<std::uint64_t>(total_ms, 1)));
  const float thumb = std::clamp(w * static_cast<float>(shown), std::min(kMinThumbWidth, w), w);
  // A view of the whole axis has nowhere to scroll; the test also prevents a division by zero.
  const double p = view_span_ms >= total_ms
                       ? 0.0
                       : std::min(1.0, static_cast<double>(view_start_ms) /
                                           static_cast<double>(total_ms - view_span_ms));
  const float x0 = inner.min.x + (w - thumb) * static_cast<float>(p);
  return {{x0, inner.min.y}, {x0 + thumb, inner.max.y}};
}

// Uses the same leftover room as nav_thumb_rect, so the two stay inverse to each other. x is the
// thumb's left edge: callers subtract the grab offset or half the thumb first.
std::uint64_t TimelineLayout::nav_x_to_start(float x) const {
  if (view_span_ms >= total_ms) return 0;
  const ui::Rect inner = nav_inner();
  const float room = std::max(inner.width() - nav_thumb_rect().width(), 1.0f);
  const float f = std::clamp((x - inner.min.x) / room, 0.0f, 1.0f);
  return base::saturating_round<std::uint64_t>(static_cast<double>(total_ms - view_span_ms) * f);
}

float TimelineLayout::row_height() const {
  return std::max(strings.height() / static_cast<float>(string_count), kMinRowHeight);
}

std::size_t TimelineLayout::row_at(float y) const {
  if (!(y > strings.min.y)) return 0;
  const auto row = base::saturating_floor<std::size_t>((y - strings.min.y) / row_height());
  return std::min(row, string_count - 1);
}

float TimelineLayout::row_center(std::size_t row) const {
  return strings.min.y + (static_cast<float>(row) + 0.5f) * row_height();
}

ui::Rect TimelineLayout::note_rect(const EditorNote& note) const {
  const float x0 = ms_to_x(static_cast<double>(note.startMs));
  const float x1 = std::max(ms_to_x(static_cast<double>(note.endMs)), x0 + kMinNoteWidth);
  const float cy = row_center(std::min(note.string, string_count - 1));
  // Two points less than the row, within 12 to 22: a 15.5-point row gives 13.5, while an 11-point
  // row gives 12 and blocks on neighbouring rows overlap slightly.
  const float h = std::max(std::min(row_height() - 2.0f, 22.0f), 12.0f);
  return {{x0, cy - h * 0.5f}, {x1, cy + h * 0.5f}};
}

bool TimelineLayout::overlaps_view(const EditorNote& note) const {
  return note.endMs >= view_start_ms && note.startMs <= view_start_ms + view_span_ms;
}

std::optional<WheelIntent> read_wheel_intent(const ui::Response& response) {
  if (response.ctx == nullptr || !response.contains_pointer) return std::nullopt;
  const ui::InputState& in = response.ctx->input();
  // A button held or just released blocks the wheel, so it cannot shift the view under a drag or
  // in the drag's last frame.
  for (int b = 0; b < ui::kPointerButtonCount; ++b)
    if (in.pointer.down[b] || in.pointer.released_now[b]) return std::nullopt;
  // A pinch on a touch screen stands for everything else (never reported on X11).
  double factor = 1.0;
  double pan = 0.0;
  for (const ui::Event& e : in.events) {
    if (e.kind == ui::EventKind::zoom) {
      if (std::isfinite(e.zoom) && e.zoom > 0.0f) factor *= e.zoom;
      continue;
    }
    if (e.kind != ui::EventKind::wheel || e.wheel_phase != ui::WheelPhase::moving) continue;
    const double unit = e.wheel_unit == ui::WheelUnit::point ? 1.0
                        : e.wheel_unit == ui::WheelUnit::line
                            ? std::max(ui::kLineScrollPoints, 1.0f)
                            : response.rect.height();
    const double dx = e.delta.x * unit, dy = e.delta.y * unit;
    // Each event is limited on its own: twelve lines multiply the zoom by 1.18^12, about 7.3.
    const double lines =
        std::clamp(dy / std::max(ui::kLineScrollPoints, 1.0f), -kMaxWheelLines, kMaxWheelLines);
    if (e.modifiers.ctrl) {
      factor *= std::pow(kZoomPerLine, lines);
    } else if (e.modifiers.shift) {
      pan += dx + dy;
    } else if (std::abs(dx) > std::abs(dy)) {
      pan += dx;
    } else {
      factor *= std::pow(kZoomPerLine, lines);
    }
  }
  if (factor != 1.0) return WheelIntent{WheelIntent::Kind::Zoom, static_cast<float>(factor)};
  if (pan != 0.0) return WheelIntent{WheelIntent::Kind::Pan, static_cast<float>(pan)};
  return std::nullopt;
}

void apply_wheel_intent(const WheelIntent& intent, const TimelineLayout& l,
                        const TimelineInput& input, std::optional<float> anchor_x,
                        std::vector<EditorCommand>& commands) {
  const double width = std::max(l.content.width(), 1.0f);
  const std::uint64_t last_start = l.total_ms - l.view_span_ms;
  if (intent.kind == WheelIntent::Kind::Pan) {
    // The minus sign makes a positive distance show earlier times: 50 points over a 4000 ms span
    // on 800 points is 250 ms, times 1.6, so the view starts 400 ms earlier.
    const double moved =
        std::round(intent.value * static_cast<double>(l.view_span_ms) / width * -kPanSpeed);
    const double start = std::clamp(static_cast<double>(l.view_start_ms) + moved, 0.0,
                                    static_cast<double>(last_start));
    const auto next = base::saturating_cast<std::uint64_t>(start);
    if (next != l.view_start_ms) commands.push_back(edit::SetScroll{next});
    return;
  }
  const float z = clamped_zoom(input.zoom);
  const float next_zoom = clamped_zoom(z * intent.value);
  if (std::abs(next_zoom - z) <= kZoomEpsilon) return;
  const float anchor = anchor_x.value_or(l.content.center().x);
  // The anchor's fraction of the width gives both the time under it and the new start, so that
  // time stays in place. From start 4000 and span 4000 with f = 0.25 the time is 5000; going from
  // zoom 4 to 8 halves the span to 2000, and the start becomes 5000 - 500 = 4500.
  const double f = std::clamp((anchor - l.content.min.x) / width, 0.0, 1.0);
  const std::uint64_t at =
      std::min(base::saturating_add(l.view_start_ms,
                                    base::saturating_round<std::uint64_t>(l.view_span_ms * f)),
               l.total_ms);
  const std::uint64_t span =
      std::max(base::saturating_round<std::uint64_t>(static_cast<double>(l.total_ms) / next_zoom),
               kMinSpanMs);
  // Near the ends of the axis these limits win and the anchored time drifts from the pointer.
  const std::uint64_t start = std::min(
      sub_floor0(l.total_ms, span),
      sub_floor0(at, base::saturating_round<std::uint64_t>(static_cast<double>(span) * f)));
  commands.push_back(edit::SetZoom{next_zoom});
  commands.push_back(edit::SetScroll{start});
}

// Layout comes first, then wheel, gestures, painting and menu. Commands are only queued here, so
// the whole frame uses one layout, while hover and drag changes made by the gestures are painted
// at once.
void timeline_canvas(ui::Ui& ui, const TimelineFrame& frame, TimelineInteraction& interaction,
                     std::vector<EditorCommand>& commands, float height) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ui::Vec2 size{std::max(ui.available_size().x, kMinCanvasWidth),
                      std::max(height, kMinCanvasHeight)};
  const ui::Response response = ui.allocate_response(size, ui::Sense::click_and_drag());
  // A new session opens at the zoom where its fret boxes stand apart, from the bar of
  // its first note. The deck's readout and the piano roll drew this frame at the old
  // zoom: one more frame shows them the new one.
  std::optional<TimelineInput> first;
  if (frame.input.first_view) {
    first = frame.input;
    first->first_view = false;
    first->zoom = readable_zoom(frame.input, response.rect.width() - kGutterWidth);
    first->scroll_ms = first_view_start(frame.input);
  }
  const TimelineInput& input = first ? *first : frame.input;
  const TimelineLayout layout = timeline_layout(response.rect, input);
  if (first) {
    commands.push_back(edit::ShowFirstView{first->zoom, layout.view_start_ms});
    // The layout may have pulled the start back from the end of the axis. input refers to *first,
    // so this makes the values passed on in shown match what the layout used.
    first->scroll_ms = layout.view_start_ms;
    ui.ctx().request_repaint();
  }
  const TimelineFrame shown{input, frame.selection, frame.locale, frame.accepts_input};
  if (frame.accepts_input && response.hovered) {
    if (const auto intent = read_wheel_intent(response)) {
      const ui::LayerTransform to_layer = ui.ctx().layer_transform(response.layer);
      std::optional<float> anchor;
      if (const auto pos = ui.ctx().input().pointer.pos; pos && response.contains_pointer)
        anchor = to_layer.invert(*pos).x;
      apply_wheel_intent(*intent, layout, input, anchor, commands);
    }
  }
  timeline_gestures(ui, response, layout, shown, interaction, commands);
  if (ui.is_visible() && ui.clip_rect().intersects(response.rect))
    paint_timeline(ui.painter(), layout, shown, interaction, theme);
  show_note_context_menu(ui, shown, interaction, commands);
}

}  // namespace grumbolt
