#pragma once
// The host's IComponentHandler, one per hosted instance: edits from the plug-in's
// editor, and the restart requests a plug-in may send from any of its threads. The
// restart flags and the three generation counters are 32-bit atomics that preparation
// and rendering compare with what they last saw.

#include <atomic>
#include <cstdint>
#include <vector>

#include "base/poison_mutex.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/edit_controller.h"
#include "vst3host/automation.h"

namespace vst3host {

class ComponentHandler final : public vst3::abi::ComObject<ComponentHandler, 1> {
  friend ComObject;

 public:
  // Room reserved for edits at creation, and the most edits kept queued.
  static constexpr std::size_t kReservedEdits = 64;
  static constexpr std::size_t kMaxQueuedEdits = 4096;

  static constexpr vst3::abi::FaceOf kInterfaceMap[] = {{vst3::abi::FUnknown::iid, 0},
                                                        {vst3::abi::IComponentHandler::iid, 0}};

  // A new handler with one reference.
  static vst3::abi::ComPtr<vst3::abi::IComponentHandler> create();
  // The handler behind an interface pointer `create` gave out.
  static ComponentHandler& of(vst3::abi::IComponentHandler* face) noexcept {
    return *from_face<0>(face);
  }

  // [any thread] What a plug-in calls.
  vst3::abi::tresult beginEdit(vst3::abi::ParamID) noexcept { return vst3::abi::kResultOk; }
  vst3::abi::tresult performEdit(vst3::abi::ParamID id, vst3::abi::ParamValue value) noexcept;
  vst3::abi::tresult endEdit(vst3::abi::ParamID) noexcept { return vst3::abi::kResultOk; }
  vst3::abi::tresult restartComponent(vst3::abi::int32 flags) noexcept;

  // [any thread] The host side.
  std::uint32_t pending_restart_flags() const noexcept { return pending_.load(); }
  // Clears `flags` in the pending flags; answers the flags as they were before.
  std::uint32_t clear_restart_flags(std::uint32_t flags) noexcept {
    return pending_.fetch_and(~flags);
  }
  void set_restart_flags(std::uint32_t flags) noexcept { pending_.fetch_or(flags); }
  std::uint32_t parameter_values_generation() const noexcept { return parameter_values_.load(); }
  std::uint32_t io_generation() const noexcept { return io_.load(); }
  std::uint32_t midi_mapping_generation() const noexcept { return midi_mapping_.load(); }
  void bump_midi_mapping_generation() noexcept { midi_mapping_.fetch_add(1); }
  void bump_io_generation() noexcept { io_.fetch_add(1); }

  // [any thread] Queued edits: their number (0 when the lock is unusable), and dropping
  // the first `n` of them while keeping the later ones in order.
  std::size_t queued_edit_count();
  void discard_edits(std::size_t n);
  // Moves up to `room` queued edits, oldest first, to the end of `pending` (whose
  // capacity must hold them) when the edit list is free right now; nothing moves while
  // an editor holds it. [audio thread]
  void take_edits(std::vector<HostEdit>& pending, std::size_t room) noexcept;

  static constexpr vst3::abi::IComponentHandlerVtbl kTable{
      unknown_slots<0>(), entry<0, &ComponentHandler::beginEdit>,
      entry<0, &ComponentHandler::performEdit>, entry<0, &ComponentHandler::endEdit>,
      entry<0, &ComponentHandler::restartComponent>};

 private:
  ComponentHandler();
  ~ComponentHandler() = default;

  base::PoisonMutex lock_;
  std::vector<HostEdit> edits_;  // guarded by lock_
  std::atomic<std::uint32_t> pending_{0};
  std::atomic<std::uint32_t> parameter_values_{0};
  std::atomic<std::uint32_t> io_{0};
  std::atomic<std::uint32_t> midi_mapping_{0};
};

}  // namespace vst3host
