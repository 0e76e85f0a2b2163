// The menus' rows: which exist in host-input and file modes, their enabled and
// checked states, what each specific row does, and the View toggles drawn in a
// popup.

#include "views/page/menu_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "editor_fixture.h"
#include "english_words.h"
#include "ostrel/hosting/editor_plumbing.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/text.h"
#include "ui/harness.h"
#include "views/frame/editor_app.h"
#include "views/frame/view_model.h"
#include "views/page/info_dialogs.h"
#include "views/page/menu_bar.h"
#include "views/page/page_views.h"

namespace nattle::views {
namespace {

using C = EditorCommand;

bool has_command(const std::vector<MenuRow>& rows, EditorCommand c) {
  return std::ranges::any_of(
      rows, [&](const MenuRow& r) { return r.kind == MenuRowKind::Command && r.command == c; });
}
const MenuRow* find(const std::vector<MenuRow>& rows, std::string_view label) {
  const auto it = std::ranges::find(rows, label, &MenuRow::label);
  return it == rows.end() ? nullptr : &*it;
}

MenuFacts file_mode() {
  MenuFacts facts;
  facts.host_input = false;
  facts.recent = 1;
  return facts;
}

TEST(MenuRows, HostInputLeavesOutFileAndTransportRows) {
  const MenuFacts host;  // host input, one recent entry does not matter there
  MenuFacts host_with_recent = host;
  host_with_recent.recent = 3;
  EXPECT_EQ(menu_title_keys(true).front(), "library.presets");
  EXPECT_EQ(menu_title_keys(false).front(), "menu.file");

  const std::vector<MenuRow> presets = file_menu_rows(host_with_recent);
  for (C c : {C::OpenProject, C::OpenAudio, C::SaveProject, C::SaveProjectAs, C::Export})
    EXPECT_FALSE(has_command(presets, c)) << static_cast<int>(c);
  for (std::string_view label : {"menus.recent_projects", "welcome.try_demo"})
    EXPECT_EQ(find(presets, label), nullptr) << label;
  for (C c : {C::OpenReference, C::LoadPreset, C::SavePreset, C::Settings})
    EXPECT_TRUE(has_command(presets, c)) << static_cast<int>(c);

  const std::vector<MenuRow> listen = listen_menu_rows(host);
  ASSERT_FALSE(listen.empty());
  EXPECT_EQ(listen.front().kind, MenuRowKind::Command);
  EXPECT_EQ(listen.front().command, C::MatchLevel);

  const std::vector<MenuRow> file = file_menu_rows(file_mode());
  for (C c : {C::OpenProject, C::OpenAudio, C::SaveProject, C::SaveProjectAs, C::Export})
    EXPECT_TRUE(has_command(file, c)) << static_cast<int>(c);
  ASSERT_NE(find(file, "menus.recent_projects"), nullptr);
  MenuFacts no_recent = file_mode();
  no_recent.recent = 0;
  EXPECT_EQ(find(file_menu_rows(no_recent), "menus.recent_projects"), nullptr);

  MenuFacts live = file_mode();
  live.live_input = true;
  const std::vector<MenuRow> live_listen = listen_menu_rows(live);
  EXPECT_TRUE(has_command(live_listen, C::PlayPause));
  EXPECT_NE(find(live_listen, "transport.stop"), nullptr);
  EXPECT_FALSE(has_command(live_listen, C::SofterPassage));
  EXPECT_TRUE(has_command(listen_menu_rows(file_mode()), C::FullSong));
}

TEST(MenuRows, EditRowsFollowBlendPreviewAndReference) {
  struct Case {
    float blend;
    bool preview, own_version, reference;
    bool copy, keep, match_tone;
  };
  const Case cases[] = {
      {0.0f, false, true, false, true, false, false},
      {1.0f, false, true, true, true, false, true},
      {0.5f, false, true, true, false, true, true},
      {0.0f, true, true, true, false, false, true},    // own mix heard in a preview
      {0.5f, true, false, true, false, false, false},  // the suggestion heard
  };
  for (const Case& c : cases) {
    MenuFacts facts;
    facts.blend = c.blend;
    facts.preview = c.preview;
    facts.own_version = c.own_version;
    facts.reference = c.reference;
    const std::vector<MenuRow> rows = edit_menu_rows(facts);
    const MenuRow* copy = find(rows, "menus.copy_to_other_slot");
    const MenuRow* keep = find(rows, "menus.keep_blend");
    const MenuRow* tone = find(rows, "reference.match_tone");
    ASSERT_TRUE(copy && keep && tone);
    EXPECT_EQ(copy->enabled, c.copy) << c.blend << c.preview;
    EXPECT_EQ(keep->enabled, c.keep) << c.blend << c.preview;
    EXPECT_EQ(tone->enabled, c.match_tone) << c.blend << c.preview << c.own_version;
    EXPECT_EQ(copy->action.edit.kind, ProgramCommand::Kind::CopyToOtherSlot);
    EXPECT_EQ(keep->action.edit.kind, ProgramCommand::Kind::KeepBlend);
    EXPECT_EQ(tone->action.kind, EditorActionKind::MatchReferenceTone);
  }
  MenuFacts facts;
  EXPECT_EQ(find(edit_menu_rows(facts), "meters.adjust_level"), nullptr);
  facts.adjust_level = true;
  EXPECT_NE(find(edit_menu_rows(facts), "meters.adjust_level"), nullptr);
}

TEST(MenuRows, SpecificRowsAppendTheirActions) {
  MenuFacts facts = file_mode();
  facts.reference = true;
  const std::vector<MenuRow> file = file_menu_rows(facts);
  ASSERT_NE(find(file, "menus.remove_reference"), nullptr);
  EXPECT_EQ(find(file, "menus.remove_reference")->action.kind, EditorActionKind::ClearReference);
  EXPECT_EQ(find(file, "welcome.try_demo")->action.kind, EditorActionKind::OpenDemo);
  const MenuRow* preset_file = find(file, "menus.save_preset_file");
  ASSERT_NE(preset_file, nullptr);
  EXPECT_EQ(preset_file->action.kind, EditorActionKind::OpenFileDialog);
  EXPECT_EQ(preset_file->action.purpose, picker::DialogPurpose::SavePreset);
  EXPECT_TRUE(preset_file->enabled);
  facts.busy = true;
  EXPECT_FALSE(find(file_menu_rows(facts), "menus.save_preset_file")->enabled);
  facts.reference = false;
  EXPECT_EQ(find(file_menu_rows(facts), "menus.remove_reference"), nullptr);

  EXPECT_EQ(find(listen_menu_rows(file_mode()), "transport.stop")->action.kind,
            EditorActionKind::Stop);
  MenuFacts sides;
  sides.listen_mode = fx::mixbus::ListenMode::Side;
  const std::vector<MenuRow> listen = listen_menu_rows(sides);
  EXPECT_TRUE(find(listen, "listen.sides")->checked);
  EXPECT_FALSE(find(listen, "listen.stereo")->checked);
  EXPECT_EQ(find(listen, "listen.sides")->action.listen_mode, fx::mixbus::ListenMode::Side);
  EXPECT_EQ(find(view_menu_rows(sides), "meters.reset")->action.kind,
            EditorActionKind::ResetMeters);
}

}  // namespace
}  // namespace nattle::views

