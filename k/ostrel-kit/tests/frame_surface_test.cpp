// The frame-surface editor loop with a fake surface, a fake editor and a clock that only
// moves when the loop waits or the editor works: pacing without sleeping.

#include "ostrel/hosting/frame_surface.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <thread>

#include "ostrel/hosting/clipboard.h"

namespace ostrel {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// Time stands still between calls. FakeHost::wait adds the time it was asked to wait and
// FakeApp::update adds the script's update cost, so expected waits can be compared exactly.
class FakeClock final : public EditorClock {
 public:
  std::chrono::steady_clock::time_point now() override { return t; }
  std::chrono::steady_clock::time_point t{std::chrono::seconds(100)};
};

// What the loop did, in the order it did it.
struct Record {
  std::vector<std::string> presents;  // "WxH"
  // Holds the latest frame alone; each present replaces it.
  std::vector<std::uint32_t> last_pixels;
  std::vector<nanoseconds> waits;
  std::vector<std::string> links;
  std::vector<std::string> copies;
  std::vector<float> scales;    // pixels per point of each drawn frame
  std::vector<bool> focus;      // the focus flag of each drawn frame
  std::vector<bool> reachable;  // whether copies reach a clipboard, per frame
  int collects = 0;
  int prepares = 0;
  // The number of prepares at the moment of the first collect_input. One means that the context
  // was set up before anything read from it.
  int prepares_before_first_collect = 0;
  int syncs = 0;
  int exits = 0;
  bool ready_before_first_present = false;
};

// What the fakes feed to the loop. Host and app hold the same Script by reference, so a test can
// fill it before run() and its callbacks can share state with the test.
struct Script {
  // Called with the number of the wait (1, 2, ...) before the clock moves; may send
  // messages or stop the loop. By default the loop stops after three waits.
  std::function<void(int)> on_wait;
  std::deque<ui::RawInput> inputs;      // one per pass, then empty input
  std::deque<bool> host_state;          // one per pass, then false
  std::function<void(ui::Ui&)> draw;    // the editor's frame
  std::function<bool()> needs_repaint;  // default: false
  nanoseconds update_cost{0};
  bool copy_path = false;
};

// Hands the scripted input to the loop and records what the loop asks for. It keeps references to
// objects of the fixture, which outlive it because run() works on the calling thread.
class FakeHost final : public FrameSurfaceHost {
 public:
  FakeHost(Record& r, Script& s, FakeClock& c, base::Receiver<bool>* ready)
      : r_(r), s_(s), c_(c), ready_(ready) {}
  Input collect_input(ui::Context&) override {
    // The old value of the counter is compared, so this holds on the first call alone.
    if (r_.collects++ == 0) r_.prepares_before_first_collect = r_.prepares;
    Input in;
    // The comma keeps the pop under the same condition as the move. Input and host state are taken
    // from separate queues, one entry each per pass, so equal positions in the two belong to the
    // same pass.
    if (!s_.inputs.empty()) in.raw = std::move(s_.inputs.front()), s_.inputs.pop_front();
    if (!s_.host_state.empty()) in.host_state = s_.host_state.front(), s_.host_state.pop_front();
    return in;
  }
  void present(std::span<const std::uint32_t> pixels, std::uint32_t w, std::uint32_t h) override {
    // Looks at the channel's size without receiving, so the message is still there for run() to
    // read after the loop ends.
    if (r_.presents.empty()) r_.ready_before_first_present = ready_ && ready_->size() == 1;
    EXPECT_GE(pixels.size(), std::size_t{w} * h);
    r_.presents.push_back(std::to_string(w) + "x" + std::to_string(h));
    r_.last_pixels.assign(pixels.begin(), pixels.end());
  }
  void set_cursor(ui::CursorIcon) override {}
  // The callback runs before the clock moves, so a message it sends is waiting when the next pass
  // begins, and that pass sees the time after the wait.
  bool wait(nanoseconds d) override {
    r_.waits.push_back(d);
    if (s_.on_wait) s_.on_wait(static_cast<int>(r_.waits.size()));
    c_.t += d;
    return true;
  }
  bool can_copy_text() const override { return s_.copy_path; }
  bool copy_text(std::string_view text) override {
    r_.copies.emplace_back(text);
    return true;
  }

