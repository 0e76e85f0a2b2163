#pragma once
// A plug-in component's faces called in process as a host calls them, one
// parameterised suite for every shell whose component stands on the VST3 layer's
// component base: interface ids and the shared count, buses and arrangements, the
// processing setup, activation, units, the handler slot, the state stream's framing
// and refusals, and the fallbacks of a poisoned engine.
//
// A shell instantiates the suite with its component:
//   INSTANTIATE_TEST_SUITE_P(Brisquel, ComponentFaces,
//       plugin_testing::component_cases(plugin_testing::with_probes<PluginComponent>({...})),
//       plugin_testing::component_case_name);

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/poison_mutex.h"
#include "vst3/abi/audio_processor.h"
#include "vst3/abi/component.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/handler_slot.h"
#include "vst3/abi/unit_info.h"

namespace plugin_testing {

struct ComponentCase {
  std::string label;  // the test name's suffix: the product
  // createInstance's road for the own class id: the asked face with the only
  // reference in *obj. [ui thread]
  std::function<vst3::abi::tresult(const char* iid, void** obj)> create;

  // What the faces must answer.
  std::string class_id;  // the 16 bytes getControllerClassId writes
  std::string audio_in;  // the audio buses' names
  std::string audio_out;
  bool midi = false;  // an event bus each way
  vst3::abi::uint32 context_requirements = 0;
  std::vector<std::string> unit_names;  // the root unit first
  std::size_t max_state_bytes = 0;      // the longest state payload setState takes
  // Parameters a saved state carries: set before the save, read back after a restore;
  // a poisoned engine answers its fallbacks for them.
  std::vector<std::pair<vst3::abi::ParamID, vst3::abi::ParamValue>> state_parameters;

  // Choices a shell may make differently; the defaults are the plain component's.
  // A seventh face, IProgramListData, at 5 (the requirements then at 6), and one
  // program list of `program_count` programs held by the root unit.
  bool program_data = false;
  vst3::abi::int32 program_count = 0;
  std::string audio_in_mono;        // the input's name while mono (empty: audio_in)
  bool input_bus_required = false;  // setBusArrangements without an input is refused
  vst3::abi::int32 max_block_frames = 8192;
  vst3::abi::uint32 latency = 0;      // getLatencySamples
  vst3::abi::uint32 tail_at_48k = 0;  // getTailSamples at the start-up rate
  // false: getControllerClassId answers kResultFalse over the 16 bytes of class_id.
  bool names_controller_class = true;
  // false: the parameters and the saved state live outside the engine's lock, so a
  // poisoned engine leaves them readable.
  bool parameters_under_engine_lock = true;

  // Probes of the object behind the faces; with_probes fills them.
  std::function<std::uint64_t(vst3::abi::IComponent*)> max_block;
  std::function<bool(vst3::abi::IComponent*)> active;
  std::function<bool(vst3::abi::IComponent*)> processing;
  std::function<vst3::abi::ComponentHandlerSlot&(vst3::abi::IComponent*)> handler_slot;
  // Leaves the engine's lock poisoned, as a failure on another thread would.
  std::function<void(vst3::abi::IComponent*)> poison_engine;
  // The sample rate the engine was handed, where the shell can read it (else empty).
  std::function<std::uint32_t(vst3::abi::IComponent*)> engine_rate;
};

// The probes of a component class on the component base (C::from_face<1> is the
// object behind IComponent); `poison_engine` and `engine_rate` stay the shell's.
template <class C>
ComponentCase with_probes(ComponentCase c) {
  const auto self = [](vst3::abi::IComponent* face) { return C::template from_face<1>(face); };
  c.max_block = [self](vst3::abi::IComponent* face) { return self(face)->max_block(); };
  c.active = [self](vst3::abi::IComponent* face) { return self(face)->active(); };
  c.processing = [self](vst3::abi::IComponent* face) { return self(face)->processing(); };
  c.handler_slot = [self](vst3::abi::IComponent* face) -> vst3::abi::ComponentHandlerSlot& {
    return *self(face)->handler_slot();
  };
  return c;
}

// The suite's values for INSTANTIATE_TEST_SUITE_P; calling it also links the suite in.
::testing::internal::ParamGenerator<ComponentCase> component_cases(const ComponentCase& c);
std::string component_case_name(const ::testing::TestParamInfo<ComponentCase>& info);
// The case's label in the framework's messages.
void PrintTo(const ComponentCase& c, std::ostream* out);

// One in-process component with its faces at hand, each face holding a reference of
// its own; going away releases them and expects the component's last release.
class ComponentInstance {
 public:
  explicit ComponentInstance(const ComponentCase& c);
  ~ComponentInstance();
  ComponentInstance(const ComponentInstance&) = delete;
  ComponentInstance& operator=(const ComponentInstance&) = delete;

  bool ok() const { return component != nullptr; }
  // setupProcessing with `frames` and `rate`.
  vst3::abi::tresult setup(vst3::abi::int32 frames, double rate,
                           vst3::abi::int32 size = vst3::abi::kSample32);
  // setupProcessing at `rate` with `block` frames, then active and processing.
  void start(double rate = 48000, vst3::abi::int32 block = 512);
  // A saved state, as the host's stream carries it (expects getState to succeed).
  std::vector<std::uint8_t> saved_state();

  vst3::abi::IComponent* component = nullptr;
  vst3::abi::IAudioProcessor* processor = nullptr;
  vst3::abi::IEditController* controller = nullptr;
  vst3::abi::IUnitInfo* units = nullptr;
};

// A fixture over one instance of the shell's component, made in SetUp (so that a
// derived fixture's choice of case applies), with its faces and its object at hand.
template <class C>
class ComponentTest : public ::testing::Test {
 protected:
  virtual ComponentCase component_case() = 0;
  void SetUp() override {
    in_.emplace(component_case());
    ASSERT_TRUE(in_->ok());
    component_ = in_->component;
    processor_ = in_->processor;
    controller_ = in_->controller;
    self_ = C::template from_face<1>(component_);
  }
  void TearDown() override { in_.reset(); }
  vst3::abi::tresult setup(vst3::abi::int32 frames, double rate) {
    return in_->setup(frames, rate);
  }
  // 512-frame blocks at 48 kHz, active and processing.
  void start() { in_->start(); }

  std::optional<ComponentInstance> in_;
  vst3::abi::IComponent* component_ = nullptr;
  vst3::abi::IAudioProcessor* processor_ = nullptr;
  vst3::abi::IEditController* controller_ = nullptr;
  C* self_ = nullptr;
};

// Leaves `lock` poisoned, as a failure under it on another thread would.
void poison(base::PoisonMutex& lock);

// The reference count of the object behind `face` (an addRef and its release).
vst3::abi::uint32 reference_count(vst3::abi::FUnknown* face);

}  // namespace plugin_testing

// The suite's fixture, named without a namespace as INSTANTIATE_TEST_SUITE_P needs it.
class ComponentFaces : public ::testing::TestWithParam<plugin_testing::ComponentCase> {};
