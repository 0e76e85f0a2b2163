// One workspace frame: the bars, the page in its margins and the dialogs, and the
// actions it hands back.

#include "views/workspace/frame.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ostrel/fonts/fonts.h"
#include "ostrel/notation/staff/music_glyph.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "views/workspace/theme.h"
#include "workspace_fixture.h"

namespace dovrel {
namespace {

using Tag = WorkspaceAction::Tag;

// Draws the whole workspace around a project with one note and checks where the page lies, which
// actions come back and what the result looks like. Frame::frame() runs draw_workspace once and
// replaces the action list with the one it returns. Frame::click() only sends the click, so the
// answer comes with the next frame(), and a label must have been drawn before it can be clicked.
// Positions are read from the accessibility nodes, and picture() paints the last frame with the
// textures gathered since the first.
Project one_note() {
  Project p("frame");
  p.push_note({.start = 0, .end = 960, .pitch = 60, .velocity = 90});
  p.normalize();
  return p;
}

struct Frame {
  // Both initializers read the parameter, which hides the member of the same name. h is built
  // before the member size, so it could not take its value from there.
  explicit Frame(ui::Vec2 size) : h(size), size(size) {
    h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    ostrel::register_fonts(h.ctx());
    ostrel::notation::score_music_font(h.ctx());
    h.ctx().enable_accessibility(true);
    w.frame.page_mode = 0;
  }
  // Returns a reference to the member, which the next call overwrites; a test that needs the list
  // for longer copies it.
  const ActionList& frame() {
    const ui::FrameOutput& out = h.step([&](ui::Ui& ui) {
      theme = apply_product_theme(ostrel::ThemeMode::Dark, ui.ctx());
      actions = draw_workspace(ui, w.frame, w.state);
    });
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
    return actions;
  }
  // The last frame as pixels, written to `name` in the test pictures.
  ostrel::testing::FramePixels picture(const std::string& name) {
    ui::FrameOutput o = h.output();
    o.textures.set = textures;
    const auto px =
        ostrel::testing::render_frame_pixels(o, static_cast<std::uint32_t>(size.x),
                                             static_cast<std::uint32_t>(size.y), theme.background);
    EXPECT_TRUE(ostrel::testing::write_frame_png(px, name)) << name;
    return px;
  }
  void click(std::string_view label) {
    const ui::AccessNode* n = h.access_node_by_label(label);
    ASSERT_NE(n, nullptr) << label;
    h.click_at(n->bounds.center());
  }
  // The central panel: the node spanning the width between the two bars.
  std::optional<ui::Rect> panel() const {
    for (const ui::AccessNode& n : h.output().accessibility->nodes) {
      const ui::Rect& b = n.bounds;
      // The strict tests on y drop whatever touches the top or bottom edge. At 900 x 600 that
      // excludes a root node from 0 to 600, a bar starting at 0 and a bar ending at 600; the first
      // full-width node left is the panel.
      if (b.min.x == 0 && b.max.x == size.x && b.min.y > 0 && b.max.y < size.y) return b;
    }
    return std::nullopt;
  }
  // Everything drawn inside the panel, united.
  ui::Rect content(ui::Rect panel) const {
    ui::Rect all = ui::Rect::nothing();
    // The panel's own node is left out, or the union would equal the panel and every margin would
    // come out as 0. Both corners must lie inside, so nodes that reach beyond the panel do not
    // count.
    for (const ui::AccessNode& n : h.output().accessibility->nodes)
      if (!(n.bounds == panel) && panel.contains(n.bounds.min) && panel.contains(n.bounds.max))
        all = all.union_with(n.bounds);
    return all;
  }

