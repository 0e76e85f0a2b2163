#pragma once
// The File menu's "Recent projects" submenu over the list of project bundles last
// opened or saved, newest first (kept and stored by state/project/project_state.h).
// [ui thread]

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/i18n/catalog.h"
#include "views/editor_records.h"

namespace ui {
class Ui;
}

namespace nattle::views {

// A label longer than this many characters is cut to one less and "…".
inline constexpr std::size_t kRecentLabelLimit = 37;

// What a row shows: the file stem (the whole path without a UTF-8 file name), cut
// to 36 characters and "…" when longer than 37.
std::string recent_project_label(std::string_view path);

// The body of the "Recent projects" submenu: one row per entry (hover text: the
// path) appending OpenRecentProject with its index, a separator, "Clear list"
// appending ClearRecentProjects.
void draw_recent_projects_menu(ui::Ui& ui, const std::vector<std::string>& list,
                               std::vector<EditorAction>& actions, ostrel::Language language);

}  // namespace nattle::views
