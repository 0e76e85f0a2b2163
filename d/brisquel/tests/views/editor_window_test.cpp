// The whole editor window over a real engine: the frame the plug-in installs draws the
// title bar, deck and status bar with the kit's fonts, names its controls in the
// accessibility tree, and opens and closes the about box from the product mark.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ostrel/fonts/fonts.h"
#include "plugin/abi/editor_bridge.h"
#include "plugin/abi/plugin_component.h"
#include "state/editor/editor_state.h"
#include "support/frame_pixels.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "view_fixture.h"
#include "views/catalog.h"
#include "views/menus.h"

namespace brisquel::views {
namespace {

using plugin::HandlerSlot;
using plugin::LockedEngine;

class EditorWindow : public ::testing::Test {
 protected:
  EditorWindow() : h_({1100.0f, 480.0f}) {
    h_.ctx().set_text_layouter(std::make_shared<ui::TextEngine>());
    h_.ctx().enable_accessibility(true);
    app_ = editor::EditorState::create(bridge_);
  }
  const ui::FrameOutput& frame() {
    const ui::FrameOutput& out = h_.step([&](ui::Ui& ui) {
      app_->prepare(ui.ctx());
      app_->update(ui);
    });
    textures_.insert(textures_.end(), out.textures.set.begin(), out.textures.set.end());
    return out;
  }
  editor::EditorState& state() { return static_cast<editor::EditorState&>(*app_); }
  ostrel::testing::FramePixels pixels(const ui::FrameOutput& out) {
    ui::FrameOutput copy = out;
    copy.textures.set = textures_;
    return ostrel::testing::render_frame_pixels(copy, 1100, 480, ui::Color32{0, 0, 0, 255});
  }