namespace nattle::views {
namespace {

// The menu bar alone over a fixture editor outside host input ("File" is the first
// title), clicked through its accessibility labels.
struct MenuBarClicks {
  explicit MenuBarClicks(ui::Vec2 screen, MenuHooks menu_hooks)
      : h(screen), hooks(std::move(menu_hooks)) {
    ostrel::prepare_kit_context(h.ctx());
    h.ctx().enable_accessibility(true);
    model.host_input = false;
  }
  void step() {
    for (int i = 0; i < 3; ++i) h.step([&](ui::Ui& ui) { draw_menu_bar(ui, frame, hooks); });
  }
  void click(std::string_view label) {
    const ui::AccessNode* node = h.access_node_by_label(label);
    if (node == nullptr) {
      ADD_FAILURE() << "no " << label;
      return;
    }
    h.click_at(node->bounds.center());
    step();
  }

  testing::EditorFixture f;
  ui::Harness h;
  ViewModel model = build_view_model(f.state, ostrel::Language::English);
  ViewTable views;
  std::vector<EditorAction> actions;
  ViewFrame frame{model, f.state, actions, views};
  MenuHooks hooks;
};

// The View menu drawn in the bar: "Presets" twice brings the library pane back to its
// first state without an action; the popup closes after each row.
TEST(MenuBar, ViewPresetsTwiceRestoresThePaneWithoutAnAction) {
  MenuBarClicks bar({900.0f, 500.0f}, plain_menu_hooks());
  bar.step();
  const bool first = bar.f.state.flags.library_hidden;
  for (int round = 0; round < 2; ++round) {
    bar.click("View");
    bar.click("Presets");  // the View row, "File" being the first title
    EXPECT_EQ(bar.f.state.flags.library_hidden, round == 0 ? !first : first);
  }
  EXPECT_TRUE(bar.actions.empty());
}

// Edit → Adjust level with the command layer's hooks: the meters' four loudness
// targets, and the one chosen leaves as the level adjustment to it.
TEST(MenuBar, AdjustLevelOffersTheLoudnessTargetsAndAppendsTheChosenOne) {
  MenuBarClicks bar({1080.0f, 680.0f}, command_page_hooks().menus);
  bar.model.loud_passage = Passage{0.2f, 0.4f, -12.0f};  // an analysed song with passages
  bar.step();
  bar.click("Edit");
  bar.click("Adjust level");
  for (const char* target : {"-18 LUFS", "-14 LUFS", "-12 LUFS", "-9 LUFS"})
    EXPECT_NE(bar.h.access_node_by_label(target), nullptr) << target;
  bar.click("-14 LUFS");
  ASSERT_EQ(bar.actions.size(), 1u);
  EXPECT_EQ(bar.actions[0].kind, EditorActionKind::MeasureLevel);
  EXPECT_EQ(bar.actions[0].value, -14.0f);
  EXPECT_EQ(bar.h.access_node_by_label("-18 LUFS"), nullptr);  // the menu closed
}

// A German page: each menu opened in turn, then the about panel. A painted English text
// that German writes otherwise means a row or title looked its word up by its English.
TEST(MenuBar, GermanMenusAndAboutPanelShowNoEnglishWordThatGermanTranslates) {
  testing::EditorFixture f;
  f.state.recent_projects.paths = {"/songs/Mix.ntlproject"};
  ui::ContextOptions options;
  options.keep_shapes = true;
  ui::Harness h{{1080.0f, 680.0f}, options};
  ostrel::prepare_kit_context(h.ctx());
  h.ctx().enable_accessibility(true);
  // The kit's widgets read the language from the context, as the editor stores it.
  ostrel::store_language(h.ctx(), ostrel::Language::German);
  ViewModel model = build_view_model(f.state, ostrel::Language::German);
  model.host_input = false;
  ViewTable views;
  std::vector<EditorAction> actions;
  ViewFrame frame{model, f.state, actions, views};
  const MenuHooks hooks = plain_menu_hooks();
  std::vector<std::string> painted;
  const auto step = [&] {
    for (int i = 0; i < 3; ++i)
      h.step([&](ui::Ui& ui) {
        draw_menu_bar(ui, frame, hooks);
        info_dialogs(ui, frame, plain_shortcut_group_entries);
      });
    for (const ui::ClippedShape& c : h.ctx().last_shapes())
      if (const auto* t = std::get_if<ui::TextShape>(&c.shape)) painted.push_back(t->galley->text);
  };
  step();
  for (const std::string_view key : menu_title_keys(false)) {
    const ui::AccessNode* title = h.access_node_by_label(page_text(ostrel::Language::German, key));
    ASSERT_NE(title, nullptr) << key;
    h.click_at(title->bounds.center());
    step();
    h.key_press(ui::Key::escape);
    step();
  }
  f.state.flags.about_open = true;
  for (int i = 0; i < 10; ++i) step();
  for (const std::string_view german : {"Ansicht", "Letzte Projekte", "Lautheit", "Summenbus"})
    EXPECT_NE(std::ranges::find(painted, german), painted.end()) << german;
  // Key hints are the kit's words in the language ("Leertaste", "Strg+O"); key names such
  // as "F5" are the same in every language, so the hints are not searched for English.
  std::vector<std::string> hints;
  for (const ShortcutEntry& entry : shortcut_table())
    hints.push_back(ostrel::format_shortcut_text(entry.chord, ostrel::Language::German));
  EXPECT_NE(std::ranges::find(painted, "Leertaste"), painted.end());
  const std::vector<std::string_view> english = testing::english_with_german_texts();
  for (const std::string& text : painted) {
    if (std::ranges::find(hints, text) != hints.end()) continue;
    for (const std::string& piece : testing::text_pieces(text))
      EXPECT_TRUE(std::ranges::find(english, piece) == english.end())
          << "English \"" << piece << "\" in \"" << text << "\"";
  }
}

}  // namespace
}  // namespace nattle::views
