/*
 * Draws a level history with its gain reduction and turns pointer input on it into edit actions.
 * dynamics_view is the entry: it bundles ui, painter, model and colours into a Frame and calls the
 * helpers in painting order. In Compressor mode threshold_column runs first because its result is
 * the left edge for the header and plot; in Limiter mode there is no such column, and
 * ceiling_handle is laid over the finished plot. DynamicsAxes maps dB to height for grid, curves
 * and ceiling alike, so they line up. The patch is read here, and new values leave through the
 * actions vector.
 */
#include "views/plot/dynamics_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "fx/mixbus/stereo_stages.h"
#include "nattle/components/copy.h"
#include "nattle/views/dial_keys.h"
#include "nattle/views/transfer_curve.h"
#include "nattle/views/view_helpers.h"
#include "ostrel/studio/analysis/plot_line.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/controls/display_drag.h"
#include "views/frame/descriptions.h"

namespace nattle::views {
namespace {

// Parameter ids as Patch::param takes them, written as plain numbers, so a renumbering of the
// parameters has to be repeated here.
constexpr unsigned kThreshold = 13;
constexpr unsigned kCeiling = 28;
constexpr unsigned kLimiterEnabled = 37;
constexpr float kCeilingDefault = -1.0f;
constexpr float kLevelFloorDb = -48.0f;
constexpr float kLevelSpan = 0.76f;      // of the height, -48 dB .. 0 dB
constexpr float kReductionFull = 12.0f;  // dB reaching kReductionSpan
constexpr float kReductionSpan = 0.52f;
constexpr float kBarThreshold = 0.02f;  // dB; no bar at or below
constexpr float kFine = 0.1f;
constexpr std::size_t kEntriesPerSecond = 100;
constexpr float kLegendRoom = 450.0f;
constexpr std::array<float, 4> kLevelGrid = {0.0f, -12.0f, -24.0f, -36.0f};
constexpr DisplayFont kAxisFont{10.0f, true};

// Lives for one call of dynamics_view; it holds references to the ui, context and model and must
// not outlive them.
struct Frame {
  ui::Ui& ui;
  ui::Context& ctx;
  ui::Painter painter;
  const DynamicsViewModel& model;
  DisplayColours colours;
  ui::Color32 accent;
};

// Chooses by the same mode as history, so the header's number and the drawn reduction describe the
// same processor.
float live_reduction(const DynamicsViewModel& m) {
  return m.mode == DynamicsMode::Compressor ? m.meters[fx::mixbus::kCompressorReduction]
                                            : m.meters[fx::mixbus::kLimiterReduction];
}

// The threshold fader over its column and the divider right of it; answers G.
float threshold_column(Frame& f, ui::Rect inner, float gr, std::vector<EditorAction>& actions) {
  const float by_width = 0.34f * inner.width();
  const float by_height = 1.12f * inner.height();
  // std::min returns its first argument when that is NaN and clamp would pass it on, so a NaN
  // width falls back to the height rule. An inner area of 800 by 200 gives min(272, 224) = 224
  // points.
  const float wanted = std::isnan(by_width) ? by_height : std::min(by_width, by_height);
  const float width = std::clamp(wanted, 142.0f, 348.0f);
  const ui::Rect column{inner.min, {inner.min.x + width, inner.max.y}};
  const fx::mixbus::Patch& patch = f.model.patch;
  const ostrel::Catalog catalog = components::nattle_catalog(f.model.language);
  float threshold = patch.param(kThreshold);
  const float detector = f.model.meters[fx::mixbus::kDetectorLevel];
  {
    ui::Ui child = f.ui.child(column, ui::Layout{}, "nat.threshold");
    // The marker shows the present working point: a detector level of -10 dB with 4 dB of
    // reduction lands at -10 in and -14 out.
    TransferCurve fader{
        .label = components::localized_param_name(catalog, kThreshold),
        .curve = [&patch](float in) { return fx::mixbus::compressor_transfer_db(patch, in); },
        .value = threshold,
        .min = kLevelFloorDb,
        .max = 0.0f,
        .caption = components::format_param_value(catalog, kThreshold, threshold),
        .marker_x = detector,
        .marker_y = detector - gr};
    fader.height_and_colour(inner.height(), f.accent);
    const ui::Response r = fader.show(child);
    // Begin, value and end are pushed in this order so that a drag starting or ending in the same
    // frame as a change still encloses it.
    if (r.drag_started)
      actions.push_back(EditorAction::edit_program(
          {.kind = ProgramCommand::Kind::BeginGesture, .id = kThreshold}));
    if (r.changed)
      actions.push_back(
          EditorAction::edit_program(ProgramCommand::set_parameter(kThreshold, threshold)));
    if (r.drag_stopped)
      actions.push_back(
          EditorAction::edit_program({.kind = ProgramCommand::Kind::EndGesture, .id = kThreshold}));
  }
  const float x = column.max.x + 10.0f;
  f.painter.line_segment({x, inner.min.y}, {x, inner.max.y}, ui::Stroke{1.0f, f.colours.grid});
  return column.max.x + 24.0f;
}

void header_and_legend(Frame& f, ui::Rect inner, float g, float gr) {
  const ostrel::Language lang = f.model.language;
  const std::string header = std::string(display_text(lang, "plot.gain_reduction")) + "    " +
                             gain_reduction_text(lang, gr) + " " +
                             std::string(display_text(lang, "unit.db"));
  const float y = inner.min.y + 10.0f;
  paint_display_text(f.ctx, f.painter, {g, y}, TextAnchor::Left, header, {13.0f, false}, f.accent);
  // The room is measured from G, so a wide threshold column can leave no space for the legend.
  if (!(inner.max.x - g > kLegendRoom)) return;
  float x = inner.max.x;
  const std::array<std::pair<std::string_view, ui::Color32>, 2> entries = {
      std::pair{std::string_view("plot.processed"), f.colours.blue},
      std::pair{std::string_view("program.original"), f.colours.grey}};
  // Laid out from the right edge inwards, so the first entry is rightmost. With x = 800 and a text
  // 60 wide, the swatch spans 720 to 732 and the next text ends at 702.
  for (const auto& [text, swatch] : entries) {
    const float w = paint_display_text(f.ctx, f.painter, {x, y}, TextAnchor::Right,
                                       display_text(lang, text), {11.5f, false}, f.colours.grey);
    const float swatch_right = x - w - 8.0f;
    f.painter.line_segment({swatch_right - 12.0f, y}, {swatch_right, y}, ui::Stroke{2.0f, swatch});
    x = swatch_right - 30.0f;
  }
}

void grid(Frame& f, const DynamicsAxes& axes, std::size_t columns) {
  const ui::Rect& plot = axes.plot;
  const float px = plot.width() / static_cast<float>(columns);
  const ostrel::Language lang = f.model.language;
  const std::size_t seconds = columns / kEntriesPerSecond;
  // Counts back from the right edge, the newest moment: 600 columns give lines at 0 to 6 seconds,
  // the last on the left edge.
  for (std::size_t p = 0; p <= seconds; ++p) {
    const float x = plot.max.x - static_cast<float>(p * kEntriesPerSecond) * px;
    f.painter.line_segment({x, plot.min.y}, {x, plot.max.y},
                           ui::Stroke{1.0f, f.colours.grid.multiply(0.54f)});
    if (p == 0) continue;
    const std::string label =
        "\u2212" + std::to_string(p) + " " + std::string(display_text(lang, "unit.s"));
    paint_display_text(f.ctx, f.painter, {x, plot.max.y + 13.0f}, TextAnchor::Centre, label,
                       kAxisFont, f.colours.dim);
  }
  for (const float level : kLevelGrid) {
    const float y = axes.level_y(level);
    f.painter.line_segment({plot.min.x, y}, {plot.max.x, y},
                           ui::Stroke{1.0f, f.colours.grid.multiply(0.65f)});
    paint_display_text(f.ctx, f.painter, {plot.min.x - 6.0f, y}, TextAnchor::Right,
                       std::to_string(static_cast<int>(level)), kAxisFont, f.colours.dim);
  }
}

void history(Frame& f, const DynamicsAxes& axes, std::size_t columns) {
  const LevelQueue* queue = f.model.history;
  const std::size_t count = queue ? std::min(columns, queue->size()) : 0;
  if (count == 0) return;
  const ui::Rect& plot = axes.plot;
  const float px = plot.width() / static_cast<float>(columns);
  std::vector<ui::Vec2> before, after, reduction;
  before.reserve(count);
  after.reserve(count);
  reduction.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    // The queue's last record is the newest, so k = 0 lands half a column inside the right edge
    // and the points run leftwards. A short queue leaves the left part blank.
    const LevelRecord& e = (*queue)[queue->size() - 1 - k];
    const float x = plot.max.x - (static_cast<float>(k) + 0.5f) * px;
    const float r =
        f.model.mode == DynamicsMode::Compressor ? e.dynamics_reduction_db : e.limiter_reduction_db;
    const float y_in = axes.level_y(e.input_peak_db);
    const float y_out = axes.level_y(e.output_peak_db);
    const float y_gr = axes.reduction_y(r);
    before.push_back({x, y_in});
    after.push_back({x, y_out});
    reduction.push_back({x, y_gr});
    // The negated test also skips the bar for a NaN reduction; its points are already stored, so
    // the three lines keep equal lengths.
    if (!(r > kBarThreshold)) continue;
    f.painter.line_segment({x, plot.min.y}, {x, y_gr},
                           ui::Stroke{px + 0.15f, f.accent.multiply(0.29f)});
    // The tint stops growing at 9 * 0.22 = 1.98 dB. The max below gives a zero-length line where
    // the output lies above the reduction curve.
    const float tint = std::min(r / 9.0f, 0.22f);
    f.painter.line_segment({x, y_gr}, {x, std::max(y_gr, y_out)},
                           ui::Stroke{px, f.accent.multiply(tint)});
  }
  // A single record can show a bar but no line. The lines come after the loop so that they lie
  // over the bars.
  if (count < 2) return;
  f.painter.polyline(std::move(before), ui::Stroke{1.2f, f.colours.grey.multiply(0.75f)});
  const ostrel::studio::ColourRamp ramp{plot, f.colours.lavender, f.colours.blue, f.colours.teal};
  ostrel::studio::paint_plot_line(ramp, f.painter, after, 0.9f);
  f.painter.polyline(std::move(reduction), ui::Stroke{2.0f, f.accent});
}

void ceiling_handle(Frame& f, const DynamicsAxes& axes, ui::Id area_id,
                    std::vector<EditorAction>& actions) {
  const ui::Rect& plot = axes.plot;
  const fx::mixbus::Patch& patch = f.model.patch;
  const float c = patch.param(kCeiling);
  const float y = axes.level_y(c);
  const ui::Rect hit{{plot.min.x, y - 11.0f}, {plot.max.x, y + 11.0f}};
  const ui::Response r = f.ui.interact(hit, area_id.with("ceiling"), ui::Sense::click_and_drag());
  const ostrel::Catalog catalog = components::nattle_catalog(f.model.language);
  const std::string_view name = components::localized_param_name(catalog, kCeiling);
  describe_ceiling_handle(r, catalog, c);
  // dB per point, negative because y grows downwards: a plot 200 high gives 48 / -152 = -0.316, so
  // dragging 10 points up adds about 3.2 dB, or 0.32 with Shift.
  const float per_point = -kLevelFloorDb / (-kLevelSpan * plot.height());
  drag_parameter(
      f.ctx, r, kCeiling,
      [&](ui::Vec2 d, bool shift) -> std::optional<float> {
        return c + (shift ? kFine : 1.0f) * d.y * per_point;
      },
      kCeilingDefault, actions);
  // A switched-off limiter dims the line, but the ceiling can still be dragged.
  const ui::Color32 colour = patch.param(kLimiterEnabled) > 0.5f ? f.colours.orange : f.colours.dim;
  f.painter.line_segment({plot.min.x, y}, {plot.max.x, y},
                         ui::Stroke{r.hovered ? 2.0f : 1.0f, colour});
  f.painter.circle({plot.max.x - 8.0f, y}, 4.0f, colour, {});
  const std::string label =
      std::string(name) + "    " + components::format_param_value(catalog, kCeiling, c);
  paint_display_text(f.ctx, f.painter, {plot.max.x - 8.0f, y - 12.0f}, TextAnchor::Right, label,
                     {11.5f, false}, colour);
  if (r.hovered) {
    f.ctx.set_cursor_icon(ui::CursorIcon::resize_vertical);
    hover_tooltip(r, display_text(f.model.language, "dynamics.drag_hint"));
  }
}

}  // namespace

