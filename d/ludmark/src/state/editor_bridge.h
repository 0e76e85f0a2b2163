#pragma once
// EditorBridge: the pitch editor's only road to the plug-in, one per editor view. It
// hands out the per-frame snapshot, carries engine requests and project edits to the
// processor under its lock, queues the editor's host edit gestures and tells the editor
// when something changed. A request or edit that changes the saved state marks the
// host's session as modified (IComponentHandler2::setDirty) on the gestures' road.
// Its revision is the engine's change counter plus the view's attach counter, so
// every attach reads as a new revision.
//
// Threads: snapshot, post_command and edit_project take the processor lock and may
// wait (the audio thread only ever tries it); they run on the editor's thread (the
// host's ui thread in window mode, the editor thread in frame-surface mode). Gestures
// are queued from the editor's thread and delivered on the host's ui thread: at once in
// window mode, by the view's timer while flushing is deferred (frame-surface mode).
// The counters are atomics and need no lock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "state/editor_snapshot.h"
#include "state/forward_command.h"
#include "vst3/abi/editor_edit_road.h"

namespace ludmark {
struct ProcessorCommand;
}

namespace ludmark::plugin {
struct LockedProcessor;
using vst3::abi::ComponentHandlerSlot;
}  // namespace ludmark::plugin

namespace ludmark::editor {

// The host edit queue: room for 64 gestures, at most 2048 waiting; one more is lost.
inline constexpr vst3::abi::HostEditRules kGestureRules{
    .capacity = 2048,
    .overflow = vst3::abi::HostEditRules::Overflow::DropNewest,
    .merge_performs = false,
    .initial_room = 64};

// The bridge's operations as the editor application calls them (tests stand in for
// the plug-in with their own).
class BridgeOperations : public EngineRoad {
 public:
  // What changed since the last frame: the engine counter plus the attach counter.
  virtual std::uint64_t revision() const noexcept = 0;
  // The engine counter alone, which a snapshot's revision holds.
  virtual std::uint64_t engine_revision() const noexcept = 0;
  virtual EditorSnapshot snapshot() = 0;
  virtual std::string_view host_name() const noexcept = 0;
  virtual void begin_edit(std::uint16_t id) = 0;
  virtual void perform_edit(std::uint16_t id, float value) = 0;
  virtual void end_edit(std::uint16_t id) = 0;
};

class EditorBridge final : public BridgeOperations {
 public:
  // Takes the processor lock (it may wait) for the engine's change counter; a poisoned
  // lock gives a counter of its own at 0.
  EditorBridge(std::shared_ptr<plugin::LockedProcessor> processor,
               std::shared_ptr<plugin::ComponentHandlerSlot> handler_slot);
  EditorBridge(const EditorBridge&) = delete;
  EditorBridge& operator=(const EditorBridge&) = delete;

  // The engine counter plus the attach counter (wrapping). [any thread]
  std::uint64_t revision() const noexcept override;
  // The engine counter alone: what a snapshot's revision holds. [any thread]
  std::uint64_t engine_revision() const noexcept override;
  // The processor's snapshot, or the default one while its lock is poisoned.
  EditorSnapshot snapshot() override;
  // Carried out under the processor lock; dropped while it is poisoned. One that
  // changes the saved state marks the host's session modified.
  void post_command(EditorRequest request) override;
  // Run under the processor lock against the loaded vocal (dropped unrun without one
  // or while the lock is poisoned); an error becomes the processor's notice. An edit
  // that changed the project marks the host's session modified.
  void edit_project(const EditFunction& edit) override;
  std::string_view host_name() const noexcept override { return "VST3"; }

  void begin_edit(std::uint16_t id) override { edits_.begin_edit(id); }
  void perform_edit(std::uint16_t id, float value) override { edits_.perform_edit(id, value); }
  void end_edit(std::uint16_t id) override { edits_.end_edit(id); }
  // Delivers every queued gesture in order, then a waiting modified mark.
  // [ui thread]
  void flush_edits() { edits_.flush(); }
  std::size_t pending_gestures() { return edits_.queued().size(); }

  // A view attached (the attach counter moves); in frame-surface mode gestures wait for
  // the view's timer. [ui thread]
  void attached(bool frame_surface) noexcept { edits_.attached(frame_surface); }
  // The view left its parent: gestures are delivered at once again. [ui thread]
  void detached() noexcept { edits_.detached(); }
  bool frame_surface_mode() const noexcept { return edits_.frame_surface_mode(); }

 private:
  std::shared_ptr<plugin::LockedProcessor> processor_;
  std::shared_ptr<std::atomic<std::uint64_t>> engine_counter_;
  vst3::abi::EditorEditRoad edits_;
};

// Whether a request changes what the component saves, now or when the job it
// starts ends.
bool changes_saved_state(RequestCode code) noexcept;

// The processor's form of an editor request (the codes are the same numbers).
ProcessorCommand processor_command(const EditorRequest& request);

}  // namespace ludmark::editor
