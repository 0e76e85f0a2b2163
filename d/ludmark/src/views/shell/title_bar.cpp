/*
 * Draws the editor's title bar and brand mark and turns what happens in them into requests:
 * closing the editor's own window appends a quit command, and activating the mark raises the About
 * flag in the view state. The mark is made in two pure steps, shapes from a rectangle and colours
 * from a theme, which the painter then combines back to front. A click on the mark travels outward
 * through a bool set by the title block, and the bar learns of it only from the return value of
 * the caller's contents. The preset lookup stands apart and reads a constant table.
 */
#include "views/shell/title_bar.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "ostrel/fonts/fonts.h"
#include "ostrel/primitives/text.h"
#include "ostrel/shell/title_bar.h"
#include "ostrel/shell/window_controls.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/shell/editor_catalog.h"
#include "views/shell/menus.h"

namespace ludmark::editor {
namespace {

// Both fields are catalog keys, not display text; they are translated at lookup, so a language
// change needs no rebuild of the table.
struct PresetEntry {
  std::string_view name, group;
};
// Position is the preset index: 4 is ty.velvet in the group ty.rnb. The array has a fixed size, so
// a surplus row fails to compile, but a missing one would leave an entry with empty keys and no
// error.
constexpr std::array<PresetEntry, kVocalEffectPresetCount> kPresets{{
    {"ty.none", "ty.none_tip"},
    {"ty.studio", "ty.pop"},
    {"ty.acoustic", "ty.pop"},
    {"ty.indie", "ty.pop"},
    {"ty.velvet", "ty.rnb"},
    {"ty.boom", "ty.rnb"},
    {"ty.silk", "ty.rnb"},
    {"ty.adlib", "ty.rnb"},
    {"ty.rock", "ty.band"},
    {"ty.grunge", "ty.band"},
    {"ty.stage", "ty.band"},
    {"ty.punk", "ty.band"},
    {"ty.podcast", "ty.voice"},
    {"ty.asmr", "ty.voice"},
    {"ty.radio", "ty.voice"},
    {"ty.dream", "ty.fx"},
    {"ty.phone", "ty.fx"},
    {"ty.tape", "ty.fx"},
}};

constexpr ui::Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return ui::Color32::from_rgb(r, g, b);
}

}  // namespace

ostrel::SelectOption vocal_effect_preset_option(Language language, std::size_t index) {
  const PresetEntry& entry = kPresets[std::min(index, kPresets.size() - 1)];
  ostrel::SelectOption option;
  option.label = std::string(editor_text(language, entry.name));
  option.description = std::string(editor_text(language, entry.group));
  option.icon = ostrel::Icon::None;
  option.enabled = true;
  return option;
}

ui::Color32 premultiplied(ui::Color32 colour, float opacity) {
  const auto scale = [&](std::uint8_t channel) {
    // Adding 0.5 before truncating rounds to nearest: 255 at 0.88 is 224.4, plus 0.5 is 224.9,
    // stored as 224. The clamp must come before the cast, because converting an out-of-range float
    // to an integer is undefined.
    const float v = static_cast<float>(channel) * opacity + 0.5f;
    return static_cast<std::uint8_t>(std::clamp(std::trunc(v), 0.0f, 255.0f));
  };
  return ui::Color32::from_rgba_premultiplied(scale(colour.r), scale(colour.g), scale(colour.b),
                                              scale(colour.a));
}

BrandMarkGeometry brand_mark_geometry(ui::Rect rect) {
  const float L = rect.min.x, T = rect.min.y, R = rect.max.x, B = rect.max.y;
  const float width = R - L, height = B - T;
  // std::min returns its first argument when a comparison with NaN fails, so a NaN height already
  // yields the width; a NaN width needs this explicit test.
  const float side = std::isnan(width) ? height : std::min(width, height);
  // Sizes scale with this unit, which is 1 for a 20-point square and stops shrinking at a side of
  // 10. At 40 points it is 2, giving a tile radius of 10 and an outline held at 1.8.
  const float e = std::max(side / 20.0f, 0.5f);
  BrandMarkGeometry g;
  g.unit = e;
  g.tile_radius = std::clamp(std::round(5.0f * e), 3.0f, 12.0f);
  g.outline = std::clamp(e, 1.0f, 1.8f);
  constexpr std::array<float, 3> kStaff{0.30f, 0.52f, 0.74f};
  for (std::size_t i = 0; i < 3; ++i) g.staff_y[i] = T + kStaff[i] * height;
  g.staff_left = L + 3.0f * e;
  g.staff_right = R - 3.0f * e;
  g.staff_width = std::max(0.6f, 0.7f * e);
  g.lower_note = {{L + 3.0f * e, T + 10.2f * e}, {L + 9.4f * e, T + 15.0f * e}};
  // The right edge hangs from R, so this note stretches with the rectangle while the lower one
  // keeps its width of 6.4 units.
  g.upper_note = {{L + 10.6f * e, T + 5.0f * e}, {R - 2.8f * e, T + 10.2f * e}};
  g.note_radius = std::clamp(std::round(2.4f * e), 1.0f, 6.0f);
  // Vertical middles of the two notes, (10.2 + 15) / 2 and (5 + 10.2) / 2; move them along with
  // the notes or the pitch line leaves them.
  const float m1 = T + 12.6f * e, m2 = T + 7.6f * e;
  g.pitch_line = {{{L + 4.0f * e, m1 + 0.6f * e},
                   {L + 6.2f * e, m1 - 0.5f * e},
                   {L + 8.8f * e, m1 - 0.2f * e},
                   {L + 11.4f * e, m2 + 0.4f * e},
                   {(L + 10.6f * e + R - 2.8f * e) / 2.0f, m2 - 0.6f * e},
                   {R - 3.8f * e, m2 + 0.2f * e}}};
  g.pitch_width = std::max(1.0f, 1.25f * e);
  return g;
}

