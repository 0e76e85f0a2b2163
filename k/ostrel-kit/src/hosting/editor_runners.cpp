/*
 * Runs an editor inside a native child window, driven by a timer on the host's run loop, and
 * forwards messages and stops to whichever runner kind an EditorRunner holds. Each tick takes the
 * window's input, decides whether a frame is due, draws it through the canvas and hands pixels,
 * cursor and copied text back to the window. Messages from the view only change the shared State;
 * the next tick acts on them. Stopping closes the window before the app is told to exit.
 */
#include "ostrel/hosting/editor_runners.h"

#include <algorithm>
#include <cmath>

#include "ostrel/hosting/clipboard.h"
#include "raster/editor_surface.h"

namespace ostrel {

namespace {

using Clock = std::chrono::steady_clock;

std::uint32_t at_least_one(std::uint32_t v) {
  return std::max<std::uint32_t>(v, 1);
}

// How long a paste waits for the clipboard's owner to answer; a program that answers
// later has its text dropped rather than typed into a field the user has left.
constexpr std::chrono::milliseconds kPasteWait{500};

// Ctrl+V pressed (no Alt, no Shift): the frame asks for the clipboard's text.
bool asks_for_paste(const std::vector<ui::Event>& events) {
  return std::any_of(events.begin(), events.end(), [](const ui::Event& e) {
    return e.kind == ui::EventKind::key && e.pressed && e.key == ui::Key::v &&
           e.modifiers.command_held() && !e.modifiers.alt && !e.modifiers.shift;
  });
}

}  // namespace

float clamp_content_scale(float scale) noexcept {
  // std::clamp would hand NaN back unchanged, since its comparisons with NaN are false.
  if (std::isnan(scale)) return raster::kMinHostScale;
  return std::clamp(scale, raster::kMinHostScale, raster::kMaxHostScale);
}

EditorFrameResult draw_editor_frame(ui::Context& ctx, EditorCanvas& canvas, std::uint32_t width,
                                    std::uint32_t height, float scale, ui::RawInput raw,
                                    const std::function<void(ui::Ui&)>& update) {
  width = at_least_one(width);
  height = at_least_one(height);
  // Clamped before the division below: 800 by 600 pixels at scale 2 make a screen of 400 by 300
  // points.
  scale = clamp_content_scale(scale);
  raw.pixels_per_point = scale;
  // A rectangle the caller has set is kept, as in window mode, where take_input fills it in.
  if (!raw.screen_rect)
    raw.screen_rect = ui::Rect{
        {0.0f, 0.0f}, {static_cast<float>(width) / scale, static_cast<float>(height) / scale}};
  ui::FrameOutput out = canvas.draw(ctx, std::move(raw), width, height, update);
  // The deadline counts from after the draw, so drawing time does not shorten `repaint_after`.
  EditorFrameResult result{out.platform.cursor_icon,
                           repaint_deadline(Clock::now(), out.platform.repaint_after),
                           std::move(out.platform.copied_text),
                           {}};
  for (ui::OpenUrl& link : out.platform.open_urls) result.links.push_back(std::move(link.url));
  return result;
}

// ----- window mode -----

struct X11Runner::State {
  // Declared first and so destroyed last, after the context and canvas that its update worked
  // with.
  std::unique_ptr<FrameSurfaceApp> app;
  std::optional<NativeChildWindow> window;
  ui::Context context;
  EditorCanvas canvas;
  float scale = 1.0f;
  bool focused = true;
  bool frame_drawn = false;
  // Set by `send`, so that a changed size, scale or focus is drawn even without an input event.
  bool force_frame = false;
  bool ticking = false;
  Clock::time_point started = Clock::now();
  Clock::time_point last_view_event = started;
  std::optional<Clock::time_point> deadline;

