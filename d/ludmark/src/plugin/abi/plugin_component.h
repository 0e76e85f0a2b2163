#pragma once
// PluginComponent: the pitch editor's one COM object, audio processor and edit
// controller at once, reached through the six shared component faces on one
// reference count. It owns a shared handle to the locked pitch processor (an
// editor view may keep the processor alive after the component is gone) and the
// processor's audio handles, which the audio thread uses without its lock.
//
// Threads: every method runs on the host's ui thread except `process` (audio
// thread). The setup flags, the input channel count and the block limit are
// atomics: the control methods write them while `process` may be reading. The
// processor lock is taken blocking by the control methods and only by try-lock
// in `process`, which never waits.

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/poison_mutex.h"
#include "ludmark/api/pluginproc/plugin_processor.h"
#include "plugin/abi/class_info.h"
#include "plugin/abi/host_parameters.h"
#include "vst3/abi/block_road.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/component_base.h"
#include "vst3/abi/component_faces.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/handler_slot.h"

namespace ludmark::plugin {

// The host's component handler; every editor bridge of the component's views shares
// the slot.
using vst3::abi::ComponentHandlerSlot;

inline constexpr std::int32_t kMaxBlockFrames = vst3::abi::kComponentMaxBlockFrames;
inline constexpr std::size_t kMaxStateBytes = 8'388'608;
inline constexpr std::uint32_t kStartRate = 48000;

struct LockedProcessor {
  explicit LockedProcessor(std::optional<ProcessorServices> services)
      : processor(kStartRate, std::move(services)) {}
  base::PoisonMutex lock;
  PluginProcessor processor;  // under `lock`
};

class PluginComponent final : public vst3::abi::ComponentBase<PluginComponent> {
  friend ComObject;
  friend ComponentBase;

 public:
  static constexpr const vst3::abi::Uid& kClassId = plugin::kClassId;
  static constexpr vst3::abi::ComponentBuses kBuses{"Audio In", "Audio Out", true};
  static constexpr std::size_t kMaxStateBytes = plugin::kMaxStateBytes;
  static constexpr bool kStemHandOverIsOwnState = false;
  static constexpr const char* kUnitName = "Ludmark";
  static constexpr std::span<const vst3::abi::ParameterRow> kParameterRows = plugin::kParameterRows;

  // Throws when the processor cannot be built. [ui thread]
  explicit PluginComponent(std::optional<ProcessorServices> services = std::nullopt);

  // A new editor view over a bridge of its own, whatever the name; null when it cannot
  // be made.
  vst3::abi::IPlugView* createView(vst3::abi::FIDString name) noexcept;

  vst3::abi::uint32 getProcessContextRequirements() noexcept;

  // ----- shared with the editor side and the tests -----
  const std::shared_ptr<LockedProcessor>& processor() const noexcept { return processor_; }

 private:
  ~PluginComponent();

  bool set_host_rate(std::uint32_t hz);
  void processing_stopped();
  vst3::abi::tresult restore_payload(std::span<const std::uint8_t> payload);
  vst3::abi::tresult save_payload(std::vector<std::uint8_t>& payload);

  vst3::abi::tresult process_block(vst3::abi::ProcessData& data);
  std::string parameter_text(std::uint16_t id, double value) const;
  std::optional<double> parse_parameter_text(std::uint16_t id, std::string_view text) const;
  // The stored gain may be up to 2; the host's normalized range is 0..1.
  void read_parameter(std::uint16_t id, float& value);
  bool write_parameter(std::uint16_t id, float value);
  // Ids 1..3 lock-free; a Capture value through a processor try-lock, kept in
  // its slot until a block gets the lock. [audio thread]
  void apply_input_parameter_changes(vst3::abi::IParameterChanges* changes);

  std::shared_ptr<LockedProcessor> processor_;
  AudioHandles audio_;
  // The newest Capture value no block could deliver yet.
  vst3::abi::HeldParameterChanges<1> held_capture_;
};

// createInstance's road for the own class id: kResultOk with the only reference
// in *obj, kNoInterface (nothing left) for a face it lacks, kOutOfMemory when the
// processor cannot be built. [ui thread]
vst3::abi::tresult create_component(
    const char* iid, void** obj, std::optional<ProcessorServices> services = std::nullopt) noexcept;

// A new factory with one reference, or null. [any thread]
vst3::abi::IPluginFactory* create_plugin_factory() noexcept;

}  // namespace ludmark::plugin
