// The editor's menus: rows, icons and enabled rules of both page variants, the direct
// choices, and the bar driven by the pointer.

#include "views/workspace/menus.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "ostrel/fonts/fonts.h"
#include "ostrel/primitives/text.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "views/workspace/catalog.h"
#include "views/workspace/theme.h"
#include "workspace_fixture.h"

namespace dovrel {
namespace {

using Tag = WorkspaceAction::Tag;
using Kind = MenuRow::Kind;

// One note and one chord "C" over 0..2 s at 120 BPM, 960 PPQ; the project ends at 16 s.
Project song() {
  // The chord goes straight into the vector, so normalize() runs last, with both the note and the
  // chord in place. At 1920 ticks a second the chord's end, 3840, is 2 s.
  Project p("menus");
  Note a;
  a.start = 0;
  a.end = 960;
  a.pitch = 60;
  a.velocity = 100;
  p.push_note(a);
  p.chords.push_back({0, 3840, "C", 0.9f});
  p.normalize();
  return p;
}

// 8000 samples at 8000 Hz make one second of constant level; the menu tests use it only for the
// presence of audio.
Track take() {
  return Track::from_audio(
      pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::vector<float>(8000, 0.25f), 8000));
}

// Separators are left out, so positions here differ from those in `rows`: the 14 rows of the
// workspace File menu give 12 icons.
std::vector<std::uint8_t> icons(const MenuRows& rows) {
  std::vector<std::uint8_t> out;
  for (const MenuRow& r : rows)
    if (r.kind == Kind::Row) out.push_back(static_cast<std::uint8_t>(r.item.icon));
  return out;
}
// Skips separators just as icons() does. Settings, rows[13] in the workspace File menu, is
// therefore entry 11 in the expected lists.
std::vector<bool> enabled(const MenuRows& rows) {
  std::vector<bool> out;
  for (const MenuRow& r : rows)
    if (r.kind == Kind::Row) out.push_back(r.item.enabled);
  return out;
}

// Indices into `rows` count the separators at 6 and 12, so the PDF export is rows[9] but the ninth
// icon.
TEST(Menus, WorkspaceFileMenuRowsInOrder) {
  testing::Workspace w(song());
  const MenuRows rows =
      file_menu_rows(menu_inputs(w.frame, w.state), dovrel_catalog(ostrel::Language::English));
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(rows[6].kind, Kind::Separator);
  EXPECT_EQ(rows[12].kind, Kind::Separator);
  EXPECT_EQ(icons(rows),
            (std::vector<std::uint8_t>{55, 57, 57, 115, 51, 115, 65, 65, 61, 61, 61, 195}));
  EXPECT_EQ(rows[0].item.label, "New score");
  EXPECT_EQ(rows[0].action->source.kind, DocumentSource::Kind::NewScore);
  EXPECT_EQ(rows[4].action->open_kind, OpenKind::Project);
  EXPECT_EQ(rows[8].action->kind, 1);  // save as
  EXPECT_EQ(rows[9].action->kind, 2);  // PDF
  EXPECT_EQ(rows[13].item.label, "Settings");
  // Settings is the one row of every menu with a shortcut: Ctrl and a comma here.
  ASSERT_TRUE(rows[13].item.shortcut);
  EXPECT_EQ(ostrel::format_shortcut_text(*rows[13].item.shortcut), "Ctrl+,");
  const ostrel::Catalog en = dovrel_catalog(ostrel::Language::English);
  const MenuInputs in = menu_inputs(w.frame, w.state);
  // Walks the other six menus as a list of their own, since only File holds the Settings row; the
  // loop after it covers the remaining thirteen rows of File.
  for (const MenuRows& other :
       {edit_menu_rows(in, en), playback_menu_rows(in, en), view_menu_rows(w.state, en),
        appearance_menu_rows(w.state, en), language_menu_rows(in), help_menu_rows(en)})
    for (const MenuRow& r : other) EXPECT_FALSE(r.item.shortcut) << r.item.label;
  for (std::size_t i = 0; i < 13; ++i) EXPECT_FALSE(rows[i].item.shortcut) << i;
}

// Whether the project has notes chooses between the first and the repeated transcription text.
// Japanese and Korean expect the English wording here, while both Chinese variants have their own.
TEST(Menus, TranscribeRowTextsByLanguage) {
  struct Case {
    ostrel::Language language;
    bool notes;
    const char* text;
  };
  const Case cases[] = {
      {ostrel::Language::ChineseSimplified, false, "转写全轨"},
      {ostrel::Language::ChineseTraditional, true, "重新转写全轨"},
      {ostrel::Language::Japanese, false, "Transcribe Full Track"},
      {ostrel::Language::Korean, true, "Retranscribe Full Track"},
  };
  for (const Case& c : cases) {
    testing::Workspace w(c.notes ? song() : Project("empty"));
    // The page and the language are set before menu_inputs() reads them; changed afterwards, they
    // would not reach the rows built from it.
    w.frame.page_mode = 0;
    w.state.language = c.language;
    const MenuRows rows = file_menu_rows(menu_inputs(w.frame, w.state), dovrel_catalog(c.language));
    // Page 0 has the short File menu: four rows and one separator, which is why five rows give
    // four icons.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].item.label, c.text) << c.language.code();
    EXPECT_EQ(icons(rows), (std::vector<std::uint8_t>{217, 61, 61, 61}));
  }
}

// On the workspace page the three export rows, entries 8 to 10 of File, need notes, and playback
// needs notes or audio. Analysis disables nothing there, but on the capture page it disables all
// of File and Edit and leaves playback on.
TEST(Menus, EnabledRulesFollowNotesAudioAndAnalysis) {
  const ostrel::Catalog en = dovrel_catalog(ostrel::Language::English);
  struct Case {
    const char* name;
    bool notes, audio;
    std::uint32_t page;
    bool analysing, stem;
    std::vector<bool> file, edit, playback;
  };
  const Case cases[] = {
      {"workspace, nothing",
       false,
       false,
       3,
       false,
       false,
       {true, true, true, true, true, true, true, true, false, false, false, true},
       {false, false, false, true},
       {false, false, false, false, false}},
      {"workspace, audio alone plays",
       false,
       true,
       3,
       false,
       false,
       {true, true, true, true, true, true, true, true, false, false, false, true},
       {false, false, false, true},
       {true, true, true, true, true}},
      {"workspace, analysis never blocks",
       true,
       false,
       3,
       true,
       false,
       {true, true, true, true, true, true, true, true, true, true, true, true},
       {true, false, true, true},
       {true, true, true, true, true}},
      {"capture, no notes",
       false,
       false,
       1,
       false,
       true,
       {true, false, false, false},
       {false, false, false, true},
       {false, false, false}},
      {"capture, analysing",
       true,
       false,
       1,
       true,
       true,
       {false, false, false, false},
       {false, false, false, false},
       {true, true, true}},
  };
  for (const Case& c : cases) {
    // Audio in the first track slot is enough to enable playback without a single note.
    Session::Tracks tracks;
    if (c.audio) tracks[0] = take();
    testing::Workspace w(c.notes ? song() : Project("empty"), std::move(tracks));
    if (c.notes) w.session.apply(edit::AddNote{64, 960, 1920});  // something to undo
    w.frame.page_mode = c.page;
    w.frame.imported_stem_present = c.stem;
    // A progress text is how these rows learn that an analysis is running; there is no separate
    // flag to set.
    if (c.analysing) w.frame.progress_text = "Recognizing keyboard notes";
    const MenuInputs in = menu_inputs(w.frame, w.state);
    EXPECT_EQ(enabled(file_menu_rows(in, en)), c.file) << c.name;
    EXPECT_EQ(enabled(edit_menu_rows(in, en)), c.edit) << c.name;
    EXPECT_EQ(enabled(playback_menu_rows(in, en)), c.playback) << c.name;
    // View and Help don't depend on notes, audio, page or analysis, so every case expects all
    // their rows enabled.
    for (const MenuRows& rows : {view_menu_rows(w.state, en), help_menu_rows(en)})
      for (bool on : enabled(rows)) EXPECT_TRUE(on) << c.name;
  }
}

// First the rows while playing and stopped on two pages, then the tick and chord text that a chord
// edit at the playhead starts from.
TEST(Menus, PlaybackAndChordTargets) {
  const ostrel::Catalog en = dovrel_catalog(ostrel::Language::English);
  testing::Workspace w(song());
  w.frame.playhead_seconds = 1.25;
  w.frame.mix.playing = true;
  const MenuRows work = playback_menu_rows(menu_inputs(w.frame, w.state), en);
  EXPECT_EQ(work[0].item.label, "Pause");
  EXPECT_EQ(work[0].action->tag, Tag::Pause);
  EXPECT_EQ(icons(work), (std::vector<std::uint8_t>{104, 112, 108, 106, 112}));
  EXPECT_EQ(work[2].action->tag, Tag::SetLoopStart);
  // Set loop start carries the playhead of the moment the rows were built, so rows have to be
  // rebuilt when the playhead moves.
  EXPECT_EQ(work[2].action->seconds, 1.25);
  // Page 2 shows the capture variant: three playback rows in place of five, the last of them a
  // seek back to 0 s.
  w.frame.page_mode = 2;
  w.frame.mix.playing = false;
  const MenuRows capture = playback_menu_rows(menu_inputs(w.frame, w.state), en);
  EXPECT_EQ(capture[0].action->tag, Tag::Play);
  EXPECT_EQ(icons(capture), (std::vector<std::uint8_t>{104, 106, 108}));
  EXPECT_EQ(capture[2].action->tag, Tag::Seek);
  EXPECT_EQ(capture[2].action->seconds, 0.0);

  // At 1920 ticks a second, 0.5 s is tick 960, inside C, and 3 s is tick 5760, past C's end at
  // 3840, so the text is empty. 100 s is held to the last tick before the end. NaN falls back to
  // tick 0, where C sounds.
  const Project p = song();
  struct Case {
    const char* name;
    double seconds;
    std::uint64_t end_tick;
    ChordEdit target;
  };
  const Case cases[] = {
      {"inside C", 0.5, p.end_tick, {960, "C"}},
      {"no chord", 3.0, p.end_tick, {5760, ""}},
      {"past the end", 100, p.end_tick, {p.end_tick - 1, ""}},
      {"not representable", NAN, p.end_tick, {0, "C"}},
      {"an end of 0 sets no limit", 3.0, 0, {5760, ""}},
  };
  for (const Case& c : cases) {
    Project q = p;
    // Only the copy's end changes. With an end of 0 there is no last tick to hold to, since 0 - 1
    // would wrap in an unsigned tick, so 3 s stays at 5760.
    q.end_tick = c.end_tick;
    EXPECT_EQ(menu_chord_target(q, c.seconds), c.target) << c.name;
  }
}

// The cases share one state and run in order, so each starts from what the ones before it left.
// The rejected language 10 depends on this: it expects the German that value 5 set in the case
// before.
TEST(Menus, DirectChoicesChangeTheStateAtOnce) {
  testing::Workspace w(song());
  struct Case {
    MenuChoice choice;
    std::uint8_t value;
    // Tests the state after the choice was applied. For the toggles it also fixes the starting
    // values: chords and follow begin on, the keyboard strip off.
    std::function<bool(const EditorState&)> holds;
  };
  const Case cases[] = {
      {MenuChoice::Settings, 0, [](const EditorState& s) { return s.settings_open; }},
      {MenuChoice::ToggleChords, 0, [](const EditorState& s) { return !s.chords_shown; }},
      {MenuChoice::ToggleKeyboard, 0, [](const EditorState& s) { return s.keyboard_strip_shown; }},
      {MenuChoice::ToggleFollow, 0, [](const EditorState& s) { return !s.score_follow; }},
      {MenuChoice::Appearance, 2, [](const EditorState& s) { return s.appearance == 2; }},
      {MenuChoice::Language, 5,
       [](const EditorState& s) { return s.language == ostrel::Language::German; }},
      {MenuChoice::Language, 10,  // no such language: kept
       [](const EditorState& s) { return s.language == ostrel::Language::German; }},
      {MenuChoice::Shortcuts, 0, [](const EditorState& s) { return s.shortcuts_open; }},
      {MenuChoice::About, 0, [](const EditorState& s) { return s.about_open; }},
      {MenuChoice::ChordAtPlayhead, 0,
       [](const EditorState& s) {
         // The playhead still stands at the start, tick 0, where the song's C begins.
         return s.chord_edit == ChordEdit{0, "C"};
       }},
  };
  for (const Case& c : cases) {
    apply_menu_choice(c.choice, c.value, w.frame, w.state);
    EXPECT_TRUE(c.holds(w.state)) << static_cast<int>(c.choice) << " " << int(c.value);
  }
}

// The bar in a harness with the kit's fonts.
struct Bar {
  // Text layout, fonts and accessibility are set up before the first frame. click() and the tests
  // find widgets by label in the access tree, so without accessibility they would find none.
  Bar() : h({900, 500}), w(song()) {
    h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    ostrel::register_fonts(h.ctx());
    h.ctx().enable_accessibility(true);
  }
  // Clears the actions first, so after a call the list holds what that one frame queued.
  void frame() {
    actions.clear();
    out = h.step([&](ui::Ui& ui) {
      theme = apply_product_theme(ostrel::ThemeMode::Dark, ui.ctx());
      show_menu_bar(ui, w.frame, w.state, actions);
    });
    // Each frame reports only its texture changes. They are gathered over the bar's whole life so
    // that pixels() can paint any later frame.
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
  }
  // Looks up the label in the last frame's tree, so at least one frame must have run. The first
  // frame afterwards handles the click, the second shows its result, such as an opened or closed
  // popup. The second frame also clears the actions: a test that checks a queued action has to
  // call click_at() and run a single frame itself.
  void click(std::string_view label) {
    const ui::AccessNode* n = h.access_node_by_label(label);
    // A failed ASSERT returns from click() alone; the calling test goes on with its next
    // statement.
    ASSERT_NE(n, nullptr) << label;
    h.click_at(n->bounds.center());
    frame();
    frame();
  }
  // Paints the last frame without running a new one, so a test can take a picture between two
  // clicks and leave the menu as it is. The size matches the harness.
  ostrel::testing::FramePixels pixels() {
    ui::FrameOutput o = out;
    o.textures.set = textures;
    return ostrel::testing::render_frame_pixels(o, 900, 500, theme.background);
  }
  ui::Harness h;
  testing::Workspace w;
  ActionList actions;
  ui::FrameOutput out;
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
  ostrel::Theme theme;
};

// Counts pixels by their red channel alone, a difference of more than 40 being ink, so faint
// antialiasing and small shade steps are left out. The right and bottom edges of `rect` are
// excluded, and the rect must lie inside the picture.
std::size_t inked(const ostrel::testing::FramePixels& px, ui::Rect rect, ui::Color32 colour) {
  std::size_t n = 0;
  for (auto y = static_cast<std::uint32_t>(rect.min.y); y < static_cast<std::uint32_t>(rect.max.y);
       ++y)
    for (auto x = static_cast<std::uint32_t>(rect.min.x);
         x < static_cast<std::uint32_t>(rect.max.x); ++x)
      n += std::abs(int(px.at(x, y)[0]) - int(colour.r)) > 40;
  return n;
}

// Follows one row from opening the menu to its queued action, then a view toggle, which changes
// the state directly.
TEST(Menus, BarOpensMenusAndChosenRowsClose) {
  Bar bar;
  bar.frame();
  for (const char* label : {"File", "Edit", "Playback", "View", "Help"})
    EXPECT_NE(bar.h.access_node_by_label(label), nullptr) << label;
  bar.click("File");
  ASSERT_NE(bar.h.access_node_by_label("Save project as…"), nullptr);
  const auto px = bar.pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "dovrel-menu-file.png"));
  EXPECT_GT(inked(px, {{0, 30}, {300, 400}}, bar.theme.background), 1000u);  // the rows' text
  // A chosen row queues its action once and closes the menu.
  const ui::AccessNode* save = bar.h.access_node_by_label("Save project as…");
  // Clicks by hand with one frame, because the second frame of Bar::click would clear the queued
  // action before it could be checked.
  bar.h.click_at(save->bounds.center());
  bar.frame();
  ASSERT_EQ(bar.actions.size(), 1u);
  EXPECT_EQ(bar.actions[0].tag, Tag::SaveProject);
  EXPECT_EQ(bar.actions[0].kind, 1);
  // One more frame without input shows that the action isn't queued again and that the popup has
  // left the access tree.
  bar.frame();
  EXPECT_TRUE(bar.actions.empty());
  EXPECT_EQ(bar.h.access_node_by_label("Save project as…"), nullptr);

  // A view toggle inverts its flag at once and closes the menu.
  bar.click("View");
  bar.click("Score chords");
  EXPECT_FALSE(bar.w.state.chords_shown);
  EXPECT_EQ(bar.h.access_node_by_label("Score chords"), nullptr);
}

