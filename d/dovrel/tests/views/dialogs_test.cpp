// The about and keyboard-shortcuts dialogs: contents, the hand-over between them, and
// the proof sheets of both in every language.

#include "views/workspace/dialogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "dovrel/api/session.h"
#include "ostrel/fonts/fonts.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "views/workspace/catalog.h"
#include "views/workspace/theme.h"

namespace dovrel {
namespace {

// Tests the about and shortcuts dialogs from their contents to their pixels, and then the keys
// that work beside them. Two flags in EditorState, about_open and shortcuts_open, tie it together:
// they choose the dialog that is drawn, an outcome of the about dialog changes them, and an open
// shortcuts dialog silences the single keys. The drawn tests go through Screen, where frame() must
// run before pixels() and about twenty frames pass before anything is read, so that the opening
// motion is over. The key tests need no drawing and call run_workspace_shortcuts inside one step.
TEST(Dialogs, ContentsAndOutcomes) {
  for (std::uint8_t l = 0; l < ostrel::Language::kCount; ++l) {
    const ostrel::Language language = *ostrel::Language::from_byte(l);
    const auto groups = dovrel_shortcut_categories(language);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].rows.size(), 4u);
    // Stops the test on a wrong count because row 0 of this group is read next; the first group's
    // rows are only counted.
    ASSERT_EQ(groups[1].rows.size(), 5u);
    EXPECT_EQ(groups[1].rows[0].keys, "Ctrl / ⌘ + O") << language.code();
    EXPECT_EQ(groups[1].rows[0].label, dovrel_text(language, "file.open"));
    // A literal, so a new version number has to be entered here too.
    EXPECT_EQ(dovrel_about(language).version(), "0.1.3");
    EXPECT_EQ(dovrel_about(language).width(), 500);
  }
  struct Case {
    ostrel::AboutOutcome outcome;
    bool about, shortcuts;
  };
  using Outcome = ostrel::AboutOutcome;
  // Only two outcomes change a flag: Close shuts the about dialog, and Secondary shuts it and
  // opens the shortcuts. None, Primary and the raw values 4 and 5 leave the about dialog open.
  const Case cases[] = {
      {Outcome::None, true, false},           {Outcome::Close, false, false},
      {Outcome::Primary, true, false},        {Outcome::Secondary, false, true},
      {static_cast<Outcome>(4), true, false}, {static_cast<Outcome>(5), true, false}};
  for (const Case& c : cases) {
    EditorState s;
    // Starts open, so that an outcome that does nothing can be told from one that closes.
    s.about_open = true;
    apply_about_outcome(c.outcome, s);
    EXPECT_EQ(s.about_open, c.about) << std::to_underlying(c.outcome);
    EXPECT_EQ(s.shortcuts_open, c.shortcuts) << std::to_underlying(c.outcome);
  }
}

struct Screen {
  // Static because the constructor calls it in its initializer list, while h is still being built.
  static ui::ContextOptions kept_shapes() {
    ui::ContextOptions o;
    o.keep_shapes = true;  // the painted shapes can be read back
    return o;
  }
  explicit Screen(ostrel::Language language) : h({900, 700}, kept_shapes()) {
    h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    ostrel::register_fonts(h.ctx());
    h.ctx().enable_accessibility(true);
    state.language = language;
  }
  void frame() {
    out = h.step([&](ui::Ui& ui) {
      theme = apply_product_theme(ostrel::ThemeMode::Dark, ui.ctx());
      show_about_and_shortcuts(ui.ctx(), state);
    });
    // Gathers the uploads of every frame, since the last frame alone does not carry the glyphs
    // that earlier ones uploaded.
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
  }
  // Paints the last frame, so frame() must have run: it sets both out and the theme whose
  // background is used. The uploads are swapped in on a copy, which leaves out as the step
  // returned it.
  ostrel::testing::FramePixels pixels() {
    ui::FrameOutput o = out;
    o.textures.set = textures;
    return ostrel::testing::render_frame_pixels(o, 900, 700, theme.background);
  }
  ui::Harness h;
  EditorState state;
  ui::FrameOutput out;
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
  ostrel::Theme theme;
};

// Counts pixels whose red differs from ground by more than 40: with a ground of 40, a red of 80
// does not count and 81 does. The other channels are ignored. The rect is cut to whole pixels
// without its right and bottom edges, and must lie inside the picture.
std::size_t inked(const ostrel::testing::FramePixels& px, ui::Rect rect, std::uint8_t ground) {
  std::size_t n = 0;
  for (auto y = static_cast<std::uint32_t>(rect.min.y); y < static_cast<std::uint32_t>(rect.max.y);
       ++y)
    for (auto x = static_cast<std::uint32_t>(rect.min.x);
         x < static_cast<std::uint32_t>(rect.max.x); ++x)
      n += std::abs(int(px.at(x, y)[0]) - int(ground)) > 40;
  return n;
}

