#include "views/page/recent_projects.h"

#include <algorithm>
#include <string>

#include "base/json.h"
#include "base/utf8.h"
#include "nattle/components/copy.h"
#include "ostrel/components/list_rows.h"
#include "ostrel/components/menu_item.h"
#include "shell/picker/file_picker.h"
#include "ui/area.h"
#include "ui/menu.h"
#include "ui/ui.h"

namespace nattle::views {
namespace {

constexpr ostrel::Icon kProjectIcon = static_cast<ostrel::Icon>(50);
constexpr ostrel::Icon kClearIcon = static_cast<ostrel::Icon>(76);
constexpr std::string_view kEllipsis = "\u2026";

bool belongs(std::string_view entry) {
  return !entry.empty() && picker::is_project_path(std::filesystem::path(entry));
}

// Activating a row closes the whole menu, as every menu row does.
bool activated(ui::Ui& ui, const ostrel::MenuItem& item, std::string_view hover = {}) {
  const ui::Response response = item.show(ui);
  if (!hover.empty()) ui::show_tooltip_text(response, hover);
  if (!response.clicked()) return false;
  ui::close_menu(ui.ctx());
  return true;
}

}  // namespace

RecentProjects load_recent_projects(std::optional<std::string_view> stored) {
  RecentProjects list;
  if (!stored) return list;
  const auto document = base::json::parse(*stored);
  if (!document || !document->is_array()) return list;
  for (const base::json::Value& entry : document->as_array()) {
    if (list.size() == kRecentProjectsLimit) break;
    if (entry.is_string() && belongs(entry.as_string())) list.emplace_back(entry.as_string());
  }
  return list;
}

std::string recent_projects_text(const RecentProjects& list) {
  std::string out;
  base::json::Writer writer(out);
  writer.begin_array();
  for (const std::string& entry : list) writer.string(entry);
  writer.end_array();
  // Entries are UTF-8 by construction; a failed write would leave a broken list, so
  // an empty one is stored instead.
  if (!writer.finish()) return "[]";
  return out;
}

bool remember_project(RecentProjects& list, const std::optional<std::filesystem::path>& path) {
  if (!path) {
    const bool changed = !list.empty();
    list.clear();
    return changed;
  }
  const std::string& text = path->native();
  if (!base::is_valid_utf8(text)) return false;
  const RecentProjects before = list;
  std::erase(list, text);
  list.insert(list.begin(), text);
  if (list.size() > kRecentProjectsLimit) list.resize(kRecentProjectsLimit);
  return list != before;
}

std::string recent_project_label(std::string_view path) {
  const std::filesystem::path p(path);
  std::string label(path);
  if (p.has_filename() && base::is_valid_utf8(p.filename().native())) label = p.stem().native();
  const std::optional<std::u32string> scalars = base::decode_utf8(label);
  if (!scalars || scalars->size() <= kRecentLabelLimit) return label;
  std::string cut;
  for (std::size_t i = 0; i + 1 < kRecentLabelLimit; ++i) base::append_utf8(cut, (*scalars)[i]);
  cut += kEllipsis;
  return cut;
}

void draw_recent_projects_menu(ui::Ui& ui, const RecentProjects& list,
                               std::vector<EditorAction>& actions, ostrel::Language language) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    ostrel::MenuItem row = ostrel::menu_item_label(recent_project_label(list[i]));
    row.icon = kProjectIcon;
    ui.push_id(std::to_string(i), [&](ui::Ui& scoped) {
      if (!activated(scoped, row, list[i])) return;
      EditorAction open = EditorAction::of(EditorActionKind::OpenRecentProject);
      open.index = i;
      actions.push_back(open);
    });
  }
  ostrel::menu_separator(ui);
  ostrel::MenuItem clear = ostrel::menu_item_label(components::nattle_text(language, "Clear list"));
  clear.icon = kClearIcon;
  if (activated(ui, clear))
    actions.push_back(EditorAction::of(EditorActionKind::ClearRecentProjects));
}

}  // namespace nattle::views
