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

#include <cstdint>
#include <memory>
#include <string_view>

#include "state/editor_snapshot.h"
#include "state/forward_command.h"
#include "vst3/editor_bridge_base.h"

namespace ludmark {
struct ProcessorCommand;
}

namespace ludmark::plugin {
struct LockedProcessor;
using vst3::abi::ComponentHandlerSlot;
}  // namespace ludmark::plugin

namespace ludmark::editor {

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

// The host edit queue is vst3::kEditorGestureRules.
class EditorBridge final : public BridgeOperations,
                           public vst3::EditorBridgeBase<plugin::LockedProcessor> {
 public:
  // Takes the processor lock (it may wait) for the engine's change counter; a poisoned
  // lock gives a counter of its own at 0.
  EditorBridge(std::shared_ptr<plugin::LockedProcessor> processor,
               std::shared_ptr<plugin::ComponentHandlerSlot> handler_slot);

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

  void begin_edit(std::uint16_t id) override { edits().begin_edit(id); }
  void perform_edit(std::uint16_t id, float value) override { edits().perform_edit(id, value); }
  void end_edit(std::uint16_t id) override { edits().end_edit(id); }
  std::size_t pending_gestures() { return queued_edits().size(); }

 private:
  vst3::SharedChangeCounter engine_counter_;
};

// Whether a request changes what the component saves, now or when the job it
// starts ends.
bool changes_saved_state(RequestCode code) noexcept;

// The processor's form of an editor request (the codes are the same numbers).
ProcessorCommand processor_command(const EditorRequest& request);

}  // namespace ludmark::editor
