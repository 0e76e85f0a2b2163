#pragma once
// The whole component of a capture shell whose engine processor sits under one poison
// lock shared with its editor: rate, playback stop, state, parameters, the block road
// and the editor view all go through that lock. The product names its engine's calls
// as static hooks of `C`, each called with the lock held:
//
//   set_rate(P&, std::uint32_t hz)                 stop(P&)
//   restore(P&, std::span<const std::uint8_t>) -> bool (false: refused)
//   save(P&) -> std::vector<std::uint8_t>          (empty: cannot be encoded)
//   value(P&, std::uint16_t id) -> float           set_value(P&, std::uint16_t id, float)
//   render(P&, const CaptureBlock&) -> note events written
//   open_view(const std::shared_ptr<LockedCaptureProcessor<P>>&,
//             const std::shared_ptr<abi::ComponentHandlerSlot>&) -> abi::IPlugView*
//
// `C::kClassId` and `C::kUnitName`; the buses, the state limit and the context the
// block needs are the capture shells' own unless `C` hides them.
//
// Threads: every method runs on the host's ui thread except `process_block` (audio
// thread), which only try-locks and never waits.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "base/poison_mutex.h"
#include "vst3/abi/class_records.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/handler_slot.h"
#include "vst3/capture_component.h"

namespace vst3 {

// The engine processor and the lock the component, its editor and its tests share.
template <class Processor, std::uint32_t StartRate = 48000>
struct LockedCaptureProcessor {
  template <class... Args>
  explicit LockedCaptureProcessor(Args&&... args)
      : processor(StartRate, std::forward<Args>(args)...) {}
  base::PoisonMutex lock;
  Processor processor;  // under `lock`
};

template <class C, class Processor, std::uint32_t StartRate = 48000>
class CaptureShellComponent : public CaptureComponentBase<C> {
  using Base = CaptureComponentBase<C>;
  friend abi::ComponentBase<C>;

 public:
  using Locked = LockedCaptureProcessor<Processor, StartRate>;

  static constexpr abi::ComponentBuses kBuses{"Audio In", "Audio Out", true};
  static constexpr std::size_t kMaxStateBytes = 8'388'608;
  static constexpr bool kStemHandOverIsOwnState = false;
  static constexpr abi::uint32 kContextRequirements = abi::kNeedProjectTimeMusic | abi::kNeedTempo |
                                                      abi::kNeedTimeSignature |
                                                      abi::kNeedTransportState;

  // A new editor view of its own, whatever the name; null while no editor constructor
  // is registered or on failure. [ui thread]
  abi::IPlugView* createView(abi::FIDString) noexcept {
    try {
      return C::open_view(processor_, this->handler_slot());
    } catch (...) {
      return nullptr;
    }
  }

  abi::uint32 getProcessContextRequirements() noexcept { return C::kContextRequirements; }

  const std::shared_ptr<Locked>& processor() const noexcept { return processor_; }

  // A new factory of the one class `record`, whose instances take C's default
  // arguments, with one reference; null on failure. [any thread]
  static abi::IPluginFactory* single_class_factory(const abi::ClassRecord& record) noexcept {
    return abi::create_single_class_factory(
        record, [](abi::FIDString iid, void** obj) noexcept { return C::create(iid, obj); });
  }

 protected:
  // Throws when the processor cannot be made. [ui thread]
  template <class... Args>
  explicit CaptureShellComponent(Args&&... args)
      : processor_(std::make_shared<Locked>(std::forward<Args>(args)...)) {}
  // Processing off and the host's handler released before the processor goes. The
  // product declares no destructor of its own: the last release deletes it.
  ~CaptureShellComponent() { this->stop_and_release(); }

  // [audio thread]
  abi::tresult process_block(abi::ProcessData& data) {
    Processor& p = processor_->processor;
    return this->capture_block(
        data, processor_->lock, [&](std::uint16_t id, float v) { C::set_value(p, id, v); },
        [&](const CaptureBlock& block) { return C::render(p, block); });
  }

  // [ui thread]
  bool set_host_rate(std::uint32_t hz) {
    return processor_->lock.with_lock([&] { C::set_rate(processor_->processor, hz); });
  }
  void processing_stopped() {
    processor_->lock.with_lock([&] { C::stop(processor_->processor); });
  }
  abi::tresult restore_payload(std::span<const std::uint8_t> payload) {
    return Base::restore_under(processor_->lock,
                               [&] { return C::restore(processor_->processor, payload); });
  }
  // A state the processor cannot encode is refused with nothing written, never stored
  // as an empty state.
  abi::tresult save_payload(std::vector<std::uint8_t>& payload) {
    return Base::save_under(processor_->lock, payload, abi::kInvalidArgument,
                            [&] { return C::save(processor_->processor); });
  }
  void read_parameter(std::uint16_t id, float& value) {
    processor_->lock.with_lock([&] { value = C::value(processor_->processor, id); });
  }
  bool write_parameter(std::uint16_t id, float value) {
    return processor_->lock.with_lock([&] { C::set_value(processor_->processor, id, value); });
  }

 private:
  std::shared_ptr<Locked> processor_;
};

}  // namespace vst3
