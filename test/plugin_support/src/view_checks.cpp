/*
 * Drives a plug-in's editor view as a host would, with FakeFrame as the host's frame and
 * FakeSurface as the place the editor draws to. The checks cover sizes and scale, accepted and
 * refused attaches, gestures held for the host's timer, and the editor thread's start and end. The
 * editor presents from its own thread, so its effects are awaited with eventually and read under
 * the surface's or the log's lock. A surface lives on the checking function's stack, so removed
 * has to end the editor before that function returns.
 */
#include "testing/plugin/view_checks.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <limits>
#include <thread>

#include "ostrel/hosting/plugin_view.h"
#include "testing/plug_view_fakes.h"
#include "testing/thread_watch.h"
#include "vst3/abi/frame_surface.h"

namespace plugin_testing {

using namespace vst3::abi;
using namespace std::chrono_literals;
using testing_support::FakeFrame;
using testing_support::FakeSurface;

// The rectangle starts zeroed, so a getSize that fails without writing yields 0 by 0 rather than
// stray values.
std::pair<int32, int32> view_size(IPlugView* view) {
  ViewRect r{};
  EXPECT_EQ(view->getSize(&r), kResultOk);
  return {r.right - r.left, r.bottom - r.top};
}

// Polls up to 600 times with 5 ms sleeps, about 3 seconds, and returns at once on success. The
// condition is evaluated again for the result, so it must stay true once it has become true and
// must bear repeated calls.
bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 600 && !done(); ++i) std::this_thread::sleep_for(5ms);
  return done();
}

// The view must come in at scale 1 and at the size in `s`. It is left at scale 1 but 1 by 1, so a
// check that expects the initial size needs another view.
void expect_sizes_follow_the_scale(IPlugView* view, const ViewSizes& s) {
  auto* scale = ostrel::PluginView::from_face<0>(view)->face_as<IPlugViewContentScaleSupport, 1>();
  EXPECT_EQ(view_size(view), std::make_pair(s.width, s.height));
  auto* host = new FakeFrame(false);
  ASSERT_EQ(view->setFrame(host->frame()), kResultOk);
  ASSERT_EQ(scale->setContentScaleFactor(1.0f), kResultOk);
  EXPECT_TRUE(host->resizes.empty()) << "the same scale asks for no resize";
  ASSERT_EQ(scale->setContentScaleFactor(2.0f), kResultOk);
  EXPECT_EQ(view_size(view), std::make_pair(2 * s.width, 2 * s.height));
  ASSERT_EQ(host->resizes.size(), 1u);
  EXPECT_EQ(host->resizes[0].right, 2 * s.width);
  EXPECT_EQ(host->resizes[0].bottom, 2 * s.height);
  ASSERT_EQ(scale->setContentScaleFactor(2.0f), kResultOk);
  EXPECT_EQ(host->resizes.size(), 1u) << "the same scale asks nothing";
  // 4.5 and 0.49 lie just outside the accepted range, and NaN compares false with every bound, so
  // a plain "below or above" test would let it through.
  for (const float bad : {4.5f, 0.49f, 0.25f, std::numeric_limits<float>::quiet_NaN()})
    EXPECT_EQ(scale->setContentScaleFactor(bad), kInvalidArgument) << bad;
  // A refused factor must leave the scale of 2 in force.
  EXPECT_EQ(view_size(view), std::make_pair(2 * s.width, 2 * s.height));

  // At 1.5 the constraint keeps the minimum times the scale, and a larger size.
  ASSERT_EQ(scale->setContentScaleFactor(1.5f), kResultOk);
  // A minimum width of 600 gives 600 * 3 / 2 = 900, so both 100 and 800 are raised to 900. The 800
  // by 500 case works only for minimum sizes above 533 by 333.
  for (ViewRect small : {ViewRect{0, 0, 100, 100}, ViewRect{0, 0, 800, 500}}) {
    ASSERT_EQ(view->checkSizeConstraint(&small), kResultOk);
    EXPECT_EQ(small.right, s.min_width * 3 / 2);
    EXPECT_EQ(small.bottom, s.min_height * 3 / 2);
  }
  ViewRect large{0, 0, 2000, 1000};
  ASSERT_EQ(view->checkSizeConstraint(&large), kResultOk);
  EXPECT_EQ(large.right, 2000);
  EXPECT_EQ(large.bottom, 1000);

  ASSERT_EQ(scale->setContentScaleFactor(1.0f), kResultOk);
  // Left and right are both 10: the width is the difference, 0, and is raised to 1, while the
  // height of 300 stays.
  ViewRect narrow{10, 0, 10, 300};
  ASSERT_EQ(view->onSize(&narrow), kResultOk);
  EXPECT_EQ(view_size(view), std::make_pair(1, 300));
  ViewRect empty{0, 0, 0, 0};
  ASSERT_EQ(view->onSize(&empty), kResultOk);
  EXPECT_EQ(view_size(view), std::make_pair(1, 1));
  // The view lets go of the frame before the test drops its own reference, which may destroy it.
  ASSERT_EQ(view->setFrame(nullptr), kResultOk);
  host->release();
}

