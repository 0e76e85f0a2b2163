// Frames drawn one after another on the same canvas, as the editor draws them: the pitch
// canvas and the expression lane keep their tessellation while nothing changes, and what
// they draw is, bit for bit, what painting every shape anew draws.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ostrel/fonts/fonts.h"
#include "ostrel/hosting/editor_canvas.h"
#include "ostrel/theme/theme.h"
#include "support/frame_pixels.h"
#include "ui/context.h"
#include "ui/text_engine.h"
#include "views/workspace/page.h"
#include "views/workspace_fixture.h"

namespace ludmark::editor {
namespace {

constexpr std::uint32_t kWidth = 920;
constexpr std::uint32_t kHeight = 520;

// One editor canvas with its context. `retain` off keeps the frame's shapes for
// inspection, which paints every shape as it is, every frame.
struct Canvas {
  explicit Canvas(bool retain) : ctx(options(retain)) {
    ctx.set_text_layouter(std::make_shared<ui::TextEngine>());
    ostrel::register_fonts(ctx);
    state.view.start_screen = false;
  }
  static ui::ContextOptions options(bool retain) {
    ui::ContextOptions o;
    o.keep_shapes = !retain;
    return o;
  }
  ui::FrameOutput draw(const EditorSnapshot& snapshot) {
    ostrel::Theme::from_settings(ctx, {false, false, ostrel::ThemeMode::Dark, ostrel::Accent::Amber})
        .install(ctx, false);
    ui::RawInput raw;
    raw.time = time += 1.0 / 60.0;
    raw.screen_rect = ui::Rect::from_min_size({0, 0}, {kWidth, kHeight});
    return canvas.draw(ctx, std::move(raw), kWidth, kHeight, [&](ui::Ui& ui) {
      (void)workspace_frame(ui, snapshot, state, inputs);
    });
  }
  std::vector<std::uint32_t> pixels() const {
    return {canvas.pixels().begin(), canvas.pixels().end()};
  }

  ui::Context ctx;
  ostrel::EditorCanvas canvas;
  double time = 0.0;
  EditorState state = EditorState::initial(base::Language::English);
  WorkspaceFrameInputs inputs;
};

// The revisions of the frame's retained meshes of at least `vertices` vertices.
std::vector<std::uint64_t> big_revisions(const ui::FrameOutput& out, std::size_t vertices) {
  std::vector<std::uint64_t> r;
  for (const ui::ClippedPrimitive& p : out.primitives)
    if (const auto* m = std::get_if<ui::Mesh>(&p.primitive))
      if (p.revision != 0 && p.retained_vertices >= vertices && m->vertices.size() >= vertices)
        r.push_back(p.revision);
  return r;
}

TEST(WorkspaceRedraw, IdleFramesKeepTheNotesAndAnEditedNoteRedrawsAsPainted) {
  EditorSnapshot snapshot = testing::take_snapshot(2000, 600.0);
  Canvas kept(true);
  Canvas painted(false);
  for (int i = 0; i < 3; ++i) {
    (void)kept.draw(snapshot);
    (void)painted.draw(snapshot);
  }
  // The canvas and the lane each begin a mesh of their own with an unchanged revision.
  const std::vector<std::uint64_t> idle = big_revisions(kept.draw(snapshot), 2000);
  (void)painted.draw(snapshot);
  ASSERT_EQ(idle.size(), 2u);
  EXPECT_EQ(big_revisions(kept.draw(snapshot), 2000), idle);
  (void)painted.draw(snapshot);
  const std::vector<std::uint32_t> before = kept.pixels();
  EXPECT_EQ(before, painted.pixels());

  // The last note, painted over its neighbours, moved into the rows in view: a new
  // revision, and the picture of the edit.
  snapshot.analysis.notes.back().pitch = 59.0f;
  const std::vector<std::uint64_t> edited = big_revisions(kept.draw(snapshot), 2000);
  (void)painted.draw(snapshot);
  ASSERT_EQ(edited.size(), 2u);
  EXPECT_NE(edited[0], idle[0]);
  EXPECT_NE(kept.pixels(), before);
  EXPECT_EQ(kept.pixels(), painted.pixels());
  ostrel::testing::FramePixels png{kWidth, kHeight, {}};
  for (std::uint32_t p : kept.pixels())
    png.pixels.push_back({static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                          static_cast<std::uint8_t>(p), 255});
  EXPECT_TRUE(ostrel::testing::write_frame_png(png, "ludmark-workspace-redraw.png"));
}

}  // namespace
}  // namespace ludmark::editor
