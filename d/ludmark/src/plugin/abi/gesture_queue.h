#pragma once
// The road of the editor's parameter edits to the host: begin, perform and end
// gestures wait in a queue (room for 64, growing to at most 2048 pending) and
// are flushed in order to the host's component handler. The host is called
// outside every lock: the queue's lock is held only to take the batch, the
// handler slot's only to copy the handler.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/poison_mutex.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/handler_slot.h"

namespace ludmark::plugin {

// The host's component handler; every editor bridge of the component's views
// shares the slot.
using vst3::abi::ComponentHandlerSlot;

struct HostGesture {
  enum class Kind : std::uint32_t { Begin = 0, Perform = 1, End = 2 };
  Kind kind = Kind::Begin;
  std::uint32_t id = 0;
  double value = 0.0;  // Perform only
};

class GestureQueue {
 public:
  static constexpr std::size_t kInitialRoom = 64;
  static constexpr std::size_t kMaxPending = 2048;

  explicit GestureQueue(std::shared_ptr<ComponentHandlerSlot> slot);

  void begin_edit(std::uint16_t id) { post({HostGesture::Kind::Begin, id, 0.0}); }
  void perform_edit(std::uint16_t id, float value) {
    post({HostGesture::Kind::Perform, id, static_cast<double>(value)});
  }
  void end_edit(std::uint16_t id) { post({HostGesture::Kind::End, id, 0.0}); }

  // Appended when fewer than 2048 wait (else dropped, as on a poisoned lock);
  // then flushed at once unless flushing is deferred. [ui thread]
  void post(HostGesture gesture);
  // Every pending gesture in order to the handler; without a handler the rest of
  // the batch is discarded. [ui thread]
  void flush();
  void set_deferred(bool deferred) noexcept { deferred_.store(deferred); }
  std::size_t pending();

 private:
  std::shared_ptr<ComponentHandlerSlot> slot_;
  base::PoisonMutex lock_;
  std::vector<HostGesture> pending_;  // under lock_
  std::atomic<bool> deferred_{false};
};

}  // namespace ludmark::plugin
