// The layout cache: which staff space a view gets, and when a frame reuses, rebuilds
// or hands back the engraving a zoom change replaced.

#include "ostrel/notation/staff/engraving.h"

#include <gtest/gtest.h>

#include <cmath>

#include "score/grand_staff.h"
#include "ui/harness.h"

namespace ostrel::notation {
namespace {

// The defaults describe a fitting frame: with zoom_set false the staff space comes from the area,
// not from zoom.
struct Frame {
  float width = 800, height = 600;
  bool zoom_set = false;
  float zoom = 1;
};

// Spans of four quarters at 960 ppq over a part of empty 4/4 grand-staff measures.
struct Project {
  engrave::StaffInput input;
  score::ScorePart part;
  explicit Project(std::size_t measures) {
    input.ppq = 960;
    part.id = "P1";
    for (std::size_t k = 0; k < measures; ++k) {
      engrave::MeasureSpan span;
      span.index = span.measure_index = k;
      // 3840 ticks are four quarters at 960 ppq, in step with quarters_num.
      span.start = k * 3840;
      span.end = span.start + 3840;
      span.quarters_num = 4;
      input.spans.push_back(span);
      part.measures.push_back(
          score::Measure::new_measure(std::to_string(k + 1), score::grand_staff_attributes()));
    }
  }
};

// Runs exactly one frame. The cache lives with the harness, so calls that share one see each
// other's engravings, while a new harness starts with none.
StaffEngravings engrave_once(ui::Harness& h, const Project& p, const Frame& f,
                             bool with_part = true) {
  StaffEngravings out;
  h.step([&](ui::Ui& ui) {
    out = engrave_staff(ui, p.input, with_part ? &p.part : nullptr, f.width, f.height, f.zoom_set,
                        f.zoom);
  });
  return out;
}

// Even without systems there is an engraving to draw: it takes the frame's width, the least height
// of 120 and one staff.
TEST(EngraveStaff, AnEmptyProjectHasNoSystems) {
  ui::Harness h;
  const Project empty(0);
  const StaffEngravings got = engrave_once(h, empty, {}, false);
  ASSERT_TRUE(got.current);
  EXPECT_TRUE(got.current->systems.empty());
  EXPECT_FLOAT_EQ(got.current->content_height, 120);
  EXPECT_FLOAT_EQ(got.current->content_width, 800);
  EXPECT_TRUE(got.current->placement.measure_maps.empty());
  EXPECT_EQ(got.current->staff_count, 1);
}

TEST(EngraveStaff, StaffSpaceFromTheZoomOrTheArea) {
  struct Case {
    const char* name;
    Frame frame;
    std::size_t measures;
    float expected;  // 0: anything from 8.5 to 9.775
  };
  // With a zoom, the staff space is 8.5 times the clamped zoom: 2.4 gives 20.4 and 0.55 gives
  // 4.675. Fitting stays between 8.5 and 9.775, which is 1.15 times 8.5. The NaN zoom is paired
  // with a height of just 100, so that the fallback to fitting lands on the known lower end.
  const Case cases[] = {
      {"zoom 3 is clamped to 2.4", {800, 600, true, 3}, 8, 20.4f},
      {"zoom 0.1 is clamped to 0.55", {800, 600, true, 0.1f}, 8, 4.675f},
      {"zoom 1", {800, 600, true, 1}, 8, 8.5f},
      {"a zoom that is no number fits instead", {800, 100, true, NAN}, 8, 8.5f},
      {"a small area settles at 8.5", {800, 100, false, 1}, 8, 8.5f},
      {"a very tall area stops at 9.775", {4000, 100000, false, 1}, 8, 9.775f},
      {"a width that is no number is the least system", {NAN, 600, false, 1}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Harness h;
    const StaffEngravings got = engrave_once(h, Project(c.measures), c.frame);
    ASSERT_TRUE(got.current);
    if (c.expected == 0) {
      EXPECT_GE(got.current->staff_space, 8.5f);
      EXPECT_LE(got.current->staff_space, 9.775f);
    } else {
      EXPECT_FLOAT_EQ(got.current->staff_space, c.expected);
    }
    EXPECT_EQ(got.current->placement.measure_maps.size(), c.measures);
    // The first frame of a new harness has replaced nothing, so there is nothing to hand back.
    EXPECT_FALSE(got.previous);
  }
}

// A height of 420 is chosen to fall between the two ends: the staff grows past 8.5, yet the last
// system must still end within the area.
TEST(EngraveStaff, FittingFillsTheHeightWithoutOverflowing) {
  ui::Harness h;
  const Project p(8);
  const StaffEngravings got = engrave_once(h, p, {800, 420, false, 1});
  ASSERT_TRUE(got.current);
  const StaffEngraving& e = *got.current;
  EXPECT_GT(e.staff_space, 8.5f);
  EXPECT_LE(e.staff_space, 9.775f);
  ASSERT_FALSE(e.systems.empty());
  EXPECT_LE(e.systems.back().bottom_y, 420);
  // The 26 points taken off grow with the staff space while the 8 added do not. At a staff space
  // of 8.5 the content would end 18 points above the last system's bottom, but it is never less
  // than 120 high.
  EXPECT_FLOAT_EQ(e.content_height,
                  std::max(e.systems.back().bottom_y - 26 * e.staff_space / 8.5f + 8, 120.0f));
}

TEST(EngraveStaff, FramesReuseRebuildOrHandBackThePrevious) {
  struct Case {
    const char* name;
    Frame first, second;
    bool change_content;
    bool same_object, has_previous;
  };
  // The previous engraving comes back only when the zoom setting is the sole difference. A change
  // of width, content or fitting height rebuilds without it, and with a zoom set the height plays
  // no part in the comparison.
  const Case cases[] = {
      {"an unchanged frame keeps the stored object", {}, {}, false, true, false},
      {"a zoom-only change hands back the previous", {800, 600, true, 1}, {800, 600, true, 1.5f},
       false, false, true},
      {"leaving fitting for a zoom hands it back too", {}, {800, 600, true, 1}, false, false, true},
      {"a height-only change in fitting mode: only the new", {800, 600}, {800, 500}, false, false,
       false},
      {"the height does not count with a zoom", {800, 600, true, 1}, {800, 500, true, 1}, false, true,
       false},
      {"a zoom change with new content: only the new", {800, 600, true, 1}, {800, 600, true, 2},
       true, false, false},
      {"a width change: only the new", {800, 600, true, 1}, {700, 600, true, 1}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Harness h;
    Project p(4);
    const StaffEngravings first = engrave_once(h, p, c.first);
    // The part is changed in place and keeps its address, so the cache has to notice the content
    // itself.
    if (c.change_content) p.part.measures[1].attributes.fifths = 2;
    const StaffEngravings second = engrave_once(h, p, c.second);
    ASSERT_TRUE(second.current);
    // Compares the pointers: an equal but newly built engraving would not count as reuse.
    EXPECT_EQ(second.current == first.current, c.same_object);
    EXPECT_EQ(second.previous != nullptr, c.has_previous);
    if (c.has_previous) { EXPECT_EQ(second.previous, first.current); }
    // The previous one is handed out once.
    const StaffEngravings third = engrave_once(h, p, c.second);
    // Repeating the second frame finds its engraving stored, even right after a zoom change.
    EXPECT_EQ(third.current, second.current);
    EXPECT_FALSE(third.previous);
  }
}

// The edits add up on one project and one harness, so each engraving is compared with the one just
// before it; changing the order changes what each check proves.
TEST(EngraveStaff, ContentChangesRebuild) {
  ui::Harness h;
  Project p(2);
  const StaffEngravings first = engrave_once(h, p, {});
  p.input.spans[1].number = "2a";
  const StaffEngravings spans = engrave_once(h, p, {});
  EXPECT_NE(spans.current, first.current);
  p.input.captions.push_back({"Am", 0, 0});
  const StaffEngravings captions = engrave_once(h, p, {});
  EXPECT_NE(captions.current, spans.current);
  // The first caption opens a lane above the staff, which pushes the first staff down.
  EXPECT_GT(captions.current->systems[0].first_staff_offset,
            spans.current->systems[0].first_staff_offset);
  p.input.pointer_spans = p.input.spans;
  const StaffEngravings pointer = engrave_once(h, p, {});
  EXPECT_NE(pointer.current, captions.current);
  EXPECT_TRUE(pointer.current->pointer_spans_present);
  // Passing a null part with the spans unchanged must rebuild too, and leave the engraving without
  // a part.
  const StaffEngravings without_part = engrave_once(h, p, {}, false);
  EXPECT_NE(without_part.current, pointer.current);
  EXPECT_FALSE(without_part.current->part);
}

}  // namespace
}  // namespace ostrel::notation
