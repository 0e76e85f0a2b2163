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
#include <vector>

#include "base/poison_mutex.h"
#include "ludmark/api/pluginproc/plugin_processor.h"
#include "plugin/abi/gesture_queue.h"
#include "plugin/abi/host_parameters.h"
#include "vst3/abi/block_road.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/component_faces.h"
#include "vst3/abi/factory.h"

namespace ludmark::plugin {

inline constexpr std::int32_t kMaxBlockFrames = 8192;
inline constexpr std::size_t kMaxStateBytes = 8'388'608;
inline constexpr std::uint32_t kStartRate = 48000;

struct LockedProcessor {
  explicit LockedProcessor(std::optional<ProcessorServices> services)
      : processor(kStartRate, std::move(services)) {}
  base::PoisonMutex lock;
  PluginProcessor processor;  // under `lock`
};

class PluginComponent final : public vst3::abi::ComObject<PluginComponent, 6> {
  friend ComObject;

 public:
  static constexpr const auto& kInterfaceMap = vst3::abi::kComponentInterfaceMap;

  // Throws when the processor cannot be built. [ui thread]
  explicit PluginComponent(std::optional<ProcessorServices> services = std::nullopt);

  vst3::abi::tresult initialize(vst3::abi::FUnknown* context) noexcept;
  vst3::abi::tresult terminate() noexcept;

  vst3::abi::tresult getControllerClassId(char* class_id) noexcept;
  vst3::abi::tresult setIoMode(vst3::abi::IoMode mode) noexcept;
  vst3::abi::int32 getBusCount(vst3::abi::MediaType type, vst3::abi::BusDirection dir) noexcept;
  vst3::abi::tresult getBusInfo(vst3::abi::MediaType type, vst3::abi::BusDirection dir,
                                vst3::abi::int32 index, vst3::abi::BusInfo* bus) noexcept;
  vst3::abi::tresult getRoutingInfo(vst3::abi::RoutingInfo* in,
                                    vst3::abi::RoutingInfo* out) noexcept;
  vst3::abi::tresult activateBus(vst3::abi::MediaType type, vst3::abi::BusDirection dir,
                                 vst3::abi::int32 index, vst3::abi::TBool state) noexcept;
  vst3::abi::tresult setActive(vst3::abi::TBool state) noexcept;
  vst3::abi::tresult setState(vst3::abi::IBStream* stream) noexcept;
  vst3::abi::tresult getState(vst3::abi::IBStream* stream) noexcept;

  vst3::abi::tresult setBusArrangements(vst3::abi::SpeakerArrangement* inputs,
                                        vst3::abi::int32 num_ins,
                                        vst3::abi::SpeakerArrangement* outputs,
                                        vst3::abi::int32 num_outs) noexcept;
  vst3::abi::tresult getBusArrangement(vst3::abi::BusDirection dir, vst3::abi::int32 index,
                                       vst3::abi::SpeakerArrangement* arrangement) noexcept;
  vst3::abi::tresult canProcessSampleSize(vst3::abi::int32 size) noexcept;
  vst3::abi::uint32 getLatencySamples() noexcept;
  vst3::abi::tresult setupProcessing(vst3::abi::ProcessSetup* setup) noexcept;
  vst3::abi::tresult setProcessing(vst3::abi::TBool state) noexcept;
  vst3::abi::tresult process(vst3::abi::ProcessData* data) noexcept;  // [audio thread]
  vst3::abi::uint32 getTailSamples() noexcept;

  vst3::abi::tresult setComponentState(vst3::abi::IBStream* stream) noexcept;
  vst3::abi::int32 getParameterCount() noexcept;
  vst3::abi::tresult getParameterInfo(vst3::abi::int32 index,
                                      vst3::abi::ParameterInfo* info) noexcept;
  vst3::abi::tresult getParamStringByValue(vst3::abi::ParamID id, vst3::abi::ParamValue value,
                                           vst3::abi::TChar* text) noexcept;
  vst3::abi::tresult getParamValueByString(vst3::abi::ParamID id, vst3::abi::TChar* text,
                                           vst3::abi::ParamValue* value) noexcept;
  vst3::abi::ParamValue normalizedParamToPlain(vst3::abi::ParamID id,
                                               vst3::abi::ParamValue value) noexcept;
  vst3::abi::ParamValue plainParamToNormalized(vst3::abi::ParamID id,
                                               vst3::abi::ParamValue plain) noexcept;
  vst3::abi::ParamValue getParamNormalized(vst3::abi::ParamID id) noexcept;
  vst3::abi::tresult setParamNormalized(vst3::abi::ParamID id,
                                        vst3::abi::ParamValue value) noexcept;
  vst3::abi::tresult setComponentHandler(vst3::abi::IComponentHandler* handler) noexcept;
  // A new editor view over a bridge of its own, whatever the name; null when it cannot
  // be made.
  vst3::abi::IPlugView* createView(vst3::abi::FIDString name) noexcept;