  ui::Harness h;
  ui::Vec2 size;
  testing::Workspace w{one_note()};
  ActionList actions;
  ostrel::Theme theme;
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
};

// Distinct colours inside `rect`: a drawn bar has many, an empty one a few.
std::size_t colours_in(const ostrel::testing::FramePixels& px, ui::Rect rect) {
  std::set<std::uint32_t> seen;
  for (auto y = static_cast<std::uint32_t>(rect.min.y); y < static_cast<std::uint32_t>(rect.max.y);
       ++y)
    for (auto x = static_cast<std::uint32_t>(rect.min.x);
         x < static_cast<std::uint32_t>(rect.max.x); ++x) {
      const auto c = px.at(x, y);
      // Packs red, green and blue into one number, so that equal colours fall together in the set:
      // (1, 2, 3) becomes 65536 + 512 + 3 = 66051. Alpha is ignored.
      seen.insert(std::uint32_t(c[0]) << 16 | std::uint32_t(c[1]) << 8 | c[2]);
    }
  return seen.size();
}

TEST(WorkspaceFrame, ThePageKeepsItsMarginsAtEverySize) {
  for (const ui::Vec2 size : {ui::Vec2{900, 600}, ui::Vec2{640, 420}, ui::Vec2{1400, 900}}) {
    Frame f(size);
    f.w.frame.progress_text = "Working";  // a strip across the page's whole width
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(f.frame().empty()) << size.x;  // idle: nothing
    const std::optional<ui::Rect> panel = f.panel();
    ASSERT_TRUE(panel.has_value()) << size.x;
    EXPECT_GT(panel->min.y, 0.0f);    // below the title bar
    EXPECT_LT(panel->max.y, size.y);  // above the status bar
    const ui::Rect content = f.content(*panel);
    // The page keeps 8 at the sides and 6 above and below at every window size: in the 900 wide
    // window the content runs from 8 to 892. The checks are exact, so something has to be drawn
    // right up to each margin.
    EXPECT_EQ(content.min.x, panel->min.x + 8) << size.x;
    EXPECT_EQ(content.max.x, panel->max.x - 8) << size.x;
    EXPECT_EQ(content.min.y, panel->min.y + 6) << size.x;
    EXPECT_EQ(content.max.y, panel->max.y - 6) << size.x;
  }
}

TEST(WorkspaceFrame, ActionsOfTheBarAndThePageComeBack) {
  Frame f({900, 600});
  f.frame();
  f.click("File");
  // The menu row must be among the last frame's nodes before it can be clicked: one frame takes
  // the click on File, and a second follows with the menu open.
  f.frame();
  f.frame();
  f.click("Export MIDI\u2026");
  // A copy, because the next frame() replaces the list that the reference points to.
  const ActionList from_menu = f.frame();
  ASSERT_EQ(from_menu.size(), 1u);
  EXPECT_EQ(from_menu[0].tag, Tag::Export);
  EXPECT_EQ(from_menu[0].kind, 0);
  EXPECT_TRUE(f.frame().empty());  // the list belongs to its frame

  f.w.frame.progress_text = "Working";
  // Draws the progress strip first; its Cancel button has no node until then.
  f.frame();
  f.click("Cancel");
  const ActionList from_page = f.frame();
  ASSERT_EQ(from_page.size(), 1u);
  EXPECT_EQ(from_page[0].tag, Tag::CancelJob);
}

TEST(WorkspaceFrame, TheAboutDialogShowsAndTheDetailsRequestLastsItsFrame) {
  Frame f({900, 600});
  f.w.state.about_open = true;
  f.w.state.error_details_open = true;
  f.frame();
  f.frame();
  EXPECT_NE(f.h.access_node_by_label("Keyboard shortcuts"), nullptr);
  // The test does not lower the flag itself; drawing the workspace does.
  EXPECT_FALSE(f.w.state.error_details_open);
}

// What a user sees: the top bar at a wide and a compact width, the chord dialog with a
// typed chord, and the note actions beside a selected note.
TEST(WorkspaceFrame, PicturesOfTheTopBarTheChordDialogAndTheNoteActions) {
  struct Case {
    ui::Vec2 size;
    std::vector<const char*> shown;
  };
  // The compact row lists what must still be there at width 700, with the tempo shortened from
  // "120 BPM · 4/4" to "120 BPM". That the other labels are gone is not checked.
  const Case cases[] = {
      {{1200, 700},
       {"Play", "Stop", "Go to start", "Bar 01", "120 BPM · 4/4", "00:00.0 / 00:16.0", "Capture",
        "Retranscribe"}},
      {{700, 500}, {"Play", "Go to start", "120 BPM", "Capture"}},
  };
  for (const Case& c : cases) {
    Frame f(c.size);
    f.w.frame.imported_stem_present = true;
    for (int i = 0; i < 3; ++i) f.frame();
    for (const char* label : c.shown) EXPECT_NE(f.h.access_node_by_label(label), nullptr) << label;
    const ui::AccessNode* play = f.h.access_node_by_label("Play");
    ASSERT_NE(play, nullptr);
    const auto px = f.picture("dovrel-top-bar-" + std::to_string(int(c.size.x)) + ".png");
    // Looks at a band as high as the Play button and as wide as the window. Picture pixels and
    // layout units match one to one, so the node's bounds serve as pixel positions.
    EXPECT_GT(colours_in(px, {{0, play->bounds.min.y}, {c.size.x, play->bounds.max.y}}), 12u);
  }

  Frame chord({1200, 700});
  chord.frame();
  chord.click("Edit");
  for (int i = 0; i < 2; ++i) chord.frame();
  chord.click("Edit chord at playhead…");
  // Lets the dialog's opening motion finish, so the field is at its final place when it is
  // clicked.
  for (int i = 0; i < 30; ++i) chord.frame();
  // Stops here if no dialog opened, since chord_edit is read through below.
  ASSERT_TRUE(chord.w.state.chord_edit.has_value());
  for (const ui::AccessNode& n : chord.h.output().accessibility->nodes)
    if (n.role == ui::Role::text_field) chord.h.click_at(n.bounds.center());
  // The field takes the focus in this frame; text typed before it would have no field to go to.
  chord.frame();
  chord.h.type_text("Am7");
  chord.frame();
  chord.frame();
  // The typed text reaches the state while the dialog is still open, before Apply or Enter.
  EXPECT_EQ(chord.w.state.chord_edit->chord, "Am7");
  EXPECT_NE(chord.h.access_node_by_label("Apply"), nullptr);
  chord.picture("dovrel-chord-dialog.png");

  Frame note({1200, 700});
  // Selection and focus are set directly in the state, so the note actions appear without a click
  // on the note.
  note.w.state.selection = {1};
  note.w.state.focused_note = 1;
  for (int i = 0; i < 3; ++i) note.frame();
  for (const char* label : {"Close", "Delete", "Audition note"})
    EXPECT_NE(note.h.access_node_by_label(label), nullptr) << label;
  note.picture("dovrel-note-actions.png");
}

}  // namespace
}  // namespace dovrel
