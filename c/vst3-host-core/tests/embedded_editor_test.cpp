// The frame-surface editor: the surface's queue, frames and size rules on their own, then
// the test plug-in's surface view attached, driven and shut down through the host.

#include "vst3host/embedded_editor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "test_plugin_fixture.h"
#include "vst3/abi/frame_surface.h"
#include "vst3host/shared_plugin.h"
// After GoogleTest and the host headers: Xlib's macros.
#include "editor_window_support.h"

namespace vst3host {
namespace {

using namespace vst3::abi;
using testing::eventually;

// An event with only the fields these tests vary; the button, the value and y stay 0.
EditorInputEvent event(std::uint32_t kind, float x = 0, std::uint32_t modifiers = 0) {
  return EditorInputEvent{kind, 0, modifiers, 0, x, 0};
}

// The counter is shared with the callbacks made from it, so a callback that outlives this object
// still has a valid counter. It is atomic because the editor's timer thread asks for repaints too.
struct Counted {
  std::shared_ptr<std::atomic<int>> repaints = std::make_shared<std::atomic<int>>(0);
  RepaintCallback callback() const {
    return [r = repaints] { r->fetch_add(1); };
  }
};

// Reads the queue in one poll of up to 512 events and cuts the vector to the number returned. The
// queue test relies on kMaxQueuedInput fitting into that.
std::vector<EditorInputEvent> drain(FrameSurfaceDescriptor& d) {
  std::vector<EditorInputEvent> out(512);
  out.resize(d.poll_input(d.context, out.data(), static_cast<std::uint32_t>(out.size())));
  return out;
}

TEST(EditorSurface, QueueCoalescesMovesAndDropsTheOldestBeyondItsBound) {
  auto surface = EditorSurface::create(1.0f, nullptr);
  FrameSurfaceDescriptor d = surface->descriptor();
  for (int i = 0; i < 10; ++i) surface->push(event(editor_input::kPointerMoved, float(i)));
  surface->push(event(editor_input::kPointerPressed));
  surface->push(event(editor_input::kPointerMoved, 42.0f));
  auto got = drain(d);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].x, 9.0f);  // ten moves leave the last
  EXPECT_EQ(got[1].kind, editor_input::kPointerPressed);
  EXPECT_EQ(got[2].x, 42.0f);  // a move after a button is queued apart

  // Characters are not merged, so values 0 to kMaxQueuedInput - 1 fill the queue exactly. The key
  // press is one too many and pushes out value 0, which leaves 1 at the front.
  for (std::uint32_t i = 0; i < kMaxQueuedInput; ++i)
    surface->push(EditorInputEvent{editor_input::kCharacter, 0, 0, std::int32_t(i), 0, 0});
  surface->push(event(editor_input::kKeyPressed));
  got = drain(d);
  ASSERT_EQ(got.size(), kMaxQueuedInput);
  EXPECT_EQ(got.front().value, 1);  // the oldest went
  EXPECT_EQ(got.back().kind, editor_input::kKeyPressed);

  // Bad arguments answer 0.
  EditorInputEvent one{};
  EXPECT_EQ(d.poll_input(nullptr, &one, 1), 0u);
  EXPECT_EQ(d.poll_input(d.context, nullptr, 1), 0u);
  EXPECT_EQ(d.poll_input(d.context, &one, 0), 0u);
  EXPECT_EQ(d.wait_input(nullptr, 0), 0);
}