 private:
  Record& r_;
  Script& s_;
  FakeClock& c_;
  base::Receiver<bool>* ready_;
};

class FakeApp final : public FrameSurfaceApp {
 public:
  FakeApp(Record& r, Script& s, FakeClock& c) : r_(r), s_(s), c_(c) {}
  void prepare_context(ui::Context&) override { ++r_.prepares; }
  void sync_context(ui::Context&) override { ++r_.syncs; }
  // Notes the context's state before the scripted drawing runs, then moves the clock as though the
  // frame had taken update_cost to draw.
  void update(ui::Ui& ui) override {
    r_.scales.push_back(ui.ctx().pixels_per_point());
    r_.focus.push_back(ui.ctx().input().focused);
    r_.reachable.push_back(clipboard_reachable(ui.ctx()));
    if (s_.draw) s_.draw(ui);
    c_.t += s_.update_cost;
  }
  bool needs_repaint() override { return s_.needs_repaint ? s_.needs_repaint() : false; }
  void open_link(std::string_view link) override { r_.links.emplace_back(link); }
  void on_exit() override { ++r_.exits; }

 private:
  Record& r_;
  Script& s_;
  FakeClock& c_;
};

// Runs the loop on this thread with `queued` messages already waiting.
class LoopTest : public ::testing::Test {
 protected:
  // Runs one whole loop and returns when it has ended, so record and ready can be read without
  // locking. A test may call it several times; the channels and the stop flag are new each time,
  // while record, script and clock carry over unless the test resets them.
  void run(std::vector<RunnerMessage> queued = {}, std::uint32_t w = 40, std::uint32_t h = 30,
           float scale = 1.0f, bool preset_stop = false, bool disconnect = false) {
    auto [tx, rx] = base::make_bounded_channel<RunnerMessage>(kRunnerChannelCapacity);
    auto [ready_tx, ready_rx] = base::make_bounded_channel<bool>(1);
    // A second sender, so that on_wait can send while the loop runs.
    sender = tx;
    for (const RunnerMessage& m : queued) ASSERT_TRUE(tx.try_send(m));
    // Both senders have to go, since the channel counts as connected while either one exists.
    // Queued messages are sent before this.
    if (disconnect) {
      tx.reset();
      sender.reset();
    }
    auto stop = std::make_shared<std::atomic<bool>>(preset_stop);
    stop_flag = stop;
    // Fills in a callback when the test set none. It reads the stop_flag member when called, so it
    // also works in a later run that has a new flag.
    if (!script.on_wait)
      script.on_wait = [this](int n) {
        if (n >= 3) stop_flag->store(true);
      };
    run_frame_surface_editor(std::move(rx), std::move(ready_tx),
                             std::make_unique<FakeHost>(record, script, *clock, &ready_rx),
                             std::make_unique<FakeApp>(record, script, *clock), stop, w, h, scale,
                             clock);
    // Reads the message the loop sent when it was ready; if none was sent, ready is false.
    ready = ready_rx.try_recv().value_or(false);
  }

