/*
 * Runs an editor on a thread of its own that draws into memory and gives the frames to a host
 * object. FrameSurfaceRunner is the view's handle: it starts the thread, waits until set-up has
 * been reported, sends messages and finally joins. Each pass of the loop drains messages, collects
 * input, draws if something calls for it and then waits. The two sides share a stop flag, a
 * bounded channel and a store of the latest values, so a full channel loses neither a stop nor the
 * newest size, scale or focus.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "base/thread_name.h"
#include "ostrel/hosting/clipboard.h"
#include "ostrel/hosting/editor_canvas.h"
#include "ostrel/hosting/frame_surface.h"
#include "ostrel/hosting/native_child_window.h"
#include "raster/editor_surface.h"

namespace ostrel {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::nanoseconds;

constexpr nanoseconds kFrameBudget{16'000'000};
// The longest single wait asked of the host, so messages and needs_repaint are still polled about
// 40 times a second when idle.
constexpr nanoseconds kIdleWake{25'000'000};

// Used when no clock is passed in, as by FrameSurfaceRunner::start.
class SteadyClock final : public EditorClock {
 public:
  Clock::time_point now() override { return Clock::now(); }
};

std::uint32_t at_least_one(std::uint32_t v) {
  return std::max<std::uint32_t>(v, 1);
}

// NaN gives 0.5: no Scale message can leave the loop without a usable scale.
float clamp_scale(float scale) {
  if (std::isnan(scale)) return raster::kMinHostScale;
  return std::clamp(scale, raster::kMinHostScale, raster::kMaxHostScale);
}

// Used by the loop's thread alone, so it needs no lock. Width and height stay at least 1 and the
// scale stays within the host limits, which the divisions by it rely on.
struct LoopState {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  float scale = 1.0f;
  bool focused = true;
  bool frame_drawn = false;
  // The repaint deadline (a flag beside the instant: GCC misreads an optional here).
  bool has_deadline = false;
  // Meaningful only while `has_deadline` is true.
  Clock::time_point deadline{};

  void set_deadline(std::optional<Clock::time_point> at) {
    has_deadline = at.has_value();
    deadline = at.value_or(Clock::time_point{});
  }
};

// A Resize, Scale or Focus taken into the loop's state; false for Close.
bool apply_message(const RunnerMessage& message, LoopState& state) {
  switch (message.kind) {
    case RunnerMessage::Kind::Resize:
      state.width = at_least_one(message.width);
      state.height = at_least_one(message.height);
      return true;
    case RunnerMessage::Kind::Scale:
      state.scale = clamp_scale(message.factor);
      return true;
    case RunnerMessage::Kind::Focus:
      state.focused = message.focused;
      return true;
    case RunnerMessage::Kind::Close:
      break;
  }
  return false;
}

// Stops on Close, on a disconnected channel and on the stop flag (read before every
// receive); false when the loop must end. The latest-value slot comes last: it holds
// the newest of what the channel may have dropped or still carries.
bool drain_messages(base::Receiver<RunnerMessage>& messages, const std::atomic<bool>& stop,
                    LoopState& state, EditorClock& clock, RunnerLatest* latest) {
  for (;;) {
    if (stop.load()) return false;
    auto message = messages.try_recv();
    if (!message) {
      if (message.error() != base::TryRecvError::Empty) return false;
      break;
    }
    if (!apply_message(*message, state)) return false;
    // A deadline of now makes this same pass draw with the new values.
    state.set_deadline(clock.now());
  }
  // If a full channel kept width 400 but refused 500, the slot is applied over it and the loop
  // ends up at 500.
  if (latest != nullptr &&
      latest->take([&](const RunnerMessage& m) { (void)apply_message(m, state); }))
    state.set_deadline(clock.now());
  return true;
}

}  // namespace

void run_frame_surface_editor(base::Receiver<RunnerMessage> messages, base::Sender<bool> ready,
                              std::unique_ptr<FrameSurfaceHost> host,
                              std::unique_ptr<FrameSurfaceApp> app,
                              std::shared_ptr<std::atomic<bool>> stop, std::uint32_t width,
                              std::uint32_t height, float scale, std::shared_ptr<EditorClock> clock,
                              std::shared_ptr<RunnerLatest> latest) {
  if (!clock) clock = std::make_shared<SteadyClock>();
  LoopState state;
  state.width = at_least_one(width);
  state.height = at_least_one(height);
  state.scale = clamp_scale(scale);
  {
    // Released in this order when the loop ends: raster state and pixels, host and
    // context first; the app (owned by the caller's unique_ptr) outlives them all.
    auto context = std::make_unique<ui::Context>();
    // Runs before `ready` is sent: a throw here drops the sender unsent, and `start` reports
    // SetupFailed.
    app->prepare_context(*context);
    auto canvas = std::make_unique<EditorCanvas>();
    const Clock::time_point start = clock->now();
    state.set_deadline(start);
    (void)ready.try_send(true);

    while (!stop->load()) {
      const Clock::time_point pass_start = clock->now();
      if (!drain_messages(messages, *stop, state, *clock, latest.get())) break;
      // Read again so that a stop which arrived during the drain skips the calls to host and app.
      if (stop->load()) break;

      FrameSurfaceHost::Input input = host->collect_input(*context);
      bool deadline_passed = false;
      if (state.has_deadline && clock->now() >= state.deadline) {
        state.has_deadline = false;
        deadline_passed = true;
      }
      // Called outside the condition below, whose short-circuit would otherwise skip the app on
      // some passes.
      const bool wanted = app->needs_repaint();
      const bool draw = wanted || input.host_state || !input.raw.events.empty() ||
                        deadline_passed || !state.frame_drawn;
      if (draw) {
        app->sync_context(*context);
        state.frame_drawn = true;
        ui::RawInput& raw = input.raw;
        const ui::Rect screen{{0.0f, 0.0f},
                              {static_cast<float>(state.width) / state.scale,
                               static_cast<float>(state.height) / state.scale}};
        raw.time = std::chrono::duration<double>(clock->now() - start).count();
        raw.focused = state.focused;
        // A rectangle from the host wins over the one computed from size and scale.
        if (!raw.screen_rect) raw.screen_rect = screen;
        raw.pixels_per_point = state.scale;
        // Kit controls confirm a copy only when the host can place it on a clipboard.
        const bool can_copy = host->can_copy_text();
        set_clipboard_reachable(*context, can_copy);
        ui::FrameOutput out = canvas->draw(*context, std::move(raw), state.width, state.height,
                                           [&](ui::Ui& ui) { app->update(ui); });

        for (const ui::OpenUrl& link : out.platform.open_urls) app->open_link(link.url);
        if (out.platform.copied_text && can_copy) host->copy_text(*out.platform.copied_text);
        // The next draw writes over these pixels, so a host that needs them longer has to copy
        // them.
        host->present(canvas->pixels(), state.width, state.height);
        host->set_cursor(out.platform.cursor_icon);
        // Counted from after the frame was presented; no deadline clears the old one.
        state.set_deadline(repaint_deadline(clock->now(), out.platform.repaint_after));
      }
      if (stop->load()) break;

      const Clock::time_point now = clock->now();
      // Only for use while a deadline is set. One already past gives zero, not a negative wait.
      const auto until_deadline = [&] { return std::max(nanoseconds(0), state.deadline - now); };
      nanoseconds wait;
      if (draw) {
        // After a pass of 6 ms this is 10 ms. A deadline 3 ms away leaves it at 10, which caps the
        // frame rate; one 12 ms away makes it 12, and one 100 ms away makes it 25.
        wait = std::max(nanoseconds(0), kFrameBudget - (now - pass_start));
        if (state.has_deadline && until_deadline() > wait)
          wait = std::min(until_deadline(), kIdleWake);
      } else {
        wait = state.has_deadline ? std::min(until_deadline(), kIdleWake) : kIdleWake;
      }
      if (wait > nanoseconds(0)) (void)host->wait(wait);
    }

    // Called while context, canvas and host still exist, so the app can finish its work with them.
    app->on_exit();
    canvas.reset();
    // Needs an explicit reset: as a parameter, the host would otherwise outlive the context, which
    // is a local of this block.
    host.reset();
    context.reset();
  }
  ready.reset();
  stop.reset();
  latest.reset();
  messages.reset();
  app.reset();
}

// Called from the view's side while the loop may be taking values, hence the lock. Each kind has
// one slot that a newer message overwrites; Close has none, as the stop flag carries it.
void RunnerLatest::offer(const RunnerMessage& message) {
  const std::lock_guard lock(mutex_);
  switch (message.kind) {
    case RunnerMessage::Kind::Resize:
      size_ = message;
      break;
    case RunnerMessage::Kind::Scale:
      scale_ = message;
      break;
    case RunnerMessage::Kind::Focus:
      focus_ = message;
      break;
    case RunnerMessage::Kind::Close:
      break;
  }
}

std::string_view to_string(EditorStartError error) {
  switch (error) {
    case EditorStartError::InvalidSize:
      return "the editor size is out of range";
    case EditorStartError::InvalidScale:
      return "the editor scale is not finite";
    case EditorStartError::ThreadFailed:
      return "the editor thread could not be started";
    case EditorStartError::SetupFailed:
      return "the editor thread failed during set-up";
  }
  return "the editor could not start";
}

namespace {

bool runner_size_ok(std::uint32_t width, std::uint32_t height) {
  // The shared limit check accepts zero, so the lower bound is tested here.
  return width >= 1 && height >= 1 && child_size_within_limits(width, height);
}

}  // namespace

std::expected<FrameSurfaceRunner, EditorStartError> FrameSurfaceRunner::start(
    std::unique_ptr<FrameSurfaceApp> app, std::unique_ptr<FrameSurfaceHost> host,
    std::uint32_t width, std::uint32_t height, float scale, std::string_view thread_name) {
  if (!runner_size_ok(width, height)) return std::unexpected(EditorStartError::InvalidSize);
  // Only NaN and infinity are refused; a finite scale out of range is clamped by the loop.
  if (!std::isfinite(scale)) return std::unexpected(EditorStartError::InvalidScale);
  auto [message_sender, message_receiver] =
      base::make_bounded_channel<RunnerMessage>(kRunnerChannelCapacity);
  auto [ready_sender, ready_receiver] = base::make_bounded_channel<bool>(1);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto latest = std::make_shared<RunnerLatest>();
  FrameSurfaceRunner runner;
  try {
    runner.thread_ =
        std::thread([messages = std::move(message_receiver), ready = std::move(ready_sender),
                     host = std::move(host), app = std::move(app), stop, latest, width, height,
                     scale, name = std::string(thread_name)]() mutable {
          base::set_current_thread_name(name);
          // A failure inside the thread ends it; nothing of it crosses to the view.
          try {
            run_frame_surface_editor(std::move(messages), std::move(ready), std::move(host),
                                     std::move(app), std::move(stop), width, height, scale, nullptr,
                                     std::move(latest));
          } catch (...) {
          }
        });
  } catch (...) {
    // App and host were moved into the closure and are destroyed with it, so the caller does not
    // get them back.
    return std::unexpected(EditorStartError::ThreadFailed);
  }
  runner.messages_ = std::move(message_sender);
  runner.latest_ = std::move(latest);
  runner.stop_ = stop;
  // Blocks until the thread reports readiness or ends without doing so.
  const auto answer = ready_receiver.recv();
  if (!answer || !*answer) {
    stop->store(true);
    runner.messages_.reset();
    // Joined before returning, so the thread has released app and host by the time the caller sees
    // the error.
    runner.thread_.join();
    return std::unexpected(EditorStartError::SetupFailed);
  }
  return runner;
}

FrameSurfaceRunner& FrameSurfaceRunner::operator=(FrameSurfaceRunner&& other) noexcept {
  if (this != &other) {
    // Assigning to a std::thread that is still joinable would terminate the program, so the
    // running editor is stopped first.
    stop();
    messages_ = std::move(other.messages_);
    latest_ = std::move(other.latest_);
    stop_ = std::move(other.stop_);
    thread_ = std::move(other.thread_);
  }
  return *this;
}

void FrameSurfaceRunner::send(RunnerMessage message) {
  if (!thread_.joinable() || !stop_) return;
  switch (message.kind) {
    case RunnerMessage::Kind::Resize:
      // A refused size is dropped, and the editor keeps its last one.
      if (!runner_size_ok(message.width, message.height)) return;
      break;
    case RunnerMessage::Kind::Scale:
      if (!std::isfinite(message.factor)) return;
      break;
    case RunnerMessage::Kind::Close:
      // The flag ends the loop even if the channel is full and refuses the message.
      stop_->store(true);
      break;
    case RunnerMessage::Kind::Focus:
      break;
  }
  // Stored before the send, whose result is ignored: the value gets through even when the channel
  // has no room.
  if (latest_ && message.kind != RunnerMessage::Kind::Close) latest_->offer(message);
  (void)messages_.try_send(message);
}

void FrameSurfaceRunner::stop() {
  if (!thread_.joinable()) return;
  stop_->store(true);
  (void)messages_.try_send(RunnerMessage::close());
  messages_.reset();
  // Waits until the app's on_exit and the releases are done. A thread cannot join itself, so app
  // and host must not call this from the editor thread.
  thread_.join();
  stop_.reset();
  latest_.reset();
}

}  // namespace ostrel