  void tick();
};

void X11Runner::State::tick() {
  // The host may run its loop from inside a call the tick makes.
  if (ticking || !window) return;
  ticking = true;
  // Clears the flag on every way out, a throw included; left set, it would turn all later ticks
  // away.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{ticking};

  // This also advances a pending paste, so it has to come before take_paste_result. A failure
  // skips the whole tick.
  auto input = window->take_input(scale);
  if (!input) return;
  // The clipboard's answer comes a tick or more after the request; it reaches the
  // toolkit as a paste event, which the focused text field inserts.
  if (auto pasted = window->take_paste_result(); pasted && *pasted && !(*pasted)->empty()) {
    ui::Event paste = ui::Event::of(ui::EventKind::paste);
    paste.text = std::move(**pasted);
    input->events.push_back(std::move(paste));
  }
  // The conversion is requested by take_input on a later tick. Pressing Ctrl+V again meanwhile
  // only moves the deadline.
  if (asks_for_paste(input->events)) window->request_paste(Clock::now() + kPasteWait);
  const auto [width, height] = window->size();
  bool draw = !input->events.empty() || !frame_drawn || force_frame;
  // A passed deadline is used up here; the frame it causes sets the next one, if any.
  if (deadline && Clock::now() >= *deadline) {
    deadline.reset();
    draw = true;
  }
  if (app->needs_repaint()) draw = true;
  if (!draw) return;

  app->sync_context(context);
  set_clipboard_reachable(context, true);
  // Replaces the focus the window reported with that of the last Focus message, or true before the
  // first.
  input->focused = focused;
  EditorFrameResult result =
      draw_editor_frame(context, canvas, width, height, scale, std::move(*input),
                        [this](ui::Ui& ui) { app->update(ui); });
  // A refused or unstartable link changes nothing in the editor.
  for (const std::string& link : result.links) app->open_link(link);
  // Changed only after the draw, so that a throw leaves a first or forced frame still due.
  frame_drawn = true;
  force_frame = false;
  deadline = result.repaint_deadline;
  (void)window->present(canvas.pixels());
  (void)window->set_cursor(result.cursor);
  if (result.copied_text) (void)window->set_clipboard_text(*result.copied_text);
}

std::expected<X11Runner, ChildWindowError> X11Runner::start(NativeParent parent,
                                                            std::unique_ptr<FrameSurfaceApp> app,
                                                            std::shared_ptr<HostRunLoop> run_loop,
                                                            std::uint32_t width,
                                                            std::uint32_t height, float scale) {
  auto state = std::make_shared<State>();
  state->app = std::move(app);
  state->app->prepare_context(state->context);
  auto window = NativeChildWindow::create(parent, at_least_one(width), at_least_one(height),
                                          std::move(run_loop));
  if (!window) return std::unexpected(window.error());
  state->window.emplace(std::move(*window));
  state->scale = clamp_content_scale(scale);
  // The State owns the window, which holds the tick callback, so a shared pointer in there would
  // keep both alive in a cycle. The lock inside the callback keeps the State alive until its tick
  // returns, even if `stop` runs meanwhile.
  std::weak_ptr<State> weak = state;
  if (auto timer = state->window->start_timer(kEditorTickPeriod,
                                              [weak] {
                                                if (auto s = weak.lock()) s->tick();
                                              });
      !timer) {
    state->window.reset();
    return std::unexpected(timer.error());
  }
  return X11Runner(std::move(state));
}

X11Runner& X11Runner::operator=(X11Runner&& other) noexcept {
  if (this != &other) {
    // The runner's present window and app are shut down before the other's state is taken over.
    stop();
    state_ = std::move(other.state_);
  }
  return *this;
}

void X11Runner::send(const RunnerMessage& message) {
  if (!state_ || !state_->window) return;
  State& s = *state_;
  switch (message.kind) {
    case RunnerMessage::Kind::Resize:
      (void)s.window->resize(at_least_one(message.width), at_least_one(message.height));
      break;
    case RunnerMessage::Kind::Scale:
      // An unusable factor is clamped here, whereas FrameSurfaceRunner::send drops a non-finite
      // one.
      s.scale = clamp_content_scale(message.factor);
      break;
    case RunnerMessage::Kind::Focus:
      s.focused = message.focused;
      break;
    case RunnerMessage::Kind::Close:
      // Close neither ends the runner nor forces a frame; shutdown goes through `stop`.
      return;
  }
  s.last_view_event = Clock::now();
  s.force_frame = true;
}

void X11Runner::stop() {
  if (!state_) return;
  // Moved out first, so that a second or nested call returns at once, while this local keeps the
  // State alive until on_exit has returned.
  std::shared_ptr<State> state = std::move(state_);
  if (state->window) {
    (void)state->window->stop_timer();
    state->window.reset();
  }
  // Exceptions must not leave here, because the noexcept move assignment calls this function.
  try {
    state->app->on_exit();
  } catch (...) {
  }
}

std::uint64_t X11Runner::window_id() const {
  return state_ && state_->window ? state_->window->native_id() : 0;
}

// The span points into the canvas: a later draw may invalidate it, and so does `stop` once the
// State is gone.
std::span<const std::uint32_t> X11Runner::last_frame() const {
  if (!state_) return {};
  return state_->canvas.pixels();
}

// ----- either runner -----

void send_runner_message(EditorRunner& runner, const RunnerMessage& message) {
  if (auto* window = std::get_if<X11Runner>(&runner)) window->send(message);
  if (auto* surface = std::get_if<FrameSurfaceRunner>(&runner)) surface->send(message);
}

void stop_runner(EditorRunner& runner) {
  // A failure inside the editor thread was dropped when it was joined.
  if (auto* window = std::get_if<X11Runner>(&runner)) window->stop();
  if (auto* surface = std::get_if<FrameSurfaceRunner>(&runner)) surface->stop();
  // With the variant emptied, later messages and a second stop do nothing.
  runner = std::monostate{};
}

}  // namespace ostrel
