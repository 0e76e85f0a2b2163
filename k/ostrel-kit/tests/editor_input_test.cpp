// The editor's questions about a frame's input, asked of a real toolkit context fed one
// raw frame at a time.

#include "ostrel/input/editor_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ui/context.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

using ui::Event;
using ui::EventKind;
using ui::Modifiers;
using ui::RawInput;
using ui::Vec2;
using ui::WheelUnit;

// Ctrl sets the second flag and the command key the last, with the others off, so each zoom case
// shows that one of the two is enough.
constexpr Modifiers kCtrl{false, true, false, false, false};
constexpr Modifiers kCommand{false, false, false, false, true};

// The modifiers sit on the event itself, apart from RawInput::modifiers, so a case can hold Ctrl
// for one wheel step while the frame's own modifiers stay at their defaults.
Event wheel(float dy, WheelUnit unit, Modifiers m) {
  Event e = Event::of(EventKind::wheel);
  e.delta = {0.0f, dy};
  e.wheel_unit = unit;
  e.modifiers = m;
  return e;
}

// Runs one frame and asks `query` during its pass.
template <class T>
T ask(ui::Context& ctx, RawInput in, const std::function<T(const ui::Context&)>& query) {
  // Each pass overwrites the answer, so a frame that takes several passes returns the last one's.
  // T must be default-constructible for the value to exist before the pass runs.
  T answer{};
  ctx.run(std::move(in), [&](ui::Ui& ui) { answer = query(ui.ctx()); });
  return answer;
}

// Everything but the events stays at its default, so a test that also needs frame modifiers has to
// set them on the returned input.
RawInput with_events(std::vector<Event> events) {
  RawInput in;
  in.events = std::move(events);
  return in;
}

// The track ends at 100 + 200 = 300 and gets 6 points of slack: a press at 306 still counts as on
// it, one at 306.5 is beyond. A NaN start or length answers false.
TEST(EditorInputTest, PressBeyondTrackEndCountsFromWhereThePressBegan) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float press_x;
    float start, length;
    bool expected;
  };
  const Case cases[] = {
      {306.0f, 100.0f, 200.0f, false},  // exactly 6 past the end is still on the track
      {306.5f, 100.0f, 200.0f, true},  {250.0f, 100.0f, 200.0f, false},
      {306.5f, nan, 200.0f, false},    {306.5f, 100.0f, nan, false},
  };
  for (const Case& c : cases) {
    // The button is never released within a case, so a new context keeps one case's held press out
    // of the next.
    ui::Context ctx;
    // The press goes down at the origin, then the pointer is dragged back onto the track.
    ask<bool>(
        ctx,
        with_events({Event::pointer_moved({c.press_x, 10.0f}),
                     Event::pointer_button({c.press_x, 10.0f}, ui::PointerButton::primary, true)}),
        [](const ui::Context&) { return false; });
    // This second frame carries a move and no release, so the press is still held. The pointer is
    // now at 120, well inside the track, so a true answer can only come from where the press
    // began.
    const bool beyond = ask<bool>(
        ctx, with_events({Event::pointer_moved({120.0f, 10.0f})}),
        [&](const ui::Context& cx) { return press_beyond_track_end(cx, c.start, c.length); });
    EXPECT_EQ(beyond, c.expected) << c.press_x << " " << c.start << " " << c.length;
  }
  // The pointer at 400 lies far past the end at 300, but no button went down, so there is no press
  // to judge.
  ui::Context idle;
  EXPECT_FALSE(
      ask<bool>(idle, with_events({Event::pointer_moved({400.0f, 10.0f})}),
                [](const ui::Context& cx) { return press_beyond_track_end(cx, 100.0f, 200.0f); }));
}

TEST(EditorInputTest, FirstDroppedFileWithAPathIsAnsweredAsText) {
  struct Case {
    const char* what;
    std::vector<std::string> dropped;
    std::optional<std::string> expected;
  };
  // An entry with an empty path is skipped, not answered as empty text. Bytes that are no UTF-8
  // are replaced one by one: \xff and \xfe give two U+FFFD, and the text around them stays.
  const Case cases[] = {
      {"nothing dropped", {}, std::nullopt},
      {"no entry has a path", {"", ""}, std::nullopt},
      {"the first has no path", {"", "/music/b.wav", "/music/c.wav"}, "/music/b.wav"},
      {"valid text unchanged", {"/musik/Größe.flac"}, "/musik/Größe.flac"},
      {"bytes that are no text", {"/music/a\xff\xfe.wav"}, "/music/a\uFFFD\uFFFD.wav"},
  };
  for (const Case& c : cases) {
    ui::Context ctx;
    RawInput in;
    in.dropped_files = c.dropped;
    EXPECT_EQ(ask<std::optional<std::string>>(ctx, in, first_dropped_file_path), c.expected)
        << c.what;
  }
  // A drop is the frame's only: the next frame answers none.
  ui::Context ctx;
  RawInput in;
  in.dropped_files = {"/music/a.wav"};
  // This answer goes unchecked; the frame just brings the drop into the context that the next
  // frame then asks with empty input.
  ask<std::optional<std::string>>(ctx, in, first_dropped_file_path);
  EXPECT_EQ(ask<std::optional<std::string>>(ctx, RawInput{}, first_dropped_file_path),
            std::nullopt);
}

