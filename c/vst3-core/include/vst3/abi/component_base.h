#pragma once
// What every product's plug-in component does alike, as a base the component class
// derives from: its faces on one count (ComponentFaceTables), the host's handler
// slot, initialize and terminate, the main buses (stereo out, a mono or stereo audio in,
// optionally a MIDI bus each way), activation and processing setup, the state framing,
// the input scratch buffers, the IUnitInfo answers of a component without programs,
// the edit controller's parameter methods over a fixed table, and creation.
//
// The product class C derives from ComponentBase<C> (or ComponentBase<C,
// ComponentFaceSet::kWithProgramData> for a seventh face, IProgramListData, whose three
// methods it then declares) and provides:
//   kClassId            the class id (16 bytes), answered as the controller's
//   kBuses              its bus names and whether it has MIDI buses
//   kMaxStateBytes      the largest saved state
//   kStemHandOverIsOwnState  a stem hand-over given as component state is read as a
//                       state (else it is acted on only once, through setState)
//   set_host_rate(hz) -> bool       false when its lock was broken
//   processing_stopped()            the host stopped processing (may throw)
//   process_block(ProcessData&) -> tresult  a block whose data pointer is not null
//   restore_payload(bytes) -> tresult       a framed state's payload
//   save_payload(bytes&) -> tresult         kResultOk with the payload, else the refusal
// and, with a single root unit, kUnitName; a product with a unit tree declares its own
// getUnitCount, getUnitInfo and selectUnit. C declares `friend ComponentBase;`.
// Optional choices of the product:
//   kMaxBlockFrames              the largest block setupProcessing accepts (8192)
//   kNamesControllerClass        false: getControllerClassId writes 16 zero bytes and
//                                answers kResultFalse (true: the own class id)
// A product whose host parameters are a fixed table (ids are the indices) provides
//   kParameterRows                                    std::span<const ParameterRow>
//   parameter_text(id, value) -> std::string          the shown text (may throw)
//   parse_parameter_text(id, text) -> optional<double>  none: not a value
//   read_parameter(id, float&)                        the current normalized value
//   write_parameter(id, float) -> bool                false when its lock was broken
// and optionally, when plain values are not normalized × plain_scale,
//   plain_value(id, normalized) -> double, normalized_value(id, plain) -> double
// and gets the eight parameter methods of IEditController; any other product declares
// them itself (its own declarations hide the base's).
//
// Threads: every method runs on the host's ui thread except `process` (audio thread).
// The flags, the input channel count and the block limit are atomics: the control
// methods write them while `process` may be reading.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/poison_mutex.h"
#include "base/saturate.h"
#include "vst3/abi/block_road.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/component_faces.h"
#include "vst3/abi/handler_slot.h"
#include "vst3/abi/parameter_table.h"
#include "vst3/abi/state_stream.h"
#include "vst3/abi/text.h"
#include "vst3/host_stem_import.h"
#include "vst3/transport.h"

namespace vst3::abi {

inline constexpr std::int32_t kComponentMaxBlockFrames = 8192;

struct ComponentBuses {
  const char* audio_in;
  const char* audio_out;
  bool midi = false;                    // a 16-channel event bus each way, "MIDI In" and "MIDI Out"
  const char* audio_in_mono = nullptr;  // the input's name while mono, when it differs
};

template <class C, ComponentFaceSet Faces = ComponentFaceSet::kStandard>
class ComponentBase : public ComObject<C, kComponentFaceCount<Faces>> {
  using Com = ComObject<C, kComponentFaceCount<Faces>>;
  friend Com;

 public:
  static constexpr std::span<const FaceOf> kInterfaceMap = component_interface_map<Faces>();

  // The largest block the product takes: its kMaxBlockFrames, else 8192 frames.
  static constexpr std::int32_t max_block_frames() noexcept {
    if constexpr (requires { C::kMaxBlockFrames; }) {
      return C::kMaxBlockFrames;
    } else {
      return kComponentMaxBlockFrames;
    }
  }

