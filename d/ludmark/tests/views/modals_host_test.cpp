// The modals host: requests opening dialogs in the same frame, the About dialog's
// shortcuts action, the drawing order, and the preset-name sheet.

#include "views/workspace/modals_host.h"

#include <gtest/gtest.h>

#include "views/shell/title_bar.h"
#include "views/view_frame.h"

namespace ludmark::editor {
namespace {

using base::Language;

// Blanks are cut at both ends only, tabs and newlines included, so "\tA b\n" gives "A b" with its
// inner space kept. A name of blanks alone comes out empty, the same as an empty name.
TEST(PresetName, TrimmedNamesAndBlankNames) {
  struct Case {
    const char* name;
    const char* trimmed;
  };
  const Case cases[] = {
      {"  My Take ", "My Take"}, {"Lead", "Lead"}, {"   ", ""}, {"", ""}, {"\tA b\n", "A b"}};
  for (const Case& c : cases) EXPECT_EQ(trimmed_preset_name(c.name), c.trimmed) << c.name;
}

// Holds what modals_host reads and writes, so state set by a test or by a click lives on into the
// next frame. The commands list is not cleared between frames, so a size check counts everything
// posted since the host was made.
struct Host {
  testing::ViewFrame f{{1000, 760}};
  EditorSnapshot s;
  ModalInputs inputs;
  WorkspaceViewState v = WorkspaceViewState::initial(Language::English);
  PendingCommands commands;
  void frames(int n) {
    for (int i = 0; i < n; ++i)
      f.frame([&](ui::Ui& ui) { modals_host(ui, s, inputs, v, commands); });
  }
  // The position of the first text of the last frame that reads `text`, or -1.
  long text_position(std::string_view text) {
    // Counts every shape passed over, not just the texts, so the result is a place in the drawing
    // order and two results can be compared with each other.
    long i = 0;
    for (const auto& c : f.h.ctx().last_shapes()) {
      if (const auto* t = std::get_if<ui::TextShape>(&c.shape))
        if (t->galley->text == text) return i;
      ++i;
    }
    return -1;
  }
};

TEST(ModalsHost, RequestsOpenInTheSameFrameAndSettingsDrawBeforeExport) {
  Host host;
  host.v.requested.settings = true;
  host.v.requested.exporting = true;
  // One frame is the point here: the request flags have to become open flags, and be cleared,
  // before that frame ends.
  host.frames(1);
  EXPECT_TRUE(host.v.open.settings && host.v.open.exporting);
  EXPECT_FALSE(host.v.requested.any());
  host.frames(3);
  const long settings = host.text_position("Ludmark Settings");
  const long exporting = host.text_position("Export Vocal Audio");
  // Both texts must be found before the order is compared, since a missing settings title gives -1
  // and would pass the less-than check.
  ASSERT_GE(settings, 0);
  ASSERT_GE(exporting, 0);
  EXPECT_LT(settings, exporting);
  EXPECT_TRUE(ostrel::testing::write_frame_png(host.f.pixels(), "ludmark-modals-two.png"));
}

TEST(ModalsHost, AboutShortcutsActionShowsTheReferenceInTheSameFrame) {
  Host host;
  host.v.requested.about = true;
  host.frames(4);
  const auto px = host.f.pixels();
  EXPECT_TRUE(ostrel::testing::write_frame_png(px, "ludmark-about.png"));
  EXPECT_GE(host.text_position("Ludmark"), 0);
  EXPECT_GT(testing::inked(px, {{200, 200}, {800, 560}}, host.f.theme.background), 500u);
  // The click takes effect in the single frame run after it. About must close and the reference
  // must open in that same frame, so a switch that took two frames would fail here.
  host.f.click("Keyboard Shortcuts");
  host.frames(1);
  EXPECT_FALSE(host.v.open.about);
  EXPECT_TRUE(host.v.open.shortcuts);
  host.frames(3);
  for (const char* label : {"Undo", "Paste Note Settings", "Loop"})
    EXPECT_GE(host.text_position(label), 0) << label;
  EXPECT_TRUE(ostrel::testing::write_frame_png(host.f.pixels(), "ludmark-shortcuts.png"));
  // Moving from one dialog to the other changes view state only, so nothing may be posted.
  EXPECT_TRUE(host.commands.empty());
}

// The About header carries the brand mark in its badge square; the analysis row is
// emphasised, the native badge and the local-only hint stand apart from the body.
TEST(ModalsHost, AboutShowsTheBrandMarkTheEmphasisedRowTheBadgeAndTheHint) {
  Host host;
  host.v.requested.about = true;
  host.frames(4);
  const BrandMarkColours colours = brand_mark_colours(host.f.theme);
  bool mark = false;
  // The mark has no text to look up, so it is recognised by its tile: a 34 by 34 rectangle in the
  // tile colour, with the corner radius that brand_mark_geometry gives for that same rectangle.
  // All three must agree on one shape.
  for (const auto& c : host.f.h.ctx().last_shapes())
    if (const auto* r = std::get_if<ui::RectShape>(&c.shape))
      mark = mark ||
             (r->rect.width() == 34.0f && r->rect.height() == 34.0f && r->fill == colours.tile &&
              r->corner_radius == ui::CornerRadius::same(brand_mark_geometry(r->rect).tile_radius));
  EXPECT_TRUE(mark);
  for (const char* text : {"Pitch Analysis", "SwiftF0 Neural ONNX + Vocal YIN", "Native Build",
                           "Everything runs locally on your machine — zero cloud uploads."})
    EXPECT_GE(host.text_position(text), 0) << text;
  // The colour is checked only on shapes that carry this text. The loop above has already failed
  // the test if there is none, so this one cannot pass unnoticed by finding nothing.
  for (const auto& c : host.f.h.ctx().last_shapes())
    if (const auto* t = std::get_if<ui::TextShape>(&c.shape))
      if (t->galley->text == "SwiftF0 Neural ONNX + Vocal YIN") {
        EXPECT_EQ(t->override_color, host.f.theme.accent_text);
      }
}

TEST(ModalsHost, CloseConfirmPostsTheDecision) {
  struct Case {
    const char* button;
    CommandTag tag;
    bool save_first;
  };
  const Case cases[] = {{"Keep Editing", CommandTag::KeepEditing, false},
                        {"Discard Changes", CommandTag::ResolveUnsaved, false}};
  for (const Case& c : cases) {
    // A new host for each button, so the count of one command below belongs to this click alone.
    Host host;
    host.s.title = "Lead Take";
    host.v.open.unsaved = true;
    host.frames(4);
    host.f.click(c.button);
    host.frames(1);
    EXPECT_FALSE(host.v.open.unsaved) << c.button;
    ASSERT_EQ(host.commands.size(), 1u) << c.button;
    EXPECT_EQ(host.commands[0].tag(), static_cast<std::uint8_t>(c.tag));
    // The flag exists only on ResolveUnsaved. Keep Editing posts another command and is checked by
    // its tag alone.
    if (const auto* r = host.commands[0].get<command::ResolveUnsaved>()) {
      EXPECT_EQ(r->save_first, c.save_first);
    }
  }
}

TEST(ModalsHost, PresetNameSheetPostsTheTrimmedNameWithTheTuning) {
  struct Case {
    const char* name;
    bool saves;
  };
  // The blank row is the edge case: "   " trims to nothing, so Save is disabled, clicking it
  // leaves the sheet open and no command is posted. The other row has to post "My Take" without
  // its outer spaces.
  for (const Case c : {Case{"  My Take ", true}, Case{"   ", false}}) {
    Host host;
    host.inputs.tuning.retune_ms = 40.0f;
    host.v.open.preset_name = true;
    host.v.preset_name = c.name;
    host.frames(4);
    const ui::AccessNode* save = host.f.node("Save");
    // The node is dereferenced next, so a missing button must stop the test here.
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->enabled, c.saves) << c.name;
    host.f.click("Save");
    host.frames(1);
    EXPECT_EQ(host.v.open.preset_name, !c.saves);
    ASSERT_EQ(host.commands.size(), c.saves ? 1u : 0u);
    // In the blank case the list is empty, and reading its first element below would be out of
    // range.
    if (!c.saves) continue;
    const auto* posted = host.commands[0].get<command::SaveCustomPreset>();
    ASSERT_NE(posted, nullptr);
    EXPECT_EQ(posted->name, "My Take");
    // The sheet has no knobs in this test. The tuning it posts must be the whole one handed in
    // through the inputs, including the 40 ms set above.
    EXPECT_EQ(posted->tuning, host.inputs.tuning);
  }
}

}  // namespace
}  // namespace ludmark::editor