TEST(Dialogs, AboutHandsOverToShortcutsInTheSameFrame) {
  Screen s(ostrel::Language::English);
  s.state.about_open = true;
  for (int i = 0; i < 20; ++i) s.frame();  // past the opening motion
  const ui::AccessNode* action = s.h.access_node_by_label("Keyboard shortcuts");
  ASSERT_NE(action, nullptr);
  s.h.click_at(action->bounds.center());
  // One frame only: the click must close one dialog and ask for the other in the same step, with
  // no frame between them where both flags are down.
  s.frame();
  EXPECT_FALSE(s.state.about_open);
  EXPECT_TRUE(s.state.shortcuts_open);
  // The sheet was asked for in that frame (the kit fades it in) and stands once the
  // motion has run; it reaches above where the about dialog's top edge was.
  for (int i = 0; i < 20; ++i) s.frame();
  EXPECT_TRUE(s.state.shortcuts_open);
  const auto px = s.pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "dovrel-about-handover.png"));
  // The ground is a pixel near the corner of the same picture, outside the sheet. The rect covers
  // 300 x 140 = 42,000 pixels, of which more than 200 must stand out.
  EXPECT_GT(inked(px, {{300, 60}, {600, 200}}, px.at(10, 10)[0]), 200u);
}

// The header's badge square carries the product icon in the editor's theme: its body
// fill and, with u = 34 / 20, its body radius round(5u) = 9.
TEST(Dialogs, TheAboutHeaderShowsTheProductIcon) {
  Screen s(ostrel::Language::English);
  s.state.about_open = true;
  for (int i = 0; i < 20; ++i) s.frame();  // past the opening motion
  // Here u is 1.7, so 5u is 8.5 and rounds up to 9. The origin does not matter, as only sizes and
  // the radius are compared.
  const ProductIconGeometry g = product_icon_geometry(ui::Rect::from_min_size({0, 0}, {34, 34}));
  bool icon = false;
  // The shapes can be read only because Screen asks for keep_shapes. The square is known by its
  // size and radius, not by its place, so moving it within the header does not break the test.
  for (const auto& c : s.h.ctx().last_shapes())
    if (const auto* r = std::get_if<ui::RectShape>(&c.shape))
      icon = icon || (r->rect.width() == 34.0f && r->rect.height() == 34.0f &&
                      r->corner_radius == ui::CornerRadius::same(g.body_radius));
  EXPECT_EQ(g.body_radius, 9.0f);
  EXPECT_TRUE(icon);
  // The painter is there only when a theme is passed; the plain form is enough for reading texts
  // and sizes.
  EXPECT_FALSE(dovrel_about(ostrel::Language::English).header_painter());
  EXPECT_TRUE(dovrel_about(ostrel::Language::English, s.theme).header_painter());
}

// Both dialogs in every language, each over the other's ground: text inked inside them.
TEST(Dialogs, ProofSheetsInEveryLanguage) {
  for (std::uint8_t l = 0; l < ostrel::Language::kCount; ++l) {
    const ostrel::Language language = *ostrel::Language::from_byte(l);
    for (const bool about : {true, false}) {
      Screen s(language);
      s.state.about_open = about;
      // Exactly one of the two dialogs is open in each picture.
      s.state.shortcuts_open = !about;
      for (int i = 0; i < 20; ++i) s.frame();
      const auto px = s.pixels();
      const std::string name = std::string("dovrel-") + (about ? "about-" : "shortcuts-") +
                               std::string(language.code()) + ".png";
      EXPECT_TRUE(ostrel::testing::write_frame_png(px, name));
      // Taken from the middle of the 900 x 700 picture, which lies inside the dialog, so text is
      // measured against the dialog's fill and not against the page behind it.
      const std::array<std::uint8_t, 4> centre = px.at(450, 350);
      // The dialog's middle third carries text in the dialog's own fill.
      EXPECT_GT(inked(px, {{300, 150}, {600, 550}}, centre[0]), 400u) << name;
      EXPECT_TRUE(about ? s.state.about_open : s.state.shortcuts_open) << name;
    }
  }
}

