#include "ostrel/hosting/plugin_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ostrel/hosting/vst3_run_loop.h"
#include "raster/editor_surface.h"
#include "vst3/abi/frame_surface.h"

namespace ostrel {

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
class EditTimerHandler final : public ComObject<EditTimerHandler, 1> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {ITimerHandler::iid, 0}};
  explicit EditTimerHandler(std::shared_ptr<PluginViewLink> link)
      : ComObject({&kTable}), link_(std::move(link)) {}

  void onTimer() noexcept {
    try {
      link_->flush_edits();
    } catch (...) {
    }
  }

  static constexpr ITimerHandlerVtbl kTable{unknown_slots<0>(),
                                            entry<0, &EditTimerHandler::onTimer>};

 private:
  ~EditTimerHandler() = default;
  std::shared_ptr<PluginViewLink> link_;
};

}  // namespace

PluginView::PluginView(std::shared_ptr<PluginViewLink> link, PluginViewSizes sizes,
                       SurfaceInputRules input_rules)
    : ComObject({&kViewTable, &kScaleTable}),
      link_(std::move(link)),
      sizes_(sizes),
      input_rules_(input_rules),
      geometry_{std::max<std::uint32_t>(sizes.width, 1), std::max<std::uint32_t>(sizes.height, 1)} {
  self_slot_->lock.with_lock_even_if_poisoned([&]() noexcept { self_slot_->view = this; });
}

PluginView::~PluginView() {
  stop_run_loop_timer();
  EditorRunner runner;
  runner_lock_.with_lock_even_if_poisoned([&]() noexcept { runner = std::move(runner_); });
  stop_runner(runner);
  try {
    link_->flush_edits();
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
  // A poisoned size lock leaves the size of a fresh view.
  ViewGeometry g{std::max<std::uint32_t>(sizes_.width, 1),
                 std::max<std::uint32_t>(sizes_.height, 1)};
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
  link_->detached();
}

void PluginView::send_to_runner(const RunnerMessage& message) {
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
  // The slot is reserved under the lock and filled under it again; the host calls in
  // between (the frame's run loop, timer and descriptor registrations, the editor's
  // start) run with no view lock held, so a host that calls back into the view finds it
  // attaching and cannot deadlock it.
  bool reserved = false;
  if (!runner_lock_.with_lock([&] {
        if (!std::holds_alternative<std::monostate>(runner_) || attaching_) return;
        attaching_ = reserved = true;
      }))
    return kResultFalse;
  if (!reserved) return kResultFalse;
  EditorRunner runner;
  struct Release {
    PluginView& view;
    EditorRunner& runner;
    ~Release() {
      const bool failed = std::holds_alternative<std::monostate>(runner);
      view.runner_lock_.with_lock_even_if_poisoned([&]() noexcept {
        view.attaching_ = false;
        view.runner_ = std::exchange(runner, std::monostate{});
      });
      if (failed) view.clear_mode();
    }
  } release{*this, runner};

  link_->attached(frame_surface);
  frame_surface_mode_.store(frame_surface);
  const float scale = clamped_scale();
  const auto [width, height] = physical_size(scale);

  if (frame_surface) {
    if (!usable_frame_surface(parent)) return kInvalidArgument;
    FrameSurfaceDescriptor descriptor;
    std::memcpy(&descriptor, parent, sizeof descriptor);
    auto editor = link_->make_editor();
    if (editor == nullptr) return kResultFalse;
    auto started =
        FrameSurfaceRunner::start(std::move(editor), make_surface_host(descriptor, input_rules_),
                                  width, height, scale, link_->editor_thread_name());
    if (!started) return kResultFalse;
    runner.emplace<FrameSurfaceRunner>(std::move(*started));
    return kResultOk;
  }

  // Window mode: the editor's timer and X connection need the frame's run loop.
  ComPtr<IPlugFrame> frame = frame_copy();
  auto run_loop = frame.query<IRunLoop>();  // no frame: kInvalidArgument
  std::unique_ptr<FrameSurfaceApp> editor = run_loop ? link_->make_editor() : nullptr;
  if (editor == nullptr) return kResultFalse;
  auto started = X11Runner::start(
      static_cast<NativeParent>(reinterpret_cast<std::uintptr_t>(parent)), std::move(editor),
      make_run_loop_bridge(std::move(*run_loop)), width, height, scale);
  if (!started) return kResultFalse;
  runner.emplace<X11Runner>(std::move(*started));
  return kResultOk;
}

tresult PluginView::removed() noexcept {
  stop_run_loop_timer();
  return contain_failure(kResultFalse, [&] {
    EditorRunner runner;
    if (!runner_lock_.with_lock([&] { runner = std::exchange(runner_, std::monostate{}); }))
      return kResultFalse;
    stop_runner(runner);
    link_->flush_edits();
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
  if (sizes_.max_side != 0 && (width > sizes_.max_side || height > sizes_.max_side))
    return kInvalidArgument;
  if (sizes_.max_pixels != 0 && std::uint64_t{width} * height > sizes_.max_pixels)
    return kInvalidArgument;
  return contain_failure(kResultFalse, [&] {
    const float scale = clamped_scale();
    (void)geometry_lock_.with_lock([&] {
      geometry_.width = std::max<std::uint32_t>(
          1, static_cast<std::uint32_t>(std::lround(static_cast<double>(width) / scale)));
      geometry_.height = std::max<std::uint32_t>(
          1, static_cast<std::uint32_t>(std::lround(static_cast<double>(height) / scale)));
    });
    send_to_runner(RunnerMessage::resize(width, height));
    link_->flush_edits();
    return kResultOk;
  });
}

tresult PluginView::onFocus(TBool state) noexcept {
  return contain_failure(kResultFalse, [&] {
    send_to_runner(RunnerMessage::focus(state != 0));
    link_->flush_edits();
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
    if (link_->frame_surface_mode()) start_run_loop_timer();
    // A host that swaps frames may never tick the old timer again.
    link_->flush_edits();
    return kResultOk;
  });
}

tresult PluginView::canResize() noexcept {
  return kResultTrue;
}

tresult PluginView::checkSizeConstraint(ViewRect* rect) noexcept {
  if (rect == nullptr) return kInvalidArgument;
  const float scale = clamped_scale();
  const auto min_width = static_cast<std::int64_t>(sizes_.min_width * scale);
  const auto min_height = static_cast<std::int64_t>(sizes_.min_height * scale);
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
    send_to_runner(RunnerMessage::scale(factor));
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
    link_->flush_edits();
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
  auto handler =
      ComPtr<ITimerHandler>::adopt((new EditTimerHandler(link_))->face_as<ITimerHandler, 0>());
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

IPlugView* create_plugin_view(std::shared_ptr<PluginViewLink> link, PluginViewSizes sizes,
                              SurfaceInputRules input_rules) {
  return (new PluginView(std::move(link), sizes, input_rules))->face_as<IPlugView, 0>();
}

}  // namespace ostrel