void expect_platform_types_and_refused_attaches(IPlugView* view, const ViewSizes& sizes,
                                                const std::function<bool()>& editor_waits) {
  auto* object = ostrel::PluginView::from_face<0>(view);
  // The names one character too long or too short catch a comparison that looks only at a prefix.
  struct Case {
    const char* type;
    tresult answer;
  } cases[] = {{"X11EmbedWindowID", kResultOk},
               {"OrvathFrameSurface", kResultOk},
               {"X11EmbedWindowIDx", kResultFalse},
               {"HWND", kResultFalse},
               {"OrvathFrameSurfacex", kResultFalse},
               {"OrvathFrameSurfac", kResultFalse},
               {"", kResultFalse}};
  for (const Case& c : cases) EXPECT_EQ(view->isPlatformTypeSupported(c.type), c.answer) << c.type;
  EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kInvalidArgument);

  FakeSurface surface;
  // Each call starts from a fresh valid descriptor and spoils one field, so the refusal can be
  // laid to that field. It also checks that a refused attach leaves no editor behind.
  const auto refused = [&](auto spoil) {
    FrameSurfaceDescriptor d = surface.descriptor();
    spoil(d);
    const tresult r = view->attached(&d, kPlatformTypeFrameSurface);
    EXPECT_FALSE(editor_waits());
    EXPECT_FALSE(object->frame_surface_mode());
    return r;
  };
  EXPECT_EQ(refused([](auto& d) { d.version = 2; }), kInvalidArgument);
  EXPECT_EQ(refused([](auto& d) { d.size = 40; }), kInvalidArgument);
  EXPECT_EQ(refused([](auto& d) { d.wait_input = nullptr; }), kInvalidArgument);
  EXPECT_EQ(view->attached(nullptr, kPlatformTypeFrameSurface), kInvalidArgument);

  // A window without the frame's run loop has no timer and no X events.
  auto* host = new FakeFrame(false);
  ASSERT_EQ(view->setFrame(host->frame()), kResultOk);
  // The variable only supplies a non-null address; it is no X window, so the attach has to be
  // refused before the parent is used as one.
  int parent = 0;
  EXPECT_EQ(view->attached(&parent, kPlatformTypeX11EmbedWindowID), kResultFalse);
  EXPECT_FALSE(editor_waits());
  EXPECT_FALSE(object->frame_surface_mode());
  EXPECT_EQ(object->child_window(), 0u);

  // Null user data is the program's business.
  FrameSurfaceDescriptor d = surface.descriptor();
  d.context = nullptr;
  // This descriptor is only examined, not attached: FakeSurface's callbacks turn the context back
  // into the surface and would dereference the null.
  EXPECT_TRUE(usable_frame_surface(&d));
  d = surface.descriptor();
  ASSERT_EQ(view->attached(&d, kPlatformTypeFrameSurface), kResultOk);
  EXPECT_TRUE(editor_waits());
  EXPECT_TRUE(object->frame_surface_mode());
  // The descriptor is still valid, so the answer is kResultFalse, not kInvalidArgument: the view
  // is already attached.
  EXPECT_EQ(view->attached(&d, kPlatformTypeFrameSurface), kResultFalse);
  // The first editor runs on, at the view's size, and follows onSize.
  EXPECT_TRUE(eventually([&] { return surface.read([](auto& s) { return s.presents; }) > 0; }));
  // Read only after a first present, since the recorded size is 0 by 0 until then.
  EXPECT_EQ(surface.read([](auto& s) { return std::make_pair(s.last_width, s.last_height); }),
            std::make_pair(static_cast<std::uint32_t>(sizes.width),
                           static_cast<std::uint32_t>(sizes.height)));
  // Counted before onSize, so a frame presented right after the resize is not missed by the wait
  // below.
  const std::size_t presented = surface.read([](auto& s) { return s.presents; });
  ViewRect r{0, 0, 500, 400};
  ASSERT_EQ(view->onSize(&r), kResultOk);
  EXPECT_TRUE(
      eventually([&] { return surface.read([](auto& s) { return s.presents; }) > presented; }));
  ASSERT_EQ(view->removed(), kResultOk);
  EXPECT_FALSE(editor_waits());
  ASSERT_EQ(view->setFrame(nullptr), kResultOk);
  host->release();
}

