/*
 * Lays out and paints the strip of stage tabs, and paints a section's header with its power switch
 * and reset button. Label widths are measured first, fitted to the strip, and then used for both
 * hit testing and painting. A click on a tab writes the UI flags at once, whereas switching or
 * resetting a section is queued as an editor action, so the patch in the model is not touched
 * here. The colours come from the stage palette and the section styles.
 */
#include "stage_tabs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>

#include "nattle/components/copy.h"
#include "nattle/views/hardware.h"
#include "nattle/views/palette.h"
#include "nattle/views/trails.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/colour.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/frame/descriptions.h"

namespace nattle::views {
namespace {

using ostrel::studio::mix;
using ostrel::studio::rgb_hex;

// Row order is screen order. Flags and parameter ids are derived from the stage value, not from
// the position, so rows can be reordered without changing what a tab controls.
constexpr std::array<StageTab, kStageTabs> kTabs = {{
    {RowSection::Overview, ostrel::Icon::SlidersVertical},
    {RowSection::Tone, ostrel::Icon::Levels},
    {RowSection::Contour, ostrel::Icon::Layers},
    {RowSection::Dynamics, ostrel::Icon::Activity},
    {RowSection::Colour, ostrel::Icon::Flame},
    {RowSection::Image, ostrel::Icon::Broadcast},
    {RowSection::Limit, ostrel::Icon::Gauge},
}};

// The last value is compared with the height of the whole area, not of the strip.
constexpr float kStripHeight = 38.0f, kShortStripHeight = 34.0f, kShortAreaBelow = 185.0f;
constexpr float kTabWantExtra = 38.0f, kTabMinWidth = 44.0f;
constexpr float kFaceHeight = 28.0f;
constexpr float kIconSize = 15.0f, kLoneIconSize = 17.0f, kIconGap = 5.0f;
constexpr float kLightSeconds = 0.14f;

// At full size the switch spans 48 above to 18 below the cell's centre (15 up, 33 either way), and
// the reset button 20 to 48 below it. The two are thus 2 apart and the pair is centred; changing
// one value shifts that balance.
constexpr float kPowerWidth = 47.0f, kPowerHeight = 66.0f, kPowerRaise = 15.0f;
constexpr float kResetSide = 28.0f, kResetDrop = 34.0f;
constexpr float kBypassDim = 0.36f;
constexpr float kDisabledOpacity = 0.45f;

// The overview has no enable switch and counts as on; testing it first keeps its value out of the
// parameter id.
bool section_on(const FrameModel& model, RowSection stage) {
  return stage == RowSection::Overview ||
         model.patch.param(kFirstEnableSwitch + static_cast<unsigned>(stage)) != 0.0f;
}

std::string tab_label(const ostrel::Catalog& catalog, RowSection stage) {
  if (stage == RowSection::Overview) return std::string(catalog.text("stage.overview"));
  return std::string(components::localized_section_name(catalog, static_cast<unsigned>(stage)));
}

ui::Color32 tab_accent(const StagePalette& palette, RowSection stage) {
  if (stage == RowSection::Overview) return palette[StagePalette::kTeal];
  // The cast relies on both enumerations giving a section the same number. The overview must be
  // handled before it.
  return section_accent(palette, static_cast<fx::mixbus::MixSection>(stage));
}

// What one tab needs for painting. The rectangle is the full hit area, light is the animated
// highlight from 0 to 1, compacted is shared by the whole strip, and the icon already reflects
// whether the section is on.
struct TabPaint {
  ui::Rect rect;
  std::string label;
  ui::Color32 accent;
  bool selected, on, compacted, pressed;
  float light;
  float font_size;
  ostrel::Icon icon;
};

// Chooses between three layouts: a lone icon when the label does not fit, the label alone in a
// compacted strip, and otherwise icon plus label.
void paint_tab(ui::Ui& ui, const StagePalette& palette, const TabPaint& t) {
  const ui::Painter painter = ui.painter();
  const ui::Rect face{{t.rect.min.x + 0.5f, t.rect.center().y - kFaceHeight * 0.5f},
                      {t.rect.max.x - 0.5f, t.rect.center().y + kFaceHeight * 0.5f}};
  // An unselected tab at rest has light 0 and so shows the plain dark fill; highlighting brings in
  // up to 13% of the accent.
  const ui::Color32 fill = t.selected ? mix(rgb_hex(0xF6E7C9), t.accent, 0.18f)
                                      : mix(rgb_hex(0x333941), t.accent, 0.13f * t.light);
  const ui::Rect shape = t.pressed ? face.translate({0.0f, 1.0f}) : face;
  painter.rect(shape, ui::CornerRadius::same(5.0f), fill,
               {1.0f, ostrel::scale_color(ui::Color32::black(), t.pressed ? 0.5f : 0.3f)});
  const ui::Color32 label_colour = t.selected ? rgb_hex(0x192129)
                                   : t.on
                                       ? mix(palette[StagePalette::kSecondaryText],
                                             palette[StagePalette::kText], 0.56f + 0.44f * t.light)
                                       : palette[StagePalette::kMutedText];
  const ui::FontId font{t.font_size, "proportional"};
  // The unlimited width prevents wrapping, so the measured size is the label's natural width.
  const ui::GalleyPtr g =
      ui.ctx().layout_text(t.label, font, label_colour, std::numeric_limits<float>::infinity());
  const ui::Vec2 c = face.center();
  // Up to 2 units of overrun are tolerated before the label is dropped. Returning here also skips
  // the strike-through, so an off section is shown by its icon and muted colour.
  if (g->size.x > t.rect.width() + 2.0f) {
    ostrel::paint_icon(
        t.icon, painter,
        ui::Rect::from_min_size({c.x - kLoneIconSize * 0.5f, c.y - kLoneIconSize * 0.5f},
                                {kLoneIconSize, kLoneIconSize}),
        label_colour);
    return;
  }
  // Icon and label are centred as one block: with a 60-wide label the block is 80, so the icon
  // starts 40 left of centre and the label 20 left.
  const float icon_room = t.compacted ? 0.0f : kIconSize + kIconGap;
  const float left = c.x - (icon_room + g->size.x) * 0.5f;
  if (!t.compacted) {
    const ui::Color32 icon_colour = t.selected || !t.on ? label_colour : t.accent;
    ostrel::paint_icon(
        t.icon, painter,
        ui::Rect::from_min_size({left, c.y - kIconSize * 0.5f}, {kIconSize, kIconSize}),
        icon_colour);
  }
  const ui::Vec2 pos{left + icon_room, c.y - g->size.y * 0.5f};
  painter.galley(pos, g);
  // A compacted tab has no icon to show that its section is off, so the label is struck through
  // instead.
  if (t.compacted && !t.on) {
    painter.line_segment({pos.x, c.y}, {pos.x + g->size.x, c.y},
                         {1.0f, palette[StagePalette::kMutedText]});
  }
}

}  // namespace

StageTab stage_tab(std::size_t position) {
  // A position past the last tab throws std::out_of_range.
  return kTabs.at(position);
}

StageTheme stage_theme(const ui::Context& ctx, const SectionStyle& style) {
  // Dark ink implies a light plate, so the ink's red channel selects the base theme.
  const bool light = style.ink.r < 126;
  ostrel::Theme t = build_theme_palette(ctx, !light);
  t.background = style.plate;
  t.text = style.ink;
  t.text_muted = mix(style.ink, style.plate, 0.13f);
  t.accent = light ? style.accent : style.highlight;
  t.border = mix(style.plate, style.ink, 0.12f);
  return {t, mix(style.ink, style.plate, 0.73f)};
}

// Returns one width per wanted entry. The widths add up to the total, apart from rounding, unless
// the total does not exceed n minimums; then each entry is the minimum and their sum may be larger
// than the total.
std::vector<float> fit_widths(float total, float minimum, std::span<const float> wanted) {
  const std::size_t n = wanted.size();
  std::vector<float> out(n, minimum);
  // The negated test also sends a NaN total to the all-minimum result.
  if (n == 0 || !(total > minimum * static_cast<float>(n))) return out;
  std::vector<float> want(wanted.begin(), wanted.end());
  // Infinite and NaN wishes are replaced before summing, since one of them would spoil every
  // share.
  for (float& w : want) w = std::isfinite(w) ? std::max(w, minimum) : minimum;
  const float sum = std::accumulate(want.begin(), want.end(), 0.0f);
  if (sum <= total) {
    // Spare room is shared in proportion: wishes of 50, 50 and 100 in a total of 400 become 100,
    // 100 and 200.
    for (std::size_t i = 0; i < n; ++i) out[i] = want[i] * total / sum;
    return out;
  }
  // Too narrow: tabs whose proportional share would fall below the minimum get it, the
  // others share what is left in proportion to what they want.
  std::vector<bool> fixed(n, false);
  // Pinning one tab leaves less for the rest, so shares are recomputed until none falls short. For
  // a total of 200, a minimum of 44 and wishes of 50, 100 and 250, the first pass gives 25, 50 and
  // 125 and pins the first; the second shares 156 as about 44.6 and 111.4. Each repeat pins at
  // least one more tab, so the loop ends.
  for (bool changed = true; changed;) {
    changed = false;
    // Both sums are completed before any width is set, so the tabs in one pass are divided on the
    // same basis.
    float room = total, shared = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
      if (fixed[i])
        room -= minimum;
      else
        shared += want[i];
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (fixed[i]) continue;
      out[i] = want[i] * room / shared;
      if (out[i] < minimum) {
        fixed[i] = changed = true;
        out[i] = minimum;
      }
    }
  }
  return out;
}

