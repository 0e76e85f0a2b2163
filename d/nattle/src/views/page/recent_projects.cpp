/*
 * Builds the rows of a submenu from a list of paths and turns clicks into actions.
 * recent_project_label shortens a path to display text, and draw_recent_projects_menu shows it
 * with the full path as the tooltip. Nothing is opened or cleared here: a click closes the menu
 * and appends an action to the caller's list.
 */
#include "views/page/recent_projects.h"

#include <filesystem>
#include <string>

#include "base/utf8.h"
#include "ostrel/components/list_rows.h"
#include "ostrel/components/menu_item.h"
#include "ui/area.h"
#include "ui/menu.h"
#include "ui/ui.h"
#include "views/page/menu_rows.h"

namespace nattle::views {
namespace {

constexpr ostrel::Icon kProjectIcon = ostrel::Icon::Folder;
constexpr ostrel::Icon kClearIcon = ostrel::Icon::Close;
constexpr std::string_view kEllipsis = "\u2026";

// Activating a row closes the whole menu, as every menu row does.
bool activated(ui::Ui& ui, const ostrel::MenuItem& item, std::string_view hover = {}) {
  const ui::Response response = item.show(ui);
  if (!hover.empty()) ui::show_tooltip_text(response, hover);
  if (!response.clicked()) return false;
  ui::close_menu(ui.ctx());
  return true;
}

}  // namespace

std::string recent_project_label(std::string_view path) {
  const std::filesystem::path p(path);
  std::string label(path);
  // An empty path or one ending in a separator has no file name, so the whole path stays as the
  // label.
  if (p.has_filename() && base::is_valid_utf8(p.filename().native())) label = p.stem().native();
  const std::optional<std::u32string> scalars = base::decode_utf8(label);
  // Text that does not decode goes out uncut. The count is in scalars, not bytes: 37 pass whole,
  // while 38 become 36 plus the ellipsis.
  if (!scalars || scalars->size() <= kRecentLabelLimit) return label;
  std::string cut;
  for (std::size_t i = 0; i + 1 < kRecentLabelLimit; ++i) base::append_utf8(cut, (*scalars)[i]);
  cut += kEllipsis;
  return cut;
}

void draw_recent_projects_menu(ui::Ui& ui, const std::vector<std::string>& list,
                               std::vector<EditorAction>& actions, ostrel::Language language) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    ostrel::MenuItem row = ostrel::menu_item_label(recent_project_label(list[i]));
    row.icon = kProjectIcon;
    // The index as id keeps rows apart when two paths share a label.
    ui.push_id(std::to_string(i), [&](ui::Ui& scoped) {
      if (!activated(scoped, row, list[i])) return;
      EditorAction open = EditorAction::of(EditorActionKind::OpenRecentProject);
      open.index = i;
      actions.push_back(open);
    });
  }
  ostrel::menu_separator(ui);
  ostrel::MenuItem clear = ostrel::menu_item_label(page_text(language, "menus.clear_list"));
  clear.icon = kClearIcon;
  if (activated(ui, clear))
    actions.push_back(EditorAction::of(EditorActionKind::ClearRecentProjects));
}

}  // namespace nattle::views