// The frame offers a run loop and is set before attached, so that the view can register its timer
// there.
void expect_gestures_wait_for_the_timer(IPlugView* view, const TimerGestures& g) {
  auto* host = new FakeFrame(true);
  ASSERT_EQ(view->setFrame(host->frame()), kResultOk);
  FakeSurface surface;
  FrameSurfaceDescriptor d = surface.descriptor();
  ASSERT_EQ(view->attached(&d, kPlatformTypeFrameSurface), kResultOk);
  ASSERT_EQ(host->timers.size(), 1u);
  EXPECT_EQ(host->timers[0].second, 16u);
  // The editor thread queues the gestures in its own time. No timer fires meanwhile, because
  // FakeFrame calls onTimer only from turn.
  ASSERT_TRUE(eventually(g.queued));
  g.before_tick();
  // A wait of 0 ms polls without blocking, then runs the timer handlers on this thread, so their
  // direct effects can be checked as soon as turn returns.
  host->turn(0ms);
  g.after_tick();
  ASSERT_EQ(view->removed(), kResultOk);
  EXPECT_TRUE(host->timers.empty());
  // Exactly one unregister: the view must neither leave its timer behind nor remove it twice.
  EXPECT_EQ(host->timer_unregisters, 1u);
  ASSERT_EQ(view->setFrame(nullptr), kResultOk);
  host->release();
}

// No frame is set here, so the editor has to run on the surface alone.
void expect_editor_thread_follows_the_view(IPlugView* view, const EditorFrames& frames,
                                           const std::function<void()>& before_removed) {
  auto* scale = ostrel::PluginView::from_face<0>(view)->face_as<IPlugViewContentScaleSupport, 1>();
  FakeSurface surface;
  FrameSurfaceDescriptor d = surface.descriptor();
  ASSERT_EQ(view->attached(&d, kPlatformTypeFrameSurface), kResultOk);
  // Waiting for a frame also makes last_scale usable below, since it reads the last element of a
  // list that is empty before the first frame.
  ASSERT_TRUE(eventually([&] { return frames.count() > 0; }));
  // The zero width must reach the surface as 1, as the view's size does, while the height of 300
  // passes unchanged.
  ViewRect r{0, 0, 0, 300};
  ASSERT_EQ(view->onSize(&r), kResultOk);
  EXPECT_TRUE(eventually([&] {
    return surface.read([](auto& s) { return s.last_width == 1 && s.last_height == 300; });
  }));
  ASSERT_EQ(scale->setContentScaleFactor(4.0f), kResultOk);
  EXPECT_TRUE(eventually([&] { return frames.last_scale() == 4.0f; }));
  if (before_removed) before_removed();
  // The id is taken while the editor is still attached; 0 would mean that nothing was ever
  // presented.
  const pid_t editor_thread = surface.read([](const FakeSurface& s) { return s.presenter; });
  ASSERT_NE(editor_thread, 0);
  ASSERT_EQ(view->removed(), kResultOk);
  // Read after removed returns and compared again once the thread is gone, so a late frame shows
  // as a higher count.
  const int drawn = frames.count();
  // The event that ends every frame: removed joins the editor thread. The kernel wakes
  // a join while the ended thread's task still stands for a moment, so its end is
  // waited for rather than read at once; no frame may come in between.
  EXPECT_TRUE(eventually([&] { return !testing_support::thread_alive(editor_thread); }))
      << "the editor thread ended";
  EXPECT_EQ(frames.count(), drawn) << "no frame after removed";
}