TEST(EditorSurface, WaitAnswersAtOnceForInputWakeOrCloseAndIsCappedOtherwise) {
  auto surface = EditorSurface::create(1.0f, nullptr);
  FrameSurfaceDescriptor d = surface->descriptor();
  const auto start = std::chrono::steady_clock::now();
  // Nothing is queued, so this wait runs out and answers 0. It asks for 5 seconds but must return
  // within 2, which shows that the surface cuts long waits short.
  EXPECT_EQ(d.wait_input(d.context, 5000), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  // A wake-up is remembered until a wait takes it, even when nobody was waiting at the time.
  surface->wake();
  EXPECT_EQ(d.wait_input(d.context, 5000), 1);
  EXPECT_EQ(d.wait_input(d.context, 0), 0);  // the wake-up was used
  // Unlike a wake-up, the closed state is not used up: a plug-in thread that loops on wait_input
  // hears of it each time.
  surface->close();
  EXPECT_EQ(d.wait_input(d.context, 5000), 1);
  EXPECT_EQ(d.wait_input(d.context, 5000), 1);  // closed stays
}

// The timer thread asks the host to draw only for a while after a sign of life: an
// editor at rest (no frames, no input) must not keep the host's window drawing.
TEST(EditorSurface, ActiveOnlyForAWhileAfterFramesInputSizesAndWakes) {
  using std::chrono::steady_clock;
  // One millisecond past the window. active_at takes the time as an argument, so the test can look
  // ahead without sleeping.
  const auto later = kTimerActivityWindow + std::chrono::milliseconds(1);
  auto surface = EditorSurface::create(1.0f, {});
  FrameSurfaceDescriptor d = surface->descriptor();
  const std::vector<std::uint8_t> px(16, 7);
  const std::function<void()> signs[] = {
      [&] { d.present_frame(d.context, px.data(), 2, 2); },
      [&] { surface->push(event(editor_input::kPointerMoved, 3.0f)); },
      [&] { surface->request_size(400, 300); },
      [&] { surface->wake(); },
  };
  auto t = steady_clock::now();
  EXPECT_TRUE(surface->active_at(t));  // a new editor draws its first frames
  EXPECT_FALSE(surface->active_at(t + later));
  for (std::size_t i = 0; i < std::size(signs); ++i) {
    signs[i]();
    // Read after the sign, so t + later lies beyond the window counted from it.
    t = steady_clock::now();
    EXPECT_TRUE(surface->active_at(t)) << i;
    EXPECT_FALSE(surface->active_at(t + later)) << i;
  }
  std::uint64_t serial = 0;
  (void)surface->take(serial);  // the host taking a frame is no sign of life
  EXPECT_FALSE(surface->active_at(steady_clock::now() + later));
}

TEST(EditorSurface, FramesOutsideTheLimitsAreIgnoredAndEachFrameIsTakenOnce) {
  Counted counted;
  auto surface = EditorSurface::create(1.0f, counted.callback());
  FrameSurfaceDescriptor d = surface->descriptor();
  const std::vector<std::uint8_t> px(16, 7);
  // The caller's place in the stream of frames: take() compares it with the newest frame and moves
  // it on when it hands one out.
  std::uint64_t serial = 0;
  struct Bad {
    const std::uint8_t* pixels;
    std::uint32_t w, h;
  };
  // Four sizes are wrong in one dimension, and the last entry has no pixels. The buffer holds only
  // 16 bytes, while 8193 x 1 would need 32772, so the limits have to be checked before pixels are
  // copied.
  for (const Bad& b : {Bad{px.data(), 8193, 1}, Bad{px.data(), 1, 0}, Bad{px.data(), 0, 1},
                       Bad{px.data(), 1, 8193}, Bad{nullptr, 1, 1}}) {
    d.present_frame(d.context, b.pixels, b.w, b.h);
  }
  d.present_frame(nullptr, px.data(), 1, 1);
  EXPECT_EQ(counted.repaints->load(), 0);
  EXPECT_FALSE(surface->take(serial));

  d.present_frame(d.context, px.data(), 2, 2);
  EXPECT_EQ(counted.repaints->load(), 1);
  auto frame = surface->take(serial);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 2u);
  EXPECT_EQ(frame->pixels, px);
  EXPECT_FALSE(surface->take(serial));  // the newest serial: nothing new
  const std::vector<std::uint8_t> next(4, 9);
  d.present_frame(d.context, next.data(), 1, 1);
  frame = surface->take(serial);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->pixels, next);
  EXPECT_FALSE(surface->take(serial));
}

TEST(EditorSurface, SizeRequestsBecomeClampedLogicalSizes) {
  struct Case {
    float scale;
    std::uint32_t w, h, lw, lh;
  };
  // Pixels are divided by the scale, rounded to the nearest, then clamped: 1001 / 1.5 = 667.3
  // gives 667 and 901 / 1.5 = 600.7 gives 601; 200 x 100 at 2 is 100 x 50 and rises to 360 x 260.
  // The scale itself is first held between 0.5 and 4, so 4000 at 8 becomes 4000 / 4 = 1000.
  const Case cases[] = {{1.0f, 3000, 2000, 1600, 1080},
                        {2.0f, 200, 100, 360, 260},
                        {8.0f, 4000, 4000, 1000, 1000},  // as at 4
                        {0.25f, 400, 300, 800, 600},     // as at 0.5
                        {1.5f, 1001, 901, 667, 601}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    Counted counted;
    auto surface = EditorSurface::create(c.scale, counted.callback());
    surface_size_handler(surface)(c.w, c.h);
    EXPECT_EQ(surface->preferred_size(), std::make_pair(c.lw, c.lh));
    EXPECT_EQ(counted.repaints->load(), 1);
  }
}

