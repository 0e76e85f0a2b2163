// The staff widget driven through the toolkit with synthetic pointer and key input:
// selecting, seeking, dragging pitches, the note menu, and the painted widget.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "ostrel/notation/staff/music_glyph.h"
#include "ostrel/theme/theme.h"
#include "ostrel/notation/staff/viewport.h"
#include "score/grand_staff.h"
#include "support/frame_pixels.h"
#include "testing/pictures.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace ostrel::notation {
namespace {

// Drives the staff widget frame by frame with queued pointer and key input and checks the action
// each step returns. A fixture owns the harness, a four-measure score and the view state that has
// to persist between frames. After running the widget, frame() engraves the same input again, so
// tests can turn a note index into a screen position, click or drag there, and call frame() once
// more to collect the result. That makes a frame necessary before the first lookup, because the
// engraving is empty until then.
constexpr ui::Vec2 kSize{640, 420};

struct Widget {
  ui::Harness h{kSize};
  score::ScoreTimeline score;
  StaffView view;
  FollowState follow;
  bool editable = true;
  std::optional<NoteMenuBuilder> menu;
  int menus = 0;
  std::shared_ptr<const StaffEngraving> engraving;
  ui::FrameOutput last;

  Widget() {
    h.ctx().set_text_layouter(std::make_shared<ui::TextEngine>(ui::FontDefinitions::builtin()));
    score_music_font(h.ctx());
    score::ScorePart part;
    part.id = "P1";
    std::uint64_t id = 1;
    for (std::size_t k = 0; k < 4; ++k) {
      score::MeasureAttributes attributes = score::grand_staff_attributes();
      attributes.divisions = 1;
      score::Measure m = score::Measure::new_measure(std::to_string(k + 1), attributes);
      for (std::uint32_t i = 0; i < 4; ++i) {
        score::ScoreNote n;
        n.event_id = id++;
        n.onset = i;
        n.duration = 1;
        n.pitch = {static_cast<score::Step>((k + 2 * i) % 7), 0, 5};
        n.staff = 1;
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
      // Each measure covers 1920 ticks, so the second one runs from 1920 up to but not including
      // 3840, the range the seek test relies on.
      span.start = k * 1920;
      span.end = span.start + 1920;
      span.quarters_num = 4;
      view.input.spans.push_back(span);
    }
    score.parts.push_back(std::move(part));
    view.zoom_set = 1;
    view.zoom = 1.2f;
  }

  StaffAction frame() {
    StaffAction out;
    last = h.step([&](ui::Ui& ui) {
      out = staff_view(ui, view, follow, score, ui::Rect{{0, 0}, kSize}, editable,
                       menu ? &*menu : nullptr, false);
      // Size and zoom must agree with what the widget uses itself, or the computed head positions
      // would miss the painted heads. The width is 2 points less than the widget's rectangle.
      engraving = engrave_staff(ui, view.input, &score.parts[0], kSize.x - 2, kSize.y, true,
                                view.zoom)
                      .current;
    });
    return out;
  }
  // The engraving's origin on screen: the widget's top left, lowered by up to 24 points
  // to centre a short score.
  ui::Vec2 origin() const {
    // The allocated height is never less than the content, so the offset cannot be negative. With
    // 418 available, a content height of 400 is lowered by 9, one of 300 by the cap of 24 instead
    // of 59, and one of 500 not at all.
    const float allocated = std::max(engraving->content_height, kSize.y - 2);
    return {0, std::clamp((allocated - engraving->content_height) / 2, 0.0f, 24.0f)};
  }
  ui::Vec2 head(std::size_t k) const {
    // Placement coordinates are relative to the engraving, so the origin is added to get a point
    // on screen. An index past the last note throws.
    const auto& n = engraving->placement.notes.at(k);
    return {n.head_x + origin().x, n.head_y + origin().y};
  }
};

TEST(StaffView, ClicksSelectHeadsAndSeekElsewhere) {
  Widget w;
  w.frame();
  w.frame();
  ASSERT_TRUE(w.engraving);
  const auto& note = w.engraving->placement.notes.at(1);
  // The click only queues input; its action is returned by the next frame().
  w.h.click_at(w.head(1));
  const StaffAction select = w.frame();
  ASSERT_TRUE(std::holds_alternative<SelectNote>(select));
  EXPECT_EQ(std::get<SelectNote>(select).note_id, note.note_id);
  EXPECT_EQ(std::get<SelectNote>(select).target_span, note.span_index);
  // Empty staff space inside the second measure seeks there.
  const auto& m = w.engraving->systems.at(0).measures.at(1);
  // Two points above the system's lower edge and midway across the measure, the pointer is away
  // from the note heads, so the click seeks instead of selecting.
  w.h.click_at({(m.left_x + m.right_x) / 2, w.engraving->systems[0].bottom_y - 2 + w.origin().y});
  const StaffAction seek = w.frame();
  ASSERT_TRUE(std::holds_alternative<Seek>(seek));
  EXPECT_EQ(std::get<Seek>(seek).target_span, m.span_index);
  EXPECT_GE(std::get<Seek>(seek).tick, 1920u);
  EXPECT_LT(std::get<Seek>(seek).tick, 3840u);
}

// Plays a whole drag, one frame per input change, and returns the action of the release frame;
// what earlier frames return is dropped. Positive half_spaces move up, against the direction of y.
// The short 4-point move comes first so that the drag is under way before the final position,
// which is measured from the starting point and not from that intermediate one.
StaffAction drag(Widget& w, std::size_t k, float half_spaces, bool escape) {
  const ui::Vec2 from = w.head(k);
  const float step = w.engraving->staff_space / 2;
  w.h.move_to(from);
  w.frame();
  w.h.press();
  w.frame();
  w.h.move_to({from.x, from.y - 4});
  w.frame();
  w.h.move_to({from.x, from.y - half_spaces * step});
  w.frame();
  // Escape gets its own frame while the button is still down, so the cancel is handled before the
  // release.
  if (escape) {
    w.h.key_press(ui::Key::escape);
    w.frame();
  }
  w.h.release();
  return w.frame();
}

TEST(StaffView, DragsMoveByDiatonicStepsUnlessCancelledOrNotEditable) {
  struct Case {
    float half_spaces;
    bool escape, editable;
    std::optional<std::int8_t> steps;  // none: no transpose
  };
  // The distance is rounded to the nearest step: 1.4 half spaces give 1 and 1.5 give 2. Downward
  // drags give negative steps.
  const Case cases[] = {{1.4f, false, true, 1}, {1.5f, false, true, 2}, {-2.0f, false, true, -2},
                        {1.5f, true, true, {}}, {1.5f, false, false, {}}};
  for (const Case& c : cases) {
    // The leading colons are needed because a plain testing would find ostrel::testing first.
    SCOPED_TRACE(::testing::Message() << c.half_spaces << " " << c.escape << " " << c.editable);
    // A fresh widget per case keeps selection and drag state from leaking into the next one.
    Widget w;
    w.editable = c.editable;
    w.frame();
    w.frame();
    const std::uint64_t id = w.engraving->placement.notes.at(2).note_id;
    const StaffAction got = drag(w, 2, c.half_spaces, c.escape);
    if (c.steps) {
      ASSERT_TRUE(std::holds_alternative<TransposeNote>(got));
      EXPECT_EQ(std::get<TransposeNote>(got), (TransposeNote{id, *c.steps}));
    } else {
      EXPECT_FALSE(std::holds_alternative<TransposeNote>(got));
    }
  }
}

TEST(StaffView, SecondaryClicksNeedANoteMenuBuilder) {
  Widget w;
  w.frame();
  w.frame();
  w.h.click_at(w.head(0), ui::PointerButton::secondary);
  // With no builder set, the click yields no action and also leaves menu_note empty, so no halo is
  // requested for a menu that cannot open.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(w.frame()));
  EXPECT_FALSE(w.view.menu_note);
  std::optional<std::uint64_t> seen;
  w.menu = [&](ui::Ui&, const ui::Response&, const NoteMenuTarget& t) {
    ++w.menus;
    seen = t.note_id;
    // The target holds the engraving weakly, so the check that it is still alive belongs inside
    // the callback.
    EXPECT_FALSE(t.engraving.expired());
  };
  w.h.click_at(w.head(0), ui::PointerButton::secondary);
  w.frame();
  // The builder may run more than once for one click, so the count is only bounded from below.
  EXPECT_GE(w.menus, 1);
  EXPECT_EQ(seen, w.engraving->placement.notes.at(0).note_id);
  EXPECT_EQ(w.view.menu_note, seen);
}

TEST(StaffView, PaintsTheScoreWithTheCursor) {
  Widget w;
  w.view.cursor_present = true;
  w.view.cursor_span = 1;
  // This tick is 960 into the second measure, which is halfway through its 1920.
  w.view.cursor_tick = 1920 + 960;
  w.frame();  // one frame: it carries the font atlas the rasterizer needs
  const auto pixels = ostrel::testing::render_frame_pixels(
      w.last, static_cast<std::uint32_t>(kSize.x), static_cast<std::uint32_t>(kSize.y),
      Theme::for_ctx(w.h.ctx()).background);
  EXPECT_TRUE(ostrel::testing::write_frame_png(
      pixels, testing_support::picture_path("notation_staff_view.png")));
  const ui::Vec2 h = w.head(0);
  const auto at = pixels.at(static_cast<std::uint32_t>(h.x), static_cast<std::uint32_t>(h.y));
  const ui::Color32 paper = Theme::for_ctx(w.h.ctx()).background;
  // The absolute difference holds for a dark theme as well as a light one, since the head may be
  // brighter or darker than the background.
  EXPECT_GT(std::abs(int{at[0]} - int{paper.r}), 60);  // the head is inked
}

}  // namespace
}  // namespace ostrel::notation
