/*
 * Draws the menu bar in two stages: menu_facts condenses the model and state once, then each popup
 * turns those facts into MenuRow values and draw_row maps every row's kind to kit widgets. Command
 * rows, the Help rows and the level targets go through MenuHooks, and an unset hook simply draws
 * nothing. Choosing an item closes the menu first, then flips a UiFlags value, pushes an
 * EditorAction to the frame or runs a command. The row values hold no callbacks, so what a click
 * does is decided here.
 */
#include "views/page/menu_bar.h"

#include <string>
#include <vector>

#include "ostrel/components/list_rows.h"
#include "ostrel/components/menu_item.h"
#include "ostrel/i18n/catalog_format.h"
#include "ostrel/menu/behavior_bar.h"
#include "ostrel/menu/behavior_keyboard.h"
#include "ostrel/menu/behavior_menu.h"
#include "ostrel/menu/menu_style.h"
#include "ostrel/theme/theme.h"
#include "ui/menu.h"
#include "ui/ui.h"
#include "views/commands/commands.h"
#include "views/editor_state.h"
#include "views/frame/view_model.h"
#include "views/page/recent_projects.h"

namespace nattle::views {
namespace {

std::string text_of(const ViewFrame& frame, std::string_view key) {
  return page_text(frame.model.language, key);
}

// Shows the item and, on a click, closes the open menu before answering true, so callers need only
// carry out the effect.
bool activated(ui::Ui& ui, const ostrel::MenuItem& item) {
  if (!item.show(ui).clicked()) return false;
  ui::close_menu(ui.ctx());
  return true;
}

// The kit's look and row alignment around the content of one popup.
ostrel::MenuContents menu_contents(const std::function<void(ui::Ui&)>& rows) {
  // The callback is copied because the std::function argument is a temporary at the call sites.
  // What that callback captured by reference is not copied and must still live when the popup body
  // runs.
  return [rows](ui::Ui& menu, const ostrel::Theme& theme, const ostrel::MenuContext& context) {
    ostrel::menu_popup_body(menu, theme, context, rows);
  };
}

void draw_submenu(ui::Ui& ui, const MenuRow& row, ViewFrame& frame, const MenuHooks& hooks) {
  ostrel::menu_button(ui, text_of(frame, row.label), menu_contents([&](ui::Ui& rows) {
                        // Any submenu kind other than RecentProjects takes the second branch, so a
                        // new Submenu value needs its own case here.
                        if (row.submenu == Submenu::RecentProjects)
                          draw_recent_projects_menu(rows, frame.state.recent_projects.paths,
                                                    frame.actions, frame.model.language);
                        else if (hooks.level_targets)
                          hooks.level_targets(rows, frame);
                      }));
}

void draw_row(ui::Ui& ui, const MenuRow& row, ViewFrame& frame, const MenuHooks& hooks) {
  UiFlags& flags = frame.state.flags;
  switch (row.kind) {
    case MenuRowKind::Separator:
      ostrel::menu_separator(ui);
      return;
    case MenuRowKind::Command:
      if (hooks.command_row) hooks.command_row(row.command, ui, frame);
      return;
    case MenuRowKind::Submenu:
      draw_submenu(ui, row, frame, hooks);
      return;
    // Action and the two toggles leave the switch and share one labelled item below.
    default:
      break;
  }
  ostrel::MenuItem item = ostrel::menu_item_label(text_of(frame, row.label));
  item.icon = row.icon;
  item.enabled = row.enabled;
  item.checked = row.checked;
  if (!activated(ui, item)) return;
  // Toggles change their flag in place; an Action row hands its stored action to the frame
  // instead.
  if (row.kind == MenuRowKind::ToggleLibrary)
    flags.library_hidden = !flags.library_hidden;
  else if (row.kind == MenuRowKind::ToggleLoudness)
    flags.loudness_hidden = !flags.loudness_hidden;
  else
    frame.push(row.action);
}

void plain_command_row(EditorCommand command, ui::Ui& ui, ViewFrame& frame) {
  // The first table entry for the command supplies icon and chord, and the return stops a second
  // entry from drawing the row twice. A command without an entry draws no row.
  for (const ShortcutEntry& entry : shortcut_table()) {
    if (entry.command != command) continue;
    ostrel::MenuItem item = ostrel::menu_item_label(command_text(command, frame.model.language));
    item.icon = entry.icon;
    item.shortcut = entry.chord;
    // Only these two commands can show a check. Switch parameters are numbered after the value
    // parameters, so subtracting kValueCount turns the parameter id into an index into `switches`.
    item.checked = (command == EditorCommand::MatchLevel && frame.model.match_level) ||
                   (command == EditorCommand::Bypass &&
                    frame.model.view.heard.switches[fx::mixbus::kBypass - fx::mixbus::kValueCount]);
    if (activated(ui, item) && frame.views.run_command) frame.views.run_command(command, frame);
    return;
  }
}

// The Help menu's rows as the full editor draws them.
void plain_help_rows(ui::Ui& ui, ViewFrame& frame) {
  UiFlags& flags = frame.state.flags;
  draw_help_menu_rows(ui, flags.about_open, flags.shortcuts_open, frame.model.language);
}

}  // namespace

MenuHooks plain_menu_hooks() {
  return {.command_row = plain_command_row, .help_rows = plain_help_rows, .level_targets = {}};
}

void draw_menu_rows(ui::Ui& ui, std::span<const MenuRow> rows, ViewFrame& frame,
                    const MenuHooks& hooks) {
  // The position serves as id, which keeps rows without a label, such as separators, distinct from
  // each other.
  for (std::size_t i = 0; i < rows.size(); ++i)
    ui.push_id(std::to_string(i), [&](ui::Ui& row) { draw_row(row, rows[i], frame, hooks); });
}

void draw_menu_bar(ui::Ui& ui, ViewFrame& frame, const MenuHooks& hooks) {
  // One set of facts serves the titles and all four row lists, so they agree within the frame.
  const MenuFacts facts = menu_facts(frame.model, frame.state);
  const std::vector<std::string_view> titles = menu_title_keys(facts.host_input);
  using Rows = std::vector<MenuRow> (*)(const MenuFacts&);
  // The order must match the first four keys of menu_title_keys, because titles[i] and kMenus[i]
  // are paired by index. The fifth title, Help, has no row function and is drawn after the loop
  // through its hook.
  constexpr Rows kMenus[] = {file_menu_rows, edit_menu_rows, listen_menu_rows, view_menu_rows};
  ostrel::menu_bar_setup(ui, [&](ui::Ui& bar) {
    for (std::size_t i = 0; i < std::size(kMenus); ++i) {
      ostrel::menu_button(bar, text_of(frame, titles[i]), menu_contents([&](ui::Ui& rows) {
                            draw_menu_rows(rows, kMenus[i](facts), frame, hooks);
                          }));
    }
    ostrel::menu_button(bar, text_of(frame, titles.back()), menu_contents([&](ui::Ui& rows) {
                          if (hooks.help_rows) hooks.help_rows(rows, frame);
                        }));
  });
}

}  // namespace nattle::views