  // createInstance's road for the own class id: kInvalidArgument for a null iid or
  // obj, kNoInterface (nothing made) for a face it lacks, kOutOfMemory when C cannot
  // be built, else kResultOk with the only reference in *obj. [ui thread]
  template <class... Args>
  static tresult create(const char* iid, void** obj, Args&&... args) noexcept {
    if (obj == nullptr || iid == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (!component_face_for_iid(iid, Faces)) return kNoInterface;
    C* component = nullptr;
    try {
      component = new C(std::forward<Args>(args)...);
    } catch (...) {
      return kOutOfMemory;
    }
    // The query adds the caller's reference; dropping the creation reference then
    // leaves exactly that one.
    const tresult result = component->query_interface(iid, obj);
    component->release();
    return result;
  }

  // ----- IPluginBase (the same pair answers on IComponent and IEditController) -----
  tresult initialize(FUnknown*) noexcept { return kResultOk; }
  tresult terminate() noexcept {
    stop_and_release();
    return kResultOk;
  }

  // ----- IComponent -----
  tresult getControllerClassId(char* class_id) noexcept {
    if (class_id == nullptr) return kInvalidArgument;
    if constexpr (requires { C::kNamesControllerClass; }) {
      if (!C::kNamesControllerClass) {
        std::fill_n(class_id, sizeof(Uid::bytes), char{0});
        return kResultFalse;
      }
    }
    std::copy(std::begin(C::kClassId.bytes), std::end(C::kClassId.bytes), class_id);
    return kResultOk;
  }
  tresult setIoMode(IoMode) noexcept { return kResultOk; }
  int32 getBusCount(MediaType type, BusDirection dir) noexcept {
    return known_bus(type, dir) ? 1 : 0;
  }
  tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo* bus) noexcept {
    if (index != 0 || !known_bus(type, dir) || bus == nullptr) return kInvalidArgument;
    const bool input = dir == kInput;
    bus->mediaType = type;
    bus->direction = dir;
    if (type == kAudio) {
      const bool mono = input && input_channels_ == 1;
      bus->channelCount = mono ? 1 : 2;
      const char* name = input ? C::kBuses.audio_in : C::kBuses.audio_out;
      if (mono && C::kBuses.audio_in_mono != nullptr) name = C::kBuses.audio_in_mono;
      copy_to_string128(name, bus->name);
    } else {
      bus->channelCount = 16;
      copy_to_string128(input ? "MIDI In" : "MIDI Out", bus->name);
    }
    bus->busType = kMain;
    bus->flags = kDefaultActive;
    return kResultOk;
  }
  tresult getRoutingInfo(RoutingInfo*, RoutingInfo*) noexcept { return kNotImplemented; }
  tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) noexcept {
    if (index != 0 || !known_bus(type, dir)) return kInvalidArgument;
    if (type == kAudio) (dir == kInput ? input_bus_active_ : output_bus_active_) = state != 0;
    return kResultOk;
  }
  tresult setActive(TBool state) noexcept {
    if (state == 0) processing_ = false;
    active_ = state != 0;
    return kResultOk;
  }
  tresult setState(IBStream* stream) noexcept {
    return contain_failure(kResultFalse, [&] { return restore(stream, false); });
  }
  tresult getState(IBStream* stream) noexcept {
    return contain_failure(kResultFalse, [&] {
      std::vector<std::uint8_t> payload;
      const tresult saved = derived().save_payload(payload);
      if (saved != kResultOk) return saved;
      // Above the stream's limit: kInvalidArgument with nothing written.
      return write_state_payload(stream, payload, C::kMaxStateBytes);
    });
  }

