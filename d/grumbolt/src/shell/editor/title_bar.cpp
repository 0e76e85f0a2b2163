/*
 * Lays out the editor's title bar inside the kit's bar frame. title_bar_contents runs content_row
 * as the kit's callback; that row measures the menus first, gives the title label what they leave
 * over, then places the menus directly after the label. The click on the mark travels back as the
 * callback's result and becomes a ShowAbout command, while menu commands go straight into the
 * shared vector.
 */
#include "shell/editor/title_bar.h"

#include <algorithm>

#include "ostrel/primitives/text.h"
#include "ostrel/shell/title_bar.h"
#include "ostrel/shell/window_controls.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "views/shell/product_mark.h"

namespace grumbolt {
namespace {

constexpr float kTitleTextSize = 13.0f;
constexpr float kClipOverhang = 9.0f;  // the row's clip reaches this far above and below

// Intersects the row, grown by the overhang above and below, with the parent's clip, so a child
// can paint slightly outside its row but never outside what the parent may paint.
ui::Rect clip_of(const ui::Ui& parent, ui::Rect row) {
  const ui::Rect wide{{row.min.x, row.min.y - kClipOverhang},
                      {row.max.x, row.max.y + kClipOverhang}};
  const ui::Rect clip = parent.clip_rect();
  return {{std::max(wide.min.x, clip.min.x), std::max(wide.min.y, clip.min.y)},
          {std::min(wide.max.x, clip.max.x), std::min(wide.max.y, clip.max.y)}};
}

// The content row over `room` (the bar's row less the reserved right end).
bool content_row(ui::Ui& bar, ui::Rect room, const BarInputs& in, DialogFlags flags,
                 std::vector<EditorCommand>& commands) {
  const float spacing = bar.item_spacing().x;
  const float menus_width = menu_titles_width(bar, in.language) + kMenuTitlesExtra;
  // A negative room width counts as zero, which keeps the row's right edge from falling left of
  // its start.
  const ui::Rect row{room.min,
                     {room.min.x + std::max(room.width(), 0.0f), room.min.y + kTitleRowHeight}};
  ui::Ui label = bar.child(row, ui::Layout::left_to_right(ui::Align::center), "gbt-title");
  label.set_clip_rect(clip_of(bar, row));
  const bool clicked = title_label(label, in.title, menus_width);
  // Spacing is added only when the label took some width, so an empty label leaves no gap before
  // the menus.
  const float used = label.min_rect().width() > 0.0f ? label.min_rect().width() + spacing : 0.0f;
  // A label wider than the row would put the start past the right edge; the min leaves the menus
  // an empty rectangle instead of an inverted one.
  const ui::Rect rest{{std::min(row.min.x + used, row.max.x), row.min.y}, row.max};
  ui::Ui menus = bar.child(rest, ui::Layout::left_to_right(ui::Align::center), "gbt-menus-row");
  menus.set_clip_rect(clip_of(bar, rest));
  show_menu_bar(menus, in, flags, commands);
  bar.allocate_space({row.width(), row.height()});
  return clicked;
}

}  // namespace

bool title_label(ui::Ui& row, std::string_view title, float menus_width) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(row);
  const bool clicked = product_mark_button(row).clicked_primary;
  const ui::FontId font{kTitleTextSize, "proportional"};
  // The product name is text only: a click on it does nothing.
  ostrel::text_block(row, "Grumbolt", font, theme.text, INFINITY);
  if (title.empty()) return clicked;
  const float spacing = row.item_spacing().x;
  // Measured after the product name is laid out. With 300 points available, 200 for menus and
  // spacing 8, the room is 92 and the session title gets at most 84; with 240 available the room
  // is 32, under the minimum of 36, and both dot and title are dropped.
  const float room = std::max(row.available_size().x - menus_width - spacing, 0.0f);
  if (room < kMinTitleWidth) return clicked;
  ostrel::text_block(row, "\u00B7", font, theme.text_muted, INFINITY);
  ostrel::elided_label(row, title, font, room - spacing, theme.text_muted, title);
  return clicked;
}

void title_bar_contents(ui::Context& ctx, const BarInputs& in, DialogFlags flags,
                        std::vector<EditorCommand>& commands) {
  const ostrel::Theme theme = ostrel::Theme::for_ctx(ctx);
  ostrel::WindowTitleBar spec;
  spec.chrome = false;  // the host owns the window
  spec.keep_controls_room = true;
  spec.controls_gap = ctx.style()->spacing.item_spacing.x;
  const ostrel::TitleBarReport report = ostrel::show_window_title_bar(
      ctx, spec, theme.surface, theme.border, [&](ui::Ui& bar, ui::Rect room) {
        bar.style_mut().spacing.interact_size.y = kTitleRowHeight;
        const ui::Rect whole{bar.max_rect().min,
                             {bar.max_rect().max.x, bar.max_rect().min.y + kTitleRowHeight}};
        // Senses hovering only: clicks, double clicks and drags on the bar change nothing.
        ostrel::title_drag_region(bar, whole, ostrel::TitleDragMode::HoverOnly, false);
        return content_row(bar, room, in, flags, commands);
      });
  // The content result is content_row's return value, so by now the menus have pushed their
  // commands and ShowAbout comes after them.
  if (report.content) {
    flags.about_open = true;
    commands.push_back(edit::ShowAbout{true});
  }
}

}  // namespace grumbolt
