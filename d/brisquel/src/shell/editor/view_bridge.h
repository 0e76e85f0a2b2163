#pragma once
// ViewBridge: what an editor view and its editor share of the plug-in: the attach
// count, the embedded flag and the queue of the editor's host parameter gestures,
// which flush_edits hands to the component's IComponentHandler: at once while the
// view sits in a host window, only at the view's flushes (its calls and its 16 ms
// run-loop timer) while the editor draws into the standalone program's frame surface.
//
// Threads: gestures come from the editor's thread (the host's ui thread in a window,
// the editor thread in frame-surface mode); flush_edits and attach run on the host's
// ui thread. The queue's lock is held only to append or to move the queue out, never
// while the host is called.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "base/poison_mutex.h"
#include "plugin/abi/plugin_component.h"

namespace brisquel::editor {

struct ParamEdit {
  enum class Kind : std::uint32_t { Begin = 0, Perform = 1, End = 2 };
  Kind kind = Kind::Begin;
  std::uint32_t id = 0;
  double value = 0.0;  // Perform only
  friend bool operator==(const ParamEdit&, const ParamEdit&) = default;
};

class ViewBridge {
 public:
  // Gestures kept until a flush; the one after the limit is lost.
  static constexpr std::size_t kEditCapacity = 2048;

  explicit ViewBridge(std::shared_ptr<plugin::HandlerSlot> handler_slot);
  ViewBridge(const ViewBridge&) = delete;
  ViewBridge& operator=(const ViewBridge&) = delete;

  // Moves on every attach, so a new editor sees a change. Takes no lock.
  std::uint64_t change_counter() const noexcept { return attach_count_.load(); }

  void begin_edit(std::uint16_t id);
  void perform_edit(std::uint16_t id, float value);
  void end_edit(std::uint16_t id);
  // Delivers the queue in order; without a handler the rest of the batch is dropped.
  // [host ui thread]
  void flush_edits();

  // A view attached to a frame surface (`embedded`) or a host window.
  void attached(bool embedded) noexcept;
  // The view left its parent: gestures are delivered at once again.
  void detached() noexcept { embedded_.store(false); }
  bool embedded() const noexcept { return embedded_.load(); }
  std::vector<ParamEdit> queued_edits();

 private:
  void push(ParamEdit edit);

  std::shared_ptr<plugin::HandlerSlot> handler_slot_;
  std::atomic<std::uint64_t> attach_count_{0};
  std::atomic<bool> embedded_{false};
  base::PoisonMutex queue_lock_;
  std::deque<ParamEdit> queue_;  // under queue_lock_
};

}  // namespace brisquel::editor