  vst3::abi::int32 getUnitCount() noexcept;
  vst3::abi::tresult getUnitInfo(vst3::abi::int32 index, vst3::abi::UnitInfo* info) noexcept;
  vst3::abi::int32 getProgramListCount() noexcept;
  vst3::abi::tresult getProgramListInfo(vst3::abi::int32 index,
                                        vst3::abi::ProgramListInfo* info) noexcept;
  vst3::abi::tresult getProgramName(vst3::abi::ProgramListID list, vst3::abi::int32 program,
                                    vst3::abi::TChar* name) noexcept;
  vst3::abi::tresult getProgramInfo(vst3::abi::ProgramListID list, vst3::abi::int32 program,
                                    vst3::abi::CString attribute, vst3::abi::TChar* value) noexcept;
  vst3::abi::tresult hasProgramPitchNames(vst3::abi::ProgramListID list,
                                          vst3::abi::int32 program) noexcept;
  vst3::abi::tresult getProgramPitchName(vst3::abi::ProgramListID list, vst3::abi::int32 program,
                                         vst3::abi::int16 pitch, vst3::abi::TChar* name) noexcept;
  vst3::abi::UnitID getSelectedUnit() noexcept;
  vst3::abi::tresult selectUnit(vst3::abi::UnitID id) noexcept;
  vst3::abi::tresult getUnitByBus(vst3::abi::MediaType type, vst3::abi::BusDirection dir,
                                  vst3::abi::int32 bus, vst3::abi::int32 channel,
                                  vst3::abi::UnitID* unit) noexcept;
  vst3::abi::tresult setUnitProgramData(vst3::abi::int32 list_or_unit, vst3::abi::int32 program,
                                        vst3::abi::IBStream* data) noexcept;

  vst3::abi::uint32 getProcessContextRequirements() noexcept;

  // ----- shared with the editor side and the tests -----
  const std::shared_ptr<LockedProcessor>& processor() const noexcept { return processor_; }
  const std::shared_ptr<ComponentHandlerSlot>& handler_slot() const noexcept {
    return handler_slot_;
  }
  base::PoisonMutex& scratch_lock() noexcept { return scratch_lock_; }
  std::uint64_t max_block() const noexcept { return max_block_.load(); }
  bool active() const noexcept { return active_.load(); }
  bool processing() const noexcept { return processing_.load(); }

 private:
  ~PluginComponent();

  vst3::abi::tresult process_block(vst3::abi::ProcessData& data);
  // Ids 1..3 lock-free; a Capture value through a processor try-lock, kept in
  // its slot until a block gets the lock. [audio thread]
  void apply_input_parameter_changes(vst3::abi::IParameterChanges* changes);
  vst3::abi::tresult restore(vst3::abi::IBStream* stream, bool component_state);
  void release_component_handler() noexcept;

  std::shared_ptr<LockedProcessor> processor_;
  AudioHandles audio_;
  std::shared_ptr<ComponentHandlerSlot> handler_slot_ = std::make_shared<ComponentHandlerSlot>();
  std::atomic<std::uint64_t> max_block_{kMaxBlockFrames};
  base::PoisonMutex scratch_lock_;
  std::vector<float> scratch_left_;   // under scratch_lock_
  std::vector<float> scratch_right_;  // under scratch_lock_
  std::atomic<std::int32_t> selected_unit_{0};
  std::atomic<bool> active_{false};
  std::atomic<bool> processing_{false};
  std::atomic<bool> input_bus_active_{true};
  std::atomic<std::uint8_t> input_channels_{2};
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