  std::shared_ptr<LockedEngine> engine_ = std::make_shared<LockedEngine>(EngineParts{});
  std::shared_ptr<HandlerSlot> slot_ = std::make_shared<HandlerSlot>();
  std::shared_ptr<plugin::EditorBridge> bridge_ =
      std::make_shared<plugin::EditorBridge>(engine_, slot_);
  ui::Harness h_;
  std::unique_ptr<editor::EditorApp> app_;
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures_;
};

// Pixels in the band that differ clearly from the band's first pixel.
std::size_t inked(const ostrel::testing::FramePixels& p, ui::Rect band) {
  const auto ground = p.at(static_cast<std::uint32_t>(band.max.x) - 1,
                           static_cast<std::uint32_t>(band.min.y) + 1);
  std::size_t n = 0;
  for (auto y = static_cast<std::uint32_t>(band.min.y); y < band.max.y; ++y)
    for (auto x = static_cast<std::uint32_t>(band.min.x); x < band.max.x; ++x) {
      const auto px = p.at(x, y);
      int d = 0;
      for (int c = 0; c < 3; ++c) d += std::abs(int(px[c]) - int(ground[c]));
      n += d > 120;
    }
  return n;
}

TEST_F(EditorWindow, DrawsItsBarsAndNamesItsControls) {
  bridge_->send(command::ReplaceScore{
      testing::make_score({{0.0, 0.5, 60}, {0.5, 1.0, 62}, {1.0, 2.0, 64}})});
  frame();
  frame();
  const ui::FrameOutput& out = frame();
  for (const char* label : {"Brisquel", "Play", "Stop", "Rewind", "Export MIDI…", "Undo", "Redo",
                            "Transcribe Track", "Capture"})
    EXPECT_TRUE(testing::node_labelled(out, label)) << label;
  const auto p = pixels(out);
  EXPECT_TRUE(ostrel::testing::write_frame_png(p, "brisquel-editor-window.png"));
  // Title bar text ("Brisquel · title"), the deck's chip and the status bar's text.
  EXPECT_GT(inked(p, {{20, 2}, {300, 24}}), 60u);
  EXPECT_GT(inked(p, {{100, 34}, {420, 62}}), 60u);
  EXPECT_GT(inked(p, {{4, 454}, {400, 478}}), 40u);
}

TEST_F(EditorWindow, ProductMarkOpensTheAboutBox) {
  frame();
  const ui::FrameOutput& first = frame();
  const ui::AccessNode* mark = testing::node_labelled(first, "Brisquel");
  ASSERT_TRUE(mark);
  h_.click_at(mark->bounds.center());
  frame();
  EXPECT_TRUE(state().about_open) << "opened on the click's frame";
  const ui::FrameOutput& open = frame();
  const auto p = pixels(open);
  EXPECT_TRUE(ostrel::testing::write_frame_png(p, "brisquel-editor-about.png"));
  h_.key_press(ui::Key::escape);
  frame();
  frame();
  EXPECT_FALSE(state().about_open);
}

TEST_F(EditorWindow, TheGridTempoRequestShowsTheStoredTempo) {
  bridge_->send(command::ReplaceScore{testing::make_score({{0.0, 0.5, 60}}, 299.0)});
  frame();
  const ui::FrameOutput& first = frame();
  const ui::AccessNode* chip = testing::node_labelled(first, "299 BPM");
  ASSERT_TRUE(chip);
  h_.click_at(chip->bounds.center());
  frame();
  const ui::FrameOutput& open = frame();
  const ui::AccessNode* up = testing::node_labelled(open, "Increase grid tempo");
  ASSERT_TRUE(up);
  h_.click_at(up->bounds.center());
  frame();
  const ui::FrameOutput& after = frame();
  EXPECT_EQ(state().grid_tempo(), 240.0);
  EXPECT_TRUE(testing::node_labelled(after, "240 BPM"));
}

// The enabled flags of the named rows, in the order asked.
std::vector<bool> enabled(const std::vector<EditorMenuEntry>& entries,
                          std::initializer_list<std::string_view> texts) {
  std::vector<bool> out;
  for (std::string_view t : texts) {
    const EditorMenuEntry* found = nullptr;
    for (const EditorMenuEntry& e : entries)
      if (e.text == t) found = &e;
    EXPECT_TRUE(found) << t;
    out.push_back(found && found->enabled);
  }
  return out;
}

TEST_F(EditorWindow, MenuRowsFollowScoreJobAndGesture) {
  const std::initializer_list<std::string_view> edit_rows = {
      "Undo", "Redo", "Cut", "Copy", "Paste at playhead", "Duplicate", "Quantize note starts",
      "Shorten note ends", "Lengthen note ends", "Delete selection", "Select all notes",
      "Up one semitone", "Down one semitone", "Up one octave", "Down one octave"};
  struct Case {
    const char* name;
    bool score, job, gesture;
    std::vector<bool> edit;
    bool transport;
    std::vector<bool> file;
  };
  const Case cases[] = {
      {"no score", false, false, false,
       {false, false, false, false, true, false, false, false, false, false, false, false, false,
        false, false},
       false, {true, false}},
      {"job", true, true, false,
       {false, false, false, false, false, false, false, false, false, false, false, false, false,
        false, false},
       true, {false, false}},
      {"gesture", true, false, true,
       {true, true, false, false, false, false, false, false, false, false, false, false, false,
        false, false},
       true, {true, true}},
      {"idle", true, false, false,
       {true, true, true, true, true, true, true, true, true, true, true, true, true, true, true},
       true, {true, true}},
  };
  for (const Case& c : cases) {
    testing::ViewFixture fx(c.score ? std::optional(testing::make_score({{0, 1, 60}}))
                                    : std::nullopt);
    fx.view.job_running = c.job;
    fx.view.can_undo = fx.view.can_redo = true;
    fx.view.captured_track = true;
    editor::EditorState& s = state();
    s.selection = {1};
    s.roll_view.drawing = c.gesture;
    const MenuFlags f = menu_flags(fx.view, s);
    EXPECT_EQ(enabled(EditorMenuBar::edit_entries(f), edit_rows), c.edit) << c.name;
    for (const EditorMenuEntry& e : EditorMenuBar::transport_entries(f))
      EXPECT_EQ(e.enabled, c.transport) << c.name << " " << e.text;
    const auto file = EditorMenuBar::file_entries(f);
    EXPECT_EQ((std::vector<bool>{file[0].enabled, file[2].enabled}), c.file) << c.name;
  }
}

TEST_F(EditorWindow, MenuTextsAndSnapOff) {
  testing::ViewFixture fx(testing::make_score({{0, 1, 60}}));
  editor::EditorState& s = state();
  s.selection = {1};
  s.roll_view.snap = ostrel::studio::SnapGrid::Off;
  s.language = base::Language(base::Language::French).byte();
  MenuFlags f = menu_flags(fx.view, s);
  EXPECT_EQ(EditorMenuBar::file_entries(f)[0].text, "Retranscribe Full Track");
  EXPECT_EQ(enabled(EditorMenuBar::edit_entries(f),
                    {brisquel_text(base::Language::French, "notes.quantize")}),
            std::vector<bool>{false});
  for (const EditorMenuEntry& e : EditorMenuBar::edit_entries(f))
    if (e.action && e.action->code == editor::ActionCode::ResizeNotes && !e.action->at_end) {
      ADD_FAILURE() << "resizing moves note ends";
    }
  const auto edits = EditorMenuBar::edit_entries(f);
  EXPECT_EQ(edits[8].action->code, editor::ActionCode::ResizeNotes);
  EXPECT_EQ(edits[8].action->seconds, -0.01);
  s.language = base::Language(base::Language::ChineseTraditional).byte();
  f = menu_flags(fx.view, s);
  EXPECT_EQ(EditorMenuBar::file_entries(f)[0].text, "\u91CD\u65B0\u8F6C\u5199\u5168\u8F68");
  EXPECT_EQ(EditorMenuBar::settings_entries(f, s)[0].text, "\u8DDF\u968F\u64AD\u653E\u5934");
  fx.view.playing = true;
  s.language = base::Language(base::Language::English).byte();
  const auto play = EditorMenuBar::transport_entries(menu_flags(fx.view, s))[0];
  EXPECT_EQ(play.text, "Pause");
  EXPECT_EQ(play.icon, ostrel::Icon::Pause);
}

TEST_F(EditorWindow, TickRowFlipsItsSettingAndClosesTheMenu) {
  bridge_->send(command::ReplaceScore{testing::make_score({{0.0, 0.5, 60}})});
  frame();
  const ui::FrameOutput& bar = frame();
  for (const char* title : {"File", "Edit", "Transport", "Settings"})
    EXPECT_TRUE(testing::node_labelled(bar, title)) << title;
  const ui::AccessNode* settings = testing::node_labelled(bar, "Settings");
  ASSERT_TRUE(settings);
  h_.click_at(settings->bounds.center());
  frame();
  const ui::FrameOutput& open = frame();
  EXPECT_TRUE(ostrel::testing::write_frame_png(pixels(open), "brisquel-editor-settings-menu.png"));
  const ui::AccessNode* row = testing::node_labelled(open, "Color by velocity");
  ASSERT_TRUE(row);
  ASSERT_TRUE(state().velocity_colors);
  h_.click_at(row->bounds.center());
  frame();
  const ui::FrameOutput& closed = frame();
  EXPECT_FALSE(state().velocity_colors);
  EXPECT_FALSE(testing::node_labelled(closed, "Color by velocity"));
}

}  // namespace
}  // namespace brisquel::views