  // ----- IAudioProcessor -----
  tresult setBusArrangements(SpeakerArrangement* inputs, int32 num_ins, SpeakerArrangement* outputs,
                             int32 num_outs) noexcept {
    if (num_outs != 1 || outputs == nullptr || outputs[0] != kStereo) return kResultFalse;
    if (num_ins == 0) {
      input_channels_ = 2;
      return kResultOk;
    }
    if (num_ins == 1 && inputs != nullptr && (inputs[0] == kStereo || inputs[0] == kMono)) {
      input_channels_ = inputs[0] == kMono ? 1 : 2;
      return kResultOk;
    }
    return kResultFalse;
  }
  tresult getBusArrangement(BusDirection dir, int32 index,
                            SpeakerArrangement* arrangement) noexcept {
    if (arrangement == nullptr || index != 0) return kInvalidArgument;
    if (dir == kOutput) {
      *arrangement = kStereo;
    } else if (dir == kInput) {
      *arrangement = input_channels_ == 1 ? kMono : kStereo;
    } else {
      return kInvalidArgument;
    }
    return kResultOk;
  }
  tresult canProcessSampleSize(int32 size) noexcept {
    return size == kSample32 ? kResultOk : kResultFalse;
  }
  uint32 getLatencySamples() noexcept { return 0; }
  uint32 getTailSamples() noexcept { return 0; }
  tresult setupProcessing(ProcessSetup* setup) noexcept {
    if (setup == nullptr || active_) return kInvalidArgument;
    if (setup->symbolicSampleSize != kSample32) return kResultFalse;
    if (setup->maxSamplesPerBlock < 1 || setup->maxSamplesPerBlock > max_block_frames())
      return kInvalidArgument;
    // Stored before the rate is judged: a refused rate still sets the block limit.
    max_block_ = static_cast<std::uint64_t>(setup->maxSamplesPerBlock);
    const double rate = setup->sampleRate;
    if (!std::isfinite(rate) || rate < kLowestSampleRate || rate > kHighestSampleRate)
      return kInvalidArgument;
    return contain_failure(kResultFalse, [&] {
      return derived().set_host_rate(base::saturating_round<std::uint32_t>(rate)) ? kResultOk
                                                                                  : kResultFalse;
    });
  }
  tresult setProcessing(TBool state) noexcept {
    processing_ = state != 0;
    if (state != 0) return kResultOk;
    contain_failure(kResultOk, [&] {
      derived().processing_stopped();
      return kResultOk;
    });
    return kResultOk;
  }
  // [audio thread]
  tresult process(ProcessData* data) noexcept {
    if (data == nullptr) return kInvalidArgument;
    return contain_failure(kResultFalse, [&] { return derived().process_block(*data); });
  }