  Record record;
  Script script;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  base::Sender<RunnerMessage> sender;
  std::shared_ptr<std::atomic<bool>> stop_flag;
  bool ready = false;
};

TEST_F(LoopTest, FirstPassDrawsWithEmptyInputAndIdlePassesOnlyWait) {
  run();
  EXPECT_TRUE(ready);
  EXPECT_TRUE(record.ready_before_first_present);
  EXPECT_EQ(record.presents, std::vector<std::string>{"40x30"});
  // The pass that drew waits out the 16 ms frame budget. The two idle passes wait 25 ms each and
  // present nothing.
  EXPECT_EQ(record.waits,
            (std::vector<nanoseconds>{milliseconds(16), milliseconds(25), milliseconds(25)}));
  EXPECT_EQ(record.exits, 1);
  // The context is set up for drawing once, before anything reads or draws with it.
  EXPECT_EQ(record.prepares, 1);
  EXPECT_EQ(record.prepares_before_first_collect, 1);
}

TEST_F(LoopTest, FramesArePaintedOverAnOpaqueBackgroundBlueInTheLowestByte) {
  // Read inside the frame, because the style that supplies the expected background belongs to the
  // loop's context.
  ui::Color32 panel;
  script.draw = [&](ui::Ui& ui) {
    panel = ui.ctx().style()->visuals.panel_fill;
    ui.painter().rect_filled({{10, 5}, {20, 15}}, {}, ui::Color32::from_rgb(255, 0, 0));
  };
  script.on_wait = [this](int) { stop_flag->store(true); };
  // The size is in pixels and the scale is 2, so the rectangle from (10, 5) to (20, 15) in points
  // covers pixels (20, 10) to (40, 30).
  run({}, 60, 40, 2.0f);
  ASSERT_EQ(record.last_pixels.size(), 60u * 40u);
  // Row 20, column 30 is the middle of the rectangle. The word reads alpha, red, green, blue from
  // the highest byte down, so opaque red is FF FF 00 00.
  EXPECT_EQ(record.last_pixels[20 * 60 + 30], 0xFFFF0000u);  // the point (15, 10)
  const std::uint32_t background =
      0xFF000000u | std::uint32_t{panel.r} << 16 | std::uint32_t{panel.g} << 8 | panel.b;
  // Pixel (2, 2) is the point (1, 1), outside the rectangle, so it shows the panel colour with
  // full alpha.
  EXPECT_EQ(record.last_pixels[2 * 60 + 2], background);
}

TEST_F(LoopTest, SizesAreRaisedToOneAndScalesClamped) {
  script.on_wait = [this](int n) {
    if (n == 1) sender.try_send(RunnerMessage::scale(0.1f));
    if (n == 2) sender.try_send(RunnerMessage::scale(std::nanf("")));
    if (n == 3) stop_flag->store(true);
  };
  // Both messages are queued before the loop starts, so the first frame already has the corrected
  // values: 0 by 0 becomes 1 by 1 and scale 10 becomes 4.
  run({RunnerMessage::resize(0, 0), RunnerMessage::scale(10.0f)});
  EXPECT_EQ(record.presents, (std::vector<std::string>{"1x1", "1x1", "1x1"}));
  // 0.1 is raised to 0.5. The NaN message still draws a frame, but the scale stays at 0.5.
  EXPECT_EQ(record.scales, (std::vector<float>{4.0f, 0.5f, 0.5f}));
}

TEST_F(LoopTest, EveryResizeScaleOrFocusMessageDrawsTheNextFrame) {
  // Nothing is sent at the first wait, so the second pass is idle. The waits after it send one
  // message each, and each of those causes one frame.
  script.on_wait = [this](int n) {
    if (n == 2) sender.try_send(RunnerMessage::focus(false));
    if (n == 3) sender.try_send(RunnerMessage::resize(50, 20));
    if (n == 4) sender.try_send(RunnerMessage::scale(2.0f));
    if (n == 5) stop_flag->store(true);
  };
  run();
  // The scale message redraws at 50x20: a change of scale alters the points per pixel but not the
  // size of the surface.
  EXPECT_EQ(record.presents, (std::vector<std::string>{"40x30", "40x30", "50x20", "50x20"}));
  EXPECT_EQ(record.focus, (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(record.scales.back(), 2.0f);
}

TEST_F(LoopTest, InputEventsHostStateAndRepaintRequestsDrawFrames) {
  ui::RawInput moved;
  moved.events.push_back(ui::Event::pointer_moved({3, 4}));
  // Five passes are scripted. The pointer event sits at the second position and the host's state
  // at the fourth, so those passes have one reason each to draw.
  script.inputs = {ui::RawInput{}, moved, ui::RawInput{}, ui::RawInput{}, ui::RawInput{}};
  script.host_state = {false, false, false, true, false};
  int asked = 0;
  // The counter goes up with each question, so the editor asks for a repaint on the third pass
  // alone.
  script.needs_repaint = [&] { return ++asked == 3; };
  script.on_wait = [this](int n) {
    if (n >= 5) stop_flag->store(true);
  };
  run();
  // Passes: first frame, an event, the editor's request, the host's state, idle.
  EXPECT_EQ(record.presents.size(), 4u);
  EXPECT_EQ(asked, 5);  // asked on every pass, also when a frame is due anyway
  // The context is synced for each drawn frame, not for each pass: five passes but four syncs.
  EXPECT_EQ(record.syncs, 4);
}

TEST_F(LoopTest, RepaintDeadlinesShapeTheWait) {
  struct Case {
    double delay;  // seconds the first frame asks for
    std::vector<nanoseconds> waits;
    std::size_t frames;
  };
  const Case cases[] = {
      // Within the budget: the rest of the budget, then the next pass draws.
      {0.005, {milliseconds(16), milliseconds(16), milliseconds(25)}, 2},
      // Longer than the budget: the time until the deadline.
      {0.020, {milliseconds(20), milliseconds(16), milliseconds(25)}, 2},
      // Longer than the idle wake: capped, and the next pass waits for the rest.
      {0.040, {milliseconds(25), milliseconds(15), milliseconds(16)}, 2},
  };
  for (const Case& c : cases) {
    // Resetting the script also clears on_wait, so run() installs the three-wait default again.
    // The clock is not reset, which does no harm as the waits depend on differences in time.
    record = {};
    script = {};
    bool first = true;
    // exchange makes the request on the first call alone. Asked for in every frame, the deadline
    // would keep causing new ones and the frame count would not stay at 2.
    script.draw = [&](ui::Ui& ui) {
      if (std::exchange(first, false)) ui.ctx().request_repaint_after(c.delay);
    };
    run();
    // For 0.040 the first wait is capped at 25 ms, leaving 40 - 25 = 15 ms for the second. The
    // deadline is then due, the third pass draws and waits the 16 ms budget.
    EXPECT_EQ(record.waits, c.waits) << c.delay;
    EXPECT_EQ(record.presents.size(), c.frames) << c.delay;
  }
}

TEST_F(LoopTest, APassLongerThanTheBudgetStartsTheNextAtOnce) {
  // The frame takes 20 ms of the 16 ms budget, so nothing is left to wait for.
  script.update_cost = milliseconds(20);
  script.on_wait = [this](int) { stop_flag->store(true); };
  run();
  // The second pass follows with no wait between them. It finds nothing to draw, so the one
  // recorded wait is its idle 25 ms, during which the test stops the loop.
  EXPECT_EQ(record.collects, 2);
  EXPECT_EQ(record.presents.size(), 1u);
  EXPECT_EQ(record.waits, std::vector<nanoseconds>{milliseconds(25)});
}

TEST_F(LoopTest, EveryWayOfEndingCallsOnExitOnce) {
  struct Case {
    const char* name;
    std::vector<RunnerMessage> queued;
    bool preset_stop, disconnect;
  };
  // In the first case a focus message, which would otherwise cause a frame, comes before the close
  // and a resize after it. Neither may lead to a present.
  const Case cases[] = {
      {"close mid-drain",
       {RunnerMessage::focus(false), RunnerMessage::close(), RunnerMessage::resize(7, 7)},
       false,
       false},
      {"stop flag", {}, true, false},
      {"disconnected", {}, false, true},
  };
  for (const Case& c : cases) {
    record = {};
    run(c.queued, 40, 30, 1.0f, c.preset_stop, c.disconnect);
    EXPECT_EQ(record.exits, 1) << c.name;
    EXPECT_TRUE(record.presents.empty()) << c.name;
    EXPECT_TRUE(record.waits.empty()) << c.name;
    // Readiness is reported even when the loop ends before its first frame, so whoever waits for
    // that message gets an answer.
    EXPECT_TRUE(ready) << c.name;
  }
}

TEST_F(LoopTest, LinksGoToTheEditorInOrderAndCopiesOnlyWhereAClipboardIs) {
  for (bool copy_path : {false, true}) {
    record = {};
    script = {};
    script.copy_path = copy_path;
    script.draw = [](ui::Ui& ui) {
      // The toolkit can run the drawing code more than once for a frame. Asking on the first pass
      // alone keeps each link and copy from being recorded twice.
      if (ui.ctx().current_pass_index() > 0) return;
      ui.ctx().open_url("https://a.example");
      ui.ctx().open_url("https://b.example");
      ui.ctx().copy_text("trace");
    };
    script.on_wait = [this](int) { stop_flag->store(true); };
    run();
    EXPECT_EQ(record.links, (std::vector<std::string>{"https://a.example", "https://b.example"}));
    EXPECT_EQ(record.copies,
              copy_path ? std::vector<std::string>{"trace"} : std::vector<std::string>{});
    // The editor can tell during its frame whether a copy would arrive. The list has one entry
    // because the loop stops at its first wait.
    EXPECT_EQ(record.reachable, std::vector<bool>{copy_path});
  }
}

// ---- the runner on a real thread ----

struct SharedRecord {
  // Written on the editor thread and read by the test, so access during a run takes the mutex.
  // Host, app and test share ownership, so it lives as long as its last user.
  std::mutex mutex;
  std::vector<std::string> presents;
  int exits = 0;
};

class ThreadHost final : public FrameSurfaceHost {
 public:
  explicit ThreadHost(std::shared_ptr<SharedRecord> r) : r_(std::move(r)) {}
  // Gives empty input each time, so after the first frame new ones come from messages.
  Input collect_input(ui::Context&) override { return {}; }
  void present(std::span<const std::uint32_t>, std::uint32_t w, std::uint32_t h) override {
    std::lock_guard lock(r_->mutex);
    r_->presents.push_back(std::to_string(w) + "x" + std::to_string(h));
  }
  void set_cursor(ui::CursorIcon) override {}
  // Really sleeps, unlike FakeHost, so these tests run in real time.
  bool wait(nanoseconds d) override {
    std::this_thread::sleep_for(d);
    return true;
  }

 private:
  std::shared_ptr<SharedRecord> r_;
};

class ThreadApp final : public FrameSurfaceApp {
 public:
  explicit ThreadApp(std::shared_ptr<SharedRecord> r) : r_(std::move(r)) {}
  void prepare_context(ui::Context&) override {}
  void sync_context(ui::Context&) override {}
  void update(ui::Ui&) override {}
  bool needs_repaint() override { return false; }
  void open_link(std::string_view) override {}
  void on_exit() override {
    std::lock_guard lock(r_->mutex);
    ++r_->exits;
  }

 private:
  std::shared_ptr<SharedRecord> r_;
};

TEST(FrameSurfaceRunner, RefusesUnusableSizesAndScalesBeforeStarting) {
  struct Case {
    std::uint32_t w, h;
    float scale;
    EditorStartError error;
  };
  // Zero and 8193 fail as widths. With 4097 on both sides each is well below 8193, yet the size,
  // 16,785,409 pixels, is refused too. NaN and infinity are refused here, although the running
  // loop tolerates a NaN scale message.
  const Case cases[] = {
      {0, 10, 1.0f, EditorStartError::InvalidSize},
      {8193, 10, 1.0f, EditorStartError::InvalidSize},
      {4097, 4097, 1.0f, EditorStartError::InvalidSize},
      {10, 10, std::nanf(""), EditorStartError::InvalidScale},
      {10, 10, std::numeric_limits<float>::infinity(), EditorStartError::InvalidScale},
  };
  for (const Case& c : cases) {
    auto r = std::make_shared<SharedRecord>();
    auto runner = FrameSurfaceRunner::start(std::make_unique<ThreadApp>(r),
                                            std::make_unique<ThreadHost>(r), c.w, c.h, c.scale);
    ASSERT_FALSE(runner);
    EXPECT_EQ(runner.error(), c.error);
    // A refused start must not reach the editor at all, so not even on_exit is called.
    EXPECT_EQ(r->exits, 0);
    EXPECT_TRUE(r->presents.empty());
  }
}

TEST(FrameSurfaceRunner, RunsOnItsThreadTakesValidMessagesAndStops) {
  auto r = std::make_shared<SharedRecord>();
  auto runner = FrameSurfaceRunner::start(std::make_unique<ThreadApp>(r),
                                          std::make_unique<ThreadHost>(r), 32, 16, 1.5f);
  ASSERT_TRUE(runner) << to_string(runner.error());
  EXPECT_TRUE(runner->running());
  // The runner filters sizes before they reach the loop. The loop itself would raise 0 to 1, so a
  // frame of 1x5 would show that this message got through.
  runner->send(RunnerMessage::resize(0, 5));     // dropped: outside the limits
  runner->send(RunnerMessage::resize(9000, 5));  // dropped
  runner->send(RunnerMessage::resize(20, 10));
  // Frames come from another thread at no fixed moment, so the test polls and gives up after five
  // seconds.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    {
      // The lock lives in its own block and is released before the sleep; held during it, it would
      // keep the editor thread from presenting.
      std::lock_guard lock(r->mutex);
      if (!r->presents.empty() && r->presents.back() == "20x10") break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), limit);
    std::this_thread::sleep_for(milliseconds(2));
  }
  runner->stop();
  EXPECT_FALSE(runner->running());
  runner->send(RunnerMessage::resize(30, 30));  // nothing after stop
  std::lock_guard lock(r->mutex);
  // Exactly one exit right after stop() shows that stop() returns after the editor has been told
  // to end.
  EXPECT_EQ(r->exits, 1);
  // 32x16 is allowed but not required, since the resize may arrive before the first frame is
  // drawn.
  for (const std::string& p : r->presents) EXPECT_TRUE(p == "32x16" || p == "20x10") << p;
}

