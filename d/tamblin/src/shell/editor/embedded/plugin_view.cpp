#include "shell/editor/embedded/plugin_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/editor_surface.h"
#include "shell/editor/embedded/editor_constructor.h"
#include "shell/editor/embedded/run_loop_bridge.h"
#include "shell/editor/embedded/surface_runner.h"
#include "vst3/abi/frame_surface.h"

namespace tamblin::editor {

using namespace vst3::abi;

namespace {

// Scale steps smaller than one float step at 1.0 are the same scale.
constexpr float kScaleEpsilon = 1.1920929e-7f;

std::uint32_t scaled(std::uint32_t logical, float scale) noexcept {
  const double v = std::round(static_cast<double>(logical) * scale);
  return static_cast<std::uint32_t>(std::clamp(v, 1.0, 4294967295.0));
}

// Side of a host rectangle, at least 1 (a reversed or empty one counts as 1).
std::uint32_t side(int32 from, int32 to) noexcept {
  const std::int64_t d = std::int64_t{to} - from;
  return static_cast<std::uint32_t>(std::max<std::int64_t>(d, 1));
}

// The edit timer: on the host's ui thread it delivers what the editor thread queued.
class RunLoopTimerHandler final : public ComObject<RunLoopTimerHandler, 1> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {ITimerHandler::iid, 0}};
  explicit RunLoopTimerHandler(std::shared_ptr<EditorHostLink> link)
      : ComObject({&kTable}), link_(std::move(link)) {}

  void onTimer() noexcept {
    try {
      link_->flush_edits();
    } catch (...) {
    }
  }

  static constexpr ITimerHandlerVtbl kTable{unknown_slots<0>(),
                                            entry<0, &RunLoopTimerHandler::onTimer>};

 private:
  ~RunLoopTimerHandler() = default;
  std::shared_ptr<EditorHostLink> link_;
};

}  // namespace

PluginView::PluginView(std::shared_ptr<EditorHostLink> link)
    : ComObject({&kViewTable, &kScaleTable}), host_link_(std::move(link)) {
  self_slot_->lock.with_lock_even_if_poisoned([&]() noexcept { self_slot_->view = this; });
}

PluginView::~PluginView() {
  stop_run_loop_timer();
  EditorRunner runner;
  runner_lock_.with_lock_even_if_poisoned([&]() noexcept { runner = std::move(runner_); });
  stop_runner(runner);
  try {
    host_link_->flush_edits();
  } catch (...) {
  }
  clear_mode();
  ComPtr<IPlugFrame> frame;
  frame_lock_.with_lock_even_if_poisoned([&]() noexcept { frame = std::move(frame_); });
  frame.reset();
  self_slot_->lock.with_lock_even_if_poisoned([&]() noexcept { self_slot_->view = nullptr; });
}

float PluginView::clamped_scale() const noexcept {
  return clamp_content_scale(content_scale_.load());
}

std::pair<std::uint32_t, std::uint32_t> PluginView::physical_size(float scale) noexcept {
  ViewGeometry g;
  (void)geometry_lock_.with_lock([&] { g = geometry_; });
  scale = clamp_content_scale(scale);
  return {scaled(g.width, scale), scaled(g.height, scale)};
}

ComPtr<IPlugFrame> PluginView::frame_copy() noexcept {
  ComPtr<IPlugFrame> frame;
  (void)frame_lock_.with_lock([&] { frame = frame_; });
  return frame;
}

void PluginView::clear_mode() noexcept {
  frame_surface_mode_.store(false);
  host_link_->detached();
}

void PluginView::send_to_runner(const ostrel::RunnerMessage& message) {
  (void)runner_lock_.with_lock([&] { send_runner_message(runner_, message); });
}

// ----- IPlugView -----

tresult PluginView::isPlatformTypeSupported(FIDString type) noexcept {
  if (type == nullptr) return kInvalidArgument;
  const bool supported =
#ifdef _WIN32
      std::strcmp(type, kPlatformTypeHWND) == 0 ||
#else
      std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ||
#endif
      std::strcmp(type, kPlatformTypeFrameSurface) == 0;
  return supported ? kResultOk : kResultFalse;
}

tresult PluginView::attached(void* parent, FIDString type) noexcept {
  if (parent == nullptr) return kInvalidArgument;
  if (isPlatformTypeSupported(type) != kResultOk) return kInvalidArgument;
  const bool frame_surface = std::strcmp(type, kPlatformTypeFrameSurface) == 0;
  return contain_failure(kResultFalse, [&] {
    const tresult result = attach(parent, frame_surface);
    if (result == kResultOk && frame_surface) start_run_loop_timer();
    return result;
  });
}