BrandMarkColours brand_mark_colours(const ostrel::Theme& theme) {
  const bool dark = theme.dark;
  BrandMarkColours c;
  c.tile = dark ? rgb(22, 24, 32) : theme.surface;
  c.outline = premultiplied(theme.accent, 0.8f);
  c.staff = premultiplied(theme.border, 0.55f);
  c.lower_note = premultiplied(dark ? rgb(56, 189, 248) : rgb(2, 132, 199), 0.88f);
  c.upper_note = premultiplied(dark ? rgb(249, 115, 22) : rgb(234, 88, 12), 0.92f);
  c.pitch_line = dark ? rgb(255, 247, 237) : rgb(255, 255, 255);
  return c;
}

void paint_brand_mark(const ui::Painter& painter, ui::Rect rect, const ostrel::Theme& theme) {
  const BrandMarkGeometry g = brand_mark_geometry(rect);
  const BrandMarkColours c = brand_mark_colours(theme);
  const ui::CornerRadius tile = ui::CornerRadius::same(g.tile_radius);
  painter.rect_filled(rect, tile, c.tile);
  // The inside stroke keeps the outline within the rectangle, so it does not spill past the
  // allocated square.
  painter.rect_stroke(rect, tile, ui::Stroke{g.outline, c.outline}, ui::StrokeKind::inside);
  for (const float y : g.staff_y)
    painter.line_segment({g.staff_left, y}, {g.staff_right, y}, ui::Stroke{g.staff_width, c.staff});
  const ui::CornerRadius note = ui::CornerRadius::same(g.note_radius);
  painter.rect_filled(g.lower_note, note, c.lower_note);
  painter.rect_filled(g.upper_note, note, c.upper_note);
  painter.polyline({g.pitch_line.begin(), g.pitch_line.end()},
                   ui::Stroke{g.pitch_width, c.pitch_line}, ui::LineCap::round,
                   ui::LineJoin::round);
}

ui::Response brand_mark(ui::Ui& ui) {
  ui::Response response = ui.allocate_response({20.0f, 20.0f}, ui::Sense::click_only());
  // Only painting is skipped when the mark is out of sight; the space is allocated and the
  // response returned either way, so the layout does not shift.
  if (ui.is_visible() && ui.clip_rect().intersects(response.rect))
    paint_brand_mark(ui.painter(), response.rect, ostrel::Theme::for_ui(ui));
  return response;
}

void title_block(ui::Ui& ui, const EditorSnapshot& snapshot, bool& activated) {
  ui.horizontal([&](ui::Ui& row) {
    if (brand_mark(row).clicked()) activated = true;
    const ostrel::Theme theme = ostrel::Theme::for_ui(row);
    const ui::Response name = ostrel::text_block(
        row, "Ludmark", {13.0f, std::string(ostrel::kEmphasisFamily)}, theme.text, INFINITY);
    name.widget_info([] {
      ui::WidgetInfo info;
      info.kind = ui::Role::label;
      info.label = "Ludmark";
      return info;
    });
    // The dot belongs to the drawn text only; the bare title is passed separately as the last
    // argument below.
    const std::string title = "\u00B7 " + snapshot.title;
    ostrel::elided_label(row, title, {12.0f, "proportional"}, kTitleBlockTitleWidth,
                         row.style().visuals.weak_text_color, snapshot.title);
  });
}

void title_bar(ui::Ui& ui, const EditorSnapshot& snapshot, WorkspaceViewState& view,
               PendingCommands& commands, const std::function<bool(ui::Ui&)>& contents) {
  const bool own_window = snapshot.host_mode == kFileHostMode;
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  ostrel::WindowTitleBar spec;
  spec.labels = ostrel::window_control_labels(view.language);
  spec.chrome = own_window;  // the window buttons sit at the bar's right end
  spec.keep_controls_room = false;
  const ostrel::TitleBarReport report = ostrel::show_window_title_bar(
      ui.ctx(), spec, theme.surface, theme.border, [&](ui::Ui& bar, ui::Rect room) {
        ui::Ui row = bar.child(room, ui::Layout::left_to_right(ui::Align::center), "title-row");
        // Calling an empty std::function would throw, so absent contents count as not activated.
        return contents && contents(row);
      });
  // The host mode is tested again here, so a close reported while the bar has no window of its own
  // quits nothing.
  if (own_window && report.close)
    commands.push_back(
        EditorCommand{command::DocumentRequest{.kind = command::DocumentAction::Quit}});
  if (report.content) view.requested.about = true;
}

}  // namespace ludmark::editor
