#include "views/shell/top_bar.h"

#include <algorithm>

#include "i18n/catalog.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/primitives/text.h"
#include "ostrel/shell/window_controls.h"
#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/painter.h"
#include "ui/ui.h"
#include "views/title_row.h"

namespace tamblin::views {

void show_top_bar(ui::Ui& ui, const TopBarView& view, editor::WorkspaceState& workspace,
                  editor::CommandList& commands,
                  const std::function<void(ui::Ui&)>& status_strip) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const float spacing = ui.item_spacing().x;
  const ui::Rect row = ui::Rect::from_min_size(ui.cursor(), {ui.available_size().x, kTopBarHeight});
  ui.allocate_rect(row, ui::Sense::hover());
  const float reserve = view.window_controls ? kWindowButtonArea + spacing : 0.0f;
  const ui::Rect bar{row.min, {std::max(row.max.x - reserve, row.min.x), row.max.y}};

  // The title: a clickable label whose accessible name is the About entry's.
  const ui::FontId font = ostrel::heading_font(ui, kTopBarTitleSize);
  const ostrel::LaidOutText title = ostrel::layout_single_line(ui.ctx(), "Tamblin", font);
  const ui::Rect title_rect = ui::Rect::from_min_size(
      {bar.min.x + 8.0f, bar.min.y}, {title->size.x, kTopBarHeight});
  const ui::Response clicked =
      ui.interact(title_rect, ui.make_id("tmb-top-bar-title"), ui::Sense::click_only());
  ostrel::paint_laid_out_text(ui.painter(), {title_rect.min.x,
                              title_rect.center().y - title->size.y * 0.5f}, title, theme.text);
  const std::string about(tamblin_text(view.language, "menu.about"));
  ostrel::describe(clicked, [&] { return ostrel::button_info(true, about, false); });
  if (clicked.hovered) ui.ctx().set_cursor_icon(ui::CursorIcon::pointing_hand);
  if (clicked.clicked()) {
    workspace.about_open = true;
    commands.push_back(editor::command::ShowAbout{true});
  }

  const ui::Rect strip{{title_rect.max.x + spacing, bar.min.y}, bar.max};
  // The strip shows text only, so a press there can move the window.
  if (view.window_controls && strip.width() > 0.0f) ostrel::window_drag_area(ui.ctx(), strip);
  if (strip.width() > 0.0f && status_strip) {
    ui::Ui strip_ui = ui.child(strip, ui::Layout::left_to_right(), "tmb-top-bar-status");
    status_strip(strip_ui);
  }

  if (view.window_controls) {
    const ui::Rect buttons{{row.max.x - kWindowButtonArea, row.min.y}, row.max};
    ui::Ui right = ui.child(buttons, ui::Layout::left_to_right(), "tmb-top-bar-window");
    if (ostrel::window_controls(right, theme, view.maximized, view.window_active,
                                ostrel::window_control_labels(view.language)))
      commands.push_back(editor::command::Quit{});
  }
}

void show_window_top_bar(ui::Context& ctx, const editor::WorkspaceModel& model,
                         editor::WorkspaceState& workspace, editor::CommandList& commands) {
  const ostrel::Theme theme = ostrel::Theme::for_ctx(ctx);
  ui::Frame frame;
  frame.fill = theme.surface;
  frame.inner_margin = {6.0f, 6.0f, 0.0f, 0.0f};
  TopBarView view;
  view.language = model.language;
  view.window_controls = true;
  view.maximized = model.maximized;
  std::string line = model.job_text.value_or(model.phase_label);
  if (line.empty() && model.notice_text) line = *model.notice_text;
  ui::Panel(ui::PanelSide::top, ui::Id::from("tmb-top-bar"))
      .exact_size(kTopBarHeight)
      .frame(frame)
      .show(ctx, [&](ui::Ui& ui) {
        show_top_bar(ui, view, workspace, commands, [&](ui::Ui& strip) {
          const ui::FontId font{11.5f, "proportional"};
          const ostrel::ElidedLine text =
              ostrel::layout_elided(strip.ctx(), line, font, strip.max_rect().width());
          const ui::Rect r = strip.max_rect();
          ostrel::paint_laid_out_text(strip.painter(),
                                      {r.min.x, r.center().y - text.text->size.y * 0.5f},
                                      text.text, theme.text_muted);
        });
      });
}

}  // namespace tamblin::views
