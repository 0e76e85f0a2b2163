// The whole editor frame at its default and minimum sizes (and three more) in every
// language: no text is cut by the box it is drawn in, and every button lies inside the
// window. Each frame is written as "ludmark-fit-{language}-{width}x{height}.png" to
// look at.

#include <gtest/gtest.h>

#include <string>

#include "plugin/abi/plugin_view.h"
#include "support/cut_texts.h"
#include "views/view_frame.h"
#include "views/workspace/page.h"
#include "views/workspace_fixture.h"

namespace ludmark::editor {
namespace {

// Whether a button that shows in the window's height lies across it whole: contents
// that scroll vertically may leave the window, nothing may stick out at a side.
bool inside_across(ui::Rect b, ui::Vec2 window) {
  if (b.max.y <= 0.0f || b.min.y >= window.y) return true;
  return b.min.x >= -0.5f && b.max.x <= window.x + 0.5f;
}

using base::Language;

TEST(EditorTextFit, EveryTextIsWholeAndEveryButtonInsideAtDefaultAndMinimumSizes) {
  // The default, the minimum, one size between them and two above, where long labels
  // outgrew the toolbar's width classes.
  const ui::Vec2 sizes[] = {{plugin::kViewWidth, plugin::kViewHeight},
                            {plugin::kViewMinWidth, plugin::kViewMinHeight},
                            {840.0f, 460.0f},
                            {1100.0f, 640.0f},
                            {1200.0f, 520.0f}};
  for (std::size_t l = 0; l < Language::kCount; ++l) {
    const Language language = *Language::from_byte(static_cast<std::uint8_t>(l));
    for (const ui::Vec2 size : sizes) {
      const std::string name = std::string(language.code()) + "-" +
                               std::to_string(static_cast<int>(size.x)) + "x" +
                               std::to_string(static_cast<int>(size.y));
      SCOPED_TRACE(name);
      testing::ViewFrame f(size);
      EditorSnapshot snapshot = testing::take_snapshot(40, 12.0);
      EditorState state = EditorState::initial(language);
      state.view.start_screen = false;
      WorkspaceFrameInputs inputs;
      const auto draw = [&](ui::Ui& ui) { (void)workspace_frame(ui, snapshot, state, inputs); };
      // Until the layout settles (the toolbar measures itself and may ask for a frame more).
      for (int i = 0; i < 3; ++i) f.frame(draw);
      for (int i = 0; i < 8 && f.out.platform.repaint_after <= 0.0; ++i) f.frame(draw);
      EXPECT_GT(f.out.platform.repaint_after, 0.0) << "the layout never settles";
      EXPECT_TRUE(ostrel::testing::write_frame_png(f.pixels(), "ludmark-fit-" + name + ".png"));
      const ui::Rect window{{0.0f, 0.0f}, size};
      for (const ostrel::testing::CutText& cut :
           ostrel::testing::cut_texts(f.h.ctx().last_shapes(), window))
        ADD_FAILURE() << "\"" << cut.text << "\" at " << cut.ink.min.x << "," << cut.ink.min.y
                      << ".." << cut.ink.max.x << "," << cut.ink.max.y << " cut by its box "
                      << cut.clip.min.x << "," << cut.clip.min.y << ".." << cut.clip.max.x << ","
                      << cut.clip.max.y;
      ASSERT_TRUE(f.out.accessibility);
      for (const ui::AccessNode& n : f.out.accessibility->nodes) {
        if (n.role != ui::Role::button) continue;
        EXPECT_TRUE(inside_across(n.bounds, size))
            << n.label.value_or("?") << " at " << n.bounds.min.x << "," << n.bounds.min.y << ".."
            << n.bounds.max.x << "," << n.bounds.max.y;
      }
    }
  }
}

}  // namespace
}  // namespace ludmark::editor