// A choice two levels deep has to close the submenu and its parent together, so after Dark neither
// it nor a row of the View menu may remain.
TEST(Menus, SubmenusChooseAppearanceAndLanguage) {
  Bar bar;
  bar.frame();
  bar.click("View");
  bar.click("Appearance");
  bar.click("Dark");
  // 2 is the value of Dark. The frame itself is drawn in the dark theme throughout, so the check
  // reads the state and not the picture.
  EXPECT_EQ(bar.w.state.appearance, 2);
  EXPECT_EQ(bar.h.access_node_by_label("Dark"), nullptr);  // the whole chain closed
  EXPECT_EQ(bar.h.access_node_by_label("Score chords"), nullptr);
  bar.click("View");
  bar.click("Language");
  const auto px = bar.pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "dovrel-menu-language.png"));
  bar.click("日本語");
  EXPECT_EQ(bar.w.state.language, ostrel::Language::Japanese);
}

// Applies the choice outside a frame, where nothing has been redrawn yet. Rows built from the new
// state already check German, entry 5, while the titles change with the next frame.
TEST(Menus, LanguageRelabelsFromTheNextFrame) {
  Bar bar;
  bar.frame();
  apply_menu_choice(MenuChoice::Language, 5, bar.w.frame, bar.w.state);
  // The bar of this frame read its language at the start of it.
  const MenuInputs in = menu_inputs(bar.w.frame, bar.w.state);
  EXPECT_EQ(language_menu_rows(in)[5].item.checked, true);
  bar.frame();
  EXPECT_NE(bar.h.access_node_by_label("Datei"), nullptr);
  EXPECT_EQ(bar.h.access_node_by_label("File"), nullptr);
}

