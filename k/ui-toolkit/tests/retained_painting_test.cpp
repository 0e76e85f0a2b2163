/*
 * Paints the same shapes through a harness that retains paintings and one that doesn't, and
 * demands bit-equal output frame by frame. A second test follows the revision and vertex count
 * reported for the box's mesh while shapes change, join behind or in front, or include a callback.
 * Both tests rely on state that a harness carries from one step to the next, so the order of the
 * steps is part of what is checked.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "support/fixed_font.h"
#include "ui/harness.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace ui {
namespace {

const Rect kBox{{20, 20}, {220, 160}};

// Kept shapes for inspection are painted as they are: the reference.
ContextOptions options(bool retain) {
  ContextOptions o;
  // Inverted on purpose: retain == false turns keep_shapes on, which makes that context the
  // reference.
  o.keep_shapes = !retain;
  return o;
}

// Every vertex and index of every mesh, and every clip, bit for bit.
void expect_same_meshes(const FrameOutput& a, const FrameOutput& b, const char* name) {
  ASSERT_EQ(a.primitives.size(), b.primitives.size()) << name;
  for (std::size_t i = 0; i < a.primitives.size(); ++i) {
    const auto* ma = std::get_if<Mesh>(&a.primitives[i].primitive);
    const auto* mb = std::get_if<Mesh>(&b.primitives[i].primitive);
    ASSERT_EQ(ma != nullptr, mb != nullptr) << name << " " << i;
    // Comparing bytes is stricter than comparing floats: 0.0f and -0.0f are equal as numbers but
    // fail here.
    EXPECT_EQ(std::memcmp(&a.primitives[i].clip_rect, &b.primitives[i].clip_rect, sizeof(Rect)), 0)
        << name << " " << i;
    if (!ma) continue;
    EXPECT_EQ(ma->texture_id, mb->texture_id) << name << " " << i;
    EXPECT_EQ(ma->indices, mb->indices) << name << " " << i;
    // Has to stop on a mismatch, because the memcmp below reads ma's vertex count from both
    // buffers.
    ASSERT_EQ(ma->vertices.size(), mb->vertices.size()) << name << " " << i;
    EXPECT_EQ(std::memcmp(ma->vertices.data(), mb->vertices.data(),
                          ma->vertices.size() * sizeof(Vertex)),
              0)
        << name << " " << i;
  }
}

// Only the twelve boxes move with shift; the segments, the polyline and the circle stay put, so a
// new shift changes part of the painting. Boxes start 15 apart and are 12 wide, and each segment
// bridges the gap of 3.
void notes(const Painter& p, float shift) {
  for (int i = 0; i < 12; ++i) {
    const float x = 24.0f + 15.0f * static_cast<float>(i);
    p.rect({{x, 40.0f + shift}, {x + 12.0f, 52.0f + shift}}, CornerRadius::same(3.0f),
           Color32::from_rgb(230, 120, 40), {0.8f, Color32::from_rgb(250, 200, 150)});
    p.line_segment({x + 12.0f, 46.0f}, {x + 15.0f, 47.0f}, {1.3f, Color32::from_rgb(160, 160, 160)});
  }
  p.polyline({{20, 100}, {80, 90}, {140, 120}, {200, 95}}, {1.5f, Color32::from_rgb(90, 200, 250)});
  p.circle({60, 130}, 5.0f, Color32::from_rgb(255, 255, 255), {});
}

TEST(RetainedPainting, TessellatesAsItsShapesWouldInEveryFrame) {
  struct Case {
    const char* name;
    std::function<void(Ui&, float)> paint;  // float: a shift that changes the shapes
  };
  const std::vector<Case> cases = {
      {"alone in its clip",
       [](Ui& ui, float s) {
         ui.painter().with_clip_rect(kBox).retained(Id::from("g"),
                                                    [&](const Painter& p) { notes(p, s); });
       }},
      {"between shapes of the same clip",
       [](Ui& ui, float s) {
         const Painter p = ui.painter().with_clip_rect(kBox);
         p.rect_filled(kBox, {}, Color32::from_rgb(20, 22, 30));
         // With the background ahead of it and the strip behind it in one clip, the painting lands
         // in the middle of a shared mesh, so its indices must count on from the background's
         // vertices.
         p.retained(Id::from("g"), [&](const Painter& q) { notes(q, s); });
         p.rect_filled({{kBox.max.x - 1.0f, kBox.min.y}, kBox.max}, {}, Color32::from_rgb(90, 90, 90));
       }},
      {"faded, with text and a narrower clip inside",
       [](Ui& ui, float s) {
         Painter p = ui.painter().with_clip_rect(kBox);
         p.set_opacity(0.5f);
         p.retained(Id::from("g"), [&](const Painter& q) {
           notes(q, s);
           q.text({30, 60}, Align2::left_top(), "C4 +12", FontId{10.0f, "proportional"},
                  Color32::white());
           // This clip ends at y = 80, above the polyline (from y = 90) and the circle (y = 130),
           // so the second call adds boxes and segments alone.
           notes(q.with_clip_rect({{40, 30}, {120, 80}}), s + 3.0f);
         });
       }},
      {"shapes outside the clip left out",
       [](Ui& ui, float s) {
         ui.painter().with_clip_rect(kBox).retained(Id::from("g"), [&](const Painter& p) {
           // A borderline for leaving shapes out: at one pixel per point this fill's feather
           // reaches 0.5 left of 220.5 and the line's end fades 1 left of 221, so both would just
           // touch the clip's edge at 220.
           p.rect_filled({{kBox.max.x + 0.5f, 40}, {kBox.max.x + 8.0f, 60}}, {},
                         Color32::from_rgb(200, 200, 200));
           p.line_segment({kBox.max.x + 1.0f, 70}, {kBox.max.x + 30.0f, 70},
                          {1.0f, Color32::from_rgb(200, 200, 200)});
           notes(p, s);
         });
       }},
  };
  for (const Case& c : cases) {
    // A new pair for each case, since the cases share the id "g" and would otherwise inherit each
    // other's kept painting.
    Harness kept({400, 300}, options(true));
    Harness painted({400, 300}, options(false));
    kept.ctx().set_text_layouter(test::make_fixed_font());
    painted.ctx().set_text_layouter(test::make_fixed_font());
    // Unchanged, unchanged again (the kept tessellation), changed, and back.
    for (const float shift : {0.0f, 0.0f, 0.0f, 4.0f, 0.0f}) {
      const auto build = [&](Ui& ui) { c.paint(ui, shift); };
      const FrameOutput a = kept.step(build);
      const FrameOutput b = painted.step(build);
      // Compared after every step, so a painting wrongly kept across the change to 4 or back to 0
      // shows up in that very frame.
      expect_same_meshes(a, b, c.name);
    }
  }
}

struct Revision {
  std::uint64_t revision;
  // Length of the mesh's leading run that the revision speaks for: the whole mesh when the
  // painting is alone, less when a shape follows it.
  std::size_t retained_vertices;
  std::size_t vertices;
};

// The revision of the frame's one mesh of the box's clip.
Revision box_revision(const FrameOutput& out) {
  for (const ClippedPrimitive& p : out.primitives)
    if (p.clip_rect == kBox)
      if (const auto* m = std::get_if<Mesh>(&p.primitive))
        return {p.revision, p.retained_vertices, m->vertices.size()};
  ADD_FAILURE() << "no mesh in the box";
  return {};
}

TEST(RetainedPainting, RevisionStaysWhileTheShapesStayAndReachesTheRendererWhenItBeginsAMesh) {
  Harness h({400, 300}, options(true));
  h.ctx().set_text_layouter(test::make_fixed_font());
  float shift = 0.0f;
  bool before = false, after = false, callback = false;
  // Captures shift and the flags by reference, so setting one between steps changes the next
  // frame.
  const auto build = [&](Ui& ui) {
    const Painter p = ui.painter().with_clip_rect(kBox);
    if (before) p.rect_filled(kBox, {}, Color32::from_rgb(20, 22, 30));
    p.retained(Id::from("g"), [&](const Painter& q) {
      notes(q, shift);
      if (callback) q.add(CallbackShape{PaintCallback{kBox, [](const PaintCallbackInfo&) {}}});
    });
    if (after) p.rect_filled({{30, 30}, {40, 40}}, {}, Color32::from_rgb(90, 90, 90));
  };
  const Revision first = box_revision(h.step(build));
  EXPECT_NE(first.revision, 0u);
  EXPECT_EQ(first.retained_vertices, first.vertices);
  EXPECT_EQ(box_revision(h.step(build)).revision, first.revision);

  shift = 2.0f;
  const Revision moved = box_revision(h.step(build));
  EXPECT_NE(moved.revision, first.revision);
  EXPECT_NE(moved.revision, 0u);

  // A shape joining after the painting leaves its prefix known; one before hides it.
  after = true;
  const Revision joined = box_revision(h.step(build));
  EXPECT_EQ(joined.revision, moved.revision);
  EXPECT_EQ(joined.retained_vertices, moved.vertices);
  EXPECT_GT(joined.vertices, moved.vertices);
  before = true;
  EXPECT_EQ(box_revision(h.step(build)).revision, 0u);

  // A callback cannot be compared: the painting is tessellated anew every frame.
  before = after = false;
  // The shape in front has to be gone again: with it the revision would be 0 in both frames, and
  // the inequality below could not hold.
  callback = true;
  const std::uint64_t with_callback = box_revision(h.step(build)).revision;
  EXPECT_NE(box_revision(h.step(build)).revision, with_callback);
}

}  // namespace
}  // namespace ui
