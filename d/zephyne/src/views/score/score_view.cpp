/*
 * Runs one frame of the scrolling score canvas: it takes the zoom, lays out the score or a
 * placeholder sheet, decides where to scroll, shows the canvas and reads back the offset the
 * scroll area used. Painting and gestures share the frame's one layout, which comes from the
 * cache. An offset is requested by a new take first, else by the playhead, else by the value left
 * pending in the frame before. Panning and a corrected scroll work through that pending value, so
 * they take effect one frame later. Gestures and the context menu append their edits to the
 * caller's command list.
 */
#include "views/score/score_view.h"

#include <algorithm>
#include <cmath>

#include "ostrel/notation/staff/zoom.h"
#include "ui/containers.h"
#include "views/score/interact/score_context_menu.h"

namespace zephyne::score {
namespace {

constexpr float kMinLayoutWidth = 420.0f;
constexpr float kMaxLayoutWidth = 2600.0f;
constexpr float kMinViewHeight = 180.0f;
constexpr float kViewMargin = 12.0f;   // a system this near the edge counts as out of view
constexpr float kFollowedTop = 36.0f;  // a followed system's top below the view's top
// Points dragged within one frame; at or below this the frame does not pan and goes on to the
// gestures.
constexpr float kPanThreshold = 0.1f;
constexpr float kUserScrollOffset = 1.5f;  // offset moved by hand beyond this
constexpr float kUserScrollWheel = 1.0f;
constexpr std::uint32_t kPlaceholderBars = 8;

// The layout cache's key for the placeholder sheet: negative (a score's revisions are
// not) and different for every host tempo and meter it was laid out in.
std::int64_t placeholder_key(const onset::DrumScore& shown) noexcept {
  // The tempo counts in hundredths of a beat per minute, and each meter number gets its own factor
  // of 256, so the parts stay apart while both numbers are below 256. At 120 bpm in 4/4: (12000 *
  // 256 + 4) * 256 + 4 = 786433028, giving the key -786433029.
  const auto tempo = static_cast<std::int64_t>(std::lround(shown.tempoBpm * 100.0f));
  return -1 -
         ((tempo * 256 + shown.timeSignature.numerator) * 256 + shown.timeSignature.denominator);
}

// A middle drag pans, and so does a primary drag with Alt held; a plain primary drag is left to
// the gestures.
bool panning(const ui::Ui& ui, const ui::Response& canvas) {
  const ui::InputState& in = ui.ctx().input();
  return canvas.dragged_by(ui::PointerButton::middle) ||
         (canvas.dragged_by(ui::PointerButton::primary) && in.modifiers.alt);
}

// The layout pointer is borrowed: score_view holds the shared pointer until the scroll area has
// returned.
struct CanvasFrame {
  const DrumLayout* layout = nullptr;
  bool placeholder = false;
  float view_height = 0.0f;
};

// The canvas inside the scroll area: painting, panning, then the gestures.
void show_canvas(ui::Ui& inner, const DrumSession& session, ScoreViewState& state,
                 const ScoreViewSettings& settings, const CanvasFrame& c,
                 std::vector<editor::EditorCommand>& commands) {
  const DrumLayout& layout = *c.layout;
  // The canvas is at least as tall as the view, so the empty area below a short score still
  // belongs to it and responds to the pointer.
  const ui::Vec2 size{layout.page_width, std::max(layout.content_height, c.view_height)};
  const ui::Response canvas = inner.allocate_response(size, ui::Sense::click_and_drag());
  const ui::Vec2 origin = canvas.rect.min;
  ScoreFrame frame{.origin = origin,
                   .height = size.y,
                   .clip = inner.clip_rect(),
                   .layout = &layout,
                   .session = &session,
                   .language = settings.language,
                   .overlays = overlays_of(state.edit, origin),
                   .palette = settings.palette,
                   .placeholder = c.placeholder};
  paint_score(inner.painter(), frame);
  float pan = 0.0f;
  if (panning(inner, canvas)) {
    // The sheet moves with the pointer: dragging 30 points down gives a pan of -30, which takes an
    // offset of 200 to 170.
    pan = -canvas.drag_delta.y;
    inner.ctx().set_cursor_icon(ui::CursorIcon::grabbing);
  }
  if (std::abs(pan) > kPanThreshold) {
    // With 1000 points of canvas in a 600 point view the offset may reach 400. state.offset still
    // holds the last frame's value here, because score_view updates it after the scroll area
    // returns.
    const float limit = std::max(size.y - c.view_height, 0.0f);
    state.pending_offset = std::clamp(state.offset + pan, 0.0f, limit);
    // Panning during playback stops the following. The return after it keeps the same drag from
    // also reaching the gestures or the menu.
    if (session.playing) state.follow.user_scrolled = true;
    return;
  }
  const GesturePointer pointer = read_canvas_pointer(inner, canvas, origin, state.press);
  const GestureOutcome outcome = score_gestures(pointer, layout, session, state.edit, commands);
  if (outcome != GestureOutcome::none) inner.ctx().request_repaint();
  // A hit written by a double click ends the frame's gestures, menu included.
  if (outcome != GestureOutcome::hit_written)
    score_context_menu(inner, session, state.edit, settings.language, commands);
}

}  // namespace

// Compares the four keys, not the score itself, so a changed score must arrive with another
// revision or the old layout is returned. Callers share ownership: a layout handed out earlier
// survives a rebuild.
std::shared_ptr<const DrumLayout> LayoutCache::get(const onset::DrumScore& score, QuantizeGrid g,
                                                   std::int64_t rev, std::int64_t w,
                                                   std::uint16_t z) {
  if (layout && g == grid && rev == revision && w == width && z == zoom) return layout;
  const LayoutMetrics metrics = LayoutMetrics::make(
      static_cast<float>(w), ostrel::notation::zoom_factor(z), static_cast<std::uint8_t>(g));
  layout = std::make_shared<const DrumLayout>(DrumLayout::build(score, metrics));
  grid = g;
  revision = rev;
  width = w;
  zoom = z;
  return layout;
}

std::optional<float> new_take_offset(const DrumLayout& layout, const DrumSession& session,
                                     FollowState& follow, std::uint64_t take) {
  const bool is_new = follow.take && *follow.take != take;
  // Recorded before the early returns, so one count is answered at most once and the first count
  // seen just sets the baseline.
  follow.take = take;
  if (!is_new || !session.score) return std::nullopt;
  const auto& events = session.score->events;
  // The search does not rely on the events being in time order. A take without hits is shown from
  // time 0.
  const auto first =
      std::min_element(events.begin(), events.end(),
                       [](const auto& a, const auto& b) { return a.timestampMs < b.timestampMs; });
  const auto at = layout.measure_at(first == events.end() ? 0.0 : double(first->timestampMs));
  if (!at) return std::nullopt;
  // Holds follow_offset back until playback starts; without it the next frame could scroll away to
  // the stopped playhead.
  follow.showing_take = true;
  follow.system = at->measure->system;
  follow.playhead = session.playhead;
  return std::max(at->measure->system_top - kFollowedTop, 0.0f);
}

std::optional<float> follow_offset(const DrumLayout& layout, const DrumSession& session,
                                   FollowState& follow, float offset, float view_height,
                                   bool tracking) {
  // The playhead is recorded even when the view stays put, so a move made during a drag does not
  // cause a late jump once the drag ends.
  const std::optional<std::uint64_t> last_playhead = follow.playhead;
  follow.playhead = session.playhead;
  if (session.playing) follow.showing_take = false;
  if (tracking || follow.showing_take) return std::nullopt;
  const auto at = layout.measure_at(static_cast<double>(session.playhead));
  if (!at) return std::nullopt;
  const LayoutMeasure& m = *at->measure;
  // A system must fit inside the margins at both edges. At offset 0 in a 600 point view, one
  // spanning 500 to 640 is out, since 640 > 588, and the target becomes 500 - 36 = 464.
  const bool out_of_view =
      m.system_top < offset + kViewMargin || m.system_bottom > offset + view_height - kViewMargin;
  const float target = std::max(m.system_top - kFollowedTop, 0.0f);
  if (session.playing) {
    // During playback the view moves when the playhead enters another system or its system leaves
    // the view, not on each step within a visible system.
    if (follow.user_scrolled) return std::nullopt;
    if (follow.system == m.system && !out_of_view) return std::nullopt;
    follow.system = m.system;
    return target;
  }
  // While stopped, a playhead that has not moved does not pull the view back, so the user can
  // scroll away from it freely.
  const bool moved = !last_playhead || *last_playhead != session.playhead;
  if (out_of_view && moved) return target;
  return std::nullopt;
}

void score_view(ui::Ui& ui, const DrumSession& session, ScoreViewState& state,
                const ScoreViewSettings& settings, std::vector<editor::EditorCommand>& commands) {
  const ui::Rect area{ui.cursor(), ui.cursor() + ui.available_size()};
  ostrel::notation::zoom_gesture(ui, area, state.zoom);
  state.zoom = ostrel::notation::clamp_zoom(state.zoom);
  const bool placeholder = !session.score;
  const onset::DrumScore shown =
      placeholder
          ? editor::host_blank_score("Untitled Groove", settings.host_clock, kPlaceholderBars)
          : *session.score;
  // Whole points serve as the cache key, so changes of width below one point do not force a new
  // layout. A 300 point panel is laid out at 420 and a 3000 point one at 2600.
  const auto width = static_cast<std::int64_t>(
      std::lround(std::clamp(ui.available_size().x, kMinLayoutWidth, kMaxLayoutWidth)));
  const float view_height = std::max(ui.available_size().y, kMinViewHeight);
  const std::shared_ptr<const DrumLayout> layout = state.cache.get(
      shown, settings.grid,
      placeholder ? placeholder_key(shown) : static_cast<std::int64_t>(session.revision), width,
      state.zoom);
  // A hand scroll holds for one playback: the first stopped frame clears it.
  if (!session.playing) state.follow.user_scrolled = false;
  // Read before this frame's gestures run, so it describes the press, drag or rectangle left by
  // the frame before.
  const bool tracking = state.press.origin || state.edit.drag || state.edit.rect;
  std::optional<float> scrolled_to = new_take_offset(*layout, session, state.follow, settings.take);
  if (!scrolled_to && !placeholder && settings.follow_playhead)
    scrolled_to =
        follow_offset(*layout, session, state.follow, state.offset, view_height, tracking);
  std::optional<float> shown_offset = scrolled_to ? scrolled_to : state.pending_offset;
  // Cleared before the canvas is shown, because a pan inside it may set a new value for the next
  // frame.
  state.pending_offset.reset();
  ui::ScrollArea area_builder = ui::ScrollArea::vertical();
  area_builder.id_salt("zephyne-score-scroll").max_height(view_height).auto_shrink(false);
  if (shown_offset) area_builder.scroll_offset({0.0f, *shown_offset});
  const ui::InputState& input = ui.ctx().input();
  const float wheel = std::abs(input.scroll_delta.y);
  const std::optional<ui::Vec2> pointer = input.pointer.pos;
  const CanvasFrame canvas{layout.get(), placeholder, view_height};
  const ui::ScrollAreaOutput out = area_builder.show(
      ui, [&](ui::Ui& inner) { show_canvas(inner, session, state, settings, canvas, commands); });
  // The wheel counts even when the offset cannot move, as at the end of the sheet.
  const bool wheel_over = wheel > kUserScrollWheel && pointer && out.inner_rect.contains(*pointer);
  const bool offset_moved = std::abs(out.offset.y - state.offset) > kUserScrollOffset;
  // An offset requested by this view is excluded; otherwise its own automatic scroll would be
  // taken for the user's and end the following.
  if (!shown_offset && (offset_moved || wheel_over) && session.playing)
    state.follow.user_scrolled = true;
  state.offset = out.offset.y;
  // The scroll area clamps an offset to the content of its last frame: one asked for
  // in the frame the content grew (a take replacing the placeholder sheet) is asked for
  // once more, at the new size.
  if (scrolled_to && std::abs(out.offset.y - *scrolled_to) > kUserScrollOffset)
    state.pending_offset = scrolled_to;
}

}  // namespace zephyne::score
