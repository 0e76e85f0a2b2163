// The mono fold-down display and its analysis.

#include <algorithm>
#include <cmath>
#include <string>

#include "nattle/components/copy.h"
#include "nattle/views/dial_keys.h"
#include "nattle/views/view_helpers.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/controls/display_drag.h"
#include "views/fold/fold_view.h"
#include "views/frame/descriptions.h"

namespace nattle::views {
namespace {

using ostrel::studio::LevelPair;

constexpr unsigned kBassFrequency = 3;  // its Hz / kHz text serves every band frequency
constexpr std::size_t kLaneEntries = 250;
constexpr float kNarrowPart = 285.0f;
constexpr float kCancelledDb = -60.0f;
constexpr float kWarnDb = -6.0f;
constexpr float kBandSilentDb = -100.0f;
constexpr double kEnergyFloor = 1e-10;
constexpr DisplayFont kAxisFont{10.0f, true};

// Energy goes to amplitude first, then to dB: 0.25 gives 0.5 and so about -6 dB. The floor of 1e-6
// keeps log10 away from zero and makes silence -120 dB.
float db_of_energy(double energy) {
  return static_cast<float>(20.0 * std::log10(std::max(std::sqrt(energy), 1e-6)));
}

float finite_or_zero(float v) {
  return std::isfinite(v) ? v : 0.0f;
}

std::string with_db(ostrel::Language language, float level_db) {
  return components::format_db_value(language, level_db) + " " +
         std::string(display_text(language, "unit.db"));
}

// Centre of the band on a logarithmic axis from 20 Hz to 20 kHz. With 48 bands, band 0 gives about
// 21.5 Hz and band 47 about 18.6 kHz; an index past the end reads as the last band.
float band_frequency(std::size_t band) {
  const double i = static_cast<double>(std::min<std::size_t>(band, kStereoBands - 1));
  return static_cast<float>(20.0 * std::pow(1000.0, (i + 0.5) / kStereoBands));
}

struct FoldFrame {
  ui::Ui& ui;
  ui::Context& ctx;
  ui::Painter painter;
  const ImageViewModel& model;
  DisplayColours colours;
  bool narrow = false;
};

// Paints the three level lanes and builds one text from the same labels, used both for the
// description and the tooltip. Without a hovered entry the text is just the title.
void lanes_part(FoldFrame& f, ui::Rect area, float divider, std::span<const BandFrame> lanes) {
  const ostrel::Language lang = f.model.language;
  const float x0 = area.min.x, y1 = area.max.y;
  const ui::Rect lanes_rect{{x0 + (f.narrow ? 34.0f : 58.0f), area.min.y + 48.0f},
                            {divider - 18.0f, y1 - 43.0f}};
  const ui::Response r =
      f.ui.interact(lanes_rect, f.ui.id().with("nat.fold.waves"), ui::Sense::hover());
  std::optional<std::size_t> selected;
  // An empty span must not get past this test, because size() - 1 would wrap round to a huge
  // index.
  if (const std::optional<ui::Vec2> at = layer_hover_point(f.ctx, r); at && !lanes.empty()) {
    // Each entry takes an equal share of the width: with 250 entries over 500 points, an offset of
    // 51 gives entry 25. The right edge itself would give 250 and is pulled back to 249.
    const float t = std::floor((at->x - lanes_rect.min.x) * static_cast<float>(lanes.size()) /
                               lanes_rect.width());
    if (t >= 0.0f) selected = std::min(static_cast<std::size_t>(t), lanes.size() - 1);
  }
  const DisplayColours& c = f.colours;
  ostrel::studio::BandLanes::paint({{c.blue, c.lavender, c.teal}, c.grid}, f.painter, lanes_rect,
                                   lanes, selected.has_value(), selected.value_or(0));
  const std::array<std::string_view, 3> labels = {
      display_text(lang, "field.left"), display_text(lang, "field.right"),
      display_text(lang, f.narrow ? "fold.mono_short" : "listen.mono")};
  const std::array<ui::Color32, 3> colours = {c.blue, c.lavender, c.teal};
  constexpr std::array<float, 3> kLaneCentres = {0.155f, 0.48f, 0.845f};
  std::string readout(display_text(lang, "fold.title"));
  for (std::size_t j = 0; j < 3; ++j) {
    const float y = lanes_rect.min.y + kLaneCentres[j] * lanes_rect.height();
    paint_text_in_band(f.ctx, f.painter,
                       {{x0 + 3.0f, y - 10.0f}, {lanes_rect.min.x - 7.0f, y + 10.0f}},
                       TextAnchor::Right, labels[j], {11.5f, false}, colours[j]);
    if (selected)
      readout += "\n" + std::string(labels[j]) + "    " +
                 with_db(lang, 20.0f * std::log10(std::max(lanes[*selected][j], 1e-6f)));
  }
  describe_picture(r, readout);
  hover_tooltip(r, readout);
}

void spectrum_part(FoldFrame& f, ui::Rect area, float divider, const MonoFold& fold) {
  const ostrel::Language lang = f.model.language;
  const float x1 = area.max.x, y0 = area.min.y, y1 = area.max.y;
  // The plot needs more than 101 points of height, and more than 56 points of width right of the
  // divider; below that its rectangle would have no area and the hover division no usable width.
  if (y1 - 35.0f <= y0 + 66.0f || x1 - 24.0f <= divider + 32.0f) return;
  const ui::Rect s{{divider + 32.0f, y0 + 66.0f}, {x1 - 24.0f, y1 - 35.0f}};
  const DisplayColours& c = f.colours;
  const float legend_y = y0 + 51.0f;
  for (int j = 0; j < 2; ++j) {
    const float x = s.min.x + static_cast<float>(j) * 0.43f * s.width();
    const ui::Color32 colour = j == 0 ? c.teal : c.orange;
    f.painter.line_segment({x, legend_y}, {x + 11.0f, legend_y}, ui::Stroke{2.0f, colour});
    const float right = j == 0 ? s.min.x + 0.42f * s.width() : x1 - 3.0f;
    paint_text_in_band(f.ctx, f.painter, {{x + 15.0f, legend_y - 10.0f}, {right, legend_y + 10.0f}},
                       TextAnchor::Left, display_text(lang, j == 0 ? "listen.mono" : "fold.lost"),
                       {11.0f, false}, c.grey);
  }
  const ui::Response r = f.ui.interact(s, f.ui.id().with("nat.fold.spectrum"), ui::Sense::hover());
  std::optional<std::size_t> band;
  if (const std::optional<ui::Vec2> at = layer_hover_point(f.ctx, r)) {
    const float t = std::floor((at->x - s.min.x) * kStereoBands / s.width());
    if (t >= 0.0f) band = std::min(static_cast<std::size_t>(t), kStereoBands - 1);
  }
  ostrel::studio::paint_level_pair_plot({c.blue, c.lavender, c.teal, c.orange, c.grid}, f.painter,
                                        s, fold.bands, band.has_value(), band.value_or(0));
  // The first two are in Hz and the last two in kHz, which the i < 2 test below follows. They are
  // a factor of 10 apart and so sit at equal thirds of the width.
  const std::array<std::string_view, 4> numbers = {"20", "200", "2", "20"};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const float x = s.min.x + static_cast<float>(i) / 3.0f * s.width();
    const std::string label = std::string(numbers[i]) + " " +
                              std::string(display_text(lang, i < 2 ? "unit.hz" : "unit.khz"));
    paint_display_text(f.ctx, f.painter, {x, s.max.y + 15.0f}, TextAnchor::Centre, label, kAxisFont,
                       c.dim);
  }
  // 0 dB falls on the plot's top edge and kLevelPairFloorDb on its bottom edge, with levels spread
  // evenly between them.
  for (const float level : {-12.0f, -36.0f, -60.0f}) {
    // On the kit plot's own scale, not the engine's silence floor.
    const float y = s.max.y - (level - ostrel::studio::kLevelPairFloorDb) /
                                  -ostrel::studio::kLevelPairFloorDb * s.height();
    paint_display_text(f.ctx, f.painter, {s.min.x - 6.0f, y}, TextAnchor::Right,
                       components::format_number_localized(lang, level, 0), kAxisFont, c.dim);
  }
  if (band) hover_tooltip(r, fold_band_readout(lang, *band, fold.bands[*band]));
}

}  // namespace

