/*
 * `BrisquelFrame::show` draws one frame: it installs the palette, then shows the title bar with
 * its menus, the status bar, the central workspace and, if open, the about dialog. One action list
 * is passed by reference through the menus, deck, notices and piano roll, so its order is the
 * order in which they ran. It is returned to the caller and nothing here applies it.
 * `state.about_open` lives in the editor state because the dialog has to outlast the frame that
 * opened it.
 */
#include "views/frame.h"

#include <algorithm>
#include <cmath>

#include "components/contracts/types.h"
#include "ostrel/components/status_bar.h"
#include "ostrel/dialogs/about.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/text.h"
#include "ostrel/shell/title_bar.h"
#include "ostrel/shell/window_controls.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/catalog.h"
#include "views/menus.h"
#include "views/workspace/deck.h"
#include "views/workspace/job_notices.h"
#include "views/workspace/roll_area.h"

namespace brisquel::views {
namespace {

// Each cast keeps the low eight bits of its shift: 0x8B5CF6 shifted by 8 is 0x8B5C, which leaves
// 0x5C as green.
constexpr ui::Color32 rgb(std::uint32_t hex) {
  return ui::Color32::from_rgb(static_cast<std::uint8_t>(hex >> 16),
                               static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex));
}

// The position in the table is the only link between a colour and its role, so both tables must
// keep this order; entry 6, for instance, is the accent. The array reference rejects a table of
// another declared size, but a [14] table with too few initialisers still compiles and its missing
// entries read as black.
EditorPalette palette_of(const std::uint32_t (&c)[14], bool dark) {
  EditorPalette p;
  p.background = rgb(c[0]);
  p.surface = rgb(c[1]);
  p.raised = rgb(c[2]);
  p.text = rgb(c[3]);
  p.text_muted = rgb(c[4]);
  p.border = rgb(c[5]);
  p.accent = rgb(c[6]);
  p.accent_text = rgb(c[7]);
  p.on_accent = rgb(c[8]);
  p.accent_soft = rgb(c[9]);
  p.hover = rgb(c[10]);
  p.danger = rgb(c[11]);
  p.success = rgb(c[12]);
  p.warning = rgb(c[13]);
  p.dark = dark;
  p.comfortable = true;
  return p;
}

constexpr float kMarkSide = 18.0f;

}  // namespace

EditorPalette dark_palette() {
  static constexpr std::uint32_t kDark[14] = {0x0D0F15, 0x14171F, 0x1C202B, 0xF4F6FC, 0x9AA2B4,
                                              0x2A3040, 0x8B5CF6, 0xC4B5FD, 0xFFFFFF, 0x241F3E,
                                              0x242937, 0xFB7185, 0x34D399, 0xFBBF24};
  return palette_of(kDark, true);
}

EditorPalette light_palette() {
  static constexpr std::uint32_t kLight[14] = {0xF5F7FB, 0xEDF0F7, 0xFFFFFF, 0x141822, 0x5C6374,
                                               0xD6DCE8, 0x7C3AED, 0x5B21B6, 0xFFFFFF, 0xE9E3FC,
                                               0xE3E7F2, 0xC41A38, 0x0A7248, 0xA44800};
  return palette_of(kLight, false);
}

EditorPalette editor_palette(std::uint8_t appearance, ui::SystemTheme context_theme,
                             const EditorPalette& current) {
  // Light needs an explicit 1, or 0 with a context that reports light. Everything else is dark,
  // including 0 when the context reports no light theme and any value above 1.
  const bool light =
      appearance == 1 || (appearance == 0 && context_theme == ui::SystemTheme::light);
  EditorPalette p = light ? light_palette() : dark_palette();
  // The palette is built anew from its table, so the reduced-motion setting has to be carried over
  // from the current theme or it would be lost.
  p.reduced_motion = current.reduced_motion;
  return p;
}

std::string frame_title(const editor::WorkspaceView& view, base::Language language) {
  if (view.title_missing != 0) return std::string(brisquel_text(language, "project.untitled"));
  return view.title;
}

