// The recent-projects list: order, limit, the bundle test on stored entries, labels
// and the submenu's rows.

#include "views/page/recent_projects.h"

#include <gtest/gtest.h>

#include <string>

#include "ostrel/hosting/editor_plumbing.h"
#include "ui/harness.h"

namespace nattle::views {
namespace {

TEST(RecentProjects, OpeningMovesToTheFrontAndTheNinthDropsTheOldest) {
  RecentProjects list;
  for (int i = 0; i < 8; ++i)
    EXPECT_TRUE(remember_project(list, "/mixes/m" + std::to_string(i) + ".ntlproject"));
  EXPECT_TRUE(remember_project(list, std::filesystem::path("/mixes/m3.ntlproject")));
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list.front(), "/mixes/m3.ntlproject");
  EXPECT_EQ(std::count(list.begin(), list.end(), "/mixes/m3.ntlproject"), 1);

  EXPECT_TRUE(remember_project(list, std::filesystem::path("/mixes/new.ntlproject")));
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list.front(), "/mixes/new.ntlproject");
  EXPECT_EQ(std::find(list.begin(), list.end(), "/mixes/m0.ntlproject"), list.end());

  // Not UTF-8: nothing changes; none: the list empties.
  const RecentProjects before = list;
  EXPECT_FALSE(remember_project(list, std::filesystem::path("/mixes/\xFF.ntlproject")));
  EXPECT_EQ(list, before);
  EXPECT_TRUE(remember_project(list, std::nullopt));
  EXPECT_TRUE(list.empty());
}

TEST(RecentProjects, StoredListKeepsOnlyBundlesInOrderCutToEight) {
  EXPECT_EQ(load_recent_projects(R"(["/a/take.wav", "", "/a/MIX.NTLPROJECT"])"),
            (RecentProjects{"/a/MIX.NTLPROJECT"}));
  EXPECT_TRUE(load_recent_projects(std::nullopt).empty());
  EXPECT_TRUE(load_recent_projects("not json").empty());
  EXPECT_TRUE(load_recent_projects(R"({"a": 1})").empty());

  RecentProjects ten;
  for (int i = 0; i < 10; ++i) ten.push_back("/p/" + std::to_string(i) + ".ntlproject");
  const RecentProjects loaded = load_recent_projects(recent_projects_text(ten));
  EXPECT_EQ(loaded, RecentProjects(ten.begin(), ten.begin() + 8));
}

TEST(RecentProjects, LabelsAreStemsCutAfterThirtySevenCharacters) {
  const std::string forty(40, 'x');
  const std::string thirty_seven(37, 'y');
  struct Case {
    std::string path;
    std::string label;
  };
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
  const RecentProjects list{"/m/one.ntlproject", "/m/two.ntlproject"};
  std::vector<EditorAction> actions;
  const auto frame = [&] {
    h.step([&](ui::Ui& ui) {
      draw_recent_projects_menu(ui, list, actions, ostrel::Language::English);
    });
  };
  frame();
  for (const char* label : {"one", "two", "Clear list"})
    ASSERT_NE(h.access_node_by_label(label), nullptr) << label;
  h.click_at(h.access_node_by_label("two")->bounds.center());
  frame();
  h.click_at(h.access_node_by_label("Clear list")->bounds.center());
  frame();
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].kind, EditorActionKind::OpenRecentProject);
  EXPECT_EQ(actions[0].index, 1u);
  EXPECT_EQ(actions[1].kind, EditorActionKind::ClearRecentProjects);
}

}  // namespace
}  // namespace nattle::views
