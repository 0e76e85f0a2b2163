/*
 * Draws the saturation display as two panels, signal cycles on the left and harmonics on the
 * right, each of which is also a drag surface for one parameter. colour_view fetches the traces
 * through a cache in the ui context, lays out the panels, registers the drag zones and finds the
 * hovered harmonic before it paints, because the waterfall, the header and the harmonic numbers
 * all depend on it. The first trace supplies the figures in the texts. The model is only read;
 * edits leave through `actions`.
 */
#include "views/colour/colour_view.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "nattle/components/copy.h"
#include "nattle/views/dial_keys.h"
#include "nattle/views/faces.h"
#include "nattle/views/memory_keys.h"
#include "nattle/views/view_helpers.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/studio/analysis/harmonic.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/controls/display_drag.h"
#include "views/frame/descriptions.h"

namespace nattle::views {
namespace {

constexpr unsigned kBassFrequency = 3;  // its Hz / kHz text serves every frequency here
constexpr unsigned kDrive = 20;
constexpr unsigned kSaturationMix = 22;
constexpr std::size_t kHarmonics = 12;
constexpr float kNarrowPanel = 265.0f;
constexpr float kStrip = 29.0f;  // title and footer strips above and below the panels
// Share of the parameter's range per unit of vertical drag: 200 units cross the whole range, or
// 2000 with shift held.
constexpr float kDragStep = 0.005f;
constexpr float kFineDragStep = 0.0005f;

struct ColourSet {
  ui::Color32 grid, highlight, label, dim, drive, saturation;
};

ColourSet colour_set(bool dark) {
  const DisplayColours c = display_colours(dark);
  return {c.grid, c.strong, c.grey, c.dim, c.orange, c.lavender};
}

// Per channel round(0.45 a + 0.55 b).
ui::Color32 blend_55(ui::Color32 a, ui::Color32 b) {
  // Channels of 100 and 200 give 45 + 110 = 155; alpha is mixed the same way.
  const auto mix = [](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(0.45 * x + 0.55 * y));
  };
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

// An exact comparison with no tolerance, so the smallest change of a value makes cached traces
// stale.
bool same_patch(const fx::mixbus::Patch& a, const fx::mixbus::Patch& b) {
  return a.values == b.values && a.switches == b.switches;
}

std::string db_text(ostrel::Language language, float level_db) {
  return components::format_db_value(language, level_db) + " " +
         std::string(display_text(language, "unit.db"));
}

struct Panels {
  ui::Rect left, right;
  bool narrow = false;
};

// For a rect 1000 wide from x = 0 the margin is 23, the split 509.54 and the gap 14.72, so the
// panels span 23 to 494.82 and 524.26 to 977. The left one is then 471.82 wide, well above the
// narrow limit.
std::optional<Panels> panels(ui::Rect r) {
  const float m = std::clamp(0.023f * r.width(), 10.0f, 24.0f);
  const float left = r.min.x + m, right = r.max.x - m;
  const float split = left + 0.51f * (right - left);
  const float gap = 0.64f * m;
  // The 34 kept at top and bottom holds the 29-high text strips, so a rect must be more than 68
  // high to show anything.
  const float top = r.min.y + 34.0f, bottom = r.max.y - 34.0f;
  const Panels p{{{left, top}, {split - gap, bottom}},
                 {{split + gap, top}, {right, bottom}},
                 split - gap - left < kNarrowPanel};
  // The negated comparisons also turn away NaN sizes, which a plain <= 0 would let through.
  for (const ui::Rect& panel : {p.left, p.right})
    if (!(panel.width() > 0.0f) || !(panel.height() > 0.0f)) return std::nullopt;
  return p;
}

void left_texts(ui::Context& ctx, const ui::Painter& painter, const ColourViewModel& m,
                const Panels& p, const SaturationCurve& first, const ColourSet& c) {
  const ostrel::Catalog catalog = components::nattle_catalog(m.language);
  const std::string title =
      std::string(display_text(m.language, "colour.test_tone")) + "    " +
      components::format_param_value(catalog, kBassFrequency, first.fundamental_hz) + "    " +
      components::format_number_localized(m.language, first.level_db, 1) + " " +
      std::string(display_text(m.language, "unit.db"));
  const ui::Rect& l = p.left;
  // The band starts 29 above the panel and stops 2 short of it, which leaves 27 for the text.
  paint_text_in_band(ctx, painter, {{l.min.x, l.min.y - kStrip}, {l.max.x, l.min.y - 2.0f}},
                     TextAnchor::Centre, title, {p.narrow ? 10.5f : 12.0f, false}, c.label);
  const std::string footer = std::string(components::localized_param_name(catalog, kDrive)) +
                             "    " +
                             components::format_param_value(catalog, kDrive, m.patch.param(kDrive));
  paint_text_in_band(ctx, painter, {{l.min.x, l.max.y + 2.0f}, {l.max.x, l.max.y + kStrip}},
                     TextAnchor::Centre, footer, {12.5f, false}, c.drive);
}

void right_texts(ui::Context& ctx, const ui::Painter& painter, const ColourViewModel& m,
                 const Panels& p, const SaturationCurve& first, std::optional<std::size_t> hovered,
                 const ColourSet& c) {
  const ostrel::Catalog catalog = components::nattle_catalog(m.language);
  const ui::Rect& r = p.right;
  const float mid = r.center().x;
  std::string header(display_text(m.language, "colour.harmonics"));
  // Index 0 is the fundamental, so index 2 over a 100 Hz tone reads 300 Hz. The index can reach
  // 11, so harmonics_db needs twelve entries.
  if (hovered)
    header = components::format_param_value(
                 catalog, kBassFrequency, first.fundamental_hz * static_cast<float>(*hovered + 1)) +
             "   " + db_text(m.language, first.harmonics_db[*hovered]);
  const float top = r.min.y - kStrip, bottom = r.min.y - 2.0f;
  // Header and value share one strip with 4 between them. A narrow panel moves the border from
  // just past the middle to 37 beyond it, giving the header more room, and the value drops its
  // parameter name to fit.
  paint_text_in_band(ctx, painter, {{r.min.x, top}, {mid + (p.narrow ? 37.0f : 3.0f), bottom}},
                     TextAnchor::Left, header, {12.0f, false}, c.label);
  std::string value =
      components::format_param_value(catalog, kSaturationMix, m.patch.param(kSaturationMix));
  if (!p.narrow)
    value = std::string(components::localized_param_name(catalog, kSaturationMix)) + "   " + value;
  paint_text_in_band(ctx, painter, {{mid + (p.narrow ? 41.0f : 7.0f), top}, {r.max.x, bottom}},
                     TextAnchor::Right, value, {12.0f, false}, c.saturation);
  for (std::size_t i = 0; i < kHarmonics; ++i) {
    // Centres of the same twelve equal columns that hovered_harmonic divides the panel into: at
    // 240 wide they lie at 10, 30 and so on up to 230.
    const float x = r.min.x + (static_cast<float>(i) + 0.5f) * r.width() / kHarmonics;
    // An empty `hovered` equals no index, so without a hover all the numbers stay dim.
    paint_display_text(ctx, painter, {x, r.max.y + 2.0f + 0.5f * (kStrip - 2.0f)},
                       TextAnchor::Centre, std::to_string(i + 1), {p.narrow ? 9.5f : 11.0f, false},
                       hovered == i ? c.highlight : c.dim);
  }
}

}  // namespace

// The callable keeps a reference to `levels`, so the queue must outlive each copy of it.
SaturationAnalysis engine_saturation_analysis(const LevelQueue& levels) {
  return [&levels](const fx::mixbus::Patch& patch, std::uint32_t rate) {
    return saturation_curves(levels, patch, rate);
  };
}

SaturationTraces colour_traces(ui::Ui& ui, const ColourViewModel& m) {
  ui::Context& ctx = ui.ctx();
  const ui::Id key = ui.id().with(keys::kColourTrace);
  // An entry serves only while patch, sample rate and level counter all match; otherwise the
  // curves are computed anew and replace it. A hit shares the stored list without copying the
  // curves.
  if (const std::optional<TraceCacheEntry> entry = ostrel::state::read<TraceCacheEntry>(ctx, key))
    if (entry->traces && same_patch(entry->patch, m.patch) && entry->sample_rate == m.sample_rate &&
        entry->level_counter == m.level_counter)
      return entry->traces;
  // Without an analyser the list is empty but the pointer is still set, so callers may dereference
  // it unchecked.
  auto traces = std::make_shared<const std::vector<SaturationCurve>>(
      m.analyse ? m.analyse(m.patch, m.sample_rate) : std::vector<SaturationCurve>{});
  ostrel::state::write(ctx, key, TraceCacheEntry{m.patch, m.sample_rate, m.level_counter, traces});
  return traces;
}

std::optional<std::size_t> hovered_harmonic(ui::Rect panel, ui::Vec2 point) noexcept {
  if (!panel.contains(point) || !(panel.width() > 0.0f)) return std::nullopt;
  // On a panel 240 wide, a point 50 from its left edge gives floor(2.5) = 2, the third harmonic.
  const float column = std::floor((point.x - panel.min.x) / panel.width() * kHarmonics);
  // A point exactly on the right edge computes 12, so it is held to the last column, 11.
  return std::min<std::size_t>(static_cast<std::size_t>(std::max(column, 0.0f)), kHarmonics - 1);
}

ui::Response colour_drag_zone(ui::Ui& ui, const ColourViewModel& m, ui::Rect rect, unsigned index,
                              std::vector<EditorAction>& actions) {
  ui::Context& ctx = ui.ctx();
  // The parameter index is part of the id, which keeps the two panels' drags apart.
  const ui::Response r =
      ui.interact(rect, ui.id().with("colour", index), ui::Sense::click_and_drag());
  const fx::mixbus::ParamInfo& info = param_entry(index);
  const float value = m.patch.param(index);
  const ostrel::Catalog catalog = components::nattle_catalog(m.language);
  describe_value_slider(r, true, components::localized_param_name(catalog, index), value,
                        std::nullopt);
  drag_parameter(
      ctx, r, index,
      [&](ui::Vec2 d, bool shift) -> std::optional<float> {
        // y grows downwards, so dragging up raises the value: over a range of 100, a d.y of -10
        // adds 5, or 0.5 with shift.
        return value - (info.max - info.min) * (shift ? kFineDragStep : kDragStep) * d.y;
      },
      info.default_value, actions);
  if (r.hovered) ctx.set_cursor_icon(ui::CursorIcon::resize_vertical);
  return r;
}

void colour_view(ui::Ui& ui, const ColourViewModel& m, ui::Rect rect,
                 std::vector<EditorAction>& actions) {
  const SaturationTraces traces = colour_traces(ui, m);
  // With no traces the view leaves before the drag zones exist, so nothing can be dragged either.
  // Past this point front() has an element to answer.
  if (traces->empty()) return;
  const std::optional<Panels> p = panels(rect);
  if (!p) return;
  ui::Context& ctx = ui.ctx();
  const ui::Response left = colour_drag_zone(ui, m, p->left, kDrive, actions);
  const ui::Response right = colour_drag_zone(ui, m, p->right, kSaturationMix, actions);
  std::optional<std::size_t> hovered;
  if (const std::optional<ui::Vec2> at = layer_hover_point(ctx, right))
    hovered = hovered_harmonic(p->right, *at);

  const ColourSet c = colour_set(ostrel::Theme::for_ui(ui).dark);
  const ostrel::studio::WaterfallPalette palette{c.drive, blend_55(c.drive, c.saturation),
                                                 c.saturation, c.grid, c.label};
  std::vector<ostrel::studio::HarmonicSnapshot> snapshots;
  snapshots.reserve(traces->size());
  for (const SaturationCurve& t : *traces) snapshots.push_back({t.input, t.output, t.harmonics_db});
  const ui::Painter painter = ui.painter();
  ostrel::studio::paint_cycle_waterfall(palette, painter, p->left, snapshots);
  // The 0 is only a filler for no hover; the flag before it tells the two cases apart.
  ostrel::studio::paint_harmonic_waterfall(palette, painter, p->right, snapshots,
                                           hovered.has_value(), hovered.value_or(0));
  const SaturationCurve& first = traces->front();
  left_texts(ctx, painter, m, *p, first, c);
  hover_tooltip(left, display_text(m.language, "colour.test_tone_hint"));
  right_texts(ctx, painter, m, *p, first, hovered, c);
  hover_tooltip(right, display_text(m.language, "colour.drag_hint"));
}

}  // namespace nattle::views