tresult PluginView::attach(void* parent, bool frame_surface) {
  tresult result = kResultFalse;
  const bool ran = runner_lock_.with_lock([&] {
    if (!std::holds_alternative<std::monostate>(runner_)) return;
    host_link_->attached(frame_surface);
    frame_surface_mode_.store(frame_surface);
    const float scale = clamped_scale();
    const auto [width, height] = physical_size(scale);
    const EditorConstructor construct = editor_constructor();

    if (frame_surface) {
      if (!usable_frame_surface(parent)) {
        clear_mode();
        result = kInvalidArgument;
        return;
      }
      FrameSurfaceDescriptor descriptor;
      std::memcpy(&descriptor, parent, sizeof descriptor);
      if (construct == nullptr) {
        clear_mode();
        return;
      }
      auto runner = start_surface_runner(descriptor, construct(host_link_), host_link_->revision(),
                                         width, height, scale);
      if (!runner) {
        clear_mode();
        return;
      }
      runner_.emplace<ostrel::FrameSurfaceRunner>(std::move(*runner));
      result = kResultOk;
      return;
    }

    // Window mode: the editor's timer and X connection need the frame's run loop.
    ComPtr<IPlugFrame> frame = frame_copy();
    auto run_loop = frame.query<IRunLoop>();  // no frame: kInvalidArgument
    if (!run_loop || construct == nullptr) {
      clear_mode();
      return;
    }
    auto runner = X11Runner::start(
        static_cast<ostrel::NativeParent>(reinterpret_cast<std::uintptr_t>(parent)),
        construct(host_link_), make_run_loop_bridge(std::move(*run_loop)), width, height, scale);
    if (!runner) {
      clear_mode();
      return;
    }
    runner_.emplace<X11Runner>(std::move(*runner));
    result = kResultOk;
  });
  return ran ? result : kResultFalse;
}

tresult PluginView::removed() noexcept {
  stop_run_loop_timer();
  return contain_failure(kResultFalse, [&] {
    EditorRunner runner;
    if (!runner_lock_.with_lock([&] { runner = std::exchange(runner_, std::monostate{}); }))
      return kResultFalse;
    stop_runner(runner);
    host_link_->flush_edits();
    clear_mode();
    ComPtr<IPlugFrame> frame;
    frame_lock_.with_lock_even_if_poisoned([&]() noexcept { frame = std::move(frame_); });
    return kResultOk;
  });
}

// Input reaches the editor through its window or the frame surface.
tresult PluginView::onWheel(float) noexcept {
  return kResultFalse;
}
tresult PluginView::onKeyDown(char16, int16, int16) noexcept {
  return kResultFalse;
}
tresult PluginView::onKeyUp(char16, int16, int16) noexcept {
  return kResultFalse;
}

tresult PluginView::getSize(ViewRect* rect) noexcept {
  if (rect == nullptr) return kInvalidArgument;
  const auto [width, height] = physical_size(content_scale_.load());
  *rect = ViewRect{0, 0, static_cast<int32>(std::min<std::uint32_t>(width, INT32_MAX)),
                   static_cast<int32>(std::min<std::uint32_t>(height, INT32_MAX))};
  return kResultOk;
}

tresult PluginView::onSize(ViewRect* rect) noexcept {
  if (rect == nullptr) return kInvalidArgument;
  const std::uint32_t width = side(rect->left, rect->right);
  const std::uint32_t height = side(rect->top, rect->bottom);
  return contain_failure(kResultFalse, [&] {
    const float scale = clamped_scale();
    (void)geometry_lock_.with_lock([&] {
      geometry_.width = std::max<std::uint32_t>(
          1, static_cast<std::uint32_t>(std::lround(static_cast<double>(width) / scale)));
      geometry_.height = std::max<std::uint32_t>(
          1, static_cast<std::uint32_t>(std::lround(static_cast<double>(height) / scale)));
    });
    send_to_runner(ostrel::RunnerMessage::resize(width, height));
    host_link_->flush_edits();
    return kResultOk;
  });
}

tresult PluginView::onFocus(TBool state) noexcept {
  return contain_failure(kResultFalse, [&] {
    send_to_runner(ostrel::RunnerMessage::focus(state != 0));
    host_link_->flush_edits();
    return kResultOk;
  });
}

tresult PluginView::setFrame(IPlugFrame* frame) noexcept {
  stop_run_loop_timer();
  return contain_failure(kResultFalse, [&] {
    auto incoming = ComPtr<IPlugFrame>::share(frame);
    ComPtr<IPlugFrame> previous;
    // Poisoned: `incoming` gives its reference back when it goes out of scope.
    if (!frame_lock_.with_lock([&] { previous = std::exchange(frame_, std::move(incoming)); }))
      return kResultFalse;
    previous.reset();
    if (host_link_->frame_surface_mode()) start_run_loop_timer();
    return kResultOk;
  });
}

tresult PluginView::canResize() noexcept {
  return kResultTrue;
}

