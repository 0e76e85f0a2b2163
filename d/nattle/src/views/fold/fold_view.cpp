// The image display: the listen choice, the branch to the mono fold-down and the
// stereo field (phase scope with its width handle, stereo map with its readout).

#include "views/fold/fold_view.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "nattle/components/copy.h"
#include "nattle/views/dial_keys.h"
#include "nattle/views/view_helpers.h"
#include "ostrel/components/segmented_control.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/studio/analysis/band_field.h"
#include "ostrel/studio/analysis/stereo_angle.h"
#include "ostrel/studio/analysis/vector_scope.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/controls/display_drag.h"
#include "views/frame/descriptions.h"

namespace nattle::views {
namespace {

using fx::mixbus::ListenMode;
using ostrel::studio::StereoFrame;

// Indices for patch.param. The width index also goes to drag_parameter and format_param_value, so
// reading, drag and value text stay on one parameter.
constexpr unsigned kWidth = 23;
constexpr unsigned kBypass = 38;
constexpr float kWidthDefault = 100.0f;
constexpr float kFine = 0.1f;
// One past the last of the two segments, so the bounds check in listen_choice never turns it into
// an action; a third segment would need a larger value here.
constexpr std::size_t kNoSelection = 2;
constexpr float kLabelReach = 0.41f;  // of the scope square, from its centre
constexpr DisplayFont kAxisFont{10.0f, true};

// Built anew in each draw_fold_view call and not to be kept, since ui, ctx and model are
// references. A true offline also means that model.file is set, which scope_points and stereo_map
// count on when they dereference it.
struct FieldFrame {
  ui::Ui& ui;
  ui::Context& ctx;
  ui::Painter painter;
  const ImageViewModel& model;
  DisplayColours colours;
  bool offline = false;
};

// Draws the control in the middle of the right part and appends at most one SetListening per call.
// The model itself is left alone; a new choice leaves only as an action.
void listen_choice(ui::Ui& ui, ui::Rect area, float divider, const ImageViewModel& m,
                   std::vector<EditorAction>& actions) {
  const bool bypass = m.patch.param(kBypass) > 0.5f;
  const float w = listen_choice_width(area.max.x - divider - 16.0f);
  const ui::Vec2 centre{0.5f * (divider + area.max.x), area.min.y + 22.0f};
  const ui::Rect rect{{centre.x - 0.5f * w, centre.y - 14.0f},
                      {centre.x + 0.5f * w, centre.y + 14.0f}};
  // The control gets a child ui of its own so that disabling it under bypass leaves the rest of
  // the display usable.
  ui::Ui child = ui.child(rect, ui::Layout{}, "nat.field.listen.area");
  if (bypass) child.disable();
  const std::array<ostrel::Segment, 2> segments = {
      ostrel::Segment{std::string(display_text(m.language, "listen.stereo")),
                      ostrel::Icon::Headphones},
      ostrel::Segment{std::string(display_text(m.language, "listen.mono")), ostrel::Icon::Speaker}};
  std::size_t selected = listen_selection(m.listen, bypass);
  const ui::Response r = ostrel::SegmentedControl("nat.field.listen")
                             .width(w)
                             .size(ostrel::SegmentedSize::Medium)
                             .show(child, selected, segments);
  hover_tooltip(r, display_text(m.language, bypass ? "param.bypass" : "field.monitor_hint"));
  // A selection of kNoSelection has no segment, and under bypass the control must not alter the
  // mode, so neither gives an action.
  if (r.changed && !bypass && selected < segments.size()) {
    EditorAction a = EditorAction::of(EditorActionKind::SetListening);
    a.flag = m.match_level;
    a.listen_mode = selected == 1 ? ListenMode::Mono : ListenMode::Normal;
    actions.push_back(a);
  }
}

// The live points (newest first) or the file's points.
std::vector<StereoFrame> scope_points(const FieldFrame& f) {
  // Relies on image_offline having found a file. Both branches return a vector of their own.
  if (f.offline) return f.model.file->scope;
  std::vector<StereoFrame> points;
  points.reserve(f.model.scope_ring.size());
  for (const TracePoint& p : f.model.scope_ring) points.push_back({p.left, p.right});
  return points;
}

// Paints the fan and the scope in a centred square as large as the left part allows, then lays the
// width drag over the whole rectangle, so the drag also works beside the square. The stored angle
// state moves on only in live frames with a visible square.
void phase_scope(FieldFrame& f, ui::Rect area, float divider, std::vector<EditorAction>& actions) {
  const ui::Rect a{{area.min.x + 24.0f, area.min.y + 39.0f}, {divider - 24.0f, area.max.y - 36.0f}};
  // std::min would hand back a NaN width, since comparisons with NaN are false, so the height is
  // used then. A NaN height needs no test: std::min(width, NaN) returns the width.
  const float side = std::isnan(a.width()) ? a.height() : std::min(a.width(), a.height());
  const ui::Vec2 c = a.center();
  const ui::Rect square{{c.x - 0.5f * side, c.y - 0.5f * side},
                        {c.x + 0.5f * side, c.y + 0.5f * side}};
  const DisplayColours& k = f.colours;
  const std::vector<StereoFrame> points = scope_points(f);
  if (side > 0.0f) {
    paint_display_text(f.ctx, f.painter, {c.x - kLabelReach * side, c.y - kLabelReach * side},
                       TextAnchor::Centre, display_text(f.model.language, "field.left"),
                       {12.0f, false}, k.grey);
    paint_display_text(f.ctx, f.painter, {c.x + kLabelReach * side, c.y - kLabelReach * side},
                       TextAnchor::Centre, display_text(f.model.language, "field.right"),
                       {12.0f, false}, k.grey);
    // The file's picture starts from a fresh state on each draw and is not stored, so it leaves
    // the live state untouched.
    ostrel::studio::StereoAngleState offline_state;
    ostrel::studio::StereoAngleState* state = &offline_state;
    std::optional<ostrel::studio::StereoAngleState> live;
    const ui::Id phase_key = ui::Id::from("nat.phase");
    if (!f.offline) {
      live = ostrel::state::read_or<ostrel::studio::StereoAngleState>(f.ctx, phase_key);
      state = &*live;
    }
    // The live state is read, updated with the frame's time step, then written back; without the
    // write the next frame would start again from the old state. A file has no running time, so
    // its step is 0.
    ostrel::studio::StereoAngleState::update(*state, {}, points,
                                             f.offline ? 0.0f : f.ctx.input().dt);
    if (live) ostrel::state::write(f.ctx, phase_key, *live);
    ostrel::studio::paint_angle_fan(*state, f.painter, square, {k.teal, k.lavender, k.orange});
    ostrel::studio::VectorScope::paint(
        {{}, points, k.grid, k.teal, f.offline ? k.teal : k.grey.multiply(0.68f)}, f.painter,
        square);
  }
  // Written as negated tests so that a NaN size returns as well. The width text at the bottom is
  // then skipped along with the drag.
  if (!(a.width() > 0.0f) || !(a.height() > 0.0f)) return;
  const ui::Response r =
      f.ui.interact(a, f.ui.id().with("field-width"), ui::Sense::click_and_drag());
  const float width = f.model.patch.param(kWidth);
  const ostrel::Catalog catalog = components::nattle_catalog(f.model.language);
  describe_width_slider(r, catalog, width);
  // Only the horizontal part of the drag counts, one unit per point: at width 100 a d.x of 20 asks
  // for 120, with shift for 102.
  drag_parameter(
      f.ctx, r, kWidth,
      [&](ui::Vec2 d, bool shift) -> std::optional<float> {
        return width + (shift ? kFine : 1.0f) * d.x;
      },
      kWidthDefault, actions);
  if (r.hovered) {
    f.ctx.set_cursor_icon(ui::CursorIcon::resize_horizontal);
    hover_tooltip(r, display_text(f.model.language, "field.drag_hint"));
  }
  paint_display_text(f.ctx, f.painter, {0.5f * (area.min.x + divider), area.max.y - 18.0f},
                     TextAnchor::Centre,
                     std::string(display_text(f.model.language, "param.width")) + "   " +
                         components::format_param_value(catalog, kWidth, width),
                     {13.0f, false}, k.teal);
}

// Integer division drops the remainder, so from 1000 up hz should be a whole number of kilohertz:
// 20000 gives 20, while 1500 would give 1.
std::string frequency_label(ostrel::Language lang, int hz) {
  if (hz >= 1000)
    return components::format_number_localized(lang, static_cast<float>(hz / 1000), 0) + " " +
           std::string(display_text(lang, "unit.khz"));
  return components::format_number_localized(lang, static_cast<float>(hz), 0) + " " +
         std::string(display_text(lang, "unit.hz"));
}

void stereo_map(FieldFrame& f, ui::Rect area, float divider) {
  const ui::Rect m{{divider + 50.0f, area.min.y + 42.0f}, {area.max.x - 25.0f, area.max.y - 37.0f}};
  if (!(m.width() > 0.0f) || !(m.height() > 0.0f)) return;
  // Each branch below is an lvalue of the same const type, so bands refers to its source without a
  // copy; silent has to stay in scope as long as bands is used.
  const StereoBands silent{};
  const StereoBands& bands =
      f.offline ? f.model.file->bands : (f.model.output_bands ? *f.model.output_bands : silent);
  const std::array<StereoBandReading, kStereoBands> readings = stereo_band_readings(bands);
  std::array<ostrel::studio::BandSample, kStereoBands> samples{};
  for (std::size_t i = 0; i < kStereoBands; ++i)
    samples[i] = {readings[i].balance, readings[i].side, readings[i].level_db,
                  static_cast<std::uint8_t>(readings[i].warning)};
  const DisplayColours& k = f.colours;
  const ostrel::studio::BandField field{m, k.teal, k.blue, k.lavender, k.grid, k.orange};
  field.paint_grid(f.painter);
  const ui::Response r = f.ui.interact(m, f.ui.id().with("field-inspect"), ui::Sense::hover());
  std::optional<std::size_t> band;
  // The band is picked before the field is painted, so highlight and readout match the pointer in
  // the same frame.
  if (const std::optional<ui::Vec2> at = layer_hover_point(f.ctx, r))
    band = field.pick(at->x, at->y, samples);
  field.paint(f.painter, samples, band);
  const ostrel::Language lang = f.model.language;
  const std::string readout = band ? field_band_readout(lang, *band, readings[*band])
                                   : std::string(display_text(lang, "field.title"));
  describe_picture(r, readout);
  if (band) hover_tooltip(r, readout);
  constexpr std::array<int, 4> kLabelled = {20, 200, 2000, 20000};
  for (std::size_t i = 0; i < kLabelled.size(); ++i) {
    // The labels are a factor of 10 apart on a logarithmic axis, so they sit at equal thirds: 20
    // at 0, 200 at 1/3, 2000 at 2/3, 20000 at 1.
    const ui::Vec2 p = ostrel::studio::band_field_point(m, static_cast<float>(i) / 3.0f, -1.0f);
    paint_display_text(f.ctx, f.painter, {p.x - 8.0f, p.y}, TextAnchor::Right,
                       frequency_label(lang, kLabelled[i]), kAxisFont, k.dim);
  }
  const float y = area.max.y - 16.0f;
  paint_display_text(f.ctx, f.painter, {m.min.x, y}, TextAnchor::Centre,
                     display_text(lang, "field.left"), {11.0f, false}, k.grey);
  paint_display_text(f.ctx, f.painter, {m.max.x, y}, TextAnchor::Centre,
                     display_text(lang, "field.right"), {11.0f, false}, k.grey);
  const float half = 0.5f * (m.width() - 24.0f);
  paint_text_in_band(
      f.ctx, f.painter, {{m.center().x - half, y - 12.5f}, {m.center().x + half, y + 12.5f}},
      TextAnchor::Centre, display_text(lang, "field.center"), {11.0f, false}, k.grey);
}

}  // namespace

// The drawing code dereferences model.file after a true result, so the null test must stay part of
// the condition. host_input defaults to true, so a model left at its defaults counts as live.
bool image_offline(const ImageViewModel& m) noexcept {
  return m.file != nullptr && !m.host_input && !m.live_input && !m.has_signal;
}

std::size_t listen_selection(ListenMode listen, bool bypass) noexcept {
  if (bypass) return kNoSelection;
  if (listen == ListenMode::Normal) return 0;
  if (listen == ListenMode::Mono) return 1;
  return kNoSelection;
}

// std::clamp passes NaN through, hence the separate test. A room of 60 gives 100, 150 stays 150
// and 284 gives 192.
float listen_choice_width(float room) noexcept {
  return std::isnan(room) ? 100.0f : std::clamp(room, 100.0f, 192.0f);
}

void draw_fold_view(ui::Ui& ui, ui::Rect area, const ImageViewModel& model,
                    std::vector<EditorAction>& actions) {
  const DisplayColours colours = display_colours(ostrel::Theme::for_ui(ui).dark);
  const float divider = area.min.x + 0.46f * area.width();
  const ui::Painter painter = ui.painter();
  painter.line_segment({divider, area.min.y + 16.0f}, {divider, area.max.y - 16.0f},
                       ui::Stroke{1.0f, colours.grid});
  // Drawn before the branch so that the control is there in both displays; otherwise the mono one
  // would offer no way back to Stereo.
  listen_choice(ui, area, divider, model, actions);
  const bool bypass = model.patch.param(kBypass) > 0.5f;
  if (model.listen == ListenMode::Mono && !bypass) {
    draw_mono_fold(ui, area, divider, model);
    return;
  }
  // image_offline is asked once here, so title, scope and map of one frame agree on showing the
  // file or the live signal.
  FieldFrame f{ui, ui.ctx(), painter, model, colours, image_offline(model)};
  const ostrel::Language lang = model.language;
  std::string title(display_text(lang, "field.title"));
  if (f.offline) title += "   \u00B7   " + std::string(display_text(lang, "program.original"));
  paint_text_in_band(f.ctx, painter,
                     {{area.min.x, area.min.y + 10.0f}, {divider, area.min.y + 34.0f}},
                     TextAnchor::Centre, title, {13.0f, false}, colours.strong);
  phase_scope(f, area, divider, actions);
  stereo_map(f, area, divider);
}

}  // namespace nattle::views