// Sums energy over the bands before taking the ratio, so loud bands weigh more in the overall loss
// than quiet ones; averaging the bands' dB losses would give another figure.
MonoFold mono_fold_analysis(const StereoBands& bands) noexcept {
  MonoFold fold;
  double mid_sum = 0.0, total = 0.0;
  for (std::size_t i = 0; i < kStereoBands; ++i) {
    // Non-finite or negative powers count as zero, so that one bad band can't spoil the sums over
    // all of them.
    const MidSidePower power = mid_side_power(
        {.power_left = std::max(finite_or_zero(bands[i].power_left), 0.0f),
         .power_right = std::max(finite_or_zero(bands[i].power_right), 0.0f),
         .cross = finite_or_zero(bands[i].cross)});
    const double m = power.mid;
    const double s = power.side;
    fold.bands[i] = {db_of_energy(m + s), db_of_energy(m)};
    mid_sum += m;
    total += m + s;
  }
  // Without enough energy loss_db keeps its 0, which looks like no loss, so valid has to be looked
  // at first, as loss_text does.
  fold.valid = total > kEnergyFloor;
  // With mid energy 1 in a total of 4 the ratio is 0.25, a loss of about 6 dB. The clamp keeps the
  // result from rising above 0 dB.
  if (fold.valid) fold.loss_db = db_of_energy(std::clamp(mid_sum / total, 0.0, 1.0));
  return fold;
}