class EmbeddedEditorTest : public TestPluginFixture {
 protected:
  SharedPlugin shared(const Plugin& p) {
    auto made = open(p);
    EXPECT_TRUE(made) << error_of(made);
    return SharedPlugin(std::move(*made));
  }
  std::expected<std::shared_ptr<EmbeddedEditor>, Vst3HostError> attach(const Plugin& p,
                                                                       float scale = 1.0f) {
    SharedPlugin plugin = shared(p);
    return attach_embedded_editor(plugin, scale, counted_.callback());
  }
  Counted counted_;
};

TEST_F(EmbeddedEditorTest, AttachFailuresLeaveNothingAttached) {
  struct Case {
    const char* view;
    const char* message;
  };
  // The three stages at which attaching fails here: no view at all, a view without support for the
  // frame surface, and a view whose attached() refuses.
  const Case cases[] = {
      {R"({"kind": "none"})", "plugin editor unavailable: plugin does not provide an editor view"},
      {R"({"kind": "x11"})",
       "plugin editor unavailable: plugin does not support in-app OrvathFrameSurface embedding"},
      {R"({"kind": "surface", "attached": "false"})",
       "VST3 ABI call `IPlugView::attached(embedded)` failed with status 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    Plugin p = load(std::string(R"({"view": )") + c.view + "}");
    auto editor = attach(p);
    ASSERT_FALSE(editor);
    EXPECT_EQ(to_string(editor.error()), c.message);
    // A view created for the attempt is released again, not only left unattached.
    EXPECT_EQ(p.calls().views_alive.load(), 0);
    EXPECT_EQ(p.calls().view_attached.load(), 0);
  }
  // The refusing view once more, for the order of calls: it is given its frame and loses it again
  // after the failure, so it keeps no pointer to a frame that is gone.
  Plugin p = load(R"({"view": {"kind": "surface", "attached": "false"}})");
  ASSERT_FALSE(attach(p));
  EXPECT_EQ(p.events({test_plugin::Event::ViewSetFrame, test_plugin::Event::ViewClearFrame}),
            (std::vector<test_plugin::Event>{test_plugin::Event::ViewSetFrame,
                                             test_plugin::Event::ViewClearFrame}));
}

TEST_F(EmbeddedEditorTest, PreferredSizeFollowsTheViewsSizeAndScale) {
  struct Case {
    const char* view;
    float scale;
    std::uint32_t w, h;
  };
  // The starting size is the view's pixel size divided by the scale and clamped: 1600 x 1000 at 2
  // gives 800 x 500, and 5000 x 3000 stops at 1400 x 960, lower than the limit for later size
  // requests. A view that cannot tell its size gets 980 x 620, not divided by the scale of 2.
  const Case cases[] = {
      {R"({"kind": "surface", "width": 100, "height": 100})", 1.0f, 360, 260},
      {R"({"kind": "surface", "width": 5000, "height": 3000})", 1.0f, 1400, 960},
      {R"({"kind": "surface", "width": 1600, "height": 1000})", 2.0f, 800, 500},
      {R"({"kind": "surface", "get_size": "false"})", 2.0f, 980, 620},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    Plugin p = load(std::string(R"({"view": )") + c.view + "}");
    auto editor = attach(p, c.scale);
    ASSERT_TRUE(editor) << error_of(editor);
    EXPECT_EQ((*editor)->preferred_size(), std::make_pair(c.w, c.h));
    EXPECT_EQ(p.calls().last_scale.load(), c.scale);
  }
}

TEST_F(EmbeddedEditorTest, DrivesTheViewAndShutsDownOnce) {
  Plugin p = load(R"({"view": {"kind": "surface", "timer_ms": 10}})");
  auto attached = attach(p);
  ASSERT_TRUE(attached) << error_of(attached);
  std::shared_ptr<EmbeddedEditor> editor = *attached;
  EmbeddedEditor& e = *editor;

  // Resize: the view's pixel size at the clamped scale; the scale stored.
  e.resize(100, 100, 2.0f);
  // The log packs the width into the high 32 bits and the height into the low ones. 100 x 100 is
  // raised to the minimum of 320 x 220, then doubled by the scale to 640 x 440; count - 1 is the
  // latest entry.
  EXPECT_EQ(p.calls().on_size_log[p.calls().on_size_count.load() - 1].load(),
            std::uint64_t{640} << 32 | 440);
  EXPECT_EQ(p.calls().last_scale.load(), 2.0f);
  e.resize(400, 300, 0.1f);
  // The stored scale is held between 0.5 and 4, the same range as for size requests.
  EXPECT_EQ(e.surface()->scale(), 0.5f);
  e.resize(400, 300, 9.0f);
  EXPECT_EQ(e.surface()->scale(), 4.0f);

  // Timers: 10 ms is kept as 16; each take_frame calls onTimer once.
  EXPECT_EQ(p.calls().register_timer_result.load(), kResultOk);
  EXPECT_EQ(e.frame().slot().min_timer_interval(), 16u);
  std::uint64_t serial = 0;
  const int before = p.calls().view_timer_calls.load();
  (void)e.take_frame(serial);
  EXPECT_EQ(p.calls().view_timer_calls.load(), before + 1);
  // The timer thread keeps the host drawing at the timers' pace.
  EXPECT_TRUE(eventually([] { return testing::thread_named(kEmbeddedTimerThreadName); }));
  const int repaints = counted_.repaints->load();
  EXPECT_TRUE(eventually([&] { return counted_.repaints->load() > repaints + 3; }));

  // The view's own thread presents numbered frames; each is taken once.
  ASSERT_TRUE(eventually([&] { return p.calls().surface_frames.load() >= 2; }));
  auto frame = e.take_frame(serial);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->width, 8u);
  std::uint32_t number = 0;
  // The test view writes its frame number into the first four bytes. memcpy reads it without
  // assuming the byte buffer is aligned for a 32-bit value.
  std::memcpy(&number, frame->pixels.data(), sizeof number);
  EXPECT_GE(number, 1u);

  // A Shift-click reaches the plug-in with bit 0 set.
  e.push_input(EditorInputEvent{editor_input::kPointerPressed, editor_input::kButtonPrimary,
                                kModifierShift, 0, 10, 10});
  ASSERT_TRUE(eventually([&] { return p.calls().surface_events.load() >= 1; }));
  EXPECT_EQ(p.calls().surface_last_kind.load(), editor_input::kPointerPressed);
  EXPECT_EQ(p.calls().surface_last_modifiers.load(), kModifierShift);
  e.set_focus(true);
  EXPECT_EQ(p.calls().view_focus_calls.load(), 1);

  // A copy of the descriptor, kept for use after the shutdown below.
  FrameSurfaceDescriptor d = e.surface()->descriptor();
  d.set_cursor(d.context, 9);
  EXPECT_EQ(editor_cursor(e.cursor_kind()), EditorCursor::Arrow);

  // Shut down: the view removed and its frame taken away, the timer thread joined.
  e.shutdown();
  EXPECT_FALSE(e.is_open());
  EXPECT_EQ(p.calls().view_removed.load(), 1);
  EXPECT_TRUE(e.frame().slot().closed());
  // The kernel releases a joined thread's task a moment after the join wakes.
  EXPECT_TRUE(eventually([] { return !testing::thread_named(kEmbeddedTimerThreadName); }));
  EXPECT_FALSE(e.frame().slot().has_timers());
  // Counts taken before the late calls: after shutdown, input, resizing and focus must neither
  // reach the view nor fill the queue.
  const int sizes = static_cast<int>(p.calls().on_size_count.load());
  const std::size_t queued = e.surface()->queued();
  e.push_input(event(editor_input::kKeyPressed));
  e.resize(500, 500, 1.0f);
  e.set_focus(false);
  EXPECT_EQ(e.surface()->queued(), queued);
  EXPECT_EQ(static_cast<int>(p.calls().on_size_count.load()), sizes);
  EXPECT_EQ(p.calls().view_focus_calls.load(), 1);
  // The old descriptor still works on the closed surface and answers 1, so a plug-in thread that
  // is still waiting can see the end and leave.
  EXPECT_EQ(d.wait_input(d.context, 5000), 1);
  // A second shutdown must not call the view's removed() again.
  e.shutdown();
  EXPECT_EQ(p.calls().view_removed.load(), 1);
  const int timer_calls = p.calls().view_timer_calls.load();
  (void)e.take_frame(serial);  // still answers, without running the view's timers
  EXPECT_EQ(p.calls().view_timer_calls.load(), timer_calls);
  // The expected object still holds a second reference to the editor, so both have to go before
  // the view can be released.
  editor.reset();
  attached->reset();
  EXPECT_EQ(p.calls().views_alive.load(), 0);
}

}  // namespace
}  // namespace vst3host
