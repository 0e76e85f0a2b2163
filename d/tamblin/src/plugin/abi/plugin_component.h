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
#include <span>
#include <vector>

#include "base/poison_mutex.h"
#include "plugin/abi/class_info.h"
#include "plugin/abi/process_road.h"
#include "tamblin/plugin_engine_state.h"
#include "tamblin/plugin_state_blob.h"
#include "vst3/abi/audio_processor.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/component.h"
#include "vst3/abi/component_base.h"
#include "vst3/abi/component_faces.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/handler_slot.h"
#include "vst3/abi/unit_info.h"

namespace tamblin::plugin {

// The host's component handler; the editor side shares the slot.
using HandlerSlot = vst3::abi::ComponentHandlerSlot;

static_assert(kMaxBlockFrames == vst3::abi::kComponentMaxBlockFrames);

class PluginComponent final : public vst3::abi::ComponentBase<PluginComponent> {
  friend ComObject;
  friend ComponentBase;

 public:
  static constexpr const vst3::abi::Uid& kClassId = plugin::kClassId;
  static constexpr vst3::abi::ComponentBuses kBuses{"Monitor In", "Main Out"};
  static constexpr std::size_t kMaxStateBytes = kMaxStateBlobBytes;
  // A stem hand-over is the stem player's own state.
  static constexpr bool kStemHandOverIsOwnState = true;

  // A new component with count 1 and its engine record at 48000 Hz; the engine
  // services are the real ones unless a test passes its own. Throws when the
  // record cannot be built. [ui thread]
  explicit PluginComponent(PluginEngineServices services = {});

  // ----- IEditController -----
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
  // The editor view (any name), with the only reference; null when it cannot be made.
  vst3::abi::IPlugView* createView(vst3::abi::FIDString name) noexcept;

  // ----- IUnitInfo -----
  vst3::abi::int32 getUnitCount() noexcept;
  vst3::abi::tresult getUnitInfo(vst3::abi::int32 index, vst3::abi::UnitInfo* info) noexcept;
  vst3::abi::tresult selectUnit(vst3::abi::UnitID id) noexcept;

  // ----- IProcessContextRequirements -----
  vst3::abi::uint32 getProcessContextRequirements() noexcept;

  // ----- shared with the editor side and the tests -----
  const SharedPluginEngine& engine() const noexcept { return engine_; }
  const HeldParameterChanges& held_changes() const noexcept { return held_; }

 private:
  ~PluginComponent();

  bool set_host_rate(std::uint32_t hz);
  void processing_stopped();
  vst3::abi::tresult restore_payload(std::span<const std::uint8_t> payload);
  vst3::abi::tresult save_payload(std::vector<std::uint8_t>& payload);
  vst3::abi::tresult process_block(vst3::abi::ProcessData& data);
  // Held values first, then the block's own changes, then its transport.
  void apply_block_controls(PluginEngineState& engine, const vst3::abi::ProcessData& data);
  void render(PluginEngineState& engine, const BlockBuses& buses) noexcept;

  SharedPluginEngine engine_;
  HeldParameterChanges held_;
};

// Creates a component for the class id and answers the requested face as
// createInstance does: kResultOk with the only reference in *obj, kNoInterface
// (the component destroyed again) for an interface it lacks, kOutOfMemory when
// the engine record cannot be built. [ui thread]
vst3::abi::tresult create_component(const char* iid, void** obj,
                                    PluginEngineServices services = {}) noexcept;

}  // namespace tamblin::plugin