// The view is released first, while the handler is still in its slot; the handler is then dropped
// under the slot's lock, even if that lock was poisoned.
ViewHost::~ViewHost() {
  if (view != nullptr) view->release();
  slot->lock.with_lock_even_if_poisoned([&] { slot->handler.reset(); });
}

// Must be called on the thread that draws, because it records the name of the calling thread.
void FrameLog::record(float pixels_per_point) {
  {
    std::lock_guard lock(mutex);
    scales.push_back(pixels_per_point);
    // Linux limits a thread name to 15 characters and a terminating null, and pthread_getname_np
    // refuses a smaller buffer.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    thread_name = name;
  }
  // Raised after the scale is stored, so whoever sees a count above 0 finds at least one scale in
  // the list.
  ++frames;
}

// Both functions keep a pointer to this log, so the log must outlive the returned object.
// last_scale may be called only after a first frame.
EditorFrames FrameLog::seen() {
  return {.count = [this] { return frames.load(); },
          .last_scale =
              [this] {
                std::lock_guard lock(mutex);
                return scales.back();
              }};
}

void expect_editor_thread_named(IPlugView* view, FrameLog& log, std::string_view prefix) {
  // A fatal failure inside returns only from that function, so the name is still checked
  // afterwards.
  expect_editor_thread_follows_the_view(view, log.seen());
  std::lock_guard lock(log.mutex);
  EXPECT_TRUE(log.thread_name.starts_with(prefix)) << log.thread_name;
  // Setting a name longer than 15 characters fails on Linux and leaves the thread's old name in
  // place.
  EXPECT_LE(log.thread_name.size(), 15u);
}

// Both calls pass the same argument, so the difference must come from a running count: a name
// ending in 7 is followed by one ending in 8. No other caller may take a name in between, and
// std::stoi throws if no number follows the prefix.
void expect_thread_names_count(const std::function<std::string(std::uint64_t)>& name,
                               std::string_view prefix) {
  const std::string first = name(99);
  const std::string second = name(99);
  ASSERT_TRUE(first.starts_with(prefix)) << first;
  ASSERT_TRUE(second.starts_with(prefix)) << second;
  EXPECT_NE(first, second);
  EXPECT_EQ(std::stoi(second.substr(prefix.size())), std::stoi(first.substr(prefix.size())) + 1);
}

void expect_capture_gesture_waits_for_the_timer(
    IPlugView* view, const std::function<std::size_t()>& queued_edits,
    const std::function<std::vector<HostEdit>()>& host_edits, double value) {
  using Kind = HostEdit::Kind;
  // The three queued edits are the begin, the perform and the end of one gesture; the host must
  // see none of them until the timer runs.
  expect_gestures_wait_for_the_timer(
      view, {.queued = [&] { return queued_edits() == 3; },
             .before_tick =
                 [&] {
                   EXPECT_TRUE(host_edits().empty()) << "frame-surface gestures wait for the timer";
                 },
             .after_tick =
                 [&] {
                   // The comparison fixes number and order as well as content: one perform with
                   // `value` for parameter 1, between a begin and an end that carry 0.0.
                   EXPECT_EQ(host_edits(), (std::vector<HostEdit>{{Kind::Begin, 1, 0.0},
                                                                  {Kind::Perform, 1, value},
                                                                  {Kind::End, 1, 0.0}}));
                 }});
}

}  // namespace plugin_testing
