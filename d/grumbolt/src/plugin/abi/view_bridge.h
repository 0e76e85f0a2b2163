#pragma once
// ViewBridge: the bass editor's road to the component's processor and the host, one
// per editor view. It hands out the per-frame snapshot, carries commands to the
// processor under its lock, and queues the editor's parameter gestures for the host's
// IComponentHandler (room for 64, at most 2048 waiting; one more is lost): delivered at
// once in window mode, at the view's flushes while the editor draws into a host
// program's frame surface.
//
// Threads: snapshot and post wait for the processor lock and run on the editor's
// thread; flush_edits runs on the host's ui thread. The processor lock is never held
// while the queue or the handler slot is taken.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "plugin/abi/plugin_component.h"
#include "state/editor/editor_state.h"
#include "vst3/abi/editor_edit_road.h"

namespace grumbolt::plugin {

// Whether the processor saves what the command changes (notes, tuning, grid, tempo,
// the capture and preview settings, the origin): those commands mark the host's
// session modified. Playing, seeking, auditioning and dismissing do not; a take or a
// transcription replaces the notes when its job ends, and is marked when asked for.
bool changes_saved_state(const EngineCommand& command) noexcept;

class ViewBridge final : public grumbolt::EditorBridge {
 public:
  static constexpr std::size_t kEditCapacity = 2048;
  static constexpr std::size_t kEditInitialRoom = 64;

  ViewBridge(std::shared_ptr<LockedProcessor> processor,
             std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot);

  // The engine's change counter plus the attaches (wrapping). [any thread]
  std::uint64_t change_counter() const override;
  std::uint64_t revision() const noexcept { return change_counter(); }
  EditorSnapshot snapshot() override;
  void post(EngineCommand command) override;
  void begin_edit(std::uint16_t id) override { edits_.begin_edit(id); }
  void perform_edit(std::uint16_t id, float value) override { edits_.perform_edit(id, value); }
  void end_edit(std::uint16_t id) override { edits_.end_edit(id); }
  void commands_done() override { edits_.commands_done(); }

  // Every queued gesture in order; without a handler the rest is dropped. [ui thread]
  void flush_edits() { edits_.flush(); }
  // A view attached (the counter moves); on a frame surface gestures wait for flushes.
  void attached(bool frame_surface) noexcept { edits_.attached(frame_surface); }
  // After the view's final flush: gestures are delivered at once again.
  void detached() noexcept { edits_.detached(); }
  bool frame_surface_mode() const noexcept { return edits_.frame_surface_mode(); }
  std::vector<vst3::abi::HostEdit> queued_edits() const { return edits_.queued(); }

 private:
  std::shared_ptr<LockedProcessor> processor_;
  // The engine's own counter, read without the lock; none when the lock was already
  // dead when the view was made (the counter then never moves).
  std::shared_ptr<std::atomic<std::uint64_t>> engine_changes_;
  vst3::abi::EditorEditRoad edits_;
};

}  // namespace grumbolt::plugin
