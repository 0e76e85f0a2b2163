/*
 * Lays out and paints the editor's top row afresh on each pass and turns its clicks into editor
 * commands. The title bar calls back with the room left for content; there the brand mark and file
 * name are placed first, their used width is measured, and the menus start right after it. The
 * width of the menus is worked out before that, so a long file name is shortened rather than
 * pushing them out. Clicks travel back as plain flags, and commands for them are appended only
 * once the title bar has returned.
 */
#include "views/title_row.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "i18n/catalog.h"
#include "ostrel/primitives/text.h"
#include "ostrel/shell/title_bar.h"
#include "ostrel/shell/window_controls.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/menus.h"

namespace tamblin::views {
namespace {

// Catalog keys, used here only to measure the translated titles. A menu drawn in the bar but
// absent from this list would get no width reserved.
constexpr std::array<std::string_view, 5> kMenuTitles{"menu.file", "menu.playback", "menu.stems",
                                                      "menu.view", "menu.help"};
// With less room than this the separator dot, the file name and its bullet are all left out;
// exactly 36 still shows them.
constexpr float kMinNameRoom = 36.0f;

ui::FontId font_of(float size) {
  return {size, "proportional"};
}

// A label of one line at `size`, allocated at the cursor.
ui::Response label(ui::Ui& ui, std::string_view text, float size, ui::Color32 colour) {
  return ostrel::text_block(ui, text, font_of(size), colour, INFINITY);
}

// An open ring around `c` whose gap of `parameter` of a full turn faces right, where
// the mark's line points.
std::vector<ui::Vec2> ring_points(ui::Vec2 c, float radius, float parameter) {
  constexpr int kPoints = 37;
  // Half of the gap, in radians: a `parameter` of 0.29 leaves 104.4 degrees open, 52.2 on each
  // side of the rightward direction.
  const float gap = std::numbers::pi_v<float> * parameter;
  const float sweep = 2.0f * std::numbers::pi_v<float> - 2.0f * gap;
  std::vector<ui::Vec2> points;
  points.reserve(kPoints);
  for (int i = 0; i < kPoints; ++i) {
    // Dividing by kPoints - 1 puts the last point exactly at a full turn less `gap`, so both ends
    // lie symmetrically about the right. For 0.29 the arc runs from 52.2 to 307.8 degrees in 36
    // steps of 7.1.
    const float a = gap + sweep * static_cast<float>(i) / static_cast<float>(kPoints - 1);
    points.push_back({c.x + radius * std::cos(a), c.y + radius * std::sin(a)});
  }
  return points;
}

}  // namespace

float menus_width(const ui::Ui& ui, base::Language language) {
  const ui::Style& style = ui.style();
  const ui::FontId font{style.default_font_size, "proportional"};
  float width = 0.0f;
  for (const std::string_view key : kMenuTitles)
    width += ostrel::text_width(ui.ctx(), tamblin_text(language, key), font) +
             2.0f * style.spacing.button_padding.x;
  // Spacing falls only between titles, so five titles have four gaps.
  width += style.spacing.item_spacing.x * static_cast<float>(kMenuTitles.size() - 1);
  return width + 28.0f;
}

ui::Response paint_brand_mark(ui::Ui& ui, std::string_view tooltip) {
  // Space is claimed before the visibility test below, so the layout and the returned response are
  // the same whether or not the glyph is painted.
  ui::Response r = ui.allocate_response({23.0f, 24.0f}, ui::Sense::click_only());
  // The glyph has no text of its own, so the tooltip serves as its accessible name.
  r.widget_info([&] {
    ui::WidgetInfo info;
    info.kind = ui::Role::button;
    info.label = std::string(tooltip);
    info.enabled = ui.is_enabled();
    return info;
  });
  if (ui.is_visible() && ui.clip_rect().intersects(r.rect)) {
    const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
    const ui::Painter painter = ui.painter();
    const ui::Vec2 c = r.rect.center();
    const ui::Color32 brand = theme.dark ? ui::Color32::from_rgb(0xFF, 0x99, 0x68)
                                         : ui::Color32::from_rgb(0xD0, 0x48, 0x1D);
    const ui::Color32 ring = r.hovered ? theme.text : theme.accent_text;
    painter.polyline(ring_points(c, 9.75f, 0.29f), {1.55f, ring}, ui::LineCap::round);
    painter.polyline(ring_points(c, 6.6f, 0.44f), {1.55f, ring}, ui::LineCap::round);
    // The line ends at 10, just past the outer ring's radius of 9.75, and passes through the gaps
    // of both rings. The dot is painted afterwards and covers its start.
    painter.line_segment(c, {c.x + 10.0f, c.y}, {1.6f, brand});
    painter.circle(c, 3.35f, brand, {});
  }
  if (r.hovered) {
    ui.ctx().set_cursor_icon(ui::CursorIcon::pointing_hand);
    ui::show_tooltip_text(r, tooltip);
  }
  return r;
}

bool show_brand_and_title(ui::Ui& ui, std::string_view display_name, bool unsaved,
                          float menus_width, std::string_view tooltip, bool product_name) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const bool clicked = paint_brand_mark(ui, tooltip).clicked();
  if (product_name) label(ui, "Tamblin", 12.5f, theme.text);
  if (display_name.empty()) return clicked;
  const float spacing = ui.item_spacing().x;
  // Measured after the mark and product name have taken their space. With 300 available, menus of
  // 220 and a spacing of 8, 72 remain.
  const float room = std::max(ui.available_size().x - menus_width - spacing, 0.0f);
  if (room < kMinNameRoom) return clicked;
  label(ui, "\u00B7", 13.0f, theme.text_muted);
  ui::Context& ctx = ui.ctx();
  const ui::FontId font = font_of(12.0f);
  // Null when there are no unsaved changes; each later use tests for that.
  const ostrel::LaidOutText bullet =
      unsaved ? ostrel::layout_single_line(ctx, " \u2022", font) : nullptr;
  const float bullet_width = bullet ? bullet->size.x : 0.0f;
  // The bullet's width is set aside before the name is elided, so a long name loses letters and
  // not the bullet. A room of 72, spacing 8 and a bullet of 6 leave 58 for the name.
  const float name_room = std::max(room - spacing - bullet_width, 0.0f);
  const ostrel::ElidedLine name = ostrel::layout_elided(ctx, display_name, font, name_room);
  const float height = std::max(name.text->size.y, bullet ? bullet->size.y : 0.0f);
  const float width = name.text->size.x + (bullet ? spacing + bullet_width : 0.0f);
  // One allocation covers name and bullet at their laid-out size, not the whole room. The caller
  // places the menus by the width used, so a short name draws them closer.
  const ui::Response space = ui.allocate_response({width, height}, ui::Sense::hover());
  // A screen reader reads the whole name, elided or not.
  space.widget_info([&] {
    ui::WidgetInfo info;
    info.kind = ui::Role::label;
    info.label = std::string(display_name);
    return info;
  });
  const ui::Painter painter = ui.painter();
  const float top = space.rect.center().y - height * 0.5f;
  ostrel::paint_laid_out_text(painter, {space.rect.min.x, top}, name.text, theme.text_muted);
  if (bullet)
    ostrel::paint_laid_out_text(painter, {space.rect.min.x + name.text->size.x + spacing, top},
                                bullet, theme.text_muted);
  if (name.elided) ui::show_tooltip_text(space, display_name);
  return clicked;
}

