#include "shell/editor/embedded/editor_runner.h"

#include <algorithm>
#include <cmath>

#include "ostrel/hosting/clipboard.h"
#include "ostrel/hosting/external_link.h"
#include "raster/editor_surface.h"
#include "state/editor/drawing_context.h"

namespace tamblin::editor {

namespace {

using Clock = std::chrono::steady_clock;

std::uint32_t at_least_one(std::uint32_t v) {
  return std::max<std::uint32_t>(v, 1);
}

}  // namespace

float clamp_content_scale(float scale) noexcept {
  if (std::isnan(scale)) return raster::kMinHostScale;
  return std::clamp(scale, raster::kMinHostScale, raster::kMaxHostScale);
}

FrameResult render_frame(EditorApp& app, ui::Context& ctx, ostrel::EditorCanvas& canvas,
                         std::uint32_t width, std::uint32_t height, float scale, ui::RawInput raw) {
  width = at_least_one(width);
  height = at_least_one(height);
  scale = clamp_content_scale(scale);
  raw.pixels_per_point = scale;
  if (!raw.screen_rect)
    raw.screen_rect = ui::Rect{
        {0.0f, 0.0f}, {static_cast<float>(width) / scale, static_cast<float>(height) / scale}};
  ui::FrameOutput out =
      canvas.draw(ctx, std::move(raw), width, height, [&](ui::Ui& ui) { app.update(ui); });
  // A refused or unstartable link changes nothing in the editor.
  for (const ui::OpenUrl& link : out.platform.open_urls) (void)ostrel::open_external_link(link.url);
  return FrameResult{out.platform.cursor_icon,
                     ostrel::repaint_deadline(Clock::now(), out.platform.repaint_after),
                     std::move(out.platform.copied_text)};
}

// ----- window mode -----

struct X11Runner::State {
  std::unique_ptr<EditorApp> app;
  std::optional<ostrel::NativeChildWindow> window;
  ui::Context context;
  ostrel::EditorCanvas canvas;
  float scale = 1.0f;
  bool focused = true;
  bool frame_drawn = false;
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
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{ticking};

  auto input = window->take_input(scale);
  if (!input) return;
  const auto [width, height] = window->size();
  bool draw = !input->events.empty() || !frame_drawn || force_frame;
  if (deadline && Clock::now() >= *deadline) {
    deadline.reset();
    draw = true;
  }
  if (app->needs_repaint()) draw = true;
  if (!draw) return;

  app->sync_context(context);
  ostrel::set_clipboard_reachable(context, true);
  input->focused = focused;
  FrameResult result = render_frame(*app, context, canvas, width, height, scale, std::move(*input));
  frame_drawn = true;
  force_frame = false;
  deadline = result.repaint_deadline;
  (void)window->present(canvas.pixels());
  (void)window->set_cursor(result.cursor);
  if (result.copied_text) (void)window->set_clipboard_text(*result.copied_text);
}

std::expected<X11Runner, ostrel::ChildWindowError> X11Runner::start(
    ostrel::NativeParent parent, std::unique_ptr<EditorApp> app,
    std::shared_ptr<ostrel::HostRunLoop> run_loop, std::uint32_t width, std::uint32_t height,
    float scale) {
  auto state = std::make_shared<State>();
  state->app = std::move(app);
  prepare_drawing_context(state->context, initial_appearance_word());
  auto window = ostrel::NativeChildWindow::create(parent, at_least_one(width), at_least_one(height),
                                                  std::move(run_loop));
  if (!window) return std::unexpected(window.error());
  state->window.emplace(std::move(*window));
  state->scale = clamp_content_scale(scale);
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
    stop();
    state_ = std::move(other.state_);
  }
  return *this;
}

void X11Runner::send(const ostrel::RunnerMessage& message) {
  if (!state_ || !state_->window) return;
  State& s = *state_;
  switch (message.kind) {
    case ostrel::RunnerMessage::Kind::Resize:
      (void)s.window->resize(at_least_one(message.width), at_least_one(message.height));
      break;
    case ostrel::RunnerMessage::Kind::Scale:
      s.scale = clamp_content_scale(message.factor);
      break;
    case ostrel::RunnerMessage::Kind::Focus:
      s.focused = message.focused;
      break;
    case ostrel::RunnerMessage::Kind::Close:
      return;
  }
  s.last_view_event = Clock::now();
  s.force_frame = true;
}

void X11Runner::stop() {
  if (!state_) return;
  std::shared_ptr<State> state = std::move(state_);
  if (state->window) {
    (void)state->window->stop_timer();
    state->window.reset();
  }
  try {
    state->app->end_open_gesture();
  } catch (...) {
  }
}

std::uint64_t X11Runner::window_id() const {
  return state_ && state_->window ? state_->window->native_id() : 0;
}

std::span<const std::uint32_t> X11Runner::last_frame() const {
  if (!state_) return {};
  return state_->canvas.pixels();
}

// ----- either runner -----

void send_runner_message(EditorRunner& runner, const ostrel::RunnerMessage& message) {
  if (auto* window = std::get_if<X11Runner>(&runner)) window->send(message);
  if (auto* surface = std::get_if<ostrel::FrameSurfaceRunner>(&runner)) surface->send(message);
}

void stop_runner(EditorRunner& runner) {
  // A failure inside the editor thread was dropped when it was joined.
  if (auto* window = std::get_if<X11Runner>(&runner)) window->stop();
  if (auto* surface = std::get_if<ostrel::FrameSurfaceRunner>(&runner)) surface->stop();
  runner = std::monostate{};
}

}  // namespace tamblin::editor
