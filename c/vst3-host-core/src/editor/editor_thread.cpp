// The editor thread: obtaining the view, attaching it to a top-level window of the
// thread's own, the loop that keeps window and view in step, and the teardown. The
// window itself is the platform's (native_editor_window_*.cpp).

#include <algorithm>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>

#include "base/bounded_channel.h"
#include "base/thread_name.h"
#include "editor/native_editor_window.h"
#include "editor/view_scale.h"
#include "vst3host/editor.h"

namespace vst3host {

namespace {

using namespace vst3::abi;

using AttachResult = std::expected<void, Vst3HostError>;

Vst3HostError unavailable(std::string detail) {
  return Vst3HostError{Vst3HostError::EditorUnavailable{std::move(detail)}};
}

// b − a saturated to the signed 32-bit range, then clamped to lo..hi.
std::uint32_t side_of(int32 a, int32 b, std::uint32_t lo, std::uint32_t hi) noexcept {
  return static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(saturated_extent(a, b), std::int64_t{lo}, std::int64_t{hi}));
}

// The client size the window opens with: the view's own when it tells one.
ClientSize initial_size(IPlugView* view) noexcept {
  ViewRect rect{0, 0, static_cast<int32>(kDefaultEditorWidth),
                static_cast<int32>(kDefaultEditorHeight)};
  if (view->getSize(&rect) != kResultOk) return {kDefaultEditorWidth, kDefaultEditorHeight};
  return {side_of(rect.left, rect.right, kMinEditorWidth, kMaxEditorWidth),
          side_of(rect.top, rect.bottom, kMinEditorHeight, kMaxEditorHeight)};
}

// Keeps window and view in step until the user closes the window, the window goes
// away, or the owner asks to stop.
void run_loop(NativeEditorWindow& window, IPlugView* view, EditorSlot& slot,
              base::Receiver<ClientSize>& size_requests, EditorFlags& flags) {
  // (0, 0) at first, so the first pass tells the view the size its window really has.
  ClientSize seen;
  for (;;) {
    if (!window.exists()) return;
    while (auto request = size_requests.try_recv()) window.resize_client(*request);
    if (!window.pump_messages()) return;
    if (auto now = window.client_size(); now && now->width > 0 && now->height > 0 && *now != seen) {
      ViewRect rect{0, 0, static_cast<int32>(now->width), static_cast<int32>(now->height)};
      (void)view->onSize(&rect);
      seen = *now;
    }
    window.wait(slot);
    flags.timer_calls.store(slot.timer_calls());
    if (flags.stop.load()) return;
  }
}

// Everything the editor does, on its own thread. Every early end drops what exists at
// that point in the order of a full teardown (locals go in reverse declaration order:
// the frame, then the size channel, then the view handle; the caller's arguments last).
void editor_body(SharedPlugin plugin, NativeEditorOptions options,
                 std::shared_ptr<EditorFlags> flags, base::Sender<AttachResult> result) {
  base::set_current_thread_name(kEditorThreadName);
  auto fail = [&](Vst3HostError error) {
    flags->running.store(false);
    (void)result.try_send(std::unexpected(std::move(error)));
  };

  std::optional<EditorViewHandle> handle = plugin.editor_handle();
  if (!handle) return fail(unavailable("plugin does not provide a native editor view"));
  IPlugView* view = handle->view();
  if (view->isPlatformTypeSupported(kNativePlatformType) != kResultOk)
    return fail(unavailable(kPlatformTypeRefusedText));
  offer_content_scale(view, options.scale);
  const ClientSize size = initial_size(view);

  std::unique_ptr<NativeEditorWindow> window = NativeEditorWindow::open(options.title, size);
  if (!window) return fail(unavailable(kNoWindowText));

  // The size handler runs on this thread, inside the plug-in's resizeView; the loop
  // resizes the window at its next pass.
  auto [size_sender, size_requests] =
      base::make_bounded_channel<ClientSize>(std::numeric_limits<std::size_t>::max());
  std::optional<NativePlugFrame> frame = NativePlugFrame::create(
      [sender = std::move(size_sender)](std::uint32_t w, std::uint32_t h) mutable {
        (void)sender.try_send(ClientSize{w, h});
      });
  // Without a frame the thread ends unreported ("editor thread exited before attaching").
  if (!frame) return;
  EditorSlot& slot = frame->slot();

  // Registrations the plug-in made are let go with the slot's closing here, so that no
  // handler (often the view itself) keeps the frame, and the frame the handler, alive.
  auto detach = [&] {
    (void)view->setFrame(nullptr);
    slot.clear_timers();
    slot.clear_event_handlers();
  };

  (void)view->setFrame(frame->frame());
  if (const tresult status = view->attached(window->parent(), kNativePlatformType);
      status != kResultOk) {
    slot.close();
    detach();
    window.reset();
    return fail(Vst3HostError{Vst3HostError::AbiCallFailed{"IPlugView::attached", status}});
  }
  window->show();
  (void)result.try_send(AttachResult{});

  if (!flags->stop.load()) run_loop(*window, view, slot, size_requests, *flags);

  slot.close();
  (void)view->removed();
  detach();
  window.reset();
  flags->running.store(false);
}

// A failure escaping the body ends the thread without more ado: before the attach
// result it reads as "editor thread exited before attaching"; the window, the frame and
// the view go with the body's locals.
void editor_thread_main(SharedPlugin plugin, NativeEditorOptions options,
                        std::shared_ptr<EditorFlags> flags, base::Sender<AttachResult> result) {
  std::shared_ptr<EditorFlags> shared = flags;
  try {
    editor_body(std::move(plugin), std::move(options), std::move(flags), std::move(result));
  } catch (...) {
    shared->running.store(false);
  }
}

}  // namespace

EditorThread::~EditorThread() {
  close();
}

void EditorThread::close() noexcept {
  if (flags_) flags_->stop.store(true);
  if (thread_.joinable()) thread_.join();
}

std::expected<EditorThread, Vst3HostError> spawn_editor_thread(SharedPlugin plugin,
                                                               NativeEditorOptions options) {
  auto flags = std::make_shared<EditorFlags>();
  auto [sender, receiver] = base::make_bounded_channel<AttachResult>(1);
  std::thread thread;
  try {
    thread = std::thread(editor_thread_main, plugin, std::move(options), flags, std::move(sender));
  } catch (const std::system_error& e) {
    return std::unexpected(unavailable(e.code().message()));
  }
  // No time-out: a plug-in that never returns from attached holds this thread too.
  std::optional<AttachResult> attached = receiver.recv();
  if (attached && *attached)
    return EditorThread(std::move(plugin), std::move(flags), std::move(thread));
  thread.join();
  if (!attached) return std::unexpected(unavailable("editor thread exited before attaching"));
  return std::unexpected(std::move(attached->error()));
}

}  // namespace vst3host
