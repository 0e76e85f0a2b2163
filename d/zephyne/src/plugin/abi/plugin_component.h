#pragma once
// PluginComponent: the drum plug-in's one COM object, audio processor and edit
// controller at once, reached through six faces (IPluginBase, IComponent,
// IAudioProcessor, IEditController, IUnitInfo, IProcessContextRequirements) that
// share one reference count. It owns a shared handle to the locked engine processor.
//
// Threads: every method runs on the host's ui thread except `process` (audio
// thread). The engine lock is taken blocking by the control methods and only by
// try-lock in `process`, which never waits.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "base/poison_mutex.h"
#include "plugin/abi/class_info.h"
#include "vst3/abi/component_base.h"
#include "vst3/abi/factory.h"
#include "vst3/capture_component.h"
#include "zephyne/service/plugin_processor.h"

namespace zephyne::plugin {

inline constexpr std::size_t kMaxStateBytes = 8'388'608;
inline constexpr std::uint32_t kStartRate = 48000;

struct LockedProcessor {
  explicit LockedProcessor(JobRunner runner) : processor(kStartRate, std::move(runner)) {}
  base::PoisonMutex lock;
  PluginProcessor processor;  // under `lock`
};

class PluginComponent final : public vst3::CaptureComponentBase<PluginComponent> {
  friend ComObject;
  friend ComponentBase;

 public:
  static constexpr const vst3::abi::Uid& kClassId = plugin::kClassId;
  static constexpr vst3::abi::ComponentBuses kBuses{"Audio In", "Audio Out", true};
  static constexpr std::size_t kMaxStateBytes = plugin::kMaxStateBytes;
  static constexpr bool kStemHandOverIsOwnState = false;
  static constexpr const char* kUnitName = "Zephyne";

  // The real job road unless the caller gives its own. Throws when the processor or
  // its worker cannot be made. [ui thread]
  explicit PluginComponent(JobRunner runner = {});

  // The kit's editor view over a new bridge; null before the module registered its
  // editor or on failure.
  vst3::abi::IPlugView* createView(vst3::abi::FIDString name) noexcept;

  vst3::abi::uint32 getProcessContextRequirements() noexcept;

  const std::shared_ptr<LockedProcessor>& processor() const noexcept { return processor_; }

 private:
  ~PluginComponent();

  // The capture road over the processor. [audio thread]
  vst3::abi::tresult process_block(vst3::abi::ProcessData& data);

  // The processor's rate, playback, state and parameters under its lock. [ui thread]
  bool set_host_rate(std::uint32_t hz);
  void processing_stopped();
  vst3::abi::tresult restore_payload(std::span<const std::uint8_t> payload);
  vst3::abi::tresult save_payload(std::vector<std::uint8_t>& payload);
  void read_parameter(std::uint16_t id, float& value);
  bool write_parameter(std::uint16_t id, float value);

  std::shared_ptr<LockedProcessor> processor_;
};

// createInstance's road for the own class id: kResultOk with the only reference in
// *obj, kNoInterface (nothing left) for a face it lacks, kOutOfMemory when the
// processor cannot be made. [ui thread]
vst3::abi::tresult create_component(const char* iid, void** obj, JobRunner runner = {}) noexcept;

// A new factory with one reference, or null. [any thread]
vst3::abi::IPluginFactory* create_plugin_factory() noexcept;

}  // namespace zephyne::plugin
