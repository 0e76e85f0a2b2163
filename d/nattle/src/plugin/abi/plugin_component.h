#pragma once
// PluginComponent: the mix-bus plug-in's one COM object, audio processor and
// edit controller at once, over the engine's MixProcessor. The host's 40
// parameters are the patch's 39 and the A/B blend; the state is the program.
//
// Threads: every method runs on the host's ui thread except `process` (audio
// thread), which takes the engine lock by try-lock only and never waits.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/poison_mutex.h"
#include "nattle/realtime/meter_channel.h"
#include "nattle/realtime/mix_processor.h"
#include "nattle/realtime/shared_mix_state.h"
#include "plugin/abi/class_info.h"
#include "plugin/abi/text.h"
#include "vst3/abi/component_base.h"
#include "vst3/abi/editor_edit_road.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/unit_info.h"

namespace nattle::plugin {

class HostBridges;

inline constexpr std::int32_t kMaxBlockFrames = 131072;
inline constexpr std::uint32_t kStartRate = 48000;
// A road of edits to the host keeps at most this many waiting, the oldest pushed out
// past that, and has room for the first ones reserved.
inline constexpr std::size_t kHostEditCapacity = 4096;
inline constexpr std::size_t kHostEditInitialRoom = 64;

// The engine and what the audio thread needs beside it.
struct LockedEngine {
  LockedEngine();
  base::PoisonMutex lock;
  SharedMixState shared;  // the program the editor, the host and the state share
  MeterChannel channel;
  std::unique_ptr<MixProcessor> processor;         // under `lock`; rebuilt per rate
  std::vector<float> scratch_left, scratch_right;  // under `lock`
};

// The host's program-change parameter, after the 40 of the program: its steps are the
// factory sounds of program list 0, and setting it loads one into the selected version.
// It is not part of the saved state and not automatable.
inline constexpr vst3::abi::ParamID kProgramChangeParameter = fx::mixbus::kParamCount;
// The factory sounds' program list, the only one: the root unit's.
inline constexpr vst3::abi::ProgramListID kFactoryProgramList = 0;

// The host's rows of the 40 parameters and the program change. [any thread]
std::span<const vst3::abi::ParameterRow> parameter_rows();

class PluginComponent final
    : public vst3::abi::ComponentBase<PluginComponent,
                                      vst3::abi::ComponentFaceSet::kWithProgramData> {
  friend ComObject;
  friend ComponentBase;

 public:
  static constexpr const vst3::abi::Uid& kClassId = vst3::kMixBusClassId;
  static constexpr vst3::abi::ComponentBuses kBuses{"Stereo", "Stereo", false, "Mono"};
  static constexpr std::size_t kMaxStateBytes = plugin::kMaxStateBytes;
  static constexpr bool kStemHandOverIsOwnState = false;
  static constexpr const char* kUnitName = "Nattle";
  static constexpr std::int32_t kMaxBlockFrames = plugin::kMaxBlockFrames;
  static constexpr bool kNamesControllerClass = false;
  static inline const std::span<const vst3::abi::ParameterRow> kParameterRows = parameter_rows();

  // Throws when the engine cannot be made. [ui thread]
  PluginComponent();

  // ----- the host's session: terminate drops the handler and every queued gesture
  // unsent, and until the next initialize no handler is kept and no view made -----
  vst3::abi::tresult initialize(vst3::abi::FUnknown* context) noexcept;
  vst3::abi::tresult terminate() noexcept;
  vst3::abi::tresult setComponentHandler(vst3::abi::IComponentHandler* handler) noexcept;
  // Both first hand the editors' queued gestures to the host, so that what the host
  // saves or reads includes them (getParamNormalized only for a known id).
  vst3::abi::tresult getState(vst3::abi::IBStream* stream) noexcept;
  vst3::abi::ParamValue getParamNormalized(vst3::abi::ParamID id) noexcept;
  // A state that cannot be read leaves the program as it was and is said so: in the
  // host's log (a line on the standard error) and, through the shared state, in the
  // editor now open or the next one. A restored state ends what a refusal said.
  vst3::abi::tresult setState(vst3::abi::IBStream* stream) noexcept;
  vst3::abi::tresult setComponentState(vst3::abi::IBStream* stream) noexcept;

  // The look-ahead of the chain, at every rate.
  vst3::abi::uint32 getLatencySamples() noexcept { return fx::mixbus::kChainLatency; }
  vst3::abi::uint32 getTailSamples() noexcept {
    return rate_.load(std::memory_order_relaxed) / 2 + fx::mixbus::kChainLatency;
  }
  // A new editor view of its own, whatever the name; null while terminated, while no
  // editor constructor is registered or when the view cannot be made.
  vst3::abi::IPlugView* createView(vst3::abi::FIDString name) noexcept;
  vst3::abi::uint32 getProcessContextRequirements() noexcept { return 0; }

  // Activation takes the current program into the engine under its lock (waiting for
  // it); a broken lock answers kResultFalse and leaves the component inactive.
  vst3::abi::tresult setActive(vst3::abi::TBool state) noexcept;

  // One input and one output, both given: the output stereo, the input mono or stereo.
  vst3::abi::tresult setBusArrangements(vst3::abi::SpeakerArrangement* inputs,
                                        vst3::abi::int32 num_ins,
                                        vst3::abi::SpeakerArrangement* outputs,
                                        vst3::abi::int32 num_outs) noexcept;

  // ----- IEditController: the table's methods with the mix bus's argument rules -----
  // A value that is not finite is not an argument.
  vst3::abi::tresult getParamStringByValue(vst3::abi::ParamID id, vst3::abi::ParamValue value,
                                           vst3::abi::TChar* text) noexcept;
  // A text without its terminator in 128 units, or with an unpaired surrogate, is a
  // text the parser refuses (kResultFalse), like any other text it cannot read.
  vst3::abi::tresult getParamValueByString(vst3::abi::ParamID id, vst3::abi::TChar* text,
                                           vst3::abi::ParamValue* value) noexcept;
  vst3::abi::tresult setParamNormalized(vst3::abi::ParamID id,
                                        vst3::abi::ParamValue value) noexcept;
  // 0.0 for an id outside the table.
  vst3::abi::ParamValue normalizedParamToPlain(vst3::abi::ParamID id,
                                               vst3::abi::ParamValue value) noexcept;
  vst3::abi::ParamValue plainParamToNormalized(vst3::abi::ParamID id,
                                               vst3::abi::ParamValue plain) noexcept;

  // ----- IUnitInfo: the root and one unit per section; the factory sounds as one
  // program list -----
  vst3::abi::int32 getUnitCount() noexcept;
  vst3::abi::tresult getUnitInfo(vst3::abi::int32 index, vst3::abi::UnitInfo* info) noexcept;
  vst3::abi::tresult selectUnit(vst3::abi::UnitID id) noexcept;
  vst3::abi::int32 getProgramListCount() noexcept { return 1; }
  vst3::abi::tresult getProgramListInfo(vst3::abi::int32 index,
                                        vst3::abi::ProgramListInfo* info) noexcept;
  vst3::abi::tresult getProgramName(vst3::abi::ProgramListID list, vst3::abi::int32 program,
                                    vst3::abi::TChar* name) noexcept;
  // "Category": the sound's genre; "OrvathActivePreset" (program 0 only): the
  // factory sound the current program matches, or -1.
  vst3::abi::tresult getProgramInfo(vst3::abi::ProgramListID list, vst3::abi::int32 program,
                                    vst3::abi::CString attribute, vst3::abi::TChar* value) noexcept;

  // ----- IProgramListData: a factory sound's state, as getState frames one -----
  vst3::abi::tresult programDataSupported(vst3::abi::ProgramListID list) noexcept;
  vst3::abi::tresult getProgramData(vst3::abi::ProgramListID list, vst3::abi::int32 program,
                                    vst3::abi::IBStream* data) noexcept;
  vst3::abi::tresult setProgramData(vst3::abi::ProgramListID, vst3::abi::int32,
                                    vst3::abi::IBStream*) noexcept {
    return vst3::abi::kNotImplemented;
  }

  const std::shared_ptr<LockedEngine>& engine() const noexcept { return engine_; }
  const std::shared_ptr<HostBridges>& host_bridges() const noexcept { return host_; }

 private:
  ~PluginComponent();

  // [audio thread]
  vst3::abi::tresult process_block(vst3::abi::ProcessData& data);

  bool set_host_rate(std::uint32_t hz);
  void processing_stopped();
  vst3::abi::tresult restore_payload(std::span<const std::uint8_t> payload);
  vst3::abi::tresult save_payload(std::vector<std::uint8_t>& payload);
  std::string parameter_text(std::uint16_t id, double normalized);
  std::optional<double> parse_parameter_text(std::uint16_t id, const std::string& text);
  // The parameter's own units (dB, Hz, ms, percent, 0 or 1; the blend in percent).
  double plain_value(std::uint16_t id, double normalized) noexcept;
  double normalized_value(std::uint16_t id, double plain) noexcept;
  void read_parameter(std::uint16_t id, float& value);
  bool write_parameter(std::uint16_t id, float value);
  // Every one of the 40 values of the published program to the host, each as a
  // gesture of its own. [ui thread]
  void tell_host_every_value();
  // `restore`: the host's setState (a copy into the controller otherwise).
  vst3::abi::tresult note_restore(vst3::abi::tresult result, bool restore) noexcept;

  std::shared_ptr<LockedEngine> engine_;
  std::shared_ptr<HostBridges> host_;
  // What the component itself tells the host (the editors have roads of their own).
  vst3::abi::EditorEditRoad host_road_;
  std::atomic<std::uint32_t> rate_{kStartRate};
};

// createInstance's road for the class id. [ui thread]
vst3::abi::tresult create_component(const char* iid, void** obj) noexcept;

// A new factory with one reference, never null. [any thread]
vst3::abi::IPluginFactory* create_plugin_factory() noexcept;

}  // namespace nattle::plugin