// The proof sheets: every menu in every language, its rows inked inside the picture.
TEST(Menus, ProofSheetsInEveryLanguage) {
  // Text keys in bar order. The loop below relies on File being index 0 and Playback index 2.
  constexpr std::array<std::string_view, 5> kMenus{"menu.file", "menu.edit", "menu.playback",
                                                   "menu.view", "menu.help"};
  for (std::uint8_t l = 0; l < ostrel::Language::kCount; ++l) {
    // from_byte() gives an optional; staying below kCount keeps the dereference valid.
    const ostrel::Language language = *ostrel::Language::from_byte(l);
    for (const std::uint32_t page : {3u, 1u}) {
      // A fresh bar for each language and page, so no open popup or remembered width carries over
      // from the sheet before.
      Bar bar;
      bar.w.state.language = language;
      bar.w.frame.page_mode = page;
      bar.w.frame.imported_stem_present = true;
      bar.frame();
      for (std::size_t m = 0; m < kMenus.size(); ++m) {
        if (page != 3 && m != 0 && m != 2) continue;  // the capture page differs in File, Playback
        const std::string title(dovrel_text(language, kMenus[m]));
        bar.click(title);
        const auto px = bar.pixels();
        // substr(5) cuts the "menu." prefix: "menu.file" on page 1 gives a name ending in
        // "-file-capture.png", so the two page variants don't overwrite each other.
        const std::string name = "dovrel-menu-" + std::string(language.code()) + "-" +
                                 std::string(kMenus[m].substr(5)) + (page == 3 ? "" : "-capture") +
                                 ".png";
        EXPECT_TRUE(ostrel::testing::write_frame_png(px, name));
        // The band from y = 30 to 120 lies under the bar and holds the first rows of the popup.
        // The limit is low so that languages with short labels pass too.
        EXPECT_GT(inked(px, {{0, 30}, {900, 120}}, bar.theme.background), 300u) << name;
        // The popup's right edge stays inside the picture: no row runs off it.
        EXPECT_LT(inked(px, {{895, 30}, {900, 500}}, bar.theme.background), 5u) << name;
        // Without this the popup would still be open when the next title is clicked, and that
        // click would start from a different state.
        bar.click(title);  // closes it again
      }
    }
  }
}

