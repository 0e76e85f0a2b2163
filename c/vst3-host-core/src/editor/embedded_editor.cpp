// The frame-surface editor: the surface the plug-in draws into, the descriptor's
// callbacks, the timer thread and the editor's operations.

#include "vst3host/embedded_editor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>

#include "base/thread_name.h"
#include "editor/view_scale.h"
#include "vst3host/master_insert.h"

namespace vst3host {

using namespace vst3::abi;

namespace {

// Caps one wait_input whatever the view asks for: a timeout of 5000 still returns after about 100
// ms.
constexpr std::uint32_t kMaxWaitMs = 100;
// Pause of the timer thread while the frame's slot reports no timer interval.
constexpr std::uint64_t kIdleTimerMs = 100;

// round(v) (half away from zero) clamped to lo..hi.
std::uint32_t rounded(double v, std::uint32_t lo, std::uint32_t hi) noexcept {
  const double r = std::round(v);
  // Written as a negation so that NaN, for which comparisons are false, gives lo instead of
  // reaching the cast.
  if (!(r >= lo)) return lo;
  return r > hi ? hi : static_cast<std::uint32_t>(r);
}

EditorSurface* surface_of(void* context) noexcept {
  return static_cast<EditorSurface*>(context);
}

void present_cb(void* context, const std::uint8_t* pixels, std::uint32_t w,
                std::uint32_t h) noexcept {
  if (context != nullptr) surface_of(context)->present_frame(pixels, w, h);
}
std::uint32_t poll_cb(void* context, EditorInputEvent* events, std::uint32_t capacity) noexcept {
  return context != nullptr ? surface_of(context)->poll_input(events, capacity) : 0;
}
std::uint8_t wait_cb(void* context, std::uint32_t timeout_ms) noexcept {
  return context != nullptr && surface_of(context)->wait_input(timeout_ms) ? 1 : 0;
}
void cursor_cb(void* context, std::uint32_t kind) noexcept {
  if (context != nullptr) surface_of(context)->set_cursor(kind);
}

Vst3HostError unavailable(std::string detail) {
  return Vst3HostError{Vst3HostError::EditorUnavailable{std::move(detail)}};
}

}  // namespace

// ---- surface ----

std::shared_ptr<EditorSurface> EditorSurface::create(float scale, RepaintCallback repaint) {
  return std::make_shared<EditorSurface>(scale, std::move(repaint));
}

EditorSurface::EditorSurface(float scale, RepaintCallback repaint)
    : repaint_(std::move(repaint)), ring_(kMaxQueuedInput), scale_(scale) {}

// The context is a bare pointer to this surface, so the surface must outlive each view that was
// given the descriptor.
FrameSurfaceDescriptor EditorSurface::descriptor() noexcept {
  return FrameSurfaceDescriptor{kFrameSurfaceVersion,
                                sizeof(FrameSurfaceDescriptor),
                                this,
                                &present_cb,
                                &poll_cb,
                                &wait_cb,
                                &cursor_cb};
}

// Stores the clock's raw tick count, which fits one atomic; active_at rebuilds the time point from
// it, so both must use steady_clock.
void EditorSurface::note_activity() noexcept {
  last_activity_.store(std::chrono::steady_clock::now().time_since_epoch().count());
}

bool EditorSurface::active_at(std::chrono::steady_clock::time_point now) const noexcept {
  const std::chrono::steady_clock::time_point last{
      std::chrono::steady_clock::duration(last_activity_.load())};
  return now - last < kTimerActivityWindow;
}

// Exceptions stop here because the callers are noexcept functions and the timer thread, where an
// escaping one would end the process.
void EditorSurface::repaint() const noexcept {
  if (!repaint_) return;
  try {
    repaint_();
  } catch (...) {
    // The host's drawing request failed; the next one may do better.
  }
}

// Copies the pixels before returning, so the caller's buffer need only last for the call. A null
// pointer or a side outside 1..kMaxFrameSide leaves the current frame untouched.
void EditorSurface::present_frame(const std::uint8_t* pixels, std::uint32_t width,
                                  std::uint32_t height) noexcept {
  if (pixels == nullptr || width == 0 || width > kMaxFrameSide || height == 0 ||
      height > kMaxFrameSide)
    return;
  // Four bytes per pixel, with the width widened first so the product is not computed in 32 bits:
  // 640 x 480 gives 1,228,800 bytes.
  const std::size_t n = std::size_t{width} * height * 4;
  bool stored = true;
  try {
    frame_lock_.with_lock([&] {
      // Caught inside the lock's block, so that running out of memory does not leave it as an
      // exception and mark the lock. Size and serial change only after the resize has succeeded.
      try {
        pixels_.resize(n);
      } catch (const std::bad_alloc&) {
        stored = false;  // the previous frame stays current
        return;
      }
      std::memcpy(pixels_.data(), pixels, n);
      width_ = width;
      height_ = height;
      ++serial_;
    });
  } catch (...) {
    stored = false;
  }
  if (!stored) return;
  // Done after the frame lock is released, so a repaint callback may call take without meeting a
  // lock held by its own thread.
  note_activity();
  repaint();
}

// Hands out the oldest events first and never blocks; what does not fit in capacity stays queued
// for the next call.
std::uint32_t EditorSurface::poll_input(EditorInputEvent* events, std::uint32_t capacity) noexcept {
  if (events == nullptr || capacity == 0) return 0;
  std::lock_guard lock(input_mutex_);
  std::uint32_t written = 0;
  while (written < capacity && count_ > 0) {
    events[written++] = ring_[head_];
    head_ = (head_ + 1) % kMaxQueuedInput;
    --count_;
  }
  return written;
}

// True means there is a reason to look: queued input, a wake or the close. A wake sent before the
// wait is remembered in wake_ and so is not lost. Events left in the ring make the next wait
// return at once, and so does closed_, which is not cleared here.
bool EditorSurface::wait_input(std::uint32_t timeout_ms) noexcept {
  std::unique_lock lock(input_mutex_);
  auto ready = [&] { return closed_ || wake_ || count_ > 0; };
  if (!ready()) {
    // One wait only: a spurious wake-up ends it too.
    (void)input_cv_.wait_for(lock, std::chrono::milliseconds(std::min(timeout_ms, kMaxWaitMs)));
  }
  // Read before wake_ is cleared, otherwise a plain wake without an event would be reported as a
  // timeout.
  const bool answer = ready();
  wake_ = false;
  return answer;
}

void EditorSurface::push(const EditorInputEvent& event) noexcept {
  {
    std::lock_guard lock(input_mutex_);
    // Index of the last event written. Adding kMaxQueuedInput - 1 avoids going below zero in
    // unsigned arithmetic: head_ 0 and count_ 3 give 2. With an empty ring the index means
    // nothing, hence the count_ > 0 test before it is used.
    const std::size_t newest = (head_ + count_ + kMaxQueuedInput - 1) % kMaxQueuedInput;
    // Only neighbouring moves merge, so order against other events is kept: move, move, press,
    // move is queued as move, press, move.
    if (event.kind == editor_input::kPointerMoved && count_ > 0 &&
        ring_[newest].kind == editor_input::kPointerMoved) {
      ring_[newest] = event;  // moves coalesce
    } else {
      // A full ring gives up its oldest event, so the newest input always gets in.
      if (count_ >= kMaxQueuedInput) {
        head_ = (head_ + 1) % kMaxQueuedInput;
        --count_;
      }
      ring_[(head_ + count_) % kMaxQueuedInput] = event;
      ++count_;
    }
    wake_ = true;
  }
  note_activity();
  input_cv_.notify_one();
}

void EditorSurface::wake() noexcept {
  {
    std::lock_guard lock(input_mutex_);
    wake_ = true;
  }
  note_activity();
  input_cv_.notify_one();
}

// Notifies all waiters, since none may stay blocked during teardown. Events already queued can
// still be polled.
void EditorSurface::close() noexcept {
  {
    std::lock_guard lock(input_mutex_);
    wake_ = true;
    closed_ = true;
  }
  input_cv_.notify_all();
}

std::size_t EditorSurface::queued() noexcept {
  std::lock_guard lock(input_mutex_);
  return count_;
}

// Returns a copy only when the serial differs from the caller's, so each caller keeps its own
// last_serial. That value moves on only after the copy is made, so a failed copy does not count as
// delivered.
std::optional<EmbeddedFrame> EditorSurface::take(std::uint64_t& last_serial) noexcept {
  std::optional<EmbeddedFrame> out;
  try {
    frame_lock_.with_lock([&] {
      if (serial_ == last_serial || width_ == 0 || height_ == 0 || pixels_.empty()) return;
      EmbeddedFrame f{width_, height_, pixels_};
      last_serial = serial_;
      out = std::move(f);
    });
  } catch (...) {
    out.reset();  // the copy could not be made; the lock is marked
  }
  return out;
}

// Turns the view's pixels into unscaled units and keeps them in 360..1600 by 260..1080. With s =
// 2, a request for 1000 x 400 becomes 500 x 260, as 200 is below the minimum height. The view
// itself is not resized here; the size is only stored and the host asked to repaint.
void EditorSurface::request_size(std::uint32_t width, std::uint32_t height) noexcept {
  const float s = clamp_editor_scale(scale());
  set_preferred_size(rounded(static_cast<float>(width) / s, 360, 1600),
                     rounded(static_cast<float>(height) / s, 260, 1080));
  note_activity();
  repaint();
}

std::pair<std::uint32_t, std::uint32_t> EditorSurface::preferred_size() noexcept {
  // The defaults stand if the block under the lock does not run.
  std::pair<std::uint32_t, std::uint32_t> out{kDefaultEmbeddedWidth, kDefaultEmbeddedHeight};
  (void)size_lock_.with_lock([&] { out = {preferred_width_, preferred_height_}; });
  return out;
}

void EditorSurface::set_preferred_size(std::uint32_t width, std::uint32_t height) noexcept {
  (void)size_lock_.with_lock([&] {
    preferred_width_ = width;
    preferred_height_ = height;
  });
}

SizeHandler surface_size_handler(std::shared_ptr<EditorSurface> surface) {
  // The handler shares ownership, so the surface lives at least as long as the frame that holds
  // the handler.
  return [surface = std::move(surface)](std::uint32_t w, std::uint32_t h) {
    surface->request_size(w, h);
  };
}

// ---- timer thread ----

std::optional<std::thread> spawn_embedded_timer(PlugFrameRef frame,
                                                std::shared_ptr<EditorSurface> surface,
                                                std::shared_ptr<TimerControl> control) {
  // This thread never runs the plug-in's timers. It only requests repaints; the timers run in
  // take_frame, on the thread that calls it.
  try {
    return std::thread(
        [frame = std::move(frame), surface = std::move(surface), control = std::move(control)] {
          base::set_current_thread_name(kEmbeddedTimerThreadName);
          // Held except while waiting and repainting. Since shutdown sets stop under the same
          // mutex, its notification cannot fall between the test of stop and the wait.
          std::unique_lock lock(control->mutex);
          while (!control->stop) {
            // Read anew on each pass, so a timer registered meanwhile takes effect once the
            // current wait ends.
            const auto interval = frame.slot().min_timer_interval().value_or(kIdleTimerMs);
            (void)control->cv.wait_for(lock, std::chrono::milliseconds(interval));
            if (control->stop) return;
            if (!frame.slot().has_timers()) continue;
            // Without recent input or frames the requests pause. A presented frame counts as
            // activity, so a view that keeps drawing keeps them coming.
            if (!surface->active_at(std::chrono::steady_clock::now())) continue;
            // Released so that the host's callback does not hold up shutdown's setting of stop,
            // which the loop tests again afterwards.
            lock.unlock();
            surface->repaint();
            lock.lock();
          }
        });
  } catch (const std::system_error&) {
    return std::nullopt;  // the editor then runs without the thread
  }
}

// ---- editor ----

EmbeddedEditor::EmbeddedEditor(SharedPlugin plugin, SurfacePlugFrame frame,
                               std::shared_ptr<EditorSurface> surface, EditorViewHandle view,
                               std::unique_ptr<FrameSurfaceDescriptor> descriptor)
    : plugin_(std::move(plugin)),
      frame_(std::move(frame)),
      surface_(std::move(surface)),
      view_(std::make_unique<EditorViewHandle>(std::move(view))),
      descriptor_(std::move(descriptor)) {}

// The descriptor goes last, because the view may use it until shutdown has called removed.
EmbeddedEditor::~EmbeddedEditor() {
  shutdown();
  descriptor_.reset();
}

void EmbeddedEditor::repaint_if_timers() noexcept {
  if (frame_.slot().has_timers()) surface_->repaint();
}

void EmbeddedEditor::push_input(const EditorInputEvent& event) noexcept {
  if (!open_.load()) return;
  surface_->push(event);
  repaint_if_timers();
}

void EmbeddedEditor::resize(std::uint32_t width, std::uint32_t height, float scale) noexcept {
  if (!open_.load()) return;
  const float s = clamp_editor_scale(scale);
  surface_->set_scale(s);
  // Raised to the minimum first, then scaled, then limited: 300 x 200 at s = 1.5 becomes 320 x 220
  // and then 480 x 330.
  const std::uint32_t w =
      rounded(static_cast<double>(std::max<std::uint32_t>(width, 320)) * s, 320, 3840);
  const std::uint32_t h =
      rounded(static_cast<double>(std::max<std::uint32_t>(height, 220)) * s, 220, 2160);
  try {
    (void)view_lock_.with_lock([&] {
      // The open_ test above was made without this lock, so shutdown may have taken the view
      // since.
      if (!view_) return;
      IPlugView* view = view_->view();
      // The scale goes before the size, which is already expressed in pixels of the new scale.
      offer_content_scale(view, s);
      ViewRect r{0, 0, static_cast<int32>(w), static_cast<int32>(h)};
      (void)view->checkSizeConstraint(&r);  // the view may adjust r
      (void)view->onSize(&r);
    });
  } catch (...) {
  }
  surface_->wake();
  repaint_if_timers();
}

std::optional<EmbeddedFrame> EmbeddedEditor::take_frame(std::uint64_t& last_serial) noexcept {
  // Timers run before the frame is taken, so a frame they present can be returned by this same
  // call. If the lock is busy the timers are skipped rather than waited for.
  if (open_.load()) {
    try {
      (void)open_lock_.try_with_lock([&] {
        // Tested again under the lock, as shutdown may have cleared open_ in between.
        if (open_.load()) frame_.slot().run_timers();
      });
    } catch (...) {
    }
  }
  return surface_->take(last_serial);
}

void EmbeddedEditor::set_focus(bool focused) noexcept {
  if (!open_.load()) return;
  try {
    (void)view_lock_.with_lock([&] {
      if (view_) (void)view_->view()->onFocus(focused ? kResultTrue : kResultFalse);
    });
  } catch (...) {
  }
  surface_->wake();
  repaint_if_timers();
}

void EmbeddedEditor::shutdown() noexcept {
  // The exchange lets a single call do the teardown; later ones, the destructor's included, return
  // at once.
  if (!open_.exchange(false)) return;
  // Comes before removed, so that a view thread blocked in wait_input is released and the view can
  // finish its own threads.
  surface_->close();
  frame_.slot().close();
  {
    std::lock_guard lock(timer_control_->mutex);
    timer_control_->stop = true;
  }
  timer_control_->cv.notify_all();
  std::optional<std::thread> thread;
  {
    // The thread is moved out under the lock but joined outside it, so the lock is not held for
    // the length of a repaint.
    std::lock_guard lock(timer_thread_lock_);
    thread.swap(timer_thread_);
  }
  if (thread && thread->joinable()) thread->join();
  // Held until the timers are gone, so no take_frame runs one meanwhile.
  open_lock_.with_lock_even_if_poisoned([&] {
    std::unique_ptr<EditorViewHandle> taken;
    // Runs even if an earlier call threw under the lock, as the view must still be detached.
    // Moving the handle out means view_lock_ is free while the plug-in runs removed, and a late
    // resize or set_focus finds no view.
    view_lock_.with_lock_even_if_poisoned([&] { taken = std::move(view_); });
    if (taken) {
      (void)taken->view()->removed();
      (void)taken->view()->setFrame(nullptr);
      taken.reset();
    }
    // Follows the view's release, so timers it left registered, or added while detaching, go too.
    frame_.slot().clear_timers();
  });
}

// ---- attach ----

std::expected<std::shared_ptr<EmbeddedEditor>, Vst3HostError> attach_embedded_editor(
    SharedPlugin& plugin, float scale, RepaintCallback repaint) {
  std::optional<EditorViewHandle> handle = plugin.editor_handle();
  if (!handle) return std::unexpected(unavailable("plugin does not provide an editor view"));
  IPlugView* view = handle->view();
  if (view->isPlatformTypeSupported(kPlatformTypeFrameSurface) != kResultOk)
    return std::unexpected(
        unavailable("plugin does not support in-app OrvathFrameSurface embedding"));
  const float s = clamp_editor_scale(scale);
  offer_content_scale(view, s);
  auto surface = EditorSurface::create(s, std::move(repaint));

  ViewRect rect{0, 0, static_cast<int32>(kDefaultEmbeddedWidth),
                static_cast<int32>(kDefaultEmbeddedHeight)};
  if (view->getSize(&rect) == kResultOk) {
    const auto side = [](int32 a, int32 b, std::int64_t lo, std::int64_t hi) {
      return static_cast<double>(std::clamp<std::int64_t>(saturated_extent(a, b), lo, hi));
    };
    // The view answers in scaled pixels, so its size is limited, divided by the scale and limited
    // again. With s = 2, 4000 x 1200 goes to 3840 x 1200, then 1920 x 600, and ends as 1400 x 600.
    surface->set_preferred_size(rounded(side(rect.left, rect.right, 360, 3840) / s, 360, 1400),
                                rounded(side(rect.top, rect.bottom, 240, 2160) / s, 260, 960));
  }

  auto frame = SurfacePlugFrame::create(surface_size_handler(surface));
  if (!frame) return std::unexpected(unavailable("could not create the editor frame"));
  (void)view->setFrame(frame->frame());

  // On the heap so that its address stays the same when ownership passes to the editor; the view
  // is handed this pointer.
  auto descriptor = std::make_unique<FrameSurfaceDescriptor>(surface->descriptor());
  if (const tresult status = view->attached(descriptor.get(), kPlatformTypeFrameSurface);
      status != kResultOk) {
    frame->slot().close();
    (void)view->setFrame(nullptr);
    frame->slot().clear_timers();
    return std::unexpected(
        Vst3HostError{Vst3HostError::AbiCallFailed{"IPlugView::attached(embedded)", status}});
  }

  // From here the editor owns the attached view, and its destructor does the detaching.
  std::shared_ptr<EmbeddedEditor> editor(
      new EmbeddedEditor(plugin, *frame, surface, std::move(*handle), std::move(descriptor)));
  if (auto thread = spawn_embedded_timer(*frame, surface, editor->timer_control_)) {
    std::lock_guard lock(editor->timer_thread_lock_);
    editor->timer_thread_ = std::move(thread);
  }
  return editor;
}

// ---- master insert ----

void MasterInsertSlot::close_editor() noexcept {
  // Taken out first, so the slot is already empty while the plug-in's teardown runs. The explicit
  // shutdown closes the editor even when others still share it.
  std::shared_ptr<EmbeddedEditor> editor = std::move(editor_);
  editor_.reset();
  if (editor) editor->shutdown();
}

std::expected<void, Vst3HostError> open_master_editor(MasterInsertSlot& slot, float scale,
                                                      RepaintCallback repaint) {
  // An open editor is kept as it is, and the new scale and repaint callback are then ignored.
  if (slot.editor_ && slot.editor_->is_open()) return {};
  auto editor = attach_embedded_editor(slot.plugin(), scale, std::move(repaint));
  if (!editor) return std::unexpected(std::move(editor.error()));
  // Replaces an editor that was shut down but still held; a failed attach leaves the slot
  // unchanged.
  slot.editor_ = std::move(*editor);
  return {};
}

}  // namespace vst3host