ui::Rect show_stage_tabs(ui::Ui& ui, const FrameModel& model, UiFlags& flags,
                         EditorActions& actions) {
  const ui::Rect area = ui.max_rect();
  const StagePalette palette = stage_palette(ostrel::Theme::for_ui(ui).dark);
  const ui::Painter painter = ui.painter();
  painter.rect_filled(area, {}, palette[StagePalette::kSurface]);
  const float strip_h = area.height() < kShortAreaBelow ? kShortStripHeight : kStripHeight;
  const ui::Rect strip{area.min, {area.max.x, area.min.y + strip_h}};
  ostrel::studio::AnalysisPanel::paint_glass(ostrel::studio::glass_style(rgb_hex(0x20252B), 0),
                                             painter, strip);
  const float font_size = area.width() < 670.0f ? 11.0f : 12.0f;
  const float margin = area.width() <= 700.0f ? 4.0f : 7.0f;
  const ostrel::Catalog catalog = components::nattle_catalog(model.language);
  std::array<std::string, kStageTabs> labels;
  std::array<float, kStageTabs> wanted{};
  for (std::size_t i = 0; i < kStageTabs; ++i) {
    labels[i] = tab_label(catalog, kTabs[i].stage);
    // Measured at the size used for painting. The extra 38 holds the icon and its gap, 20
    // together, and leaves 18 as side padding.
    wanted[i] = ui.ctx()
                    .layout_text(labels[i], {font_size, "proportional"}, ui::Color32::white(),
                                 std::numeric_limits<float>::infinity())
                    ->size.x +
                kTabWantExtra;
  }
  const float available = area.width() - 2.0f * margin;
  // Uses the same sum as the fitting below: if the wishes fit, widths are stretched and icons
  // stay; if not, all tabs lose their icons together.
  const bool compacted = std::accumulate(wanted.begin(), wanted.end(), 0.0f) > available;
  const std::vector<float> widths = fit_widths(available, kTabMinWidth, wanted);
  float x = area.min.x + margin;
  for (std::size_t i = 0; i < kStageTabs; ++i) {
    const RowSection stage = kTabs[i].stage;
    const ui::Rect rect{{x, strip.min.y}, {x + widths[i], strip.max.y}};
    x += widths[i];
    const ui::Response r =
        ui.interact(rect, ui.make_id("tab").with_index(i), ui::Sense::click_only());
    // Read before the click is handled, so this pass still paints the old selection.
    const bool selected = flags.open_stage == static_cast<std::uint8_t>(stage);
    const bool on = section_on(model, stage);
    const float light = ui.ctx().animate_value(
        r.id.with("light"), selected || r.hovered || r.has_focus ? 1.0f : 0.0f, kLightSeconds);
    // The glow goes first so that the tab face is painted over it.
    draw_tab_glow(painter, rect, tab_accent(palette, stage), light);
    paint_tab(ui, palette,
              {rect, labels[i], tab_accent(palette, stage), selected, on, compacted, r.pressed,
               light, font_size, on ? kTabs[i].icon : kOffIcon});
    describe_option(r, labels[i], selected);
    if (r.hovered) ui.ctx().set_cursor_icon(ui::CursorIcon::pointing_hand);
    ui::show_tooltip_text(r, labels[i]);
    if (r.clicked()) {
      flags.report_shown = false;
      // Clicking the open tab again leads back to the overview.
      flags.open_stage = selected ? UiFlags::kOverview : static_cast<std::uint8_t>(stage);
    }
    // A secondary click or long touch toggles the section without opening it; the overview has no
    // switch to toggle.
    if ((r.clicked_secondary || r.long_touched) && stage != RowSection::Overview) {
      const unsigned id = kFirstEnableSwitch + static_cast<unsigned>(stage);
      actions.push_back(
          EditorAction::edit_program(ProgramCommand::set_parameter(id, on ? 0.0f : 1.0f)));
    }
  }
  // The caller gets the space left below the strip.
  return {{area.min.x, strip.max.y}, area.max};
}