  // ----- IEditController: the parameters of a fixed table -----
  int32 getParameterCount() noexcept { return static_cast<int32>(C::kParameterRows.size()); }
  tresult getParameterInfo(int32 index, ParameterInfo* info) noexcept {
    if (index < 0 || !known_parameter(static_cast<ParamID>(index)) || info == nullptr)
      return kInvalidArgument;
    return contain_failure(kResultFalse, [&] {
      fill_parameter_info(C::kParameterRows[static_cast<std::size_t>(index)],
                          static_cast<ParamID>(index), *info);
      return kResultOk;
    });
  }
  tresult getParamStringByValue(ParamID id, ParamValue value, TChar* text) noexcept {
    if (!known_parameter(id) || text == nullptr) return kInvalidArgument;
    return contain_failure(kResultFalse, [&] {
      copy_to_string128(derived().parameter_text(static_cast<std::uint16_t>(id), value), text);
      return kResultOk;
    });
  }
  tresult getParamValueByString(ParamID id, TChar* text, ParamValue* value) noexcept {
    if (!known_parameter(id) || text == nullptr || value == nullptr) return kInvalidArgument;
    return contain_failure(kResultFalse, [&] {
      const auto decoded = string128_to_utf8_strict(text);
      if (!decoded) return kInvalidArgument;
      const std::optional<double> parsed =
          derived().parse_parameter_text(static_cast<std::uint16_t>(id), *decoded);
      if (!parsed) return kResultFalse;
      *value = *parsed;
      return kResultOk;
    });
  }
  // NaN reads as 0; every id (also an unknown one) is clamped to 0..1 first.
  // A product with its own plain mapping provides plain_value(id, normalized) and
  // normalized_value(id, plain) for its known ids.
  ParamValue normalizedParamToPlain(ParamID id, ParamValue value) noexcept {
    const double v = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    if (!known_parameter(id)) return v;
    if constexpr (requires { derived().plain_value(std::uint16_t{}, 0.0); }) {
      return derived().plain_value(static_cast<std::uint16_t>(id), v);
    } else {
      return v * C::kParameterRows[id].plain_scale;
    }
  }
  ParamValue plainParamToNormalized(ParamID id, ParamValue plain) noexcept {
    double v = plain;
    if (known_parameter(id)) {
      if constexpr (requires { derived().normalized_value(std::uint16_t{}, 0.0); }) {
        v = derived().normalized_value(static_cast<std::uint16_t>(id), plain);
      } else {
        v = plain / C::kParameterRows[id].plain_scale;
      }
    }
    return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0);
  }
  // 0 for an unknown id and when the product's lock was broken.
  ParamValue getParamNormalized(ParamID id) noexcept {
    if (!known_parameter(id)) return 0.0;
    float v = 0.0f;
    contain_failure(kResultFalse, [&] {
      derived().read_parameter(static_cast<std::uint16_t>(id), v);
      return kResultOk;
    });
    return static_cast<double>(v);
  }
  tresult setParamNormalized(ParamID id, ParamValue value) noexcept {
    if (!known_parameter(id)) return kInvalidArgument;
    return contain_failure(kResultFalse, [&] {
      return derived().write_parameter(static_cast<std::uint16_t>(id), narrow_to_float(value))
                 ? kResultOk
                 : kResultFalse;
    });
  }

  // ----- IEditController -----
  tresult setComponentState(IBStream* stream) noexcept {
    return contain_failure(kResultFalse, [&] { return restore(stream, true); });
  }
  tresult setComponentHandler(IComponentHandler* handler) noexcept {
    auto incoming = ComPtr<IComponentHandler>::share(handler);
    ComPtr<IComponentHandler> previous;
    // Poisoned: nothing is stored and `incoming` gives its reference back. Either
    // way the handlers are released here, after the slot's lock was let go.
    contain_failure(kResultOk, [&] {
      handler_slot_->lock.with_lock(
          [&] { previous = std::exchange(handler_slot_->handler, std::move(incoming)); });
      return kResultOk;
    });
    return kResultOk;
  }

  // ----- IUnitInfo: one root unit, no programs -----
  int32 getUnitCount() noexcept { return 1; }
  tresult getUnitInfo(int32 index, UnitInfo* info) noexcept {
    if (index != 0 || info == nullptr) return kInvalidArgument;
    info->id = kRootUnitId;
    info->parentUnitId = kNoParentUnitId;
    copy_to_string128(C::kUnitName, info->name);
    info->programListId = kNoProgramListId;
    return kResultOk;
  }
  tresult selectUnit(UnitID id) noexcept {
    if (id != kRootUnitId) return kInvalidArgument;
    selected_unit_ = id;
    return kResultOk;
  }
  int32 getProgramListCount() noexcept { return 0; }
  tresult getProgramListInfo(int32, ProgramListInfo*) noexcept { return kInvalidArgument; }
  tresult getProgramName(ProgramListID, int32, TChar*) noexcept { return kInvalidArgument; }
  tresult getProgramInfo(ProgramListID, int32, CString, TChar*) noexcept {
    return kInvalidArgument;
  }
  tresult hasProgramPitchNames(ProgramListID, int32) noexcept { return kResultFalse; }
  tresult getProgramPitchName(ProgramListID, int32, int16, TChar*) noexcept {
    return kInvalidArgument;
  }
  UnitID getSelectedUnit() noexcept { return selected_unit_; }
  tresult getUnitByBus(MediaType, BusDirection, int32, int32, UnitID* unit) noexcept {
    if (unit == nullptr) return kInvalidArgument;
    *unit = kRootUnitId;
    return kResultOk;
  }
  tresult setUnitProgramData(int32, int32, IBStream*) noexcept { return kInvalidArgument; }

  // ----- shared with the editor side and the tests -----
  // The editor bridge takes the host's handler from the slot.
  const std::shared_ptr<ComponentHandlerSlot>& handler_slot() const noexcept {
    return handler_slot_;
  }
  base::PoisonMutex& scratch_lock() noexcept { return scratch_lock_; }
  std::uint64_t max_block() const noexcept { return max_block_.load(); }
  bool active() const noexcept { return active_.load(); }
  bool processing() const noexcept { return processing_.load(); }

 protected:
  ComponentBase()
      : Com(ComponentFaceTables<C, Faces>::all()),
        max_block_(static_cast<std::uint64_t>(max_block_frames())),
        scratch_left_(static_cast<std::size_t>(max_block_frames()), 0.0f),
        scratch_right_(static_cast<std::size_t>(max_block_frames()), 0.0f) {}
  ~ComponentBase() = default;

  // Processing and activation off, the handler slot emptied (the handler is released
  // after the slot's lock): terminate, and the product's destructor.
  void stop_and_release() noexcept {
    processing_ = false;
    active_ = false;
    ComPtr<IComponentHandler> released;
    handler_slot_->lock.with_lock_even_if_poisoned(
        [&]() noexcept { released = std::exchange(handler_slot_->handler, {}); });
  }

  // A state restore under the product's engine lock: kResultFalse when the lock was
  // broken, else kResultOk when `restore()` took the payload and kInvalidArgument when
  // it refused it. [ui thread]
  template <class Restore>
  static tresult restore_under(base::PoisonMutex& lock, Restore&& restore) {
    bool restored = false;
    if (!lock.with_lock([&] { restored = restore(); })) return kResultFalse;
    return restored ? kResultOk : kInvalidArgument;
  }
  // `payload = save()` under the lock: kResultFalse when the lock was broken; an empty
  // payload (a state that could not be encoded) answers `refusal`, never a good save.
  // [ui thread]
  template <class Save>
  static tresult save_under(base::PoisonMutex& lock, std::vector<std::uint8_t>& payload,
                            tresult refusal, Save&& save) {
    if (!lock.with_lock([&] { payload = save(); })) return kResultFalse;
    return payload.empty() ? refusal : kResultOk;
  }

  // The block's frame count and sample size as the setup allows them.
  bool block_fits(const ProcessData& data) const noexcept {
    if (data.numSamples < 0 || data.numSamples > max_block_frames()) return false;
    if (data.symbolicSampleSize != kSample32) return false;
    return static_cast<std::uint64_t>(data.numSamples) <= max_block_.load();
  }

  // The input channels copied into the scratch buffers, held under scratch_lock():
  // the host may hand the same memory as input and output.
  std::pair<std::span<const float>, std::span<const float>> scratch_input(
      const BlockBuses& buses) noexcept {
    const std::size_t n = buses.frames;
    std::copy_n(buses.input_left, n, scratch_left_.data());
    std::copy_n(buses.input_right, n, scratch_right_.data());
    return {std::span<const float>(scratch_left_.data(), n),
            std::span<const float>(scratch_right_.data(), n)};
  }

  std::shared_ptr<ComponentHandlerSlot> handler_slot_ = std::make_shared<ComponentHandlerSlot>();
  std::atomic<std::uint64_t> max_block_;
  base::PoisonMutex scratch_lock_;
  std::atomic<std::int32_t> selected_unit_{0};
  std::atomic<bool> active_{false};
  std::atomic<bool> processing_{false};
  std::atomic<bool> input_bus_active_{true};
  std::atomic<bool> output_bus_active_{true};
  std::atomic<std::uint8_t> input_channels_{2};

 private:
  C& derived() noexcept { return static_cast<C&>(*this); }

  static bool known_parameter(ParamID id) noexcept { return id < C::kParameterRows.size(); }

  static bool known_bus(MediaType type, BusDirection dir) noexcept {
    return (type == kAudio || (C::kBuses.midi && type == kEvent)) &&
           (dir == kInput || dir == kOutput);
  }

  tresult restore(IBStream* stream, bool component_state) {
    const auto payload = read_state_payload(stream, C::kMaxStateBytes);
    if (!payload) return kInvalidArgument;
    // A stem hand-over is acted on once, through setState.
    if (component_state && !C::kStemHandOverIsOwnState && starts_with_host_stem_magic(*payload))
      return kResultOk;
    return derived().restore_payload(*payload);
  }

  std::vector<float> scratch_left_;   // under scratch_lock_
  std::vector<float> scratch_right_;  // under scratch_lock_
};

}  // namespace vst3::abi