LossText loss_text(ostrel::Language language, const MonoFold& fold) {
  if (!fold.valid) return {"\u2014", false};
  if (fold.loss_db < kCancelledDb)
    return {std::string(display_text(language, "fold.cancelled")), true};
  // Only the shown figure is pulled up to 0, so that a tiny loss doesn't read as minus zero; the
  // warning is judged on the loss itself.
  const float shown = fold.loss_db > -0.05f ? 0.0f : fold.loss_db;
  return {with_db(language, shown), fold.loss_db < kWarnDb};
}

std::vector<BandFrame> live_fold_lanes(const LevelQueue* history) {
  // The fixed length keeps each entry's width in lanes_part the same while the history fills up.
  std::vector<BandFrame> lanes(kLaneEntries, BandFrame{});
  const std::size_t held = history ? std::min(history->size(), kLaneEntries) : 0;
  for (std::size_t k = 0; k < held; ++k) {
    // Entries are aligned at the end. A history of 300 is read from index 50; one of 100 is
    // written from lane 150, leaving 0 to 149 silent.
    const LevelRecord& e = (*history)[history->size() - held + k];
    lanes[kLaneEntries - held + k] = {e.output_left_peak, e.output_right_peak, e.output_mid_peak};
  }
  return lanes;
}

std::string fold_band_readout(ostrel::Language language, std::size_t band, LevelPair levels) {
  const ostrel::Catalog catalog = components::nattle_catalog(language);
  std::string loss;
  // A silent band must be caught first, since its mono level is below the limit too and it would
  // read as cancelled out.
  if (levels.upper < kBandSilentDb)
    loss = "\u2014";
  else if (levels.compared < kBandSilentDb)
    loss = std::string(display_text(language, "fold.cancelled"));
  else
    loss = with_db(language, levels.compared - levels.upper);
  return components::format_param_value(catalog, kBassFrequency, band_frequency(band)) + "    " +
         loss + "\n" + std::string(display_text(language, "listen.stereo")) + "   " +
         with_db(language, levels.upper) + "\n" +
         std::string(display_text(language, "listen.mono")) + "   " +
         with_db(language, levels.compared);
}

std::string field_band_readout(ostrel::Language language, std::size_t band,
                               const StereoBandReading& reading) {
  const ostrel::Catalog catalog = components::nattle_catalog(language);
  // reading.side is an amplitude share, so it is squared to give energy: 0.5 shows as 25%. The
  // clamp below holds the value in range for the cast to unsigned.
  const float side = std::round(100.0f * reading.side * reading.side);
  return components::format_param_value(catalog, kBassFrequency, band_frequency(band)) + "   " +
         with_db(language, reading.level_db) + "\n" +
         std::string(display_text(language, "fold.side_energy")) + "    " +
         ostrel::format_percent(language,
                                static_cast<std::uint32_t>(std::clamp(side, 0.0f, 100.0f))) +
         "\n" + std::string(display_text(language, "fold.mono_change")) + "    " +
         with_db(language, reading.mid_db);
}

// Takes the whole frame from one source, the file's analysis or the live history and bands, and
// hands one fold to both the loss text and the spectrum, so the two agree.
void draw_mono_fold(ui::Ui& ui, ui::Rect area, float divider, const ImageViewModel& model) {
  const bool offline = image_offline(model);
  // With the divider at 46% of the width, as draw_fold_view sets it, the narrow layout starts
  // below about 620 points of total width.
  FoldFrame f{ui,
              ui.ctx(),
              ui.painter(),
              model,
              display_colours(ostrel::Theme::for_ui(ui).dark),
              divider - area.min.x < kNarrowPart};
  const ostrel::Language lang = model.language;
  paint_text_in_band(
      f.ctx, f.painter, {{area.min.x + 8.0f, area.min.y}, {divider - 8.0f, area.min.y + 43.0f}},
      TextAnchor::Centre, display_text(lang, offline ? "program.original" : "fold.title"),
      {13.0f, false}, f.colours.strong);
  // lanes_part takes a span, so this vector has to live until that call returns.
  const std::vector<BandFrame> lanes = offline ? model.file->lanes : live_fold_lanes(model.history);
  lanes_part(f, area, divider, lanes);
  const StereoBands silent{};
  const StereoBands& bands =
      offline ? model.file->bands : (model.output_bands ? *model.output_bands : silent);
  const MonoFold fold = mono_fold_analysis(bands);
  const LossText loss = loss_text(lang, fold);
  paint_display_text(f.ctx, f.painter, {0.5f * (area.min.x + divider), area.max.y - 21.0f},
                     TextAnchor::Centre, loss.text, {f.narrow ? 17.0f : 21.0f, false},
                     loss.warn ? f.colours.orange : f.colours.teal);
  spectrum_part(f, area, divider, fold);
}

}  // namespace nattle::views