void show_section_header(ui::Ui& ui, const FrameModel& model, EditorActions& actions, ui::Rect cell,
                         unsigned section, bool enabled) {
  // The side has meaning only while a preview is active, so the state is checked first.
  const bool deaf = model.preview_state != kNoPreview && model.preview_side;
  // The scope confines the disabling and the opacity to this header.
  ui.scope([&](ui::Ui& header) {
    if (deaf) {
      header.disable();
      header.set_opacity(kDisabledOpacity);
    }
    const SectionStyle& style = section_style(static_cast<RowSection>(section));
    const unsigned id = kFirstEnableSwitch + section;
    const ui::Vec2 c = cell.center();
    // A small cell shrinks the switch, but the offsets from the centre stay the same.
    const float w = std::min(kPowerWidth, cell.width()), h = std::min(kPowerHeight, cell.height());
    const ui::Rect power{{c.x - w * 0.5f, c.y - kPowerRaise - h * 0.5f},
                         {c.x + w * 0.5f, c.y - kPowerRaise + h * 0.5f}};
    // Sensing hover alone keeps the tooltip available while clicks are ignored.
    const ui::Response r = header.interact(power, header.make_id("stage.power").with_index(section),
                                           deaf ? ui::Sense::hover() : ui::Sense::click_only());
    const bool bypass = model.patch.param(kBypass) != 0.0f;
    // Under bypass the accent fades 36% toward grey, while the switch still shows the section's
    // own on or off state.
    const ui::Color32 accent =
        bypass ? mix(style.highlight, rgb_hex(0x363D45), kBypassDim) : style.highlight;
    const ui::Painter painter = header.painter();
    paint_switch(painter, power, {style.ink, accent, style.ink, style.switch_style}, enabled, true,
                 r.pressed);
    paint_focus_mark(painter, power, r, accent);
    const std::string name(
        components::localized_param_name(components::nattle_catalog(model.language), id));
    describe_option(r, name, enabled);
    if (r.hovered) header.ctx().set_cursor_icon(ui::CursorIcon::pointing_hand);
    ui::show_tooltip_text(r, name);
    if (r.clicked()) {
      actions.push_back(
          EditorAction::edit_program(ProgramCommand::set_parameter(id, enabled ? 0.0f : 1.0f)));
    }
    const ui::Rect reset = ui::Rect::from_min_size(
        {c.x - kResetSide * 0.5f, c.y + kResetDrop - kResetSide * 0.5f}, {kResetSide, kResetSide});
    ui::Ui slot = header.child(reset, ui::Layout::top_down());
    const std::string reset_text(ostrel::kit_text(model.language, "action.reset"));
    if (ostrel::IconButton(ostrel::Icon::Refresh, reset_text).show(slot).clicked()) {
      // The reset takes the section number itself, not the enable parameter's id, narrowed to 8
      // bits.
      actions.push_back(EditorAction::edit_program(
          ProgramCommand::reset_section(static_cast<std::uint8_t>(section))));
    }
  });
}

}  // namespace nattle::views
