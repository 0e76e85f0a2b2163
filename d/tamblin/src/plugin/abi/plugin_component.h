#pragma once
// PluginComponent: the stem player's one COM object, audio processor and edit
// controller at once, reached through six faces (IPluginBase, IComponent,
// IAudioProcessor, IEditController, IUnitInfo, IProcessContextRequirements)
// that share one reference count. It owns a shared handle to the locked engine
// record; the editor and its file-picker threads may keep the record alive
// after the component is gone.
//
// Threads: every method runs on the host's ui thread except `process` (audio
// thread). The control methods write the setup flags as atomics that `process`
// reads; the engine lock is taken blocking by the control methods and only by
// try-lock in `process`, which answers silence instead of waiting.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/poison_mutex.h"
#include "plugin/abi/process_road.h"
#include "tamblin/plugin_engine_state.h"
#include "vst3/abi/audio_processor.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/component.h"
#include "vst3/abi/component_faces.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/handler_slot.h"
#include "vst3/abi/unit_info.h"

namespace tamblin::plugin {

// The host's component handler; the editor side shares the slot.
using HandlerSlot = vst3::abi::ComponentHandlerSlot;

inline constexpr std::uint8_t kMonoInput = 1;
inline constexpr std::uint8_t kStereoInput = 2;

class PluginComponent final : public vst3::abi::ComObject<PluginComponent, 6> {
  friend ComObject;

 public:
  static constexpr const auto& kInterfaceMap = vst3::abi::kComponentInterfaceMap;

  // A new component with count 1 and its engine record at 48000 Hz; the engine
  // services are the real ones unless a test passes its own. Throws when the
  // record cannot be built. [ui thread]
  explicit PluginComponent(PluginEngineServices services = {});

  // ----- IPluginBase (and the same pair on IComponent and IEditController) -----
  vst3::abi::tresult initialize(vst3::abi::FUnknown* context) noexcept;
  vst3::abi::tresult terminate() noexcept;

  // ----- IComponent -----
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
  // Also IEditController setComponentState and setState.
  vst3::abi::tresult setState(vst3::abi::IBStream* stream) noexcept;
  // Also IEditController getState.
  vst3::abi::tresult getState(vst3::abi::IBStream* stream) noexcept;

  // ----- IAudioProcessor -----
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
  // [audio thread]
  vst3::abi::tresult process(vst3::abi::ProcessData* data) noexcept;
  vst3::abi::uint32 getTailSamples() noexcept;

  // ----- IEditController -----
  // The same as setState: a stem hand-over is the stem player's own state.
  vst3::abi::tresult setComponentState(vst3::abi::IBStream* stream) noexcept {
    return setState(stream);
  }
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
  // The editor view (any name), with the only reference; null when it cannot be made.
  vst3::abi::IPlugView* createView(vst3::abi::FIDString name) noexcept;

  // ----- IUnitInfo -----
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

  // ----- IProcessContextRequirements -----
  vst3::abi::uint32 getProcessContextRequirements() noexcept;

  // ----- shared with the editor side and the tests -----
  const SharedPluginEngine& engine() const noexcept { return engine_; }
  const std::shared_ptr<HandlerSlot>& handler_slot() const noexcept { return handler_slot_; }
  std::uint64_t max_block() const noexcept { return max_block_.load(); }
  bool active() const noexcept { return active_.load(); }
  bool processing() const noexcept { return processing_.load(); }
  const HeldParameterChanges& held_changes() const noexcept { return held_; }

 private:
  ~PluginComponent();

  vst3::abi::tresult process_block(vst3::abi::ProcessData& data);
  // Held values first, then the block's own changes, then its transport.
  void apply_block_controls(PluginEngineState& engine, const vst3::abi::ProcessData& data);
  void render(PluginEngineState& engine, const BlockBuses& buses) noexcept;
  // Empties the handler slot; the handler is released after the slot's lock.
  void drop_handler() noexcept;

  SharedPluginEngine engine_;
  std::shared_ptr<HandlerSlot> handler_slot_ = std::make_shared<HandlerSlot>();
  std::atomic<std::uint64_t> max_block_{kMaxBlockFrames};
  base::PoisonMutex scratch_lock_;
  std::vector<float> scratch_left_;   // under scratch_lock_; kMaxBlockFrames samples
  std::vector<float> scratch_right_;  // under scratch_lock_; kMaxBlockFrames samples
  std::atomic<std::int32_t> selected_unit_{0};
  std::atomic<bool> active_{false};
  std::atomic<bool> processing_{false};
  std::atomic<bool> input_bus_active_{true};
  std::atomic<std::uint8_t> input_arrangement_{kStereoInput};
  HeldParameterChanges held_;
};

// Creates a component for the class id and answers the requested face as
// createInstance does: kResultOk with the only reference in *obj, kNoInterface
// (the component destroyed again) for an interface it lacks, kOutOfMemory when
// the engine record cannot be built. [ui thread]
vst3::abi::tresult create_component(const char* iid, void** obj,
                                    PluginEngineServices services = {}) noexcept;

}  // namespace tamblin::plugin
