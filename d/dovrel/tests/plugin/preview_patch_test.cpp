// The preview's sound chosen in the editor's toolbar: the choice reaches the
// processor, marks the host's session, and comes back in an editor over a processor
// restored from the saved state. Driven through the editor's whole frame over the
// real bridge and processor.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "testing/plugin_fakes.h"
#include "workspace_rig.h"

namespace dovrel::plugin {
namespace {

using Editor = WorkspaceRig;

class PreviewPatchChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    slot_->handler = vst3::abi::ComPtr<vst3::abi::IComponentHandler>::share(host_->handler());
  }
  void TearDown() override {
    slot_->lock.with_lock_even_if_poisoned([&] { slot_->handler.reset(); });
    host_->release();
  }
  std::shared_ptr<vst3::abi::ComponentHandlerSlot> slot_ =
      std::make_shared<vst3::abi::ComponentHandlerSlot>();
  plugin_fakes::DirtyRecordingHandler* host_ = new plugin_fakes::DirtyRecordingHandler;
};

// The window sizes the chooser must serve: a wide bar (the chooser in the toolbar),
// a narrow one, the editor's default size and its smallest (both in the score header).
struct Size {
  ui::Vec2 window;
  bool in_toolbar;
};
constexpr Size kSizes[] = {
    {{1200, 700}, true}, {{1100, 480}, false}, {{860, 480}, false}, {{720, 340}, false}};

TEST_F(PreviewPatchChoice, TheChoiceIsHeardMarkedSavedAndRestoredAtEverySize) {
  for (const Size& z : kSizes) {
    SCOPED_TRACE(testing::Message() << z.window.x << " x " << z.window.y);
    std::vector<std::uint8_t> saved;
    const bool first = z.window.x == 1200;
    {
      Editor editor(slot_, z.window);
      ASSERT_TRUE(editor.shows("Acoustic piano")) << "the editor shows the chooser";
      host_->dirty.clear();
      ASSERT_TRUE(editor.click("Acoustic piano"));  // opens the list
      if (first) editor.picture("dovrel-preview-patch-open.png");
      if (z.window.x == 860) editor.picture("dovrel-preview-patch-860-open.png");
      ASSERT_TRUE(editor.click("Electric piano"));
      EXPECT_EQ(editor.processor->processor.status(0).preview_patch, PreviewPatch::Electric);
      EXPECT_EQ(host_->dirty, std::vector<bool>{true});
      EXPECT_TRUE(editor.shows("Electric piano"));
      EXPECT_FALSE(editor.shows("Acoustic piano"));
      saved = editor.processor->processor.serialize_state();
    }
    Editor reopened(slot_, z.window);
    ASSERT_TRUE(reopened.processor->processor.restore_state(saved));
    for (int i = 0; i < 2; ++i) reopened.frame();
    EXPECT_TRUE(reopened.shows("Electric piano"));
    EXPECT_FALSE(reopened.shows("Acoustic piano"));
    if (first) reopened.picture("dovrel-preview-patch-restored.png");
  }
}

bool overlap(const ui::Rect& a, const ui::Rect& b) {
  return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}
bool holds(const ui::Rect& outer, const ui::Rect& inner) {
  return outer.min.x <= inner.min.x && outer.min.y <= inner.min.y && inner.max.x <= outer.max.x &&
         inner.max.y <= outer.max.y;
}

TEST_F(PreviewPatchChoice, TheWideBarShowsTheChooserAndEveryBarKeepsCapture) {
  // A wide bar (1160 points and up inside the page's margins) holds the chooser; in a
  // narrower one it would push Capture out, so the score header holds it there. At
  // every size it is there once, whole, inside the window and clear of its neighbours.
  for (const Size& z : kSizes) {
    SCOPED_TRACE(testing::Message() << z.window.x << " x " << z.window.y);
    Editor editor(slot_, z.window);
    if (z.window.x == 860) editor.picture("dovrel-preview-patch-860.png");
    if (z.window.x == 720) editor.picture("dovrel-preview-patch-720.png");
    const ui::Rect window = ui::Rect::from_min_size({0, 0}, z.window);
    const ui::AccessNode* capture = editor.h.access_node_by_label("Capture");
    ASSERT_NE(capture, nullptr);
    EXPECT_TRUE(holds(window, capture->bounds));

    const std::vector<ui::AccessNode>& nodes = editor.h.output().accessibility->nodes;
    std::vector<const ui::AccessNode*> choosers;
    for (const ui::AccessNode& n : nodes)
      if (n.label == "Acoustic piano") choosers.push_back(&n);
    ASSERT_EQ(choosers.size(), 1u);
    const ui::Rect chooser = choosers[0]->bounds;
    EXPECT_TRUE(holds(window, chooser)) << chooser.min.x << ".." << chooser.max.x;
    // Whole: the trigger keeps 10 points before its text and 30 for the chevron.
    for (const char* label : {"Acoustic piano", "Electric piano", "Synth keys"}) {
      const float text = editor.h.ctx()
                             .layout_text(label, ui::FontId{13.0f, "proportional"}, {}, INFINITY)
                             ->size.x;
      EXPECT_GE(chooser.width() - 40.0f, text) << label;
    }
    // In the toolbar's row beside Capture, or in the score header's beside "Score chords".
    const ui::AccessNode* row_mate =
        z.in_toolbar ? capture : editor.h.access_node_by_label("Score chords");
    ASSERT_NE(row_mate, nullptr);
    EXPECT_NEAR(chooser.center().y, row_mate->bounds.center().y, 2.0f);
    for (const ui::AccessNode& n : nodes) {
      if (&n == choosers[0] || !n.label || n.bounds.width() <= 0) continue;
      if (holds(n.bounds, chooser) || holds(chooser, n.bounds)) continue;  // its group, its text
      EXPECT_FALSE(overlap(n.bounds, chooser)) << "the chooser overlaps " << *n.label;
    }
  }
}

}  // namespace
}  // namespace dovrel::plugin