std::size_t dynamics_columns(float width) noexcept {
  return width < 380.0f ? 300 : 600;
}

std::string gain_reduction_text(ostrel::Language language, float reduction_db) {
  if (!(reduction_db >= 0.05f)) return components::format_number_localized(language, 0.0f, 1);
  return "\u2212" + components::format_number_localized(language, std::abs(reduction_db), 1);
}

float DynamicsAxes::level_y(float level_db) const noexcept {
  const float t = (level_db - kLevelFloorDb) / -kLevelFloorDb;
  // -12 dB gives t = 36 / 48 = 0.75, which is 57 % of the height above the bottom. The finite test
  // catches NaN, which clamp would let through.
  const float clamped = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
  return plot.max.y - kLevelSpan * plot.height() * clamped;
}

float DynamicsAxes::reduction_y(float reduction_db) const noexcept {
  const float t = reduction_db / kReductionFull;
  // 6 dB gives t = 0.5 and lands 26 % of the height below the top; a non-finite value reads as no
  // reduction.
  const float clamped = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
  return plot.min.y + kReductionSpan * plot.height() * clamped;
}

void dynamics_view(ui::Ui& ui, ui::Rect area, const DynamicsViewModel& model,
                   std::vector<EditorAction>& actions) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const DisplayColours colours = display_colours(theme.dark);
  const bool limiter = model.mode == DynamicsMode::Limiter;
  Frame f{ui, ui.ctx(), ui.painter(), model, colours, limiter ? colours.amber : colours.teal};
  const ui::Rect inner{{area.min.x + 18.0f, area.min.y + 14.0f},
                       {area.max.x - 18.0f, area.max.y - 14.0f}};
  const float gr = live_reduction(model);
  const float g = limiter ? inner.min.x : threshold_column(f, inner, gr, actions);
  header_and_legend(f, inner, g, gr);
  const ui::Rect wanted{{g + 27.0f, inner.min.y + 31.0f},
                        {inner.max.x - 4.0f, inner.max.y - 20.0f}};
  // Intersecting with the clip fits the axes to the visible part, so the scale shrinks with it
  // instead of running out of view.
  const DynamicsAxes axes{wanted.intersect(f.painter.clip_rect())};
  // An empty plot ends the call here, after the fader and header are done, and keeps a zero height
  // out of the division in ceiling_handle.
  if (!(axes.plot.width() > 0.0f) || !(axes.plot.height() > 0.0f)) return;
  const std::size_t columns = dynamics_columns(axes.plot.width());
  grid(f, axes, columns);
  history(f, axes, columns);
  if (limiter) ceiling_handle(f, axes, ui.id(), actions);
}

}  // namespace nattle::views
