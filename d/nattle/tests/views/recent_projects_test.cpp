// The recent-projects list: the bundle test on stored entries, labels and the
// submenu's rows.

#include "views/page/recent_projects.h"

#include <gtest/gtest.h>

#include <string>

#include "ostrel/hosting/editor_plumbing.h"
#include "ostrel/state/persisted_memory.h"
#include "state/project/project_state.h"
#include "testing/temp_dir.h"
#include "ui/harness.h"

namespace nattle::views {
namespace {

// The stored list as the editor reads it back: an audio file, an empty entry and
// non-bundles never take a bundle's place, and the extension test ignores case.
TEST(RecentProjects, StoredListKeepsOnlyBundlesInOrderCutToEight) {
  testing_support::TempDir dir;
  auto memory = ostrel::PersistedMemory::load(dir.path() / "memory.json");
  // The last entry has nothing in front of its extension and is dropped too, so one path of the
  // four survives, spelled as it was stored.
  memory.set_text_list(project::kRecentProjectsKey,
                       {"/a/take.wav", "", "/a/MIX.NTLPROJECT", "/a/.ntlproject"});
  EXPECT_EQ(project::recall_recent_projects(memory).paths,
            (std::vector<std::string>{"/a/MIX.NTLPROJECT"}));

  // Eleven entries: two files that are not bundles, then /p/0 to /p/8. The expected slice is
  // entries 2 to 9, so /p/0 to /p/7, which means the list is filtered before it is cut. Cutting
  // first would leave six bundles, /p/0 to /p/5.
  std::vector<std::string> stored{"/a/take.wav", "/a/notes.txt"};
  for (int i = 0; i < 9; ++i) stored.push_back("/p/" + std::to_string(i) + ".ntlproject");
  memory.set_text_list(project::kRecentProjectsKey, stored);
  EXPECT_EQ(project::recall_recent_projects(memory).paths,
            std::vector<std::string>(stored.begin() + 2, stored.begin() + 10));
}

TEST(RecentProjects, LabelsAreStemsCutAfterThirtySevenCharacters) {
  const std::string forty(40, 'x');
  const std::string thirty_seven(37, 'y');
  struct Case {
    std::string path;
    std::string label;
  };
  // A cut label is 36 characters and the ellipsis, 37 in all, so 40 x's are shortened and 37 y's
  // stay whole. A path without a stem, such as /, is shown as it is.
  const Case cases[] = {
      {"/m/" + forty + ".ntlproject", std::string(36, 'x') + "\u2026"},
      {"/m/" + thirty_seven + ".ntlproject", thirty_seven},
      // Characters, not bytes: 38 two-byte letters are cut to 36.
      {"/m/" +
           [] {
             std::string s;
             for (int i = 0; i < 38; ++i) s += "\u00E9";
             return s;
           }() +
           ".ntlproject",
       [] {
         std::string s;
         for (int i = 0; i < 36; ++i) s += "\u00E9";
         return s + "\u2026";
       }()},
      {"/", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(recent_project_label(c.path), c.label) << c.path;
}

TEST(RecentProjects, SubmenuRowsOpenByIndexAndClearTheList) {
  ui::Harness h{{400.0f, 300.0f}};
  ostrel::prepare_kit_context(h.ctx());
  h.ctx().enable_accessibility(true);
  const std::vector<std::string> list{"/m/one.ntlproject", "/m/two.ntlproject"};
  std::vector<EditorAction> actions;
  const auto frame = [&] {
    h.step([&](ui::Ui& ui) {
      draw_recent_projects_menu(ui, list, actions, ostrel::Language::English);
    });
  };
  // The rows can be looked up only after a frame has drawn them, and a click becomes an action
  // only when the menu is drawn again; hence one frame before the first click and one after each.
  frame();
  for (const char* label : {"one", "two", "Clear list"})
    ASSERT_NE(h.access_node_by_label(label), nullptr) << label;
  h.click_at(h.access_node_by_label("two")->bounds.center());
  frame();
  h.click_at(h.access_node_by_label("Clear list")->bounds.center());
  frame();
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].kind, EditorActionKind::OpenRecentProject);
  // The action carries the row's place in the list, counted from zero, and not its path.
  EXPECT_EQ(actions[0].index, 1u);
  EXPECT_EQ(actions[1].kind, EditorActionKind::ClearRecentProjects);
}

}  // namespace
}  // namespace nattle::views
