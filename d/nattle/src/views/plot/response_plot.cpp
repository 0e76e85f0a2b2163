// The plot view: the dispatch to the section displays by the open stage, and the
// response plot with its grids, spectra, Depth waterfall, reference and Tone curve,
// under the Tone nodes or the Contour display and the overlay strip.

#include "views/plot/response_plot.h"

#include <array>
#include <string>
#include <vector>

#include "fx/mixbus/param_table.h"
#include "nattle/components/copy.h"
#include "nattle/service/spectrum/tonal_rules.h"
#include "ostrel/studio/analysis/plot_line.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/response.h"
#include "ui/ui.h"
#include "views/plot/plot_paint.h"
#include "views/plot/spectrum_source.h"

namespace nattle::views {
namespace {

using namespace plot;
namespace mb = fx::mixbus;

// The middle tone of the aged spectrum trail, the one colour of the plot outside the
// stage palette.
constexpr ui::Color32 kAgedPinkDark = ui::Color32::from_rgb(0xFF, 0x67, 0xA2);
constexpr ui::Color32 kAgedPinkLight = ui::Color32::from_rgb(0xA5, 0x27, 0x6C);

// The insets take 42 + 37 = 79 points across and 43 + 27 = 70 down, so the smallest area still
// leaves a frame of 1 by 30. A width above zero matters because PlotFrame::hz_at divides by it.
constexpr float kLeastWidth = 80.0f;
constexpr float kLeastHeight = 100.0f;
constexpr float kWaterfallSeconds = 0.24f;
constexpr float kLabelPoints = 10.5f;
constexpr float kFrequencyLabelDrop = 13.0f;
constexpr float kLevelLabelGap = 10.0f;
constexpr float kSpectrumLabelGap = 8.0f;

// Values of UiFlags::open_stage. Other values, 0 among them, get the response plot in
// draw_plot_view.
constexpr std::uint8_t kContour = 1, kDynamics = 2, kColour = 3, kImage = 4, kLimit = 5;

struct GridLine {
  float hz;
  const char* label;  // none for the faint lines
};
// Entries have to lie within 20 Hz to 20 kHz, as x_of does not clamp and a line outside would
// cross the labels.
constexpr std::array<GridLine, 22> kFrequencyGrid = {{
    {20, "20"},       {30, nullptr},   {40, nullptr}, {50, "50"},      {70, nullptr},
    {100, "100"},     {150, nullptr},  {200, "200"},  {300, nullptr},  {400, nullptr},
    {500, "500"},     {700, nullptr},  {1000, "1k"},  {1500, nullptr}, {2000, "2k"},
    {3000, nullptr},  {4000, nullptr}, {5000, "5k"},  {7000, nullptr}, {10000, "10k"},
    {15000, nullptr}, {20000, "20k"},
}};
// The Contour window runs from +3 down to -17 dB, and the Tone window below from +10 to -10. y_of
// does not clamp, so levels must stay inside their window.
constexpr std::array<int, 5> kContourLevels = {-16, -12, -8, -4, 0};
constexpr std::array<int, 5> kToneLevels = {-8, -4, 0, 4, 8};
constexpr std::array<int, 6> kSpectrumLevels = {-72, -60, -48, -36, -24, -12};

// What the painting steps of one frame share.
struct PlotPaint {
  // Both members are references, so the painter and the frame must outlive this record;
  // draw_response_plot keeps them as locals for the whole frame.
  const ui::Painter& painter;
  const PlotFrame& frame;
  bool dark = true;
};

// Only levels above zero need a sign added: 4 becomes "+4", while 0 and -8 stay as they are.
std::string level_label(int db) {
  return db > 0 ? "+" + std::to_string(db) : std::to_string(db);
}

// Needs the painter that is not clipped to the frame, because the labels stand outside its edges.
void paint_grids(const PlotPaint& p) {
  const PlotFrame& f = p.frame;
  const ui::FontId mono{kLabelPoints, "monospace"};
  const ui::Color32 grid = kGrid.pick(p.dark);
  const ui::Color32 dim = kDimText.pick(p.dark);
  for (const GridLine& g : kFrequencyGrid) {
    const float x = f.x_of(g.hz);
    p.painter.line_segment({x, f.top}, {x, f.bottom},
                           ui::Stroke{1.0f, at_percent(grid, g.label ? 42.0f : 11.0f)});
    if (g.label)
      p.painter.text({x, f.bottom + kFrequencyLabelDrop}, ui::Align2::center_center(), g.label,
                     mono, dim);
  }
  // Both lists must have the same length, since the conditional needs one common array type.
  for (int db : f.range ? kContourLevels : kToneLevels) {
    const float y = f.y_of(static_cast<float>(db));
    p.painter.line_segment(
        {f.left, y}, {f.right, y},
        ui::Stroke{1.0f, db == 0 ? at_percent(dim, 45.0f) : at_percent(grid, 42.0f)});
    p.painter.text({f.right + kLevelLabelGap, y}, {ui::Align::min, ui::Align::center},
                   level_label(db), mono, dim);
  }
  // These labels belong to the spectrum scale on the left, which is independent of the gain scale
  // on the right: -12 dB lies (88 - 12) / 85, or about 89 %, of the way up.
  for (int db : kSpectrumLevels)
    p.painter.text({f.left - kSpectrumLabelGap, f.spectrum_y(static_cast<float>(db))},
                   {ui::Align::max, ui::Align::center}, std::to_string(db), mono, dim);
}

std::vector<ui::Vec2> spectrum_line(const PlotFrame& f, const SpectrumAnalysis& a) {
  // The same box as in spectrum_level_at, so a level read at some x matches the line drawn there.
  const ScaleBox box{f.left, f.top, f.right, f.bottom, f.spectrum_top, f.spectrum_floor};
  return curve_polyline(box, a.curve);
}

ostrel::studio::ColourRamp spectrum_ramp(const PlotPaint& p) {
  return {p.frame.rect(), kTeal.pick(p.dark), kBlue.pick(p.dark), kLavender.pick(p.dark)};
}

void paint_waterfall(const PlotPaint& p, const PlotModel& model, bool offline, float t) {
  const TrailLook look{.ramp = spectrum_ramp(p),
                       .visibility = t,
                       .background = kSurface.pick(p.dark),
                       .aged = {kLavender.pick(p.dark), p.dark ? kAgedPinkDark : kAgedPinkLight,
                                kLavender.pick(p.dark).lerp_to(kOrange.pick(p.dark), 0.67f)}};
  // Offline implies a file, so the branch below may use model.file without a check. A single
  // stored frame makes no trail, hence the minimum of two.
  if (!offline) {
    draw_live_spectrum_trail(p.painter, p.frame.spectrum_plot(), model.live_waterfall, look);
  } else if (model.file->waterfall.size() >= 2) {
    draw_spectrum_trail(p.painter, p.frame.spectrum_plot(), model.file->waterfall, look);
  }
}

// The spectra and the reference; answers whether the output carries signal.
bool paint_spectra(ui::Ui& ui, const PlotPaint& p, const PlotModel& model, std::uint8_t mode,
                   bool depth_shown) {
  const bool offline = plot_is_offline(model);
  // Offline the file's spectrum stands in for the input. Otherwise the source may be null, which
  // source_signal covers before anything is drawn from it.
  const SpectrumAnalysis* source = offline ? &model.file->spectrum : model.input;
  const bool output = !offline && model.output && levels_above_floor(*model.output);
  const bool source_signal = source && levels_above_floor(*source);
  // Asked for in every frame and stage, so the fade also runs while the waterfall is being hidden
  // or another stage is open.
  const float t = ui.ctx().animate_value(ui.id().with("waterfall"), depth_shown ? 1.0f : 0.0f,
                                         kWaterfallSeconds);
  // Tests t rather than depth_shown, which keeps the waterfall on screen until its fade-out has
  // ended.
  if (t > 0.0f && (output || source_signal)) paint_waterfall(p, model, offline, t);
  const float opacity = mode == kContour ? 0.54f : 0.97f;
  if (output) {
    // With output signal the source is only a thin grey line for comparison, painted first so that
    // the output lies over it.
    if (source_signal)
      for (const auto& run : finite_runs(spectrum_line(p.frame, *source)))
        p.painter.polyline(run, ui::Stroke{1.0f, at_percent(kGreyText.pick(p.dark), 48.0f)});
    const auto line = spectrum_line(p.frame, *model.output);
    ostrel::studio::paint_plot_line(spectrum_ramp(p), p.painter, line, opacity);
  } else if (source_signal) {
    const auto line = spectrum_line(p.frame, *source);
    ostrel::studio::paint_plot_line(spectrum_ramp(p), p.painter, line, opacity);
  }
  if (model.reference) {
    const ui::Color32 colour = mode == kContour ? kOrange.pick(p.dark) : kLavender.pick(p.dark);
    // finite_runs copies the points into its result, so the loop stays valid after the temporary
    // line it was given is gone.
    for (const auto& run : finite_runs(spectrum_line(p.frame, model.reference->spectrum)))
      p.painter.dashed_line(run, ui::Stroke{1.25f, colour}, 4.0f, 4.0f);
  }
  // The legend takes this answer, so its names and colours follow what was drawn here.
  return output;
}

// The Tone response with the A/B band; answers the curve's colour.
ui::Color32 paint_tone_curve(const PlotPaint& p, const PlotModel& model) {
  // Switches are stored as floats and count as on from 0.5, so the curve is active with Tone on
  // and bypass off.
  const bool active =
      model.patch.param(mb::kToneEnabled) >= 0.5f && model.patch.param(mb::kBypass) < 0.5f;
  const ui::Color32 orange = kOrange.pick(p.dark);
  const ui::Color32 lavender = kLavender.pick(p.dark);
  const ui::Color32 colour = active ? orange.lerp_to(lavender, model.blend) : kDimText.pick(p.dark);
  const ResponseBox box = p.frame.response_box();
  // The band between the versions appears only strictly between them. At blend 0 or 1, or with
  // Tone inactive, just the current curve is drawn.
  if (active && model.blend > 0.0f && model.blend < 1.0f) {
    const auto a = tone_response_points(box, model.version_a, model.sample_rate);
    const auto b = tone_response_points(box, model.version_b, model.sample_rate);
    // The colour lists must be as long as the point lists, because paint_strip draws nothing when
    // they are shorter.
    std::array<ui::Color32, kScalePoints> a_colours{}, b_colours{};
    a_colours.fill(at_percent(orange, 16.0f));
    b_colours.fill(at_percent(lavender, 16.0f));
    paint_strip(p.painter, a, a_colours, b, b_colours);
    const std::array<GlowStroke, 1> a_line = {{{1.0f, 51.0f}}};
    const std::array<GlowStroke, 1> b_line = {{{1.0f, 57.0f}}};
    paint_glow(p.painter, a, orange, a_line);
    paint_glow(p.painter, b, lavender, b_line);
  }
  // Computed from model.patch itself; the blend affects only the colour, for example a quarter of
  // the way from orange to lavender at 0.25.
  const auto current = tone_response_points(box, model.patch, model.sample_rate);
  // Widest and faintest first, so the full-strength line of 2 points ends up on top of its glow.
  constexpr std::array<GlowStroke, 3> kGlow = {{{8.0f, 7.5f}, {4.0f, 14.0f}, {2.0f, 100.0f}}};
  paint_glow(p.painter, current, colour, kGlow);
  return colour;
}

void draw_response_plot(ui::Ui& ui, ui::Rect area, const PlotModel& model, UiFlags& flags,
                        std::vector<EditorAction>& actions) {
  // Read once, because the nodes and buttons below receive flags to change; the frame is thus
  // painted for one stage and a click shows in the next.
  const std::uint8_t mode = flags.open_stage;
  const PlotFrame frame = plot_frame(area, mode == kContour);
  const bool dark = dark_look(ui);
  const ui::Painter painter = ui.painter();
  paint_grids({painter, frame, dark});
  // The curves are clipped to the plot frame, and the intersection keeps them inside any clip
  // already set on the painter.
  const ui::Painter clipped = painter.with_clip_rect(frame.rect().intersect(painter.clip_rect()));
  const PlotPaint p{clipped, frame, dark};
  const bool depth_shown = mode == UiFlags::kOverview && !flags.depth_hidden;
  const bool output = paint_spectra(ui, p, model, mode, depth_shown);
  if (mode == kContour) {
    draw_plot_overlay(ui, model, area, output, flags, actions, std::nullopt);
    draw_contour_display(ui, model, frame, actions);
    return;
  }
  const ui::Color32 colour = paint_tone_curve(p, model);
  // The nodes come before the overlay because their readout decides whether the strip shows the
  // marker's values or the legend.
  const ToneReadout readout = draw_tone_nodes(ui, model, flags, frame, colour, actions);
  draw_plot_overlay(ui, model, area, output, flags, actions,
                    readout.spectrum_flag == ToneReadout::kNoMarker
                        ? std::nullopt
                        : std::optional<ToneReadout>(readout));
}

}  // namespace

void draw_plot_view(ui::Ui& ui, const PlotModel& model, UiFlags& flags,
                    std::vector<EditorAction>& actions, const SectionDisplays& sections) {
  const ui::Rect area = ui.max_rect();
  // Written as a negated comparison so that a NaN size returns as well; width < kLeastWidth would
  // let it through.
  if (!(area.width() >= kLeastWidth) || !(area.height() >= kLeastHeight)) return;
  ui.allocate_rect(area, ui::Sense::hover());
  const SectionDisplay* display = nullptr;
  switch (flags.open_stage) {
    // Dynamics and Limit share one display. Each case that breaks sets the pointer, so it is not
    // null after the switch.
    case kDynamics:
    case kLimit:
      display = &sections.dynamics;
      break;
    case kColour:
      display = &sections.colour;
      break;
    case kImage:
      display = &sections.image;
      break;
    default:
      draw_response_plot(ui, area, model, flags, actions);
      return;
  }
  // A display left empty, as in the default argument, is skipped, since calling an empty
  // std::function throws.
  if (*display) (*display)(ui, model, actions);
}

}  // namespace nattle::views
