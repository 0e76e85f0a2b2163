// The Groove Grid's geometry, following rule, lane header, painting and view. The
// pointer input is in gridinput.cpp.

#include "views/workspace/grid.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "views/score/paint/score_paint.h"
#include "views/shell/catalog.h"
#include "views/workspace/gridinput.h"

namespace zephyne::workspace {
namespace {

namespace cmd = editor::cmd;
using onset::DrumPiece;

constexpr float kHeaderGap = 2.0f;
constexpr float kMinViewWidth = 220.0f;
// Zoom scales this width, but grid_geometry holds the result between 92 and 320, so the ends of
// the zoom range have no further effect: at zoom 0.5 a measure would be 78 points wide and becomes
// 92, at 2.5 it would be 390 and becomes 320.
constexpr float kBaseMeasureWidth = 156.0f;
constexpr float kMinMeasureWidth = 92.0f;
constexpr float kMaxMeasureWidth = 320.0f;
// At this height the ruler takes 20, the gap 4 and the velocity lane its minimum of 28, which
// leaves 112 for the lanes, just above their own minimum of 110.
constexpr float kMinUsableHeight = 164.0f;
constexpr float kVelocityShare = 0.16f;
constexpr float kMinVelocityHeight = 28.0f;
constexpr float kMaxVelocityHeight = 62.0f;
constexpr float kMinLanesHeight = 110.0f;
constexpr float kVelocityLabelSize = 8.5f;  // points
constexpr float kZoomEpsilon = 0.005f;
constexpr float kPlayingAt = 0.28f;  // the playhead's place in the view while playing
constexpr float kJumpAt = 0.3f;      // and where a jump puts it otherwise
constexpr float kFlashSeconds = 0.14f;
constexpr double kRecentHitMs = 120.0;
constexpr float kLaneTint = 0.26f;
constexpr float kUserScrollSlack = 2.0f;
constexpr float kPanSlack = 0.5f;
constexpr ui::Color32 kStripe = ui::Color32::from_rgb(0x94, 0xA3, 0xB8);
constexpr std::uint8_t kStripeAlphaLight = 14;
constexpr std::uint8_t kStripeAlphaDark = 10;

ui::Color32 with_opacity(ui::Color32 c, std::uint8_t alpha) {
  return c.multiply(static_cast<float>(alpha) / 255.0f);
}

ui::Color32 piece_colour(DrumPiece piece, const ostrel::Theme& theme) {
  return score::piece_color(piece, theme.dark);
}

// The floor keeps soft hits visible: velocities 0 to 19 all give 0.15, 64 gives about 0.5 and 127
// gives 1. velocity_stem_at in gridinput.cpp repeats this clamp to find the stem tops, so the two
// must change together.
float velocity_share(std::uint8_t velocity) {
  return std::clamp(static_cast<float>(velocity) / 127.0f, 0.15f, 1.0f);
}

// The measure lines, labels, beat lines and step lines of the measures in the clip.
void paint_measures(const ui::Painter& p, const GridPaint& f, float left, float top) {
  const GridGeometry& g = *f.geometry;
  const ostrel::Theme& t = f.theme;
  const float mw = g.measure_width;
  // The clip's offset from the content's left edge, divided by the measure width, gives the
  // visible measures. With 156-point measures and a clip from 200 to 700, first is 1 and last is
  // 6, so the labels run from Bar 2 to Bar 6. The maximum with 0 keeps the index from going
  // negative.
  const auto first =
      static_cast<std::int64_t>(std::max(std::floor((f.clip.min.x - left) / mw), 0.0f));
  const auto last = std::min(static_cast<std::int64_t>(g.shown_measures),
                             static_cast<std::int64_t>(std::ceil((f.clip.max.x - left) / mw)) + 1);
  const float lanes_top = top + g.lanes_top();
  const float lanes_bottom = top + g.lanes_bottom();
  // A numerator of 0 counts as one beat, which keeps the divisions by n below defined.
  const int n = std::max<int>(g.numerator, 1);
  const float step_width = mw / static_cast<float>(std::max<std::uint64_t>(g.steps_per_measure, 1));
  // Step lines appear only when the grid is finer than the beats and the lines stand at least 8
  // points apart. Sixteen steps in a 156-point measure are 9.75 apart and are drawn; in a 92-point
  // measure they are 5.75 apart and are left out.
  const bool steps = g.steps_per_measure > static_cast<std::uint64_t>(n) && step_width >= 8.0f;
  for (std::int64_t m = first; m < last; ++m) {
    const float x = left + static_cast<float>(m) * mw;
    p.line_segment({x, top}, {x, f.canvas.max.y}, ui::Stroke{1.1f, t.border});
    p.text({x + 5.0f, top + 4.0f}, ui::Align2::left_top(), fmt::format("Bar {}", m + 1),
           ui::FontId{9.5f, "monospace"}, t.text_muted);
    // Starts at 1 because the measure line already marks the first beat. Beat lines run on through
    // the velocity lane, while step lines stop at the bottom of the lanes.
    for (int k = 1; k < n; ++k) {
      const float bx = x + static_cast<float>(k) * mw / static_cast<float>(n);
      p.line_segment({bx, lanes_top}, {bx, f.canvas.max.y},
                     ui::Stroke{0.9f, t.border.multiply(0.45f)});
    }
    if (!steps) continue;
    for (std::uint64_t k = 1; k < g.steps_per_measure; ++k) {
      const float sx = x + static_cast<float>(k) * step_width;
      // Finds the beat nearest to this step. A step within 1.2 points of it is skipped, so that a
      // faint step line is not laid over the beat line: with 16 steps in 4 beats, steps 4, 8 and
      // 12 drop out.
      const float beat = std::round((sx - x) / (mw / static_cast<float>(n)));
      if (std::abs(sx - (x + beat * mw / static_cast<float>(n))) <= 1.2f) continue;
      p.line_segment({sx, lanes_top}, {sx, lanes_bottom},
                     ui::Stroke{0.6f, t.border.multiply(0.22f)});
    }
  }
}

void paint_hit(const ui::Painter& p, const GridPaint& f, const onset::DrumScoreEvent& e, float x,
               float top) {
  const GridGeometry& g = *f.geometry;
  const ostrel::Theme& t = f.theme;
  const bool selected =
      std::find(f.selection.begin(), f.selection.end(), e.id) != f.selection.end();
  const ui::Color32 colour = piece_colour(e.piece, t);
  // The centre of the piece's lane. grid_hit_at computes the same centre in canvas coordinates, so
  // moving the diamonds here without changing it there would shift them away from where they can
  // be grabbed.
  const float y =
      top + g.lanes_top() + (static_cast<float>(lane_of(e.piece)) + 0.5f) * g.lane_height;
  const float s = diamond_half_size(e.velocity, g.lane_height);
  const bool ghost = e.articulation == onset::Articulation::ghost;
  p.polygon({{x, y - s}, {x + s, y}, {x, y + s}, {x - s, y}},
            colour.multiply(ghost ? 0.45f : 0.88f),
            selected ? ui::Stroke{2.0f, t.text} : ui::Stroke{1.0f, colour});
  // Stems stand 3 points above the canvas bottom. This has to equal kStemFloor in gridinput.cpp,
  // which turns a pointer height back into a velocity.
  const float bottom = f.canvas.max.y - 3.0f;
  const float stem_top = bottom - velocity_stem_length(e.velocity, g.velocity_height);
  p.line_segment({x, bottom}, {x, stem_top},
                 selected ? ui::Stroke{2.5f, t.accent} : ui::Stroke{1.6f, colour.multiply(0.85f)});
  p.circle({x, stem_top}, selected ? 3.2f : 2.3f, selected ? t.text : colour, ui::Stroke{});
}

// Draws the dragged hits where they would land, over the hits at their old places, since the score
// does not change until the drag ends. The time clamp and the call to dragged_piece match
// finish_drag, so the preview and the resulting MoveHits agree.
void paint_drag_preview(const ui::Painter& p, const GridPaint& f, float left, float top) {
  const GridGeometry& g = *f.geometry;
  const score::HitDrag& drag = f.drag->hits;
  const float s = std::max(0.92f * std::min(0.34f * g.lane_height, 7.5f), 4.5f);
  for (const score::HitDrag::Item& item : drag.items) {
    // Stays empty when the dragged id is no longer in the score; dragged_piece then has to settle
    // the lane without it.
    std::optional<DrumPiece> own;
    for (const onset::DrumScoreEvent& e : f.score->events)
      if (e.id == item.id) own = e.piece;
    const DrumPiece piece = score::dragged_piece(drag, own);
    const double t = std::clamp(
        static_cast<double>(item.time_ms) + static_cast<double>(drag.offset_ms), 0.0, g.shown_ms);
    const float x = left + g.x_of(t);
    const float y =
        top + g.lanes_top() + (static_cast<float>(lane_of(piece)) + 0.5f) * g.lane_height;
    p.polygon({{x, y - s}, {x + s, y}, {x, y + s}, {x - s, y}},
              piece_colour(piece, f.theme).multiply(0.35f), ui::Stroke{1.8f, f.theme.accent});
  }
}

void paint_playhead(const ui::Painter& p, const GridPaint& f, float left, float top) {
  const float x = left + f.geometry->x_of(static_cast<double>(f.playhead));
  // The marker on the ruler reaches 5.5 points to either side, so the 8-point margin keeps it
  // drawn until it has left the clip completely.
  if (x < f.clip.min.x - 8.0f || x > f.clip.max.x + 8.0f) return;
  const ui::Color32 a = f.theme.accent;
  p.line_segment({x, top}, {x, f.canvas.max.y}, ui::Stroke{4.0f, a.multiply(0.22f)});
  p.line_segment({x, top}, {x, f.canvas.max.y}, ui::Stroke{1.5f, a});
  p.polygon({{x - 5.5f, top + 2.0f}, {x + 5.5f, top + 2.0f}, {x, top + 10.5f}}, a, ui::Stroke{});
}

// A grabbing hand while panning or moving hits; over the ruler a sideways arrow (it
// seeks), over a hit an open hand.
void grid_cursor(ui::Ui& ui, const ui::Response& canvas, const GridPointer& pointer,
                 const onset::DrumScore& score, const GridGeometry& g, const GridViewState& state) {
  ui::Context& ctx = ui.ctx();
  // Tested before the hover check, so the grabbing hand stays while a pan or a drag carries the
  // pointer off the canvas.
  if (pointer.panning || (state.drag && state.drag->moved)) {
    ctx.set_cursor_icon(ui::CursorIcon::grabbing);
    return;
  }
  if (!canvas.hovered || !pointer.gesture.point) return;
  // The point is relative to the canvas corner, so it compares directly with the geometry's y
  // values, without the screen offset the painting code adds.
  const ui::Vec2 p = *pointer.gesture.point;
  if (p.y < g.lanes_top())
    ctx.set_cursor_icon(ui::CursorIcon::resize_horizontal);
  else if (grid_hit_at(score, g, p))
    ctx.set_cursor_icon(ui::CursorIcon::grab);
}

}  // namespace

std::size_t lane_of(DrumPiece piece) noexcept {
  for (std::size_t i = 0; i < kLaneOrder.size(); ++i)
    if (kLaneOrder[i] == piece) return i;
  // A piece missing from kLaneOrder falls back to the top row, so the result is a valid row index
  // in any case.
  return 0;
}

// Times outside the shown range land on the content's edges. With 8000 ms shown over 624 points,
// 3000 ms is a share of 0.375 and lies at x = 234. A shown length of 0 maps all times to 0 instead
// of dividing by it.
float GridGeometry::x_of(double ms) const noexcept {
  const double share = shown_ms > 0.0 ? std::clamp(ms / shown_ms, 0.0, 1.0) : 0.0;
  return static_cast<float>(share) * content_width;
}

// The inverse of x_of within the content. An x beyond either edge gives 0 or shown_ms, so a
// pointer dragged outside still yields a usable time.
double GridGeometry::time_at(float x) const noexcept {
  const float share = content_width > 0.0f ? std::clamp(x / content_width, 0.0f, 1.0f) : 0.0f;
  return static_cast<double>(share) * shown_ms;
}

// With 125 ms steps, 190 ms is 1.52 steps, rounds to 2 and gives 250. The upper limit keeps a
// result inside the last measure: with 8000 ms shown, 7990 rounds up to 8000 and comes back as
// 7999. The cast drops any fraction of a millisecond. step_ms must not be 0, which grid_geometry
// ensures.
std::uint64_t GridGeometry::snapped(double ms) const noexcept {
  const double steps = std::round(std::max(ms, 0.0) / step_ms);
  return static_cast<std::uint64_t>(
      std::clamp(steps * step_ms, 0.0, std::max(shown_ms - 1.0, 0.0)));
}

// Works out widths before heights: the measure width decides whether the content scrolls, and only
// then is it known whether a scroll bar takes height from the lanes. Nothing in the widths depends
// on the height, so one pass is enough.
GridGeometry grid_geometry(const onset::DrumScore& score, QuantizeGrid grid, ui::Vec2 available,
                           float zoom, float scroll_bar) {
  GridGeometry g;
  // The floor of 1 ms keeps the divisions by measure_ms below defined.
  g.measure_ms = std::max(score.bar_ms(), 1.0);
  const auto by_length =
      static_cast<std::uint64_t>(std::ceil(static_cast<double>(score.durationMs) / g.measure_ms));
  // Takes the longer of the sounding length and the score's own bar count, and at least one
  // measure. A score of 8500 ms with 2000 ms measures needs 5, even if it counts only 4 bars.
  g.shown_measures = std::max<std::uint64_t>({by_length, score.bar_count(), 1});
  g.shown_ms = static_cast<double>(g.shown_measures) * g.measure_ms;
  g.step_ms = std::max(score.ms_per_beat() / steps_per_beat(grid), 1.0);
  // For 2000 ms measures and 125 ms steps this is 16. It is rounded to a whole number and used for
  // drawing lines; snapping works from step_ms.
  g.steps_per_measure = std::max<std::uint64_t>(
      static_cast<std::uint64_t>(std::llround(g.measure_ms / g.step_ms)), 1);
  g.numerator = score.timeSignature.numerator;
  g.view_width = std::max(available.x - kLaneHeaderWidth - kHeaderGap, kMinViewWidth);
  // std::clamp would let a NaN zoom through and spoil the widths after it, so a zoom that is not
  // finite counts as 1.
  const float z = std::isfinite(zoom) ? std::clamp(zoom, kGridZoomMin, kGridZoomMax) : 1.0f;
  // Short scores are stretched to fill the view, even past the maximum width: two measures in a
  // 900-point view become 450 each, whatever the zoom.
  g.measure_width = std::max(std::clamp(kBaseMeasureWidth * z, kMinMeasureWidth, kMaxMeasureWidth),
                             g.view_width / static_cast<float>(g.shown_measures));
  g.content_width = g.measure_width * static_cast<float>(g.shown_measures);
  // The one-point slack absorbs float rounding when the measures were stretched to fit exactly;
  // without it a scroll bar could appear for content that fits.
  g.scrolls = g.view_width + 1.0f < g.content_width;
  g.usable_height = std::max(available.y - (g.scrolls ? scroll_bar : 0.0f), kMinUsableHeight);
  g.velocity_height =
      std::clamp(kVelocityShare * g.usable_height, kMinVelocityHeight, kMaxVelocityHeight);
  g.lane_height =
      std::max(g.usable_height - kRulerHeight - kVelocityGap - g.velocity_height, kMinLanesHeight) /
      static_cast<float>(kGridLanes);
  return g;
}

float velocity_label_y(float line_y, float lane_bottom, float visible_bottom) noexcept {
  // Half the upper-case label's height and half a point of air.
  const float half = kVelocityLabelSize * 0.5f + 0.5f;
  // The middle of the velocity lane is used unless the visible bottom cuts into the label. With
  // the rule at 300 and the lane's end at 360 the centre is 330. If only 320 is visible the label
  // rises to 315.25; if only 302 is visible it stops at 304.75, just under the rule, and is partly
  // cut.
  const float centre = (line_y + lane_bottom) / 2.0f;
  if (!(visible_bottom - half < centre)) return centre;
  return std::max(visible_bottom - half, line_y + half);
}

float diamond_half_size(std::uint8_t velocity, float lane_height) noexcept {
  // Full velocity gives 6.6 points and the 0.15 floor gives 4.05, before the lane bound applies.
  // In the lowest lanes, 11.2 points high, the bound is about 3.8, so all hits there have the same
  // size.
  return std::min(3.0f * velocity_share(velocity) + 3.6f, std::min(0.34f * lane_height, 7.5f));
}

float velocity_stem_length(std::uint8_t velocity, float velocity_height) noexcept {
  // Of the 8 points held back, 3 lie below the stem, and the rest leave room above it for the dot
  // at its tip. kStemSpan in gridinput.cpp has to stay equal to this 8.
  return velocity_share(velocity) * (velocity_height - 8.0f);
}

std::optional<float> follow_scroll(const GridGeometry& g, const GridViewState& state,
                                   std::uint64_t playhead, bool playing) {
  const float w = g.view_width;
  const float most = std::max(g.content_width - w, 0.0f);
  const float r = g.x_of(static_cast<double>(playhead));
  // During playback the playhead stays at 28% of the view while the content moves: in an 800-point
  // view, a playhead at x = 1000 gives a scroll of 776. Before x = 224 the clamp holds the scroll
  // at 0, and near the end it holds it at the maximum, so there the playhead itself travels.
  if (playing) {
    if (state.user_scrolled) return std::nullopt;
    return std::clamp(r - kPlayingAt * w, 0.0f, most);
  }
  // When stopped, only a playhead that has changed since the last frame may scroll the view, so
  // the user can scroll away from a resting one. On the first frame last_playhead is empty and
  // counts as changed.
  if (state.last_playhead == playhead) return std::nullopt;
  // A jump that lands well inside the view does not scroll. In an 800-point view the margin is 64
  // (a tenth would be 80), and a playhead nearer to an edge, or outside, is brought to 30% of the
  // width.
  const float margin = std::clamp(0.1f * w, 20.0f, 64.0f);
  if (r >= state.scroll + margin && r <= state.scroll + w - margin) return std::nullopt;
  return std::clamp(r - kJumpAt * w, 0.0f, most);
}

// Paints from back to front: fills and stripes, measure lines, hits, the drag preview and the
// playhead last. The velocity lane's fill has to come before paint_measures, whose lines run
// through it to the canvas bottom.
void paint_groove_grid(const ui::Painter& p, const GridPaint& f) {
  const GridGeometry& g = *f.geometry;
  const ostrel::Theme& t = f.theme;
  const float left = f.canvas.min.x;
  const float top = f.canvas.min.y;
  p.rect_filled({{left, top}, {f.canvas.max.x, top + kRulerHeight}}, {}, t.background);
  p.line_segment({f.clip.min.x, top + kRulerHeight}, {f.clip.max.x, top + kRulerHeight},
                 ui::Stroke{1.0f, t.border});
  const ui::Color32 stripe = with_opacity(kStripe, t.dark ? kStripeAlphaDark : kStripeAlphaLight);
  for (std::size_t row = 0; row < kGridLanes; ++row) {
    const float y0 = top + g.lanes_top() + static_cast<float>(row) * g.lane_height;
    if (row % 2 == 1)
      p.rect_filled({{f.clip.min.x, y0}, {f.clip.max.x, y0 + g.lane_height}}, {}, stripe);
    p.line_segment({f.clip.min.x, y0 + g.lane_height}, {f.clip.max.x, y0 + g.lane_height},
                   ui::Stroke{0.8f, t.border.multiply(0.4f)});
  }
  const float vel_top = top + g.velocity_top();
  p.rect_filled({{f.clip.min.x, vel_top}, {f.clip.max.x, f.canvas.max.y}}, {},
                t.background.multiply(0.92f));
  p.line_segment({f.clip.min.x, vel_top}, {f.clip.max.x, vel_top}, ui::Stroke{1.0f, t.border});
  paint_measures(p, f, left, top);
  // Widens the clip by 16 points on both sides before turning it into times. A diamond is at most
  // 7.5 points to a side, so a hit whose centre is just outside still shows its visible part.
  const double from = g.time_at(f.clip.min.x - 16.0f - left);
  const double to = g.time_at(f.clip.max.x + 16.0f - left);
  for (const onset::DrumScoreEvent& e : f.score->events) {
    const auto ms = static_cast<double>(e.timestampMs);
    if (ms < from || ms > to) continue;
    paint_hit(p, f, e, left + g.x_of(ms), top);
  }
  if (f.drag != nullptr && f.drag->moved) paint_drag_preview(p, f, left, top);
  paint_playhead(p, f, left, top);
}

void grid_lane_header(ui::Ui& ui, const GridFrame& frame, GridViewState& state,
                      const GridGeometry& g, std::vector<editor::EditorCommand>& out) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ui::Rect column = ui.allocate_space({kLaneHeaderWidth, ui.available_size().y});
  const ui::Painter& p = ui.painter();
  p.rect_filled(column, {}, theme.background);
  p.line_segment({column.max.x - 0.5f, column.min.y}, {column.max.x - 0.5f, column.max.y},
                 ui::Stroke{1.0f, theme.border});
  const DrumSession& s = *frame.session;
  const double now = ui.ctx().input().time;
  // Lanes light up for pieces hit in the last 120 ms before the playhead, and only during
  // playback; a stopped playhead resting on a hit lights nothing.
  const std::vector<DrumPiece> recent =
      s.playing ? s.recent_pieces(s.playhead, static_cast<std::uint64_t>(kRecentHitMs))
                : std::vector<DrumPiece>{};
  for (std::size_t row = 0; row < kGridLanes; ++row) {
    const DrumPiece piece = kLaneOrder[row];
    const ui::Rect band{{column.min.x, column.min.y + g.lanes_top() + row * g.lane_height},
                        {column.min.x + kLaneHeaderWidth - 1.0f,
                         column.min.y + g.lanes_top() + (row + 1) * g.lane_height}};
    const bool clicked_last = state.flash_piece == piece && now < state.flash_until;
    const bool lit = clicked_last || std::find(recent.begin(), recent.end(), piece) != recent.end();
    // The animation is keyed by row, so a lane fades independently of the others.
    const float glow = ui.ctx().animate_value(ui.make_id(fmt::format("zephyne-lane-glow-{}", row)),
                                              lit ? 1.0f : 0.0f, kFlashSeconds);
    const ui::Color32 colour = piece_colour(piece, theme);
    // A lit lane gets the full tint at once, because the larger of the glow and 1 is used; the
    // animated value matters only after lit turns false, when it fades the tint out until 0.05.
    if (lit || glow > 0.05f)
      p.rect_filled(band, {},
                    ostrel::mix_colors(theme.background, colour,
                                       std::max(glow, lit ? 1.0f : 0.0f) * kLaneTint));
    p.line_segment({band.min.x, band.max.y}, {band.max.x, band.max.y},
                   ui::Stroke{0.8f, theme.border.multiply(0.45f)});
    p.circle({band.min.x + 9.0f, band.center().y}, 2.8f, colour, ui::Stroke{});
    const onset::DrumPieceInfo& info = onset::piece_info(piece);
    const ui::FontId name_font{g.lane_height < 20.0f ? 9.5f : 10.5f, "proportional"};
    // Cuts the name at 80 points so that a long translation cannot run into the lane code at the
    // right. Intersecting with the current clip keeps the text inside a pane that is itself cut
    // off.
    const ui::Painter clipped = p.with_clip_rect(ui::Rect{
        {band.min.x + 16.0f, band.min.y},
        {band.min.x + 96.0f, band.max.y}}.intersect(p.clip_rect()));
    clipped.text({band.min.x + 16.0f, band.center().y},
                 ui::Align2{ui::Align::min, ui::Align::center},
                 zephyne_text(frame.language, info.label_key), name_font,
                 lit ? theme.text : theme.text_muted);
    p.text({band.min.x + 117.0f, band.center().y}, ui::Align2{ui::Align::max, ui::Align::center},
           info.lane_code, ui::FontId{8.5f, "monospace"}, colour);
    const ui::Response r =
        ui.interact(band, ui.make_id(fmt::format("zephyne-lane-{}", row)), ui::Sense::click_only());
    if (r.clicked()) {
      state.flash_piece = piece;
      state.flash_until = now + kFlashSeconds;
      // The pen is changed at once as well as through the command, so canvas input handled later
      // in this frame already uses the new piece.
      frame.edit.pen->piece = piece;
      out.push_back(cmd::SetPen{piece, frame.edit.pen->articulation, frame.edit.pen->velocity});
    }
    r.widget_info([&] {
      ui::WidgetInfo info_out;
      info_out.kind = ui::Role::button;
      info_out.label = std::string(zephyne_text(frame.language, info.label_key));
      return info_out;
    });
  }
  // Keeps frames coming until the flash has run out, so its end does not have to wait for some
  // other input.
  if (state.flash_piece && now < state.flash_until) ui.ctx().request_repaint();
  const float line_y = column.min.y + g.lanes_bottom() + kVelocityGap;
  p.line_segment({column.min.x, line_y}, {column.max.x, line_y}, ui::Stroke{1.0f, theme.border});
  const float label_y = velocity_label_y(line_y, column.max.y, p.clip_rect().max.y);
  p.text({column.center().x, label_y}, ui::Align2::center_center(),
         zephyne_text(frame.language, "grid.velocity"), ui::FontId{kVelocityLabelSize, "monospace"},
         theme.text_muted);
}

