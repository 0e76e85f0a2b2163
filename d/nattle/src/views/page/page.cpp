/*
 * Lays out the editor's title bar and body and draws the library list. The title row is placed
 * left to right, each part starting where the one before it ended: heading chip, project title,
 * menus, then the toolbar in host-input mode. The body either gives the whole area to the meter
 * and detail panes or splits it with the library. For the list, the visible range is computed from
 * the clip rectangle and the fixed row height, and each row in it goes to a view chosen by its
 * kind.
 */
#include "views/page/page.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/invariant.h"
#include "nattle/views/memory_keys.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/components/split_pane.h"
#include "ostrel/i18n/catalog_format.h"
#include "ostrel/primitives/text.h"
#include "ostrel/shell/title_bar.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/editor_state.h"
#include "views/frame/editor_frame.h"
#include "views/frame/view_model.h"
#include "views/page/menu_rows.h"

namespace nattle::views {
namespace {

// The heading chip: text room is the row less this; the frame around the text.
constexpr float kChipReserve = 48.0f;
// Added to the text width to get the chip's width. It is 4 less than the reserve, so a chip with
// text always ends at least 4 points before the row does.
constexpr float kChipFrame = 44.0f;
constexpr float kChipShrunk = 32.0f;
constexpr float kChipHeight = 28.0f;
constexpr float kTitleGap = 14.0f;
constexpr float kTitleMost = 220.0f;
constexpr float kTitleLeast = 48.0f;
constexpr float kTitleSize = 13.0f;
constexpr float kRowHeight = 26.0f;
constexpr float kBarlowSize = 19.0f;
constexpr float kHeadingFallbackSize = 14.0f;
constexpr ui::Color32 kHeadingColour = ui::Color32::from_rgb(255, 201, 121);
constexpr std::string_view kProduct = "Nattle";
constexpr float kEmptyGap = 5.0f;
constexpr ostrel::Icon kSavePresetIcon = ostrel::Icon::FolderPlus;
constexpr ostrel::Icon kClearSearchIcon = ostrel::Icon::Search;

// Uses the "barlow" family when the context has it, else the kit's heading font at a smaller size.
// Measuring and painting both call this, so the widths agree.
ui::FontId heading_font(const ui::Ui& ui) {
  if (ui.ctx().has_font_family("barlow")) return {kBarlowSize, "barlow"};
  return ostrel::heading_font(ui, kHeadingFallbackSize);
}

// The chip with the product name; activating it opens the about panel.
bool show_heading(ui::Ui& ui, const HeadingLayout& layout, ostrel::Language language) {
  const ui::Response chip =
      ui.allocate_response({layout.chip, kChipHeight}, ui::Sense::click_only());
  const std::string about =
      ostrel::format_template(ostrel::kit_text(language, "about.title"), {{"product", kProduct}});
  // The name is painted rather than shown as a label widget, so the role and label are supplied
  // here. They also hold when the chip is too narrow for text.
  chip.widget_info([&] {
    ui::WidgetInfo info;
    info.kind = ui::Role::button;
    info.label = std::string(kProduct);
    return info;
  });
  ui::show_tooltip_text(chip, about);
  // With no text room the chip still takes clicks and shows its tooltip.
  if (layout.text > 0.0f) {
    const ostrel::ElidedLine line =
        ostrel::layout_elided(ui.ctx(), kProduct, heading_font(ui), layout.text);
    // Centres the line by its laid-out size, which may be shorter than the full name after
    // eliding.
    const ui::Vec2 at{chip.rect.center().x - line.text->size.x * 0.5f,
                      chip.rect.center().y - line.text->size.y * 0.5f};
    ostrel::paint_laid_out_text(ui.painter(), at, line.text, kHeadingColour);
  }
  return chip.clicked();
}

// An empty result means no title is laid out: in host-input mode or without a project path.
// Otherwise it is the file name without folder or last extension, so "mixes/Song.v2.abc" gives
// "Song.v2".
std::string project_title(const ViewFrame& frame) {
  if (frame.model.host_input || !frame.state.project_path) return {};
  return frame.state.project_path->stem().string();
}

// Estimates the bar's width before it is drawn: per title the text, padding on both sides and one
// item spacing. It uses the same keys and page_text as the bar, and must follow any change to the
// titles.
float menus_width(ui::Ui& ui, const ViewFrame& frame) {
  const ui::Style& style = ui.style();
  const ui::FontId font{style.default_font_size, "proportional"};
  float width = 0.0f;
  const auto titles = menu_title_keys(frame.model.host_input);
  for (const std::string_view key : titles) {
    width += ostrel::text_width(ui.ctx(), page_text(frame.model.language, key), font) +
             2.0f * style.spacing.button_padding.x + style.spacing.item_spacing.x;
  }
  return width;
}

// Heading, project title, menus and (host input) the toolbar, left to right.
bool title_row(ui::Ui& bar, ui::Rect room, ViewFrame& frame, const PageHooks& hooks) {
  // The right edge is never left of the left edge, so a room too small for the row gives width 0,
  // not a negative one.
  const ui::Rect row{room.min, {std::max(room.max.x, room.min.x), room.min.y + kRowHeight}};
  ui::Ui left = bar.child(row, ui::Layout::left_to_right(ui::Align::center), "nat.title");
  left.set_clip_rect(row.intersect(bar.clip_rect()));
  const std::string title = project_title(frame);
  const float heading_width = ostrel::text_width(bar.ctx(), kProduct, heading_font(left));
  const HeadingLayout layout = heading_layout(row.width(), heading_width, !title.empty());
  // The click only raises the flag; the panel itself is not drawn here.
  if (show_heading(left, layout, frame.model.language)) frame.state.flags.about_open = true;
  if (layout.title > 0.0f) {
    // The ui's own item spacing is taken off, so that both together make kTitleGap: a spacing of 8
    // leaves 6 to add.
    left.add_space(kTitleGap - left.item_spacing().x);
    ostrel::ElidedLine line =
        ostrel::layout_elided(left.ctx(), title, {kTitleSize, "proportional"}, layout.title);
    const ui::Response r = left.allocate_response(line.text->size, ui::Sense::hover());
    ostrel::paint_laid_out_text(left.painter(), r.rect.min, line.text,
                                ostrel::Theme::for_ui(left).text_muted);
  }
  // Read after the chip and the title are placed, since their widths decide where the menus begin.
  const float x = left.cursor().x;
  // Long titles or a narrow window cannot push the menus' area past the row's end.
  const float menus_end = std::min(x + menus_width(left, frame), row.max.x);
  ui::Ui menus = bar.child({{x, row.min.y}, {menus_end, row.max.y}},
                           ui::Layout::left_to_right(ui::Align::center), "nat.menus");
  draw_menu_bar(menus, frame, hooks.menus);
  if (frame.model.host_input && hooks.toolbar) {
    // The toolbar follows what the menus really took up, not the estimate; the estimated end
    // serves when they left no positive rectangle.
    const float start = menus.min_rect().is_positive() ? menus.min_rect().max.x : menus_end;
    ui::Ui tools = bar.child({{start, row.min.y}, row.max},
                             ui::Layout::left_to_right(ui::Align::center), "nat.toolbar");
    tools.set_clip_rect(tools.max_rect().intersect(bar.clip_rect()));
    hooks.toolbar(tools, frame);
  }
  return false;
}

ostrel::SplitPane library_pane(float width) {
  return ostrel::SplitPane(ui::Id::from(keys::kLibrary), 0)
      .default_size(library_default_width(width))
      .pane_min_sizes(kLibraryMin, kLibraryNeighbourMin);
}

}  // namespace

// With 400 points free and a heading of 60, the text gets 60, the chip 104 and a title min(400 -
// 104 - 14, 220) = 220. With 100 free, the text is cut to 52, the chip is 96 and no title fits.
// With 90 free, only 42 would remain for text, under the 48 needed, so the chip shrinks to 32
// without text.
HeadingLayout heading_layout(float available, float heading_width, bool has_title) {
  const float room = std::max(available, 0.0f);
  HeadingLayout layout;
  // A heading narrower than 48 points needs just its own width; a longer one may be elided, but
  // not below 48.
  if (room - kChipReserve >= std::min(heading_width, kChipReserve)) {
    layout.text = std::min(heading_width, room - kChipReserve);
    layout.chip = layout.text + kChipFrame;
    const float title = std::min(room - layout.chip - kTitleGap, kTitleMost);
    // A title with less than kTitleLeast is dropped rather than elided to a stub.
    if (has_title && title >= kTitleLeast) layout.title = title;
  } else {
    layout.chip = kChipShrunk;
  }
  // Matters for the shrunk chip: a row of 20 points gets a chip of 20, not 32.
  layout.chip = std::min(layout.chip, room);
  return layout;
}

bool window_title_bar(ui::Context& ctx, ViewFrame& frame, const TitleBarMode& mode,
                      const PageHooks& hooks) {
  ostrel::WindowTitleBar spec;
  spec.labels = mode.labels;
  spec.chrome = mode.mode != 0;
  spec.controls = mode.mode == 1;
  spec.keep_controls_room = mode.mode != 2;
  spec.maximized = mode.maximized;
  spec.host = mode.host;
  spec.controls_gap = ctx.style()->spacing.item_spacing.x;
  const ostrel::Theme theme = ostrel::Theme::for_ctx(ctx);
  // The kit supplies the bar and the room left for content, and title_row fills it from inside the
  // callback.
  const ostrel::TitleBarReport report = ostrel::show_window_title_bar(
      ctx, spec, kTitleBarFill, theme.border,
      [&](ui::Ui& bar, ui::Rect room) { return title_row(bar, room, frame, hooks); });
  return report.control_used;
}

// The limit itself counts as wide: 1060 gives 218, 1059 gives 190.
float library_default_width(float body_width) noexcept {
  return body_width >= kLibraryWideFrom ? kLibraryWide : kLibraryNarrow;
}

void draw_body(ui::Ui& ui, ViewFrame& frame) {
  // Set before either path, so that the panes meet without gaps with or without the library.
  ui.style_mut().spacing.item_spacing = {0.0f, 0.0f};
  const ui::Rect area = ui.max_rect();
  // Written as a negated >= so that a width that is not a number also takes the path without the
  // library. A width of 800 shows it, 799 does not.
  if (frame.state.flags.library_hidden || !(area.width() >= kLibraryShownFrom)) {
    show_meter_and_detail_panes(ui, frame);
    return;
  }
  const ostrel::SplitPane pane = library_pane(area.width());
  const auto library = [&](ui::Ui& sized, ui::Rect) {
    if (frame.views.library) frame.views.library(sized, frame);
  };
  const auto main_view = [&](ui::Ui& other, ui::Rect) {
    show_meter_and_detail_panes(other, frame);
  };
  show_stored_split(ui, pane, area, library, main_view);
}

void library_rows(ui::Ui& ui, std::span<const LibraryRow> rows, std::size_t first, std::size_t last,
                  const LibraryRowViews& views) {
  // Checked before any row is read. An empty range with first equal to last passes and draws
  // nothing.
  if (first > last || last > rows.size()) base::fail_invariant("library row range");
  for (std::size_t i = first; i < last; ++i) {
    const LibraryRow& row = rows[i];
    if (row.kind == 0) {
      if (views.header) views.header(ui, row);
    } else if (row.kind == 1) {
      // A preset view gets the index alone, not the row; header and other views get the whole row.
      // A kind whose view is unset is skipped.
      if (views.preset) views.preset(ui, row.index);
    } else if (views.other) {
      views.other(ui, row);
    }
  }
}

std::pair<std::size_t, std::size_t> library_scroll_rows(ui::Ui& ui,
                                                        std::span<const LibraryRow> rows,
                                                        const LibraryRowViews& views) {
  // Any spacing would break the arithmetic below, which takes row i to start at exactly i times
  // the row height.
  ui.style_mut().spacing.item_spacing.y = 0.0f;
  const float width = ui.available_size().x;
  // Space for the full list is claimed at once, so the content keeps its true height although few
  // rows are drawn.
  const ui::Rect all =
      ui.allocate_space({width, kLibraryRowHeight * static_cast<float>(rows.size())});
  const ui::Rect clip = ui.clip_rect();
  const auto row_at = [&](float y) {
    // If the list's top is at -95 and the clip runs from 0 to 200, the edges give floor(95 / 30) =
    // 3 and floor(295 / 30) = 9. Clamping comes before the cast because converting a negative
    // float to an unsigned type is undefined.
    const float index = std::floor((y - all.min.y) / kLibraryRowHeight);
    return static_cast<std::size_t>(std::clamp(index, 0.0f, static_cast<float>(rows.size())));
  };
  const std::size_t first = row_at(clip.min.y);
  // One is added because `last` is exclusive: with the numbers above rows 3 to 9 are drawn and {3,
  // 10} is answered. The outer max keeps the range valid, and an empty list yields {0, 0}.
  const std::size_t last = std::max(first, std::min(rows.size(), row_at(clip.max.y) + 1));
  for (std::size_t i = first; i < last; ++i) {
    const float top = all.min.y + kLibraryRowHeight * static_cast<float>(i);
    // The row's number in the list is its id, not its place on screen, so a row keeps its id while
    // the list scrolls.
    ui::Ui row = ui.child({{all.min.x, top}, {all.max.x, top + kLibraryRowHeight}},
                          ui::Layout::left_to_right(ui::Align::center), std::to_string(i));
    library_rows(row, rows, i, i + 1, views);
  }
  return {first, last};
}

void library_empty_state(ui::Ui& ui, ViewFrame& frame, bool own_empty) {
  const ostrel::Language language = frame.model.language;
  const auto text = [&](std::string_view key) { return page_text(language, key); };
  UiFlags& flags = frame.state.flags;
  // Saving goes through a pushed action that opens the dialog, whereas clearing the search writes
  // the flags directly.
  if (own_empty) {
    if (ostrel::IconButton(kSavePresetIcon, text("library.save_preset")).show(ui).clicked())
      frame.push(EditorAction::open_preset_dialog({PresetDialogKind::SaveNew, {}}));
  } else if (ostrel::IconButton(kClearSearchIcon, text("search.clear")).show(ui).clicked()) {
    flags.library_query.clear();
    flags.library_scope = 0;
    flags.library_filters = 0;
  }
  ui.add_space(kEmptyGap);
  ostrel::text_block(ui, text(own_empty ? "library.save_preset" : "library.no_results"),
                     {kTitleSize, "proportional"}, ostrel::Theme::for_ui(ui).text_muted,
                     ui.available_size().x);
}

}  // namespace nattle::views
