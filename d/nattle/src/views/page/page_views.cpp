#include "views/page/page_views.h"

#include <algorithm>
#include <array>
#include <string>

#include "nattle/components/copy.h"
#include "ostrel/components/button.h"
#include "ostrel/shell/title_bar.h"
#include "ui/ui.h"
#include "views/editor_state.h"
#include "views/frame/view_model.h"
#include "views/page/info_dialogs.h"

namespace nattle::views {

void plain_toolbar(ui::Ui& ui, ViewFrame& frame) {
  constexpr std::array<EditorCommand, 4> kCommands{
      EditorCommand::Undo, EditorCommand::Redo, EditorCommand::MatchLevel, EditorCommand::Bypass};
  for (const EditorCommand command : kCommands)
    for (const ShortcutEntry& entry : shortcut_table()) {
      if (entry.command != command) continue;
      const std::string label(components::nattle_text(frame.model.language, entry.label));
      if (ostrel::Button::ghost(label).show(ui).clicked() && frame.views.run_command)
        frame.views.run_command(command, frame);
      break;
    }
}

void add_page_views(ViewTable& table, PageHooks hooks) {
  if (!hooks.menus.command_row) hooks.menus = plain_menu_hooks();
  if (!hooks.toolbar) hooks.toolbar = plain_toolbar;
  // The frame calls this inside a top panel of its own; the title bar is a top panel
  // too, placed first, so the frame's panel is made as tall for the two to end
  // together and the body to start below the title bar.
  table.menu_bar = [hooks](ui::Ui& ui, ViewFrame& frame) {
    const float top = ui.max_rect().min.y;
    window_title_bar(ui.ctx(), frame, TitleBarMode{}, hooks);
    ui.allocate_space({0.0f, std::max(ostrel::kTitleBarHeight - 2.0f * top, 0.0f)});
  };
  table.body = [](ui::Ui& ui, ViewFrame& frame) { draw_body(ui, frame); };
  // One entry shows whichever of the three dialogs comes first, so the frame's own
  // shortcuts entry stays empty.
  table.notices = [](ui::Ui& ui, ViewFrame& frame) {
    info_dialogs(ui, frame, plain_shortcut_group_entries);
  };
  table.shortcuts = {};
  if (!table.library)
    table.library = [](ui::Ui& ui, ViewFrame& frame) {
      library_empty_state(ui, frame, frame.model.presets == nullptr);
    };
}

}  // namespace nattle::views