void groove_grid_view(ui::Ui& ui, const GridFrame& frame, GridViewState& state,
                      std::vector<editor::EditorCommand>& out) {
  const DrumSession& s = *frame.session;
  // Stands in while the session has no score, so the grid still draws and takes input. It has to
  // live as long as this call, since score may refer to it.
  const onset::DrumScore placeholder =
      editor::host_blank_score("Untitled Groove", frame.host_clock, 8);
  const onset::DrumScore& score = s.score ? *s.score : placeholder;
  const ui::Rect area{ui.cursor(), ui.cursor() + ui.available_size()};
  ui::InputState& input = ui.ctx().input_mut();
  const float factor = input.zoom_delta();
  // Zooms only with the pointer over the grid, and consumes the zoom so that nothing handled later
  // applies it again. This comes before grid_geometry, so the new width shows in the same frame.
  if (input.pointer.pos && area.contains(*input.pointer.pos) &&
      std::abs(factor - 1.0f) > kZoomEpsilon) {
    state.zoom = std::clamp(state.zoom * factor, kGridZoomMin, kGridZoomMax);
    input.consume_zoom();
  }
  const ui::ScrollStyle& bar = ui.style().spacing.scroll;
  const GridGeometry g = grid_geometry(score, s.options.quantize_grid(), area.size(), state.zoom,
                                       bar.bar_width + bar.bar_inner_margin);
  std::optional<float> set_offset;
  // Following pauses during a press, a scrub or a drag; otherwise the content would slide under
  // the pointer and change the time it points at.
  if (g.scrolls && frame.follow && !state.scrubbing && !state.press.origin && !state.drag)
    set_offset = follow_scroll(g, state, s.playhead, s.playing);
  // Has to follow the call to follow_scroll, which compares against the previous frame's value. It
  // is updated even while following is paused, so a jump made during a drag is not chased
  // afterwards.
  state.last_playhead = s.playhead;
  // Stopping forgets the user's scrolling, so the next playback follows the playhead again.
  if (!s.playing) state.user_scrolled = false;
  if (set_offset) {
    state.scroll = *set_offset;
    state.pending_scroll = *set_offset;
  }

  const float bar_height = g.scrolls ? bar.bar_width + bar.bar_inner_margin : 0.0f;
  // The header is as high as the canvas without the scroll bar and starts at the same top, so its
  // rows line up with the lanes.
  const ui::Rect header_rect{area.min,
                             {area.min.x + kLaneHeaderWidth, area.min.y + g.usable_height}};
  const ui::Rect view_rect{
      {header_rect.max.x + kHeaderGap, area.min.y},
      {header_rect.max.x + kHeaderGap + g.view_width, area.min.y + g.usable_height + bar_height}};
  ui::Ui header = ui.child(header_rect, ui::Layout::top_down(), "zephyne-grid-header");
  grid_lane_header(header, frame, state, g, out);
  ui::Ui view = ui.child(view_rect, ui::Layout::top_down(), "zephyne-grid-view");
  view.set_clip_rect(view_rect.intersect(ui.clip_rect()));
  ui::ScrollArea scroll = ui::ScrollArea::horizontal().id_salt("zephyne-grid-scroll");
  // Only an offset the view chose itself is handed over: the wheel and the bar move the
  // area in every other frame.
  if (state.pending_scroll)
    scroll.scroll_offset({*std::exchange(state.pending_scroll, std::nullopt), 0.0f});
  // Filled inside the scroll area's callback but applied after it, because the area has already
  // placed its content for this frame.
  float pan = 0.0f;
  const ui::ScrollAreaOutput shown = scroll.show(view, [&](ui::Ui& content) {
    const ui::Rect canvas = content.allocate_space({g.content_width, g.usable_height});
    const ui::Response r = content.interact(canvas, content.make_id("zephyne-grid-canvas"),
                                            ui::Sense::click_and_drag());
    const GridPointer pointer = read_grid_pointer(content, r, canvas.min, state.press);
    // Input runs before painting, so a changed selection, a started drag or a finished one shows
    // in this frame. The pointer to state.drag below is taken afterwards for the same reason: the
    // call may create or reset the drag.
    pan = groove_grid_input(pointer, score, g, g.usable_height, state, frame.edit, out);
    grid_cursor(content, r, pointer, score, g, state);
    const GridPaint paint{canvas,
                          content.clip_rect().intersect(canvas),
                          &g,
                          &score,
                          *frame.edit.selection,
                          state.drag ? &*state.drag : nullptr,
                          s.playhead,
                          ostrel::Theme::for_ui(content)};
    paint_groove_grid(content.painter(), paint);
  });
  ui.allocate_space({area.width(), std::max(header_rect.height(), view_rect.height())});
  if (std::abs(pan) > kPanSlack && g.scrolls) {
    // Dragging to the right lowers the offset, so the content follows the hand. The new offset is
    // shown in the next frame, hence the repaint request. The early return keeps the last line
    // from overwriting it with the offset this frame still showed.
    state.scroll =
        std::clamp(state.scroll - pan, 0.0f, std::max(g.content_width - g.view_width, 0.0f));
    state.pending_scroll = state.scroll;
    if (s.playing) state.user_scrolled = true;
    ui.ctx().request_repaint();
    return;
  }
  // A change the view did not make itself, while playing, is the user's.
  if (s.playing && !set_offset && std::abs(shown.offset.x - state.scroll) > kUserScrollSlack)
    state.user_scrolled = true;
  state.scroll = shown.offset.x;
}

}  // namespace zephyne::workspace