tresult PluginView::checkSizeConstraint(ViewRect* rect) noexcept {
  if (rect == nullptr) return kInvalidArgument;
  const float scale = clamped_scale();
  const auto min_width = static_cast<std::int64_t>(kViewMinWidth * scale);
  const auto min_height = static_cast<std::int64_t>(kViewMinHeight * scale);
  if (std::int64_t{rect->right} - rect->left < min_width)
    rect->right = static_cast<int32>(std::min<std::int64_t>(rect->left + min_width, INT32_MAX));
  if (std::int64_t{rect->bottom} - rect->top < min_height)
    rect->bottom = static_cast<int32>(std::min<std::int64_t>(rect->top + min_height, INT32_MAX));
  return kResultOk;
}

// ----- IPlugViewContentScaleSupport -----

tresult PluginView::setContentScaleFactor(float factor) noexcept {
  if (!std::isfinite(factor) || factor < raster::kMinHostScale || factor > raster::kMaxHostScale)
    return kInvalidArgument;
  return contain_failure(kResultFalse, [&] {
    const float old = content_scale_.exchange(factor);
    send_to_runner(ostrel::RunnerMessage::scale(factor));
    if (std::fabs(clamp_content_scale(old) - clamp_content_scale(factor)) > kScaleEpsilon) {
      ComPtr<IPlugFrame> frame = frame_copy();
      bool self = false;
      (void)self_slot_->lock.with_lock([&] { self = self_slot_->view == this; });
      if (frame && self) {
        const auto [width, height] = physical_size(factor);
        ViewRect rect{0, 0, static_cast<int32>(std::min<std::uint32_t>(width, INT32_MAX)),
                      static_cast<int32>(std::min<std::uint32_t>(height, INT32_MAX))};
        (void)frame->resizeView(face_as<IPlugView, 0>(), &rect);
      }
    }
    host_link_->flush_edits();
    return kResultOk;
  });
}

// ----- the edit timer -----

void PluginView::start_run_loop_timer() {
  stop_run_loop_timer();
  ComPtr<IPlugFrame> frame = frame_copy();
  if (!frame) return;
  auto run_loop = frame.query<IRunLoop>();
  if (!run_loop) return;
  auto handler = ComPtr<ITimerHandler>::adopt(
      (new RunLoopTimerHandler(host_link_))->face_as<ITimerHandler, 0>());
  if ((*run_loop)->registerTimer(handler.get(), kEditTimerMs) != kResultOk) return;
  std::optional<RunLoopTimer> previous;
  (void)timer_lock_.with_lock([&] {
    previous = std::exchange(run_loop_timer_, RunLoopTimer{std::move(*run_loop), handler});
  });
  if (previous) (void)previous->run_loop->unregisterTimer(previous->handler.get());
}

void PluginView::stop_run_loop_timer() noexcept {
  std::optional<RunLoopTimer> timer;
  timer_lock_.with_lock_even_if_poisoned(
      [&]() noexcept { timer = std::exchange(run_loop_timer_, std::nullopt); });
  if (timer) (void)timer->run_loop->unregisterTimer(timer->handler.get());
}

// ----- tests -----

std::uint64_t PluginView::child_window() noexcept {
  std::uint64_t id = 0;
  (void)runner_lock_.with_lock([&] {
    if (auto* window = std::get_if<X11Runner>(&runner_)) id = window->window_id();
  });
  return id;
}

std::vector<std::uint32_t> PluginView::child_frame() {
  std::vector<std::uint32_t> frame;
  (void)runner_lock_.with_lock([&] {
    if (auto* window = std::get_if<X11Runner>(&runner_)) {
      const auto pixels = window->last_frame();
      frame.assign(pixels.begin(), pixels.end());
    }
  });
  return frame;
}

// ----- tables -----

const IPlugViewVtbl PluginView::kViewTable{unknown_slots<0>(),
                                           entry<0, &PluginView::isPlatformTypeSupported>,
                                           entry<0, &PluginView::attached>,
                                           entry<0, &PluginView::removed>,
                                           entry<0, &PluginView::onWheel>,
                                           entry<0, &PluginView::onKeyDown>,
                                           entry<0, &PluginView::onKeyUp>,
                                           entry<0, &PluginView::getSize>,
                                           entry<0, &PluginView::onSize>,
                                           entry<0, &PluginView::onFocus>,
                                           entry<0, &PluginView::setFrame>,
                                           entry<0, &PluginView::canResize>,
                                           entry<0, &PluginView::checkSizeConstraint>};

const IPlugViewContentScaleSupportVtbl PluginView::kScaleTable{
    unknown_slots<1>(), entry<1, &PluginView::setContentScaleFactor>};

IPlugView* create_plugin_view(std::shared_ptr<EditorHostLink> link) {
  return (new PluginView(std::move(link)))->face_as<IPlugView, 0>();
}

}  // namespace tamblin::editor
