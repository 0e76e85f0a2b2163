#pragma once
// The project bundles last opened or saved, newest first, as the File menu's "Recent
// projects" submenu offers them: at most eight texts, each once, each a path whose
// extension is "ntlproject" in any letter case. The list is kept in the toolkit's
// persisted memory as a JSON array of texts. [ui thread]

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/i18n/catalog.h"
#include "views/editor_records.h"

namespace ui {
class Ui;
}

namespace nattle::views {

inline constexpr std::size_t kRecentProjectsLimit = 8;
// The persisted memory entry that holds the list.
inline constexpr std::string_view kRecentProjectsKey = "ntl.recent.projects";
// A label longer than this many characters is cut to one less and "…".
inline constexpr std::size_t kRecentLabelLimit = 37;

using RecentProjects = std::vector<std::string>;

// The stored list (an absent or unreadable text gives none): the valid entries in
// their stored order, cut to eight.
RecentProjects load_recent_projects(std::optional<std::string_view> stored);
// The text that load_recent_projects reads back.
std::string recent_projects_text(const RecentProjects& list);

// A path just opened or saved goes to the front (any equal entry removed, the list
// cut to eight); a path that is not UTF-8 changes nothing; none empties the list.
// True when the list changed and is to be stored again.
bool remember_project(RecentProjects& list, const std::optional<std::filesystem::path>& path);

// What a row shows: the file stem (the whole path without a UTF-8 file name), cut
// to 36 characters and "…" when longer than 37.
std::string recent_project_label(std::string_view path);

// The body of the "Recent projects" submenu: one row per entry (hover text: the
// path) appending OpenRecentProject with its index, a separator, "Clear list"
// appending ClearRecentProjects.
void draw_recent_projects_menu(ui::Ui& ui, const RecentProjects& list,
                               std::vector<EditorAction>& actions, ostrel::Language language);

}  // namespace nattle::views