// Each popup's rows are laid out at one width: at least 232 points, else the widest
// row the kit remembered for that menu, from the frame it opens in.
TEST(Menus, PopupsOpenAtLeast232WideAndAtTheirWidestRow) {
  // Collects the widths of menu items from `first` to `last`, both included, in the order of the
  // access tree. Other roles are skipped, so the 14 rows of File yield 12 widths.
  const auto row_widths = [](const Bar& bar, std::string_view first, std::string_view last) {
    std::vector<float> widths;
    bool in = false;
    for (const ui::AccessNode& n : bar.h.output().accessibility->nodes) {
      if (n.role != ui::Role::menu_item) continue;
      in = in || n.label == first;
      if (in) widths.push_back(n.bounds.width());
      if (n.label == last) break;
    }
    return widths;
  };
  Bar bar;
  bar.frame();
  bar.click("Help");
  const std::vector<float> help = row_widths(bar, "Keyboard shortcuts", "About Dovrel");
  ASSERT_EQ(help.size(), 2u);
  for (const float w : help) EXPECT_FLOAT_EQ(w, 232.0f);
  // Closes Help so that its popup is gone before File is measured.
  bar.click("Help");

  bar.click("File");  // "Open keyboard recording or stem…" is wider than 232
  const std::vector<float> file = row_widths(bar, "New score", "Settings");
  ASSERT_EQ(file.size(), 12u);
  // 240 is clearly above the 232 minimum, so this width must come from the widest row. The loop
  // below then compares the others with the first.
  EXPECT_GT(file[0], 240.0f);
  for (const float w : file) EXPECT_FLOAT_EQ(w, file[0]);
  bar.click("File");
  // Reopened: the first frame already has the remembered width.
  bar.h.click_at(bar.h.access_node_by_label("File")->bounds.center());
  bar.frame();
  const std::vector<float> again = row_widths(bar, "New score", "Settings");
  ASSERT_EQ(again.size(), 12u);
  for (const float w : again) EXPECT_FLOAT_EQ(w, file[0]);
}

TEST(Menus, TopLevelOrderInEveryLanguage) {
  constexpr std::array<std::string_view, 5> kMenus{"menu.file", "menu.edit", "menu.playback",
                                                   "menu.view", "menu.help"};
  for (std::uint8_t l = 0; l < ostrel::Language::kCount; ++l) {
    Bar bar;
    bar.w.state.language = *ostrel::Language::from_byte(l);
    bar.frame();
    // Starts left of the picture so that the first title passes even at x = 0; each later title
    // must begin to the right of the one before.
    float left = -1;
    for (const std::string_view key : kMenus) {
      const ui::AccessNode* n = bar.h.access_node_by_label(dovrel_text(bar.w.state.language, key));
      ASSERT_NE(n, nullptr) << int(l) << " " << key;
      EXPECT_GT(n->bounds.min.x, left) << int(l) << " " << key;
      left = n->bounds.min.x;
    }
  }
}

}  // namespace
}  // namespace dovrel