// The mark is designed on an 18-point square, where the factor is 1. The shorter side decides, so
// a 36 by 27 rectangle gives 1.5, and sides below 9 points stop at 0.5.
float ProductMark::scale(ui::Rect rect) {
  return std::max(std::min(rect.width(), rect.height()) / 18.0f, 0.5f);
}

void ProductMark::paint(const ui::Painter& painter, ui::Rect rect, ui::Color32 mark,
                        ui::Color32 dot) {
  const float f = scale(rect);
  const float radius = std::clamp(std::round(5.0f * f), 0.0f, 255.0f);
  // Alpha shrinks with the colour channels: an opaque mark's 255 becomes 46, so the tile is a
  // faint wash that lets the bar show through.
  auto tint = [](std::uint8_t c) {
    return static_cast<std::uint8_t>(std::lround(static_cast<float>(c) * 0.18f));
  };
  painter.rect_filled(rect, ui::CornerRadius::same(radius),
                      ui::Color32{tint(mark.r), tint(mark.g), tint(mark.b), tint(mark.a)});
  const ui::Vec2 c = rect.center();
  // A note with its head low on the left, a stem and a dot; y grows downwards. In an 18-point
  // square at the origin the head is centred at (6.5, 12) with radius 3, the stem runs at x 9 from
  // y 11.4 up to 4.5, and the dot sits at (11.3, 5.6). The stem's foot overlaps the head, so they
  // join without a gap.
  painter.circle({c.x - 2.5f * f, c.y + 3.0f * f}, 3.0f * f, mark, {});
  painter.line_segment({c.x, c.y + 2.4f * f}, {c.x, c.y - 4.5f * f}, {1.5f * f, mark});
  painter.circle({c.x + 2.3f * f, c.y - 3.4f * f}, 1.6f * f, dot, {});
}

bool TitleBarContent::show(ui::Ui& row, const std::string& title,
                           const std::function<void(ui::Ui&)>& menus) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(row);
  const float spacing = row.item_spacing().x;
  // Automatic spacing is switched off so that the explicit gaps below are exact; the saved value
  // is given back before the menus are drawn.
  row.style_mut().spacing.item_spacing.x = 0.0f;
  ui::Response mark = row.allocate_response({kMarkSide, kMarkSide}, ui::Sense::click_only());
  // The mark is only painted shapes, so its role and name have to be supplied here.
  mark.widget_info([] {
    ui::WidgetInfo info;
    info.kind = ui::Role::button;
    info.label = "Brisquel";
    return info;
  });
  // Only the painting depends on visibility; the mark's space and click response are already
  // allocated, so the layout stays the same.
  if (row.is_visible())
    ProductMark::paint(row.painter(), mark.rect, theme.accent_text, theme.warning);
  row.add_space(7.0f);
  ostrel::text_block(row, "Brisquel", {13.0f, "proportional"}, theme.text, INFINITY);
  row.add_space(6.0f);
  ostrel::text_block(row, "\u00B7", {12.0f, "proportional"}, theme.text_muted, INFINITY);
  row.add_space(5.0f);
  ostrel::text_block(row, shorten_file_name(title, 28), {12.0f, "proportional"}, theme.text_muted,
                     INFINITY);
  // The rest of the row belongs to the menu bar.
  if (menus) {
    // Stands in for the automatic gap that was off while the title was laid out.
    row.add_space(spacing);
    row.style_mut().spacing.item_spacing.x = spacing;
    menus(row);
  }
  return mark.clicked_primary;
}

