// The staff painting pass over a small real score: colour roles, culling by the clip,
// barlines, the cursor and its measure tint, menu halos, and the painted picture.

#include "ostrel/notation/staff/paint_chrome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "score/grand_staff.h"
#include "ostrel/notation/staff/music_glyph.h"
#include "support/frame_pixels.h"
#include "testing/pictures.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace ostrel::notation {
namespace {

// Builds a small two-staff score, engraves and paints it inside a UI harness that keeps its
// shapes, and checks what was recorded. The palette gives the slots the tests look up distinct
// colours, because lines are found again by exact stroke colour and a shared colour would blur two
// roles. Several tests paint twice: a first pass yields the engraving, whose positions, note ids
// or last measure then set up the second pass. Expected coordinates are derived from that
// engraving rather than written as fixed numbers, so they follow the layout.
StaffPalette palette() {
  StaffPalette p;
  for (auto& c : p.colors) c = ui::Color32::from_rgb(40, 40, 40);
  p.colors[0] = ui::Color32::from_rgb(0xFA, 0xF9, 0xF6);
  p.colors[3] = ui::Color32::from_rgb(0x17, 0x19, 0x1F);
  p.colors[4] = ui::Color32::from_rgb(120, 120, 120);
  p.colors[6] = ui::Color32::from_rgb(40, 90, 200);
  p.colors[7] = ui::Color32::from_rgb(20, 60, 180);
  p.colors[13] = ui::Color32::from_rgb(230, 140, 0);
  return p;
}

// Eight measures of quarters over a held bass note, the first tied into the second.
struct Piece {
  score::ScorePart part;
  StaffView view;
  // Event ids run on through the whole piece: measure k takes 5k+1 to 5k+4 for the quarters and
  // 5k+5 for the bass, so the second measure holds 6 to 10.
  explicit Piece(std::size_t count = 8) {
    part.id = "P1";
    std::uint64_t id = 1;
    for (std::size_t k = 0; k < count; ++k) {
      score::MeasureAttributes attributes = score::grand_staff_attributes();
      // One division is one quarter, so onsets 0 to 3 and the bass duration of 4 fill the same
      // four quarters as the span below: 4 times 480 ticks is 1920. Changing one of these numbers
      // means changing the others.
      attributes.divisions = 1;
      score::Measure m = score::Measure::new_measure(std::to_string(k + 1), attributes);
      for (std::uint32_t i = 0; i < 4; ++i) {
        score::ScoreNote n;
        n.event_id = id++;
        n.onset = i;
        n.duration = 1;
        n.pitch = {static_cast<score::Step>((k + i) % 7), 0, 5};
        n.staff = 1;
        // A tie needs the same pitch at both ends, but the pattern (k + i) % 7 gives step values 3
        // and 1 at these two places, so both are overridden with C in octave 5. The comma keeps
        // both assignments under the condition.
        if (k == 0 && i == 3) n.pitch = {score::Step::C, 0, 5}, n.tie_start = true;
        if (k == 1 && i == 0) n.pitch = {score::Step::C, 0, 5}, n.tie_stop = true;
        m.events.emplace_back(n);
      }
      score::ScoreNote bass;
      bass.event_id = id++;
      bass.duration = 4;
      bass.pitch = {score::Step::C, 0, 3};
      bass.staff = 2;
      m.events.emplace_back(bass);
      part.measures.push_back(std::move(m));
      engrave::MeasureSpan span;
      span.index = span.measure_index = k;
      span.start = k * 1920;
      span.end = span.start + 1920;
      span.quarters_num = 4;
      view.input.spans.push_back(span);
    }
    view.input.ppq = 480;
  }
};

struct Shapes {
  std::vector<ui::LineSegmentShape> lines;
  std::vector<ui::PathShape> paths;
  std::vector<ui::CircleShape> circles;
  std::vector<ui::RectShape> rects;
  std::vector<ui::TextShape> texts;
  // Shared ownership keeps the engraving usable after paint() returns and its harness is gone.
  std::shared_ptr<const StaffEngraving> engraving;
  ui::FrameOutput frame;
  std::size_t lines_of(ui::Color32 c) const {
    std::size_t n = 0;
    for (const auto& l : lines) n += l.stroke.color == c;
    return n;
  }
};

constexpr ui::Vec2 kSize{640, 420};

Shapes paint(const Piece& piece, const StaffCursor& cursor, bool with_part = true,
             std::optional<ui::Rect> clip = std::nullopt) {
  ui::ContextOptions options;
  options.keep_shapes = true;
  ui::Harness harness(kSize, options);
  harness.ctx().set_text_layouter(std::make_shared<ui::TextEngine>(ui::FontDefinitions::builtin()));
  score_music_font(harness.ctx());
  Shapes out;
  // A null part still leaves the measure spans to engrave, which is how the plain barlines are
  // tested without any bar styles.
  const score::ScorePart* part = with_part ? &piece.part : nullptr;
  out.frame = harness.step([&](ui::Ui& ui) {
    // Engraving and painting use the same result in one frame, so positions read from
    // out.engraving match the recorded shapes.
    out.engraving = engrave_staff(ui, piece.view.input, part, kSize.x, kSize.y, true, 1).current;
    const ui::Painter p = clip ? ui.painter().with_clip_rect(*clip) : ui.painter();
    // The paper goes down first and through the same clipped painter. That makes rects[0] the
    // paper, and a rectangle from the staff pass can appear from rects[1] on.
    p.rect_filled(p.clip_rect(), {}, palette()[0]);
    paint_staff(p, piece.view, part, *out.engraving, cursor, palette());
  });
  // The context owns these shapes, so they are copied out by type before the local harness is
  // destroyed. Their painting order survives within each list.
  for (const ui::ClippedShape& c : harness.ctx().last_shapes()) {
    if (const auto* l = std::get_if<ui::LineSegmentShape>(&c.shape)) out.lines.push_back(*l);
    if (const auto* q = std::get_if<ui::PathShape>(&c.shape)) out.paths.push_back(*q);
    if (const auto* q = std::get_if<ui::CircleShape>(&c.shape)) out.circles.push_back(*q);
    if (const auto* q = std::get_if<ui::RectShape>(&c.shape)) out.rects.push_back(*q);
    if (const auto* q = std::get_if<ui::TextShape>(&c.shape)) out.texts.push_back(*q);
  }
  return out;
}

TEST(StaffPass, MixesGoFromPaperTowardsInk) {
  // Each channel moves linearly from slot 0 to slot 3 and is rounded: red goes from 250 to 23, so
  // 0.42 gives 250 - 227 * 0.42 = 154.66, hence 155.
  EXPECT_EQ(staff_mix(palette(), 0.42f), ui::Color32::from_rgb(155, 155, 156));
  EXPECT_EQ(staff_mix(palette(), 0.78f), ui::Color32::from_rgb(73, 74, 78));
  EXPECT_EQ(staff_mix(palette(), 0), palette()[0]);
  EXPECT_EQ(staff_mix(palette(), 1), palette()[3]);
}

TEST(StaffPass, HiddenCursorFadesNotesAndCurvesWithoutTint) {
  const Piece piece;
  const Shapes got = paint(piece, {});
  ASSERT_GE(got.engraving->systems.size(), 2u);
  EXPECT_EQ(got.rects.size(), 1u);  // only the test's own paper
  const ui::Color32 faded = staff_mix(palette(), 0.78f);
  std::size_t heads = 0;
  for (const auto& t : got.texts) heads += t.galley->text == "\xEE\x82\xA4";
  EXPECT_GE(heads, 8u * 4);
  // The tie is the one polyline in the faded curve colour.
  std::size_t curves = 0;
  // One curve also means that both tied notes sit on the same system, since a tie across a break
  // is drawn as two.
  for (const auto& q : got.paths) curves += !q.closed && q.stroke.color == faded;
  EXPECT_EQ(curves, 1u);
  EXPECT_EQ(got.lines_of(palette()[7]), 0u);  // no cursor
  // Five lines per staff, two staves per system.
  EXPECT_EQ(got.lines_of(staff_mix(palette(), 0.42f)) >= got.engraving->systems.size() * 10, true);
}

TEST(StaffPass, AClipBesideTheSystemsDrawsOnlyTheSelfCullingPasses) {
  const Piece piece;
  const Shapes full = paint(piece, {});
  const auto& systems = full.engraving->systems;
  ASSERT_GE(systems.size(), 2u);
  // The systems touch vertically, so the clip lies right of them across two systems.
  const float right = systems[0].right_x;
  // Vertically this overlaps both systems, so a test on height alone would not reject them; the
  // one-point gap on the right has to. The cursor in span 0 is switched on below, so a tint that
  // escaped the culling would show up as a second rectangle.
  const ui::Rect beside{{right + 1, systems[0].top_y}, {right + 200, systems[1].bottom_y}};
  const Shapes got = paint(piece, {true, 0, 0.5f}, true, beside);
  EXPECT_TRUE(got.lines.empty());
  EXPECT_TRUE(got.texts.empty());
  EXPECT_TRUE(got.paths.empty());
  EXPECT_EQ(got.rects.size(), 1u);
  // The same clip over the systems draws them.
  const Shapes over = paint(piece, {true, 0, 0.5f}, true,
                            ui::Rect{{0, systems[0].top_y}, {right, systems[1].bottom_y}});
  EXPECT_FALSE(over.lines.empty());
}

TEST(StaffPass, CursorTintLineAndMarkerInTheSystemsLastMeasure) {
  const Piece piece;
  const Shapes probe = paint(piece, {});
  const engrave::StaffSystem& system = probe.engraving->systems[0];
  // Which measure ends the first system is decided by the layout, so it is read from the probe
  // instead of being assumed.
  const engrave::SystemMeasure& last = system.measures.back();
  const float s = probe.engraving->staff_space;
  const auto frames = engrave::staff_frames(system, s, probe.engraving->staff_count);
  // Five lines enclose four spaces, so the bottom line of the lowest staff lies 4 * s under its
  // top line.
  const float top = frames.front().top_y, bottom = frames.back().top_y + 4 * s;
  const Shapes got = paint(piece, {true, last.span_index, 0.5f});
  ASSERT_EQ(got.rects.size(), 2u);
  const ui::RectShape& tint = got.rects[1];
  // The tint reaches 0.6 of a space past the outer lines; with a space of 10 it would start 6
  // points above the top line and end 6 below the bottom one.
  EXPECT_FLOAT_EQ(tint.rect.min.y, top - 0.6f * s);
  EXPECT_FLOAT_EQ(tint.rect.max.y, bottom + 0.6f * s);
  EXPECT_FLOAT_EQ(tint.rect.min.x, last.left_x);
  EXPECT_FLOAT_EQ(tint.rect.max.x, last.right_x);
  EXPECT_EQ(tint.corner_radius, ui::CornerRadius::same(3));
  EXPECT_EQ(tint.fill, palette()[6].multiply(0.07f));
  std::vector<ui::LineSegmentShape> cursor;
  for (const auto& l : got.lines) {
    if (l.stroke.color == palette()[7]) cursor.push_back(l);
  }
  ASSERT_EQ(cursor.size(), 1u);
  EXPECT_FLOAT_EQ(cursor[0].a.y, top - 6);
  // The lower end goes half a space further than the upper one, so the cursor line is not
  // symmetrical about the staves.
  EXPECT_FLOAT_EQ(cursor[0].b.y, bottom + 6 + 0.5f * s);
  EXPECT_FLOAT_EQ(cursor[0].stroke.width, 1.5f);
  EXPECT_EQ(got.lines_of(palette()[6].multiply(0.18f)), 1u);
}

TEST(StaffPass, BarlinesPlainFinalAndStyled) {
  Piece piece(3);
  const ui::Color32 thin = staff_mix(palette(), 0.64f), thick = staff_mix(palette(), 0.86f);
  const Shapes plain = paint(piece, {}, false);
  const auto& measures = plain.engraving->systems.front().measures;
  ASSERT_EQ(measures.size(), 3u);
  const float r = measures.back().right_x;
  std::vector<float> thin_x, thick_x;
  for (const auto& l : plain.lines) {
    if (l.stroke.color == thin) thin_x.push_back(l.a.x);
    if (l.stroke.color == thick) thick_x.push_back(l.a.x);
  }
  EXPECT_EQ(thin_x, (std::vector<float>{measures[0].right_x, measures[1].right_x, r - 5}));
  EXPECT_EQ(thick_x, (std::vector<float>{r - 1}));
  // An explicit style replaces the default even on the final measure: style 8 removes its thin and
  // thick pair, and style 4 turns the first barline into two thick ones. The middle measure
  // supplies the one thin line left.
  piece.part.measures.back().bar_style = 8;
  piece.part.measures.front().bar_style = 4;
  const Shapes styled = paint(piece, {});
  EXPECT_EQ(styled.lines_of(thick), 2u);  // heavy-heavy on the first, nothing on the last
  EXPECT_EQ(styled.lines_of(thin), 1u);
}

TEST(StaffPass, MenuHalosForNotesAndRests) {
  Piece piece;
  const Shapes probe = paint(piece, {});
  const float s = probe.engraving->staff_space;
  ASSERT_FALSE(probe.engraving->placement.notes.empty());
  // The halo is matched by note id, which is taken from the placement of an earlier pass over the
  // same piece.
  piece.view.menu_note = probe.engraving->placement.notes.front().note_id;
  const Shapes got = paint(piece, {});
  ASSERT_EQ(got.circles.size(), 2u);
  EXPECT_FLOAT_EQ(got.circles[0].radius, 0.95f * s);
  EXPECT_EQ(got.circles[0].fill, palette()[13].multiply(0.22f));
  EXPECT_EQ(got.circles[1].stroke.color, palette()[13]);
  EXPECT_FLOAT_EQ(got.circles[1].stroke.width, 1.5f);
}

TEST(StaffPass, PaintsASmallScore) {
  const Piece piece;
  const Shapes got = paint(piece, {true, 2, 0.25f});
  const auto pixels = ostrel::testing::render_frame_pixels(
      got.frame, static_cast<std::uint32_t>(kSize.x), static_cast<std::uint32_t>(kSize.y),
      palette()[0]);
  EXPECT_TRUE(ostrel::testing::write_frame_png(
      pixels, testing_support::picture_path("notation_staff_pass.png")));
  const auto& system = got.engraving->systems.front();
  const auto frames = engrave::staff_frames(system, got.engraving->staff_space, 2);
  const auto at = pixels.at(static_cast<std::uint32_t>(system.left_x + 60),
                            static_cast<std::uint32_t>(frames[0].top_y + 0.5f));
  // Bare paper has a red value of 250 here, so anything under 200 must come from something drawn
  // over it.
  EXPECT_LT(at[0], 200);  // a staff line darkens the paper
}

}  // namespace
}  // namespace ostrel::notation