TEST(Dialogs, SingleKeysActOnlyWithoutADialog) {
  using Tag = WorkspaceAction::Tag;
  // frame keeps a pointer to the session, so the session is declared first and outlives every
  // step.
  const Session session(Project("keys"));
  WorkspaceFrameInput frame;
  frame.session = &session;
  frame.playhead_seconds = 1.5;
  struct Case {
    ui::Key key;
    std::optional<Tag> tag;
    bool keyboard, chords;  // the flags afterwards
  };
  // The first four keys queue an action and leave both flags at their starting values. The last
  // two queue nothing: k turns the keyboard strip on, and c turns the chords off.
  const Case cases[] = {
      {ui::Key::space, Tag::Play, false, true},   {ui::Key::a, Tag::SetLoopStart, false, true},
      {ui::Key::b, Tag::SetLoopEnd, false, true}, {ui::Key::l, Tag::ToggleLoop, false, true},
      {ui::Key::k, std::nullopt, true, true},     {ui::Key::c, std::nullopt, false, false},
  };
  for (const bool dialog : {false, true}) {
    for (const Case& c : cases) {
      ui::Harness h;
      EditorState state;
      state.shortcuts_open = dialog;
      ActionList commands;
      // Pressed before the step, because the step is what hands the key to the code under test.
      h.key_press(c.key);
      h.step([&](ui::Ui& ui) { run_workspace_shortcuts(ui.ctx(), frame, state, commands); });
      if (dialog) {
        EXPECT_TRUE(commands.empty());
        EXPECT_FALSE(state.keyboard_strip_shown);
        EXPECT_TRUE(state.chords_shown);
        // The table describes the case without a dialog; with one open, every key must leave the
        // list empty and the flags alone.
        continue;
      }
      ASSERT_EQ(commands.size(), c.tag ? 1u : 0u) << int(c.key);
      if (c.tag) {
        EXPECT_EQ(commands[0].tag, *c.tag);
      }
      // An empty optional equals no tag, so rows without an action pass over this check and
      // commands[0] is not touched.
      if (c.tag == Tag::SetLoopStart) {
        EXPECT_EQ(commands[0].seconds, 1.5);
      }
      EXPECT_EQ(state.keyboard_strip_shown, c.keyboard) << int(c.key);
      EXPECT_EQ(state.chords_shown, c.chords) << int(c.key);
    }
  }
}

// The Ctrl chords the shortcuts dialog lists; plain letters of the same keys do not
// take them, and undo and redo wait for a step to take.
TEST(Dialogs, CtrlChordsOpenSaveUndoAndRedo) {
  using Tag = WorkspaceAction::Tag;
  constexpr ui::Modifiers kCtrl = ui::Modifiers::command_only();
  constexpr ui::Modifiers kCtrlShift{false, true, true, false, true};
  struct Case {
    ui::Key key;
    ui::Modifiers mods;
    bool undo_step, redo_step;  // what the session holds
    std::optional<Tag> tag;
  };
  // Undo and redo each appear with and without a step to take. The redo row without one still
  // holds an undo step, so a redo that undid instead would show.
  const Case cases[] = {
      {ui::Key::o, kCtrl, false, false, Tag::OpenFileDialog},
      {ui::Key::s, kCtrl, false, false, Tag::SaveProject},
      {ui::Key::z, kCtrl, true, false, Tag::Undo},
      {ui::Key::z, kCtrl, false, false, std::nullopt},
      {ui::Key::z, kCtrlShift, true, true, Tag::Redo},
      {ui::Key::z, kCtrlShift, true, false, std::nullopt},
      {ui::Key::c, kCtrl, false, false, std::nullopt},  // not the chords toggle
      {ui::Key::s, ui::Modifiers::none(), false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    Session session(Project("keys"));
    if (c.undo_step) {
      ASSERT_TRUE(session.apply(edit::SetGrid{Grid::Eighth}).has_value());
    }
    if (c.redo_step) {
      // A redo step exists only after an undo, so a second edit is applied and taken back. With
      // both flags set, the session ends with Eighth to undo and Triplet to redo.
      ASSERT_TRUE(session.apply(edit::SetGrid{Grid::Triplet}).has_value());
      ASSERT_TRUE(session.undo());
    }
    WorkspaceFrameInput frame;
    frame.session = &session;
    ui::Harness h;
    EditorState state;
    ActionList commands;
    h.key_press(c.key, c.mods);
    h.step([&](ui::Ui& ui) { run_workspace_shortcuts(ui.ctx(), frame, state, commands); });
    const std::string name = std::to_string(int(c.key)) + (c.mods.shift ? "+shift" : "");
    ASSERT_EQ(commands.size(), c.tag ? 1u : 0u) << name;
    // Holds for every row, and matters most for Ctrl with c, where the plain letter would have
    // hidden the chords.
    EXPECT_TRUE(state.chords_shown) << name;
    // Rows without a tag end here, as their list is empty and has no first command to read.
    if (!c.tag) continue;
    EXPECT_EQ(commands[0].tag, *c.tag) << name;
    if (c.tag == Tag::OpenFileDialog) {
      EXPECT_EQ(commands[0].open_kind, OpenKind::SongAudio);
    }
    if (c.tag == Tag::SaveProject) {
      EXPECT_EQ(commands[0].kind, 0);
    }
  }
}

}  // namespace
}  // namespace dovrel