// An editor whose frames wait until the test lets them go: the editor thread is stalled
// in its frame while the view keeps sending.
class StalledApp final : public FrameSurfaceApp {
 public:
  explicit StalledApp(std::shared_ptr<std::atomic<bool>> go) : go_(std::move(go)) {}
  void prepare_context(ui::Context&) override {}
  void sync_context(ui::Context&) override {}
  // Blocks the editor thread until go is set. The loop cannot look at its messages or its stop
  // flag meanwhile, so a test has to set go before it calls stop().
  void update(ui::Ui&) override {
    while (!go_->load()) std::this_thread::sleep_for(milliseconds(1));
  }
  bool needs_repaint() override { return false; }
  void open_link(std::string_view) override {}
  void on_exit() override {}

 private:
  std::shared_ptr<std::atomic<bool>> go_;
};

TEST(FrameSurfaceRunner, SizesSentWhileTheEditorIsStalledEndAtTheLastOne) {
  auto r = std::make_shared<SharedRecord>();
  auto go = std::make_shared<std::atomic<bool>>(false);
  auto runner = FrameSurfaceRunner::start(std::make_unique<StalledApp>(go),
                                          std::make_unique<ThreadHost>(r), 32, 16, 1.0f);
  ASSERT_TRUE(runner) << to_string(runner.error());
  // Far more than the channel holds; none of them waits for the stalled thread.
  for (std::uint32_t i = 1; i <= 20; ++i) runner->send(RunnerMessage::resize(40 + i, 20));
  // Sent after the sizes to show that a different kind of message does not push out the last size.
  runner->send(RunnerMessage::scale(2.0f));
  // Set on the thread that did the sending. Had any send waited for room in the channel, this line
  // would not be reached and the editor would stay stalled.
  go->store(true);
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    {
      std::lock_guard lock(r->mutex);
      // The last size is 40 + 20 = 60 wide. Sizes in between may or may not be presented; what
      // counts is that the latest frame ends at 60x20.
      if (!r->presents.empty() && r->presents.back() == "60x20") break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), limit) << "the last size never arrived";
    std::this_thread::sleep_for(milliseconds(2));
  }
  runner->stop();
}

}  // namespace
}  // namespace ostrel
