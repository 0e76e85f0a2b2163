// The Contour mode of the response plot: the cut the settings ask for (dashed), the cut
// the engine applies now (glowing), and one handle per band that sets its control.

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "fx/mixbus/param_table.h"
#include "fx/mixbus/stereo_stages.h"
#include "nattle/components/copy.h"
#include "nattle/views/dial_keys.h"
#include "nattle/views/faces.h"
#include "nattle/views/view_helpers.h"
#include "ostrel/accessibility/descriptions.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/response.h"
#include "ui/ui.h"
#include "views/frame/descriptions.h"
#include "views/plot/plot_paint.h"
#include "views/plot/response_plot.h"

namespace nattle::views {
namespace {

using namespace plot;
namespace mb = fx::mixbus;

struct Band {
  std::uint32_t param;
  float centre_hz;
  mb::MeterValue live;
};
// The live cuts are stored under these indices and go to the same contour_response_db as the array
// from contour_depth_db, so the row order has to match that array's order.
constexpr std::array<Band, 3> kBands = {
    {{mb::kBassControl, 85.0f, mb::kBassReduction},
     {mb::kLowMidControl, 330.0f, mb::kLowMidReduction},
     {mb::kHarshnessControl, 4400.0f, mb::kHarshnessReduction}}};
constexpr float kHitHalfWidth = 19.0f;
constexpr float kHitHalfHeight = 18.0f;
constexpr float kFineDrag = 0.12f;
constexpr float kDragShare = 0.46f;  // of the frame height for the whole 0..100 %
constexpr float kLiveShown = 0.05f;  // dB of live cut before its dot shows
constexpr float kLiveZero = 0.049f;  // dB of live cut the idle label reads as 0
constexpr float kWideFrame = 530.0f;
constexpr float kChipHeight = 21.0f;
constexpr float kChipOffset = 23.0f;
constexpr float kChipFlipRoom = 33.0f;
constexpr float kSmallChip = 115.0f;

using Depths = std::array<float, 3>;

// The setting colour is for the dashed curve and the handles, the live colour for the glowing
// curve, its dots and the idle labels.
struct ContourLook {
  ui::Color32 surface, setting, live;
};

// Evaluates the response in place: the buffer goes in holding frequencies in Hz and comes back
// holding dB.
std::array<float, kScalePoints> contour_curve(const Depths& depths, float rate) {
  std::array<float, kScalePoints> db{};
  for (std::size_t i = 0; i < kScalePoints; ++i) db[i] = static_cast<float>(curve_frequency_hz(i));
  mb::contour_response_db(depths, rate, db);
  return db;
}

// The same in-place call for a single frequency, so a handle placed from it lies on the curve
// drawn for those depths.
float contour_at(const Depths& depths, float rate, float hz) {
  float value = hz;
  mb::contour_response_db(depths, rate, std::span<float>(&value, 1));
  return value;
}

void paint_curves(const ui::Painter& painter, const PlotFrame& frame, const ContourLook& look,
                  const Depths& set, const Depths& live, float rate) {
  const auto set_db = contour_curve(set, rate);
  const auto live_db = contour_curve(live, rate);
  const auto set_points = response_db_points(frame.response_box(), set_db);
  const auto live_points = response_db_points(frame.response_box(), live_db);
  const float y0 = frame.y_of(0.0f);
  const ui::Color32 set_fill = at_percent(look.setting, 22.0f);
  const ui::Color32 live_fill = at_percent(look.live, 53.0f);
  // Fills go down first and the live glow last, so where the curves meet the live one covers the
  // dashes.
  paint_fill_to(painter, set_points, y0, set_fill, at_percent(set_fill, 9.0f));
  paint_fill_to(painter, live_points, y0, live_fill, at_percent(live_fill, 9.0f));
  painter.dashed_line(set_points, ui::Stroke{1.5f, look.setting}, 5.0f, 3.0f);
  constexpr std::array<GlowStroke, 3> kLiveGlow = {{{9.0f, 8.0f}, {4.0f, 28.0f}, {1.9f, 100.0f}}};
  paint_glow(painter, live_points, look.live, kLiveGlow);
}

// Turns one frame of pointer input into actions; the patch is not written here. The order of the
// steps matters: a begin is pushed before a value of the same frame and the drag's end after it,
// so the value falls inside its gesture.
void edit_handle(ui::Ui& ui, const PlotModel& model, const PlotFrame& frame, const Band& band,
                 const ui::Response& r, std::string_view name, std::vector<EditorAction>& actions) {
  ui::Context& ctx = ui.ctx();
  const float value = model.patch.param(band.param);
  if (r.drag_started) actions.push_back(begin_gesture(band.param));
  if (r.clicked_primary) r.request_focus();
  if (r.double_clicked) {
    // A reset is its own gesture unless a drag already holds one.
    const bool own = !r.dragged;
    if (own) actions.push_back(begin_gesture(band.param));
    actions.push_back(set_value(band.param, param_entry(band.param).default_value));
    if (own) actions.push_back(end_gesture(band.param));
  } else if (r.dragged) {
    const float k = ctx.input().modifiers.shift ? kFineDrag : 1.0f;
    // At a frame height of 400, 0.46 * 400 = 184 points cover the whole range, so 18.4 points
    // downward add 10 %, or 1.2 % with Shift. Downward raises the value, which matches a deeper
    // cut lying lower in the plot.
    actions.push_back(set_value(
        band.param, value + k * drag_motion(ctx, r).y * 100.0f / (kDragShare * frame.height())));
  }
  if (r.drag_stopped) actions.push_back(end_gesture(band.param));
  if (r.hovered) {
    ctx.set_cursor_icon(ui::CursorIcon::resize_vertical);
    hover_tooltip(r, name);
  }
}

void paint_label(const ui::Painter& painter, const PlotModel& model, const PlotFrame& frame,
                 const ContourLook& look, const Band& band, ui::Vec2 at, bool active,
                 float live_cut) {
  const ostrel::Catalog catalog = components::nattle_catalog(model.language);
  // An active handle shows its control's value, an idle one the live cut. The cut is a positive
  // number of dB and is negated for display; at or below 0.049 a plain 0 is passed, so no minus
  // sign appears. The input and bass-frequency parameters are borrowed for their number formats.
  const std::string value =
      active ? components::format_param_value(catalog, band.param, model.patch.param(band.param))
             : components::format_param_value(catalog, mb::kInput,
                                              live_cut > kLiveZero ? -live_cut : 0.0f);
  const std::string text =
      frame.width() >= kWideFrame
          ? components::format_param_value(catalog, mb::kBassFrequency, band.centre_hz) + "   " +
                value
          : value;
  // A frame 600 wide gives 111 points and the smaller font, one 700 wide gives 129.5 and the
  // larger.
  const float chip_width = std::clamp(0.185f * frame.width(), 73.0f, 137.0f);
  // The chip hangs under the handle unless fewer than 33 points remain to the frame's bottom; then
  // it goes above.
  const float centre_y =
      at.y + kChipFlipRoom > frame.bottom ? at.y - kChipOffset : at.y + kChipOffset;
  const ui::Rect chip{{at.x - chip_width * 0.5f, centre_y - kChipHeight * 0.5f},
                      {at.x + chip_width * 0.5f, centre_y + kChipHeight * 0.5f}};
  painter.rect_filled(chip, {}, at_percent(look.surface, 82.0f));
  const ui::FontId font{chip_width < kSmallChip ? 10.5f : 11.5f, "proportional"};
  painter.text(chip.center(), ui::Align2::center_center(), text, font,
               active ? look.setting : look.live);
}

// Input is handled before painting, so this frame's hover, drag and focus already decide how the
// handle looks, while its position still comes from the model's patch.
void draw_handle(ui::Ui& ui, const PlotModel& model, const PlotFrame& frame,
                 const ContourLook& look, const Depths& set, const Depths& live, std::size_t index,
                 std::vector<EditorAction>& actions) {
  const Band& band = kBands[index];
  const ostrel::Catalog catalog = components::nattle_catalog(model.language);
  const std::string_view name = components::localized_param_name(catalog, band.param);
  const float x = frame.x_of(band.centre_hz);
  // Both heights come from the response to all three depths, not from this band's depth alone, so
  // moving one control can also shift a neighbouring handle.
  const float y_set = frame.y_of(contour_at(set, model.sample_rate, band.centre_hz));
  const float y_live = frame.y_of(contour_at(live, model.sample_rate, band.centre_hz));
  const ui::Rect hit{{x - kHitHalfWidth, y_set - kHitHalfHeight},
                     {x + kHitHalfWidth, y_set + kHitHalfHeight}};
  // The parameter id in the widget id tells the three handles apart and stays the same while the
  // hit box moves with the value.
  const ui::Response r =
      ui.interact(hit, ui.id().with("contour", band.param), ui::Sense::click_and_drag());
  describe_patch_control(r, name, model.patch, band.param);
  edit_handle(ui, model, frame, band, r, name, actions);
  const bool active = r.hovered || r.dragged || ui.ctx().has_focus(r.id);

  const ui::Painter painter = ui.painter();
  painter.line_segment({x, y_set}, {x, y_live}, ui::Stroke{1.0f, look.setting});
  const float cut = live[index];
  if (cut > kLiveShown) {
    // The halo grows with the cut up to a limit: 3 dB gives a radius of 3.6 + 4 = 7.6, and from
    // about 5.8 dB it stays at 11.
    painter.circle({x, y_live}, std::min(1.2f * cut, 7.0f) + 4.0f, at_percent(look.live, 22.0f),
                   {});
    painter.circle({x, y_live}, 3.0f, look.live, {});
  }
  painter.circle({x, y_set}, active ? 17.0f : 10.0f,
                 at_percent(look.setting, active ? 25.0f : 11.0f), {});
  painter.circle({x, y_set}, active ? 7.0f : 5.5f, active ? look.setting : look.surface,
                 ui::Stroke{2.0f, look.setting});
  paint_label(painter, model, frame, look, band, {x, y_set}, active, cut);
}

}  // namespace

// With the stage switched off or bypassed the cuts stay at zero and both colours turn grey, but
// the set curve is still drawn and the handles still edit.
void draw_contour_display(ui::Ui& ui, const PlotModel& model, const PlotFrame& frame,
                          std::vector<EditorAction>& actions) {
  const bool dark = dark_look(ui);
  const bool live =
      model.patch.param(mb::kContourEnabled) >= 0.5f && model.patch.param(mb::kBypass) < 0.5f;
  const ui::Color32 grey = kDimText.pick(dark);
  const ContourLook look{kSurface.pick(dark), live ? kLavender.pick(dark) : grey,
                         live ? kAmber.pick(dark) : grey};
  const Depths set = mb::contour_depth_db(model.patch);
  Depths cuts{};
  if (live)
    for (std::size_t b = 0; b < kBands.size(); ++b) cuts[b] = model.meters[kBands[b].live];
  const ui::Painter painter = ui.painter();
  // The frame clip applies to the curves alone; handles and chips use the ui's own painter, so one
  // at the frame's edge is not cut off there.
  paint_curves(painter.with_clip_rect(frame.rect().intersect(painter.clip_rect())), frame, look,
               set, cuts, model.sample_rate);
  for (std::size_t b = 0; b < kBands.size(); ++b)
    draw_handle(ui, model, frame, look, set, cuts, b, actions);
}

}  // namespace nattle::views