TitleRowClicks show_title_row_content(ui::Ui& ui, ui::Rect room, const TitleRowView& view,
                                      const editor::WorkspaceModel& model,
                                      editor::WorkspaceState& workspace,
                                      editor::CommandList& commands) {
  TitleRowClicks clicks;
  const float spacing = ui.item_spacing().x;
  const float menus = menus_width(ui, view.language);

  const ui::Rect left_rect{room.min, {room.max.x, room.min.y + kTitleRowHeight}};
  ui::Ui left = ui.child(left_rect, ui::Layout::left_to_right(ui::Align::center), "title-left");
  clicks.about = show_brand_and_title(left, view.display_name, view.unsaved, menus,
                                      tamblin_text(view.language, "menu.about"), !view.top_bar);
  // This must be read after the left block is drawn, since its extent is known only then; an
  // extent that is not positive counts as zero width.
  const float used = left.min_rect().is_positive() ? left.min_rect().width() : 0.0f;

  // Limited to the row's right edge. With the row starting at 0, 180 used and a spacing of 8, the
  // menus begin at 188; if they need 220 they end at 408, or at 380 in a row that is only 380
  // wide.
  const float menus_x = std::min(room.min.x + used + spacing, left_rect.max.x);
  // Only as wide as the menus: the rest of the row stays the window's drag handle.
  const float menus_end = std::min(menus_x + menus, left_rect.max.x);
  const ui::Rect menus_rect{{menus_x, room.min.y}, {menus_end, room.min.y + kTitleRowHeight}};
  ui::Ui bar = ui.child(menus_rect, ui::Layout::left_to_right(ui::Align::center), "title-menus");
  show_menus(bar, model, commands, workspace);
  if (!view.plugin) {
    // The free room right of the menus moves the window.
    const float free_x = bar.min_rect().is_positive() ? bar.min_rect().max.x : menus_end;
    // Starts one spacing past what the menus really covered, or past their reserved end if they
    // report no extent, which keeps the menu titles out of the drag area.
    ostrel::window_drag_area(
        ui.ctx(), {{free_x + spacing, room.min.y}, {room.max.x, room.min.y + kTitleRowHeight}});
  }
  return clicks;
}

void show_menu_bar(ui::Ui& ui, const TitleRowView& view, const editor::WorkspaceModel& model,
                   editor::WorkspaceState& workspace, editor::CommandList& commands) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  ostrel::WindowTitleBar spec;
  spec.labels = ostrel::window_control_labels(view.language);
  spec.chrome = !view.plugin;
  spec.controls = !view.top_bar;  // the top bar above carries them
  spec.keep_controls_room = false;
  spec.maximized = view.maximized;
  spec.window_active = view.window_active;
  spec.host = view.window_host;
  spec.controls_gap = ui.item_spacing().x;
  // Declared outside the callback, which fills it by reference, because it is still needed after
  // the title bar returns.
  TitleRowClicks clicks;
  const ostrel::TitleBarReport report = ostrel::show_window_title_bar(
      ui.ctx(), spec, theme.surface, theme.border, [&](ui::Ui& bar, ui::Rect room) {
        clicks = show_title_row_content(bar, room, view, model, workspace, commands);
        return clicks.about;
      });
  // Set only after the call: the callback assigns the whole struct, which would overwrite an
  // earlier value with false.
  clicks.close = report.close;
  push_title_row_commands(clicks, view.plugin, commands);
}

// Works from the flags alone and needs no ui, so the mapping from clicks to commands can be
// exercised without drawing.
void push_title_row_commands(const TitleRowClicks& clicks, bool plugin,
                             editor::CommandList& commands) {
  if (clicks.about) commands.push_back(editor::command::ShowAbout{true});
  // The plug-in's bar has no window buttons, so nothing there can close.
  if (clicks.close && !plugin) commands.push_back(editor::command::Quit{});
}

}  // namespace tamblin::views
