/*
 * Checks TimeMap against small tables of (source, render) markers whose results can be worked out
 * by hand. Two helpers build a map and copy its markers back out, so a whole map can be compared
 * with a literal list. The first test covers construction and queries, the second feeds edits to
 * one map and checks that refused ones change nothing, and the third pins the messages. In the
 * editing test the later expectations build on the edits that succeeded before them, so their
 * order matters.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "resample/time_map.h"

namespace resample {
namespace {

using Markers = std::vector<WarpMarker>;

// A refused list is recorded as a test failure and replaced by a default map, so the caller runs
// on. EXPECT is needed here because the fatal ASSERT macros only work in functions returning void.
TimeMap make(Markers m) {
  auto map = TimeMap::from_points(std::move(m));
  EXPECT_TRUE(map.has_value());
  return map ? *map : TimeMap{};
}

// Copies the markers, so the result can be compared with a Markers literal and does not change
// when the map is edited later.
Markers markers_of(const TimeMap& m) {
  return Markers(m.markers().begin(), m.markers().end());
}

// The worked examples as one table per query: construction, interpolation with
// truncation, cuts and holds, spans, ratio checks, ripple and changed ranges.
TEST(StretchTimeMap, WorkedExamples) {
  struct Case {
    Markers markers;
    bool valid;
  } cases[] = {
      {{{0, 0}, {100, 0}, {100, 50}}, true},  // cut then hold
      {{{0, 0}, {0, 0}}, false},              // repeated marker
      {{{1, 0}}, false},                      // not from the origin
      {{}, false},
      {{{0, 0}, {50, 60}, {40, 70}}, false},  // source goes back
      {{{0, 0}, {50, 60}, {70, 59}}, false},  // render goes back
  };
  for (const auto& c : cases) {
    auto map = TimeMap::from_points(c.markers);
    EXPECT_EQ(map.has_value(), c.valid) << c.markers.size();
    if (!c.valid) {
      // The table breaks different rules, yet each refusal reports the same kind.
      EXPECT_EQ(map.error(), StretchError(StretchErrorKind::InvalidMap));
    }
  }
  // Length 0 gives one marker, since a second (0, 0) would be the repeated marker refused above.
  EXPECT_EQ(markers_of(TimeMap::identity(0)), (Markers{{0, 0}}));
  EXPECT_EQ(markers_of(TimeMap::identity(48000)), (Markers{{0, 0}, {48000, 48000}}));
  EXPECT_TRUE(TimeMap::identity(0).is_identity());
  EXPECT_TRUE(TimeMap::identity(48000).is_identity());
  EXPECT_FALSE(make({{0, 0}, {100, 200}}).is_identity());
  EXPECT_EQ(TimeMap::identity(48000).render_range(), (FrameSpan{0, 48000}));

  using Opt = std::optional<std::uint64_t>;
  // An empty render means the source frame has no place in the output. With markers (0,0),
  // (100,0), (200,100), frame 50 would fall in the cut, while 150 lies halfway along the second
  // segment and gives 50.
  struct PositionCase {
    Markers markers;
    std::uint64_t x;
    Opt render;
  } positions[] = {
      {{{0, 0}, {100, 200}}, 50, 100},
      {{{0, 0}, {100, 200}}, 100, 200},
      {{{0, 0}, {100, 200}}, 101, std::nullopt},
      {{{0, 0}, {100, 0}, {200, 100}}, 0, std::nullopt},  // cut
      {{{0, 0}, {100, 0}, {200, 100}}, 99, std::nullopt},
      {{{0, 0}, {100, 0}, {200, 100}}, 150, 50},
      {{{0, 0}, {3, 1}}, 2, 0},                              // 2·1/3 truncates to 0
      {{{0, 0}, {100, 0}, {100, 50}, {200, 150}}, 100, 50},  // after a hold: the last marker at x
  };
  for (const auto& c : positions) EXPECT_EQ(make(c.markers).render_position(c.x), c.render) << c.x;

  // Spans are half-open render ranges. In the merge case source 50..100 maps to 50..100 and
  // 100..150 to 100..200, which join into 50..200.
  struct SpanCase {
    Markers markers;
    std::uint64_t start, end;
    std::vector<FrameSpan> spans;
  } spans[] = {
      {{{0, 0}, {100, 200}}, 0, 100, {{0, 200}}},
      {{{0, 0}, {100, 0}, {200, 100}}, 0, 200, {{0, 100}}},
      {{{0, 0}, {100, 100}, {200, 300}}, 50, 150, {{50, 200}}},  // touching pieces merge
      {{{0, 0}, {100, 100}, {100, 150}, {200, 250}},
       0,
       200,
       {{0, 100}, {150, 250}}},              // hold leaves a gap
      {{{0, 0}, {100, 200}}, 100, 300, {}},  // beyond the end
      {{{0, 0}, {100, 200}}, 60, 40, {}},    // reversed
      {{{0, 0}, {300, 1}}, 0, 100, {}},      // shorter than one render frame
  };
  for (const auto& c : spans)
    EXPECT_EQ(make(c.markers).mapped_spans(c.start, c.end), c.spans) << c.start;

  // Limits are inclusive: 25 and 400 render frames per 100 source frames pass, 24 and 401 do not.
  // The error names the source bounds of the offending segment, as in 10..110, where 9990 frames
  // over 100 is far above 4.
  struct RatioCase {
    Markers markers;
    std::optional<StretchError> error;
  } ratios[] = {
      {{{0, 0}, {100, 24}}, StretchError::unsupported_ratio(0, 100)},
      {{{0, 0}, {100, 25}}, std::nullopt},
      {{{0, 0}, {100, 401}}, StretchError::unsupported_ratio(0, 100)},
      {{{0, 0}, {100, 400}}, std::nullopt},
      {{{0, 0}, {100, 0}, {100, 1000}}, std::nullopt},  // cut and hold are exempt
      {{{0, 0}, {10, 10}, {110, 10000}}, StretchError::unsupported_ratio(10, 110)},
      {{{0, 0}}, std::nullopt},
  };
  for (const auto& c : ratios) {
    auto r = make(c.markers).check_ratios();
    if (c.error) {
      // ASSERT ends the test here, so error() is not read from a successful result.
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), *c.error);
    } else {
      EXPECT_TRUE(r.has_value());
    }
  }

  // A ripple shifts the later markers by the same amount: moving render 200 to 250 adds 50, so 300
  // becomes 350.
  TimeMap rippled = make({{0, 0}, {100, 100}, {200, 200}, {300, 300}});
  ASSERT_TRUE(rippled.ripple_marker(2, 250));
  EXPECT_EQ(markers_of(rippled), (Markers{{0, 0}, {100, 100}, {200, 250}, {300, 350}}));

  const Markers base{{0, 0}, {100, 100}, {200, 200}};
  // The range runs from the last marker of the shared head to the first of the shared tail.
  // Without a shared tail it reaches the larger render end, 250 against 200 in the fourth case.
  struct ChangeCase {
    Markers a, b;
    std::optional<FrameSpan> range;
  } changes[] = {
      {base, base, std::nullopt},
      {base, {{0, 0}, {100, 150}, {200, 200}}, FrameSpan{0, 200}},
      {base, {{0, 0}, {100, 100}, {200, 200}, {300, 400}}, FrameSpan{200, 400}},  // appended
      {base, {{0, 0}, {100, 100}, {200, 250}}, FrameSpan{100, 250}},              // no shared tail
      {{{0, 0}, {100, 100}, {200, 200}, {300, 300}},
       {{0, 0}, {100, 100}, {150, 180}, {200, 200}, {300, 300}},
       FrameSpan{100, 200}},
  };
  for (const auto& c : changes)
    EXPECT_EQ(TimeMap::changed_render_range(make(c.a), make(c.b)), c.range) << c.b.size();
}

TEST(StretchTimeMap, EditsValidateAndLeaveTheMapUnchangedOnFailure) {
  const Markers base{{0, 0}, {100, 100}, {200, 200}, {300, 300}};
  const auto invalid = StretchError(StretchErrorKind::InvalidMarker);

  // One map takes all the refused edits, so a single comparison after them shows that none left a
  // trace.
  TimeMap map = make(base);
  EXPECT_EQ(map.move_marker(0, 0, 0).error(), invalid);
  // (300, 310) would still be in order after (200, 200); it is refused because the end markers
  // cannot be moved.
  EXPECT_EQ(map.move_marker(3, 300, 310).error(), invalid);
  EXPECT_EQ(map.move_marker(1, 200, 200).error(), invalid);  // onto the next marker
  EXPECT_EQ(map.move_marker(1, 50, 250).error(), invalid);   // past the next render
  EXPECT_EQ(map.remove_marker(0).error(), invalid);
  EXPECT_EQ(map.remove_marker(3).error(), invalid);
  EXPECT_EQ(map.insert_marker(0, 0).error(), invalid);
  EXPECT_EQ(map.insert_marker(400, 400).error(), invalid);
  EXPECT_EQ(map.insert_marker(100, 100).error(), invalid);  // an identical marker
  EXPECT_EQ(map.insert_marker(150, 90).error(), invalid);   // render before its predecessor
  EXPECT_EQ(map.ripple_marker(0, 10).error(), invalid);
  EXPECT_EQ(map.ripple_marker(2, 99).error(), invalid);  // before the previous render
  EXPECT_EQ(map.ripple_marker(5, 10).error(), invalid);
  EXPECT_EQ(markers_of(map), base);

  ASSERT_TRUE(map.move_marker(1, 120, 80));
  EXPECT_EQ(markers_of(map), (Markers{{0, 0}, {120, 80}, {200, 200}, {300, 300}}));
  auto k = map.insert_marker(150, 150);
  ASSERT_TRUE(k);
  // Source 150 lies between 120 and 200, so the new marker gets index 2.
  EXPECT_EQ(*k, 2u);
  auto removed = map.remove_marker(1);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, (WarpMarker{120, 80}));
  EXPECT_EQ(markers_of(map), (Markers{{0, 0}, {150, 150}, {200, 200}, {300, 300}}));

  TimeMap ripple = make(base);
  ASSERT_TRUE(ripple.ripple_marker(3, 300));  // the last marker may ripple
  EXPECT_EQ(ripple.render_end(), 300u);

  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  TimeMap far = make({{0, 0}, {100, 100}, {200, kMax - 10}});
  // Moving render 100 to 111 adds 11, which would take the last marker from kMax - 10 past the
  // 64-bit range. The whole edit is refused, while adding 10 lands exactly on kMax.
  EXPECT_EQ(far.ripple_marker(1, 111).error(), StretchError(StretchErrorKind::Capacity));
  EXPECT_EQ(far.render_end(), kMax - 10);
  EXPECT_TRUE(far.ripple_marker(1, 110));
  EXPECT_EQ(far.render_end(), kMax);
}

TEST(StretchTimeMap, ErrorTextsAreFixed) {
  struct Case {
    StretchErrorKind kind;
    const char* text;
  } cases[] = {
      {StretchErrorKind::InvalidMap,
       "a time map must start at (0, 0) and increase in at least one coordinate per segment"},
      {StretchErrorKind::InvalidMarker,
       "warp marker index or position is outside the editable map"},
      {StretchErrorKind::SampleRate, "WSOLA requires a sample rate between 8000 and 192000 Hz"},
      {StretchErrorKind::SourceFormat,
       "time map source length, prepared sample rate and finite mono/stereo PCM must agree"},
      {StretchErrorKind::RenderRange, "requested render range lies outside the time map"},
      {StretchErrorKind::Capacity, "stretch result exceeds memory or integer position limits"},
      {StretchErrorKind::Cancelled, "time stretch cancelled"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_text(c.kind), c.text);
  // This text carries the segment's source bounds, so it is checked through the full error and not
  // through its kind.
  EXPECT_EQ(error_text(StretchError::unsupported_ratio(0, 100)),
            "time stretch on source frames 0..100 exceeds the supported 1/4 to 4 times duration");
}

}  // namespace
}  // namespace resample