TEST(EditorInputTest, WheelZoomMultipliesEveryCtrlWheelAndZoomEventOfTheFrame) {
  // A line counts as 36 points and 180 points double the zoom, so one line gives 2^(36/180) =
  // 2^0.2.
  const float line_up = std::exp2(36.0f / 180.0f);
  const float line_down = std::exp2(-36.0f / 180.0f);
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    std::vector<Event> events;
    float expected;
  };
  // Factors multiply across the frame, starting from 1: a zoom event of 1.25 and a Ctrl page of 2
  // make 2.5. NaN, zero and infinite factors are each passed over, so one bad event can't spoil
  // the product.
  const Case cases[] = {
      {"no events", {}, 1.0f},
      {"a line without a modifier", {wheel(1.0f, WheelUnit::line, {})}, 1.0f},
      {"a line with Ctrl", {wheel(1.0f, WheelUnit::line, kCtrl)}, line_up},
      {"a line with the command key only", {wheel(1.0f, WheelUnit::line, kCommand)}, line_up},
      {"up and down with Ctrl",
       {wheel(1.0f, WheelUnit::line, kCtrl), wheel(-1.0f, WheelUnit::line, kCtrl)},
       line_up * line_down},
      {"180 points double", {wheel(180.0f, WheelUnit::point, kCtrl)}, 2.0f},
      {"a page doubles", {wheel(1.0f, WheelUnit::page, kCtrl)}, 2.0f},
      {"a zoom event and a Ctrl page",
       {Event::zoom_event(1.25f, {10.0f, 10.0f}), wheel(1.0f, WheelUnit::page, kCtrl)},
       2.5f},
      {"Shift alone is no zoom", {wheel(1.0f, WheelUnit::line, Modifiers::shift_only())}, 1.0f},
      {"factors that are no factors",
       {Event::zoom_event(std::nanf(""), {}), Event::zoom_event(0.0f, {}),
        Event::zoom_event(inf, {}), wheel(inf, WheelUnit::line, kCtrl)},
       1.0f},
  };
  for (const Case& c : cases) {
    ui::Context ctx;
    const TimelineZoomInput got =
        ask<TimelineZoomInput>(ctx, with_events(c.events), timeline_zoom_input);
    // The comparison is exact, which is why the up-and-down row expects line_up * line_down:
    // rounding may keep that product from being 1.
    EXPECT_EQ(got.wheel_zoom, c.expected) << c.what;
  }
  // The rows above reuse the exp2 formula, so this line ties it to a plain number.
  EXPECT_NEAR(line_up, 1.1487f, 1e-4f);
}

TEST(EditorInputTest, TimelineZoomInputCopiesTheFramesPointerScrollAndModifiers) {
  ui::Context ctx;
  RawInput in =
      with_events({Event::pointer_moved({140.0f, 30.0f}),
                   Event::pointer_button({140.0f, 30.0f}, ui::PointerButton::primary, true),
                   Event::zoom_event(1.5f, {140.0f, 30.0f}),
                   wheel(-2.0f, WheelUnit::point, Modifiers::shift_only())});
  // The frame's modifiers are set separately from those on the wheel event, and got.modifiers is
  // compared with the same Shift value.
  in.modifiers = Modifiers::shift_only();
  const TimelineZoomInput got = ask<TimelineZoomInput>(ctx, in, timeline_zoom_input);
  EXPECT_TRUE(got.hover_present);
  EXPECT_EQ(got.hover_x, 140.0f);
  EXPECT_EQ(got.zoom_delta, 1.5f);
  // The Shift wheel adds nothing here, so the zoom event's 1.5 is the whole product.
  EXPECT_EQ(got.wheel_zoom, 1.5f);
  // Points pass through one to one, and Shift doesn't turn the vertical scroll into a horizontal
  // one.
  EXPECT_EQ(got.scroll, (Vec2{0.0f, -2.0f}));
  EXPECT_EQ(got.modifiers, Modifiers::shift_only());
  EXPECT_TRUE(got.primary_down);

  // The same context runs again: zoom and scroll fall back to 1 and zero because they belong to
  // one frame, while the button and the hover end through the release and the leaving event.
  const TimelineZoomInput gone = ask<TimelineZoomInput>(
      ctx,
      with_events({Event::pointer_button({140.0f, 30.0f}, ui::PointerButton::primary, false),
                   Event::of(EventKind::pointer_gone)}),
      timeline_zoom_input);
  EXPECT_FALSE(gone.hover_present);
  EXPECT_EQ(gone.zoom_delta, 1.0f);
  EXPECT_EQ(gone.scroll, (Vec2{0.0f, 0.0f}));
  EXPECT_FALSE(gone.primary_down);
}

TEST(EditorInputTest, OnlyPointerMotionEventsAcceptsMovesRawMotionAndLeavingOnly) {
  Event raw = Event::of(EventKind::mouse_moved);
  raw.delta = {1.0f, 0.0f};
  struct Case {
    const char* what;
    std::vector<Event> events;
    bool expected;
  };
  // One event of another kind is enough for false, even beside a move. An empty frame answers
  // true, as nothing in it speaks against it.
  const Case cases[] = {
      {"an empty frame", {}, true},
      {"moves, raw motion and leaving",
       {Event::pointer_moved({1, 1}), raw, Event::of(EventKind::pointer_gone)},
       true},
      {"a move and a key",
       {Event::pointer_moved({1, 1}), Event::key_event(ui::Key::a, true)},
       false},
      {"a wheel", {wheel(1.0f, WheelUnit::line, {})}, false},
      {"a button", {Event::pointer_button({1, 1}, ui::PointerButton::primary, true)}, false},
      {"text", {Event::text_event("a")}, false},
  };
  for (const Case& c : cases) {
    ui::Context ctx;
    EXPECT_EQ(ask<bool>(ctx, with_events(c.events), only_pointer_motion_events), c.expected)
        << c.what;
  }
}

}  // namespace
}  // namespace ostrel
