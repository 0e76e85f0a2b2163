// The preview's sound chosen in the editor's toolbar: the choice reaches the
// processor, marks the host's session, and comes back in an editor over a processor
// restored from the saved state. Driven through the editor's whole frame over the
// real bridge and processor.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "dovrel_component_case.h"
#include "ostrel/fonts/fonts.h"
#include "ostrel/hosting/editor_plumbing.h"
#include "plugin/abi/editor_bridge.h"
#include "state/editor_state.h"
#include "support/frame_pixels.h"
#include "testing/plugin_fakes.h"
#include "ui/harness.h"
#include "views/workspace/frame.h"
#include "views/workspace/theme.h"

namespace dovrel::plugin {
namespace {

struct Editor {
  explicit Editor(std::shared_ptr<vst3::abi::ComponentHandlerSlot> slot,
                  ui::Vec2 window = {1200, 700})
      : h(window),
        size(window),
        bridge(std::make_shared<EditorBridge>(processor, std::move(slot))) {
    ostrel::prepare_kit_context(h.ctx());
    ostrel::register_fonts(h.ctx());
    h.ctx().enable_accessibility(true);
    state = EditorState::create(bridge);
    for (int i = 0; i < 2; ++i) frame();
  }
  void frame() {
    const ui::FrameOutput& out = h.step([&](ui::Ui& ui) {
      theme = apply_product_theme(ostrel::ThemeMode::Dark, ui.ctx());
      state->update(ui, [](ui::Ui& u, const WorkspaceFrameInput& f, EditorState& s) {
        return draw_workspace(u, f, s);
      });
    });
    textures.insert(textures.end(), out.textures.set.begin(), out.textures.set.end());
  }
  bool click(std::string_view label) {
    const ui::AccessNode* n = h.access_node_by_label(label);
    if (n == nullptr) return false;
    h.click_at(n->bounds.center());
    for (int i = 0; i < 3; ++i) frame();
    return true;
  }
  bool shows(std::string_view label) const { return h.access_node_by_label(label) != nullptr; }
  // The last frame, written to `name` in the test pictures.
  void picture(const std::string& name) {
    ui::FrameOutput o = h.output();
    o.textures.set = textures;
    const auto px =
        ostrel::testing::render_frame_pixels(o, static_cast<std::uint32_t>(size.x),
                                             static_cast<std::uint32_t>(size.y), theme.background);
    EXPECT_TRUE(ostrel::testing::write_frame_png(px, name)) << name;
  }

  ui::Harness h;
  ui::Vec2 size;
  std::shared_ptr<LockedProcessor> processor =
      std::make_shared<LockedProcessor>(refusing_conversions());
  std::shared_ptr<EditorBridge> bridge;
  std::unique_ptr<EditorState> state;
  ostrel::Theme theme;
  std::vector<std::pair<ui::TextureId, ui::ImageDelta>> textures;
};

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

TEST_F(PreviewPatchChoice, TheToolbarsChoiceIsHeardMarkedSavedAndRestored) {
  std::vector<std::uint8_t> saved;
  {
    Editor editor(slot_);
    ASSERT_TRUE(editor.shows("Acoustic piano")) << "the toolbar shows the chooser";
    host_->dirty.clear();
    ASSERT_TRUE(editor.click("Acoustic piano"));  // opens the list
    editor.picture("dovrel-preview-patch-open.png");
    ASSERT_TRUE(editor.click("Electric piano"));
    EXPECT_EQ(editor.processor->processor.status(0).preview_patch, PreviewPatch::Electric);
    EXPECT_EQ(host_->dirty, std::vector<bool>{true});
    EXPECT_TRUE(editor.shows("Electric piano"));
    EXPECT_FALSE(editor.shows("Acoustic piano"));
    saved = editor.processor->processor.serialize_state();
  }
  Editor reopened(slot_);
  ASSERT_TRUE(reopened.processor->processor.restore_state(saved));
  for (int i = 0; i < 2; ++i) reopened.frame();
  EXPECT_TRUE(reopened.shows("Electric piano"));
  EXPECT_FALSE(reopened.shows("Acoustic piano"));
  reopened.picture("dovrel-preview-patch-restored.png");
}

TEST_F(PreviewPatchChoice, TheWideBarShowsTheChooserAndEveryBarKeepsCapture) {
  // The chooser belongs to the wide bar (1160 points and up inside the page's margins);
  // in a narrower one it would push Capture out.
  struct Case {
    float width;
    bool chooser;
  };
  for (const Case c : {Case{1200, true}, Case{1100, false}, Case{860, false}}) {
    Editor editor(slot_, {c.width, 480});
    if (c.width == 860) editor.picture("dovrel-preview-patch-860.png");
    EXPECT_EQ(editor.shows("Acoustic piano"), c.chooser) << c.width;
    const ui::AccessNode* capture = editor.h.access_node_by_label("Capture");
    ASSERT_NE(capture, nullptr) << c.width;
    EXPECT_LE(capture->bounds.max.x, c.width) << c.width;
  }
}

}  // namespace
}  // namespace dovrel::plugin