ostrel::TitleBarReport show_title_bar(ui::Context& ctx, const std::string& title,
                                      const TitleChrome& chrome,
                                      const std::function<void(ui::Ui&)>& menus) {
  const ostrel::Theme theme = ostrel::Theme::for_ctx(ctx);
  ostrel::WindowTitleBar spec;
  spec.labels = ostrel::window_control_labels(ostrel::active_language(ctx));
  spec.chrome = chrome.own_window;
  spec.maximized = chrome.maximized;
  spec.window_active = chrome.window_active;
  spec.host = chrome.host;
  spec.controls_gap = ctx.style()->spacing.item_spacing.x;
  const ostrel::TitleBarReport report = ostrel::show_window_title_bar(
      ctx, spec, theme.surface, theme.border, [&](ui::Ui& bar, ui::Rect room) {
        ui::Ui row =
            bar.child(room, ui::Layout::left_to_right(ui::Align::center), "brisquel-title");
        // The returned click on the mark is handed to the kit's title bar; `BrisquelFrame::show`
        // reads the report's `content` to open the about dialog.
        return TitleBarContent::show(row, title, menus);
      });
  // The close callback is optional. The report is returned either way, so a caller can still see
  // the request.
  if (report.close && chrome.close) chrome.close();
  return report;
}

void show_workspace(ui::Ui& ui, const editor::WorkspaceView& view, editor::EditorState& state,
                    const EditorPalette& palette, std::vector<editor::EditorAction>& actions) {
  const float section = ui.style().spacing.item_spacing.y;
  ui::Frame deck;
  deck.fill = palette.surface;
  deck.inner_margin = {12.0f, 12.0f, 6.0f, 6.0f};
  deck.show(ui, [&](ui::Ui& inner) { show_deck_row(inner, view, palette, actions); });
  ui.add_space(section);
  // Without a phase or error text no notice frame is made, and the piano roll gets that height
  // too.
  if (view.phase_text || view.error_text) {
    ui::Frame notices;
    notices.inner_margin = {10.0f, 10.0f, 6.0f, 6.0f};
    notices.show(ui, [&](ui::Ui& inner) { JobNotices::show(inner, view, actions); });
  }
  // The piano-roll column fills the rest, items without vertical spacing.
  ui.with_layout(ui::Layout::top_down(ui::Align::min), [&](ui::Ui& column) {
    column.style_mut().spacing.item_spacing.y = 0.0f;
    RollArea::show(column, view, state, false, actions);
  });
}

std::vector<editor::EditorAction> BrisquelFrame::show(ui::Ui& ui, const editor::WorkspaceView& view,
                                                      editor::EditorState& state) {
  ui::Context& ctx = ui.ctx();
  // Computed before any view runs, so an appearance changed by a menu during this frame shows from
  // the next one.
  const EditorPalette palette =
      editor_palette(state.appearance, ctx.system_theme(), ostrel::Theme::for_ctx(ctx));
  palette.install(ctx, false);
  std::vector<editor::EditorAction> actions;
  const base::Language language = ostrel::active_language(ctx);
  const std::string title = frame_title(view, language);

  const ostrel::TitleBarReport bar = show_title_bar(
      ctx, title, chrome_, [&](ui::Ui& row) { EditorMenuBar::show(row, view, state, actions); });
  // A click only ever opens the dialog. The flag is tested further down, so the dialog appears in
  // the same frame.
  if (bar.content) state.about_open = true;

  ostrel::StatusBar(ui::Id::from("brisquel-statusbar").value(), view.status_line)
      .right_text(view.tempo_line)
      .show(ui);

  ui::Frame central;
  central.fill = palette.background;
  ui::central_panel(
      ctx, [&](ui::Ui& area) { show_workspace(area, view, state, palette, actions); }, central);

  if (state.about_open) {
    // The hint comes from the editor's own catalog, while the notices and close labels come from
    // the kit's texts.
    const ostrel::Catalog words = brisquel_catalog(language);
    ostrel::AboutDialog about("brisquel", "Brisquel", "0.1.6",
                              std::string(words.text("open.hint")));
    about.icon(ostrel::Icon::Music);
    ostrel::AboutLinks links;
    links.notice = std::string(ostrel::kit_text(language, "about.notices"));
    const ostrel::AboutOutcome outcome =
        ostrel::show_about_dialog(ctx, ui::Id::from("brisquel-about"), about,
                                  ostrel::kit_text(language, "window.close"), links, {});
    // Any other outcome leaves the flag set, and the dialog is shown again next frame.
    if (outcome == ostrel::AboutOutcome::Close) state.about_open = false;
  }
  return actions;
}

}  // namespace brisquel::views
