#pragma once
// EditorEditRoad: what every product's editor bridge shares on the host side. The
// editor's parameter gestures and restart requests wait in a HostEditQueue and reach the host's
// IComponentHandler in order; a change of the saved state waits as a HostDirtyMark.
// In window mode (editor on the host's ui thread) both are delivered at once; while an
// editor draws into a host program's frame surface (its own thread) they wait for the
// view's next flush on the host's ui thread. Each attach of a view moves an attach
// counter that the bridges add to their engine counter, so that a new view always
// sees a new revision.
//
// Threads: pushes and marks from the editor's thread; flush only on the host's ui
// thread. No lock is held while the host is called.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "vst3/abi/handler_slot.h"
#include "vst3/abi/host_dirty_mark.h"
#include "vst3/abi/host_edit_queue.h"

namespace vst3::abi {

class EditorEditRoad {
 public:
  EditorEditRoad(std::shared_ptr<ComponentHandlerSlot> handler_slot, HostEditRules rules);
  EditorEditRoad(const EditorEditRoad&) = delete;
  EditorEditRoad& operator=(const EditorEditRoad&) = delete;

  // Queued by the rules, then delivered at once unless flushing waits for the view.
  // [ui thread]
  void begin_edit(std::uint32_t id) { push({HostEdit::Kind::Begin, id, 0.0}); }
  void perform_edit(std::uint32_t id, float value) {
    push({HostEdit::Kind::Perform, id, static_cast<double>(value)});
  }
  void end_edit(std::uint32_t id) { push({HostEdit::Kind::End, id, 0.0}); }
  // The host's restartComponent with these flags, in order with the gestures around
  // it. [ui thread]
  void restart_component(int32 flags) {
    push({HostEdit::Kind::Restart, static_cast<std::uint32_t>(flags), 0.0});
  }
  // The plug-in chose `program` of program list `list` itself (its own library, not the
  // host's preset box), in order with the gestures around it. [ui thread]
  void program_chosen(int32 list, int32 program) {
    push({HostEdit::Kind::ProgramChosen, static_cast<std::uint32_t>(list),
          static_cast<double>(program)});
  }

  // The saved state changed: the host hears it at once, or at the next flush while
  // flushing waits for the view. [ui thread]
  void saved_state_changed() noexcept;
  // The saved state changed during the editor's handling of one frame's commands: the
  // mark waits for commands_done (or a flush), so that a gesture carried out as
  // several commands (a tuning with its refingered notes) is one word to the host.
  // [ui thread]
  void saved_state_changed_in_frame() noexcept { dirty_.mark(); }
  // The frame's commands are carried out: a waiting mark reaches the host now, or at
  // the next flush while flushing waits for the view. [ui thread]
  void commands_done() noexcept;

  // Every queued gesture in order (without a handler the rest of the batch is dropped),
  // then a waiting modified mark. [ui thread]
  void flush();
  // Every queued gesture dropped unsent, as when the host terminated the component.
  // [ui thread]
  void discard() noexcept {
    queue_.flush([] { return ComPtr<IComponentHandler>{}; });
  }

  // A view attached: to a frame surface (gestures wait for flushes) or to a window.
  // [ui thread]
  void attached(bool frame_surface) noexcept;
  // The view left its parent: gestures are delivered at once again. [ui thread]
  void detached() noexcept { deferred_.store(false, std::memory_order_release); }
  bool frame_surface_mode() const noexcept { return deferred_.load(std::memory_order_acquire); }
  // How many times a view attached. [any thread]
  std::uint64_t attach_count() const noexcept {
    return attach_count_.load(std::memory_order_acquire);
  }

  std::vector<HostEdit> queued() const { return queue_.queued(); }
  bool dirty_pending() const noexcept { return dirty_.pending(); }

 private:
  void push(HostEdit edit);

  std::shared_ptr<ComponentHandlerSlot> handler_slot_;
  HostEditQueue queue_;
  HostDirtyMark dirty_;
  std::atomic<std::uint64_t> attach_count_{0};
  std::atomic<bool> deferred_{false};
};

}  // namespace vst3::abi
