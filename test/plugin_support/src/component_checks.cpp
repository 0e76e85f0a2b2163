/*
 * Checks one plug-in component against the VST3 contract of its host-facing interfaces: identity,
 * buses, setup, activation, units, the handler slot, state streams and a poisoned engine. The
 * expected values come from a ComponentCase, so the same tests serve plug-ins with and without
 * MIDI, program data or a required input. ComponentInstance creates the object, holds a reference
 * for each of four faces and demands on destruction that no other is left. Rows of a table often
 * share one instance, so their order matters. Calls follow the host's order: setup while inactive,
 * then activation, then processing.
 */
#include "testing/plugin/component_checks.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "testing/plugin_fakes.h"
#include "vst3/abi/component_faces.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/messages.h"
#include "vst3/abi/plug_view.h"
#include "vst3/abi/text.h"

namespace plugin_testing {

using namespace vst3::abi;
using plugin_fakes::CountingHandler;
using plugin_fakes::MemoryStream;

// Leaves the lock poisoned: a function that throws while holding it marks the mutex, and the
// exception ends here. The lock itself is free again, but later users find it poisoned.
void poison(base::PoisonMutex& lock) {
  try {
    lock.with_lock([] { throw 1; });
  } catch (int) {
  }
}

uint32 reference_count(FUnknown* face) {
  // addRef answers the count after its own increment, so one is taken off: with 3 references held
  // it answers 4 and the function gives 3.
  const uint32 count = face->addRef();
  face->release();
  return count - 1;
}

// Creates the object as IComponent and asks it for the three other faces, each query adding a
// reference that the destructor gives back. A fatal ASSERT cannot be used in a constructor, so a
// failed creation is recorded and the constructor returns early; tests check ok() before they
// touch a face.
ComponentInstance::ComponentInstance(const ComponentCase& c) {
  void* obj = nullptr;
  const tresult r = c.create(IComponent::iid.data(), &obj);
  if (r != kResultOk || obj == nullptr) {
    ADD_FAILURE() << "the component was not made: " << r;
    return;
  }
  component = static_cast<IComponent*>(obj);
  const auto face = [&](const Uid& iid) {
    void* f = nullptr;
    EXPECT_EQ(component->queryInterface(iid.data(), &f), kResultOk);
    return f;
  };
  processor = static_cast<IAudioProcessor*>(face(IAudioProcessor::iid));
  controller = static_cast<IEditController*>(face(IEditController::iid));
  units = static_cast<IUnitInfo*>(face(IUnitInfo::iid));
}

// Gives back the other faces before the component. The last release must answer 0, so a test that
// keeps a queried interface fails here.
ComponentInstance::~ComponentInstance() {
  if (component == nullptr) return;
  for (FUnknown* f : {static_cast<FUnknown*>(processor), static_cast<FUnknown*>(controller),
                      static_cast<FUnknown*>(units)})
    if (f != nullptr) f->release();
  EXPECT_EQ(component->release(), 0u);
}

tresult ComponentInstance::setup(int32 frames, double rate, int32 size) {
  ProcessSetup s{kRealtime, size, frames, rate};
  return processor->setupProcessing(&s);
}

// Setup comes first because an active component refuses it. A failed ASSERT leaves only this
// function, not the calling test.
void ComponentInstance::start(double rate, int32 block) {
  ASSERT_EQ(setup(block, rate), kResultOk);
  ASSERT_EQ(component->setActive(1), kResultOk);
  ASSERT_EQ(processor->setProcessing(1), kResultOk);
}

std::vector<std::uint8_t> ComponentInstance::saved_state() {
  auto* stream = new MemoryStream;
  EXPECT_EQ(component->getState(stream->stream()), kResultOk);
  std::vector<std::uint8_t> bytes = stream->bytes;
  stream->release();
  return bytes;
}

::testing::internal::ParamGenerator<ComponentCase> component_cases(const ComponentCase& c) {
  return ::testing::ValuesIn(std::vector<ComponentCase>{c});
}

void PrintTo(const ComponentCase& c, std::ostream* out) {
  *out << c.label;
}

// The label becomes part of the test's name, so it may hold only letters, digits and underscores.
std::string component_case_name(const ::testing::TestParamInfo<ComponentCase>& info) {
  return info.param.label;
}

namespace {

// NaN compares false with every number, so a range check written only as below-or-above would let
// it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A state restored through the component (setState) or the controller
// (setComponentState), the stream scripted first.
tresult restore(ComponentInstance& in, const std::vector<std::uint8_t>& bytes, bool controller,
                void (*script)(MemoryStream&) = nullptr) {
  auto* stream = new MemoryStream(bytes);
  if (script != nullptr) script(*stream);
  const tresult r = controller ? in.controller->setComponentState(stream->stream())
                               : in.component->setState(stream->stream());
  stream->release();
  return r;
}

// A shell's binary without its own instantiation (the thread-sanitizer tree builds
// only the threaded test files) still links these checks.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ComponentFaces);

// The object is laid out as a row of interface pointers, and every face asked must lead to the
// same set at the same addresses. Success adds one reference; refusal adds none and clears the
// caller's pointer.
TEST_P(ComponentFaces, EachInterfaceIdAnswersItsFaceOfTheOneObject) {
  const ComponentCase& p = GetParam();
  ComponentInstance in(p);
  ASSERT_TRUE(in.ok());
  struct Case {
    Uid iid;
    int face;  // -1: not implemented
  };
  // IProgramListData takes position 5 when present and moves the requirements face to 6; without
  // it they stand at 5.
  const int program_data = p.program_data ? 5 : -1;
  const int requirements = p.program_data ? 6 : 5;
  const Case cases[] = {
      {FUnknown::iid, 0},
      {IPluginBase::iid, 0},
      {IComponent::iid, 1},
      {IAudioProcessor::iid, 2},
      {IEditController::iid, 3},
      {IUnitInfo::iid, 4},
      {IProgramListData::iid, program_data},
      {IProcessContextRequirements::iid, requirements},
      {IConnectionPoint::iid, -1},
      {IEditController2::iid, -1},
      {IPluginFactory::iid, -1},
      {IMidiMapping::iid, -1},
      {IPlugView::iid, -1},
  };
  // The faces stand one pointer apart; IComponent is the second.
  char* const base = reinterpret_cast<char*>(in.component) - sizeof(void*);
  // Asked through every face: each answers the same object's faces.
  for (const int asked_face : {0, 1, 4}) {
    // With 8-byte pointers, face 4 is 32 bytes past base and IComponent 8 bytes past it. A face
    // may be treated as FUnknown because each interface starts with the same three methods.
    auto* asked = reinterpret_cast<FUnknown*>(base + sizeof(void*) * asked_face);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "face " << asked_face << " asked for " << c.face);
      const auto before = reference_count(in.component);
      // A non-null start value shows whether a refusal really writes null.
      void* obj = reinterpret_cast<void*>(1);
      const tresult r = asked->queryInterface(c.iid.data(), &obj);
      if (c.face < 0) {
        EXPECT_EQ(r, kNoInterface);
        EXPECT_EQ(obj, nullptr);
        EXPECT_EQ(reference_count(in.component), before);
        continue;
      }
      ASSERT_EQ(r, kResultOk);
      // FUnknown and IPluginBase both answer face 0, so a host can compare FUnknown pointers to
      // tell whether two faces are one object.
      EXPECT_EQ(obj, base + sizeof(void*) * c.face);
      EXPECT_EQ(reference_count(in.component), before + 1);
      static_cast<FUnknown*>(obj)->release();
    }
  }
  void* obj = nullptr;
  EXPECT_EQ(in.component->queryInterface(nullptr, &obj), kInvalidArgument);
  EXPECT_EQ(in.component->queryInterface(IComponent::iid.data(), nullptr), kInvalidArgument);
}

TEST_P(ComponentFaces, BusesFollowTheNegotiatedInput) {
  const ComponentCase& p = GetParam();
  ComponentInstance in(p);
  ASSERT_TRUE(in.ok());
  const int32 event_buses = p.midi ? 1 : 0;
  EXPECT_EQ(in.component->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(in.component->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(in.component->getBusCount(kEvent, kInput), event_buses);
  EXPECT_EQ(in.component->getBusCount(kEvent, kOutput), event_buses);
  EXPECT_EQ(in.component->getBusCount(kAudio, 2), 0);
  EXPECT_EQ(in.component->getBusCount(2, kInput), 0);

  struct Case {
    std::vector<SpeakerArrangement> inputs;
    std::vector<SpeakerArrangement> outputs;
    tresult result;
    int32 input_channels;  // afterwards
  };
  // The rows run in order on one instance, so input_channels carries over from the last accepted
  // row. The second mono row brings both kinds of plug-in back to one channel after the row
  // without an input, which leaves 2 where the input is optional and 1 where it is required; the
  // refused rows can then all expect 1.
  const Case cases[] = {
      {{kMono}, {kStereo}, kResultOk, 1},
      // No input bus offered: stereo, unless the input is required.
      {{},
       {kStereo},
       p.input_bus_required ? kResultFalse : kResultOk,
       p.input_bus_required ? 1 : 2},
      {{kMono}, {kStereo}, kResultOk, 1},
      {{kStereo}, {kStereo, kStereo}, kResultFalse, 1},  // refused: nothing changes
      {{kStereo}, {kMono}, kResultFalse, 1},
      {{kStereo, kStereo}, {kStereo}, kResultFalse, 1},
      {{kSpeakerL}, {kStereo}, kResultFalse, 1},
      {{kStereo}, {kStereo}, kResultOk, 2},
  };
  for (const Case& c : cases) {
    auto inputs = c.inputs;
    auto outputs = c.outputs;
    EXPECT_EQ(in.processor->setBusArrangements(inputs.data(), static_cast<int32>(inputs.size()),
                                               outputs.data(), static_cast<int32>(outputs.size())),
              c.result);
    BusInfo bus{};
    ASSERT_EQ(in.component->getBusInfo(kAudio, kInput, 0, &bus), kResultOk);
    EXPECT_EQ(bus.channelCount, c.input_channels);
    const bool mono_name = c.input_channels == 1 && !p.audio_in_mono.empty();
    EXPECT_EQ(string128_to_utf8_strict(bus.name), mono_name ? p.audio_in_mono : p.audio_in);
    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(in.processor->getBusArrangement(kInput, 0, &arrangement), kResultOk);
    EXPECT_EQ(arrangement, c.input_channels == 1 ? kMono : kStereo);
  }
  // A count of 1 with no array behind it is turned down like an unsupported arrangement, with
  // kResultFalse and not kInvalidArgument.
  EXPECT_EQ(in.processor->setBusArrangements(nullptr, 1, nullptr, 1), kResultFalse);

  BusInfo out{};
  ASSERT_EQ(in.component->getBusInfo(kAudio, kOutput, 0, &out), kResultOk);
  EXPECT_EQ(out.channelCount, 2);
  EXPECT_EQ(out.direction, kOutput);
  EXPECT_EQ(out.busType, kMain);
  EXPECT_EQ(out.flags, kDefaultActive);
  EXPECT_EQ(string128_to_utf8_strict(out.name), p.audio_out);
  SpeakerArrangement arrangement = 0;
  EXPECT_EQ(in.processor->getBusArrangement(kOutput, 0, &arrangement), kResultOk);
  EXPECT_EQ(arrangement, kStereo);

  BusInfo bus{};
  if (p.midi) {
    for (const BusDirection dir : {kInput, kOutput}) {
      ASSERT_EQ(in.component->getBusInfo(kEvent, dir, 0, &bus), kResultOk);
      EXPECT_EQ(string128_to_utf8_strict(bus.name), dir == kInput ? "MIDI In" : "MIDI Out");
      EXPECT_EQ(bus.channelCount, 16);
    }
  } else {
    EXPECT_EQ(in.component->getBusInfo(kEvent, kInput, 0, &bus), kInvalidArgument);
  }
  EXPECT_EQ(in.component->getBusInfo(kAudio, kInput, 1, &bus), kInvalidArgument);
  EXPECT_EQ(in.component->getBusInfo(kAudio, kOutput, 1, &bus), kInvalidArgument);
  EXPECT_EQ(in.component->getBusInfo(kAudio, -1, 0, &bus), kInvalidArgument);
  EXPECT_EQ(in.component->getBusInfo(kAudio, kInput, 0, nullptr), kInvalidArgument);
  EXPECT_EQ(in.processor->getBusArrangement(kOutput, 1, &arrangement), kInvalidArgument);
  EXPECT_EQ(in.processor->getBusArrangement(2, 0, &arrangement), kInvalidArgument);
  EXPECT_EQ(in.processor->getBusArrangement(kOutput, 0, nullptr), kInvalidArgument);
  EXPECT_EQ(in.component->activateBus(kAudio, kInput, 1, 0), kInvalidArgument);
  EXPECT_EQ(in.component->activateBus(kEvent, kInput, 0, 0), p.midi ? kResultOk : kInvalidArgument);
  EXPECT_EQ(in.component->activateBus(kAudio, kOutput, 0, 0), kResultOk);
  RoutingInfo a{}, b{};
  EXPECT_EQ(in.component->getRoutingInfo(&a, &b), kNotImplemented);
}

TEST_P(ComponentFaces, SetupProcessingChecksInOrderAndHandsOnTheRoundedRate) {
  const ComponentCase& p = GetParam();
  const int32 top = p.max_block_frames;
  const auto top_block = static_cast<std::uint64_t>(top);
  struct Case {
    bool active;
    int32 sample_size;
    int32 block;
    double rate;
    tresult result;
    std::uint64_t max_block;    // afterwards
    std::uint32_t engine_rate;  // afterwards
  };
  // Each row starts from a new component, so top_block and 48000 in the refused rows are its
  // defaults. 7999.5 would round to 8000 and is still refused: the range is judged before
  // rounding.
  const Case cases[] = {
      {true, kSample32, 512, 48000, kInvalidArgument, top_block, 48000},
      {false, kSample64, 512, 48000, kResultFalse, top_block, 48000},
      {false, kSample32, 0, 48000, kInvalidArgument, top_block, 48000},
      {false, kSample32, top + 1, 48000, kInvalidArgument, top_block, 48000},
      // A refused rate still stores the block: it is stored before the rate is judged.
      {false, kSample32, 512, 4000, kInvalidArgument, 512, 48000},
      {false, kSample32, 512, 7999.5, kInvalidArgument, 512, 48000},
      {false, kSample32, 512, 384000.5, kInvalidArgument, 512, 48000},
      {false, kSample32, 512, kNaN, kInvalidArgument, 512, 48000},
      {false, kSample32, 512, 500000, kInvalidArgument, 512, 48000},
      {false, kSample32, 1, 8000, kResultOk, 1, 8000},
      {false, kSample32, top, 384000, kResultOk, top_block, 384000},
      {false, kSample32, 1024, 44100, kResultOk, 1024, 44100},
      {false, kSample32, 256, 44100.5, kResultOk, 256, 44101},  // halves away from zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.block << " frames at " << c.rate);
    ComponentInstance in(p);
    ASSERT_TRUE(in.ok());
    in.component->setActive(c.active);
    EXPECT_EQ(in.setup(c.block, c.rate, c.sample_size), c.result);
    EXPECT_EQ(p.max_block(in.component), c.max_block);
    if (p.engine_rate) {
      EXPECT_EQ(p.engine_rate(in.component), c.engine_rate);
    }
  }
  // Active: refused, and the block stored before stays.
  ComponentInstance in(p);
  ASSERT_TRUE(in.ok());
  // The rate of 4000 is refused but leaves 512 stored; the later call with 256 meets an active
  // component and must not get as far as storing its block.
  ASSERT_EQ(in.setup(512, 4000.0), kInvalidArgument);
  in.component->setActive(1);
  EXPECT_EQ(in.setup(256, 48000.0), kInvalidArgument);
  EXPECT_EQ(p.max_block(in.component), 512u);
  in.component->setActive(0);

  EXPECT_EQ(in.processor->setupProcessing(nullptr), kInvalidArgument);
  EXPECT_EQ(in.processor->canProcessSampleSize(kSample32), kResultOk);
  EXPECT_EQ(in.processor->canProcessSampleSize(kSample64), kResultFalse);
  EXPECT_EQ(in.processor->getLatencySamples(), p.latency);
  // Both earlier setups on this instance were refused, so the rate is still the default 48000 and
  // the tail for 48 kHz applies.
  EXPECT_EQ(in.processor->getTailSamples(), p.tail_at_48k);
}

TEST_P(ComponentFaces, ActivationAndTerminateClearTheFlags) {
  const ComponentCase& p = GetParam();
  ComponentInstance in(p);
  ASSERT_TRUE(in.ok());
  in.start();
  EXPECT_TRUE(p.active(in.component));
  EXPECT_TRUE(p.processing(in.component));
  in.component->setActive(0);
  EXPECT_FALSE(p.processing(in.component));
  // Possible again because the component is inactive now. Terminate is then called with both flags
  // set, through the controller face, and has to clear them on the one object.
  in.start();
  ASSERT_TRUE(p.processing(in.component));
  EXPECT_EQ(in.controller->terminate(), kResultOk);
  EXPECT_FALSE(p.active(in.component));
  EXPECT_FALSE(p.processing(in.component));
  EXPECT_EQ(in.component->initialize(nullptr), kResultOk);
  EXPECT_EQ(in.component->setIoMode(kOfflineProcessing), kResultOk);

  char cid[16];
  std::fill(std::begin(cid), std::end(cid), 'x');
  ASSERT_EQ(in.component->getControllerClassId(cid),
            p.names_controller_class ? kResultOk : kResultFalse);
  // Compared whichever answer came: the id is written even with kResultFalse. It is 16 raw bytes
  // without a terminator, hence the explicit length.
  EXPECT_EQ(std::string(cid, 16), p.class_id);
  EXPECT_EQ(in.component->getControllerClassId(nullptr), kInvalidArgument);
  void* obj = nullptr;
  ASSERT_EQ(in.component->queryInterface(IProcessContextRequirements::iid.data(), &obj), kResultOk);
  auto* requirements = static_cast<IProcessContextRequirements*>(obj);
  EXPECT_EQ(requirements->getProcessContextRequirements(), p.context_requirements);
  requirements->release();
}

TEST_P(ComponentFaces, UnitsAndTheirLookups) {
  const ComponentCase& p = GetParam();
  ComponentInstance in(p);
  ASSERT_TRUE(in.ok());
  const auto count = static_cast<int32>(p.unit_names.size());
  EXPECT_EQ(in.units->getUnitCount(), count);
  for (int32 i = 0; i < count; ++i) {
    UnitInfo info{};
    ASSERT_EQ(in.units->getUnitInfo(i, &info), kResultOk);
    EXPECT_EQ(info.id, i);
    // Unit 0 is the root, with -1 for no parent, and the other units lie directly below it.
    EXPECT_EQ(info.parentUnitId, i == 0 ? -1 : 0);
    EXPECT_EQ(string128_to_utf8_strict(info.name), p.unit_names[static_cast<std::size_t>(i)]);
    // -1 stands for no program list; only the root of a plug-in with program data names list 0.
    EXPECT_EQ(info.programListId, i == 0 && p.program_data ? 0 : -1);
  }
  UnitInfo info{};
  for (int32 bad : {count, -1, std::numeric_limits<int32>::min()})
    EXPECT_EQ(in.units->getUnitInfo(bad, &info), kInvalidArgument) << bad;
  EXPECT_EQ(in.units->getUnitInfo(0, nullptr), kInvalidArgument);

  EXPECT_EQ(in.units->getSelectedUnit(), 0);
  EXPECT_EQ(in.units->selectUnit(count), kInvalidArgument);
  EXPECT_EQ(in.units->selectUnit(-1), kInvalidArgument);
  // Counting down ends with unit 0 selected, and with several units the first selection differs
  // from the 0 already in place, so a selectUnit that stores nothing is noticed.
  for (int32 i = count - 1; i >= 0; --i) {
    EXPECT_EQ(in.units->selectUnit(i), kResultOk) << i;
    EXPECT_EQ(in.units->getSelectedUnit(), i);
  }

  UnitID unit = 9;
  EXPECT_EQ(in.units->getUnitByBus(kAudio, kOutput, 0, 1, &unit), kResultOk);
  EXPECT_EQ(unit, 0);
  EXPECT_EQ(in.units->getUnitByBus(kAudio, kOutput, 0, 1, nullptr), kInvalidArgument);

  String128 text{};
  ProgramListInfo list{};
  if (p.program_data) {
    EXPECT_EQ(in.units->getProgramListCount(), 1);
    ASSERT_EQ(in.units->getProgramListInfo(0, &list), kResultOk);
    EXPECT_EQ(list.id, 0);
    EXPECT_EQ(list.programCount, p.program_count);
    EXPECT_EQ(in.units->getProgramListInfo(1, &list), kInvalidArgument);
    EXPECT_EQ(in.units->getProgramName(0, p.program_count, text), kInvalidArgument);
    EXPECT_EQ(in.units->getProgramName(1, 0, text), kInvalidArgument);
    // The list and program exist here but give no such attribute, hence kResultFalse; without any
    // list the same call is an invalid argument.
    EXPECT_EQ(in.units->getProgramInfo(0, 0, "name", text), kResultFalse);
    void* obj = nullptr;
    ASSERT_EQ(in.units->queryInterface(IProgramListData::iid.data(), &obj), kResultOk);
    auto* data = static_cast<IProgramListData*>(obj);
    EXPECT_EQ(data->programDataSupported(0), kResultTrue);
    EXPECT_EQ(data->programDataSupported(1), kResultFalse);
    auto* program = new MemoryStream;
    // A refused index must write nothing, since the same stream then takes the last program's data
    // and is read back from its start.
    EXPECT_EQ(data->getProgramData(0, p.program_count, program->stream()), kInvalidArgument);
    EXPECT_TRUE(program->bytes.empty());
    ASSERT_EQ(data->getProgramData(0, p.program_count - 1, program->stream()), kResultOk);
    // The program's data is a state the component takes.
    program->pos = 0;
    EXPECT_EQ(in.component->setState(program->stream()), kResultOk);
    program->release();
    data->release();
  } else {
    EXPECT_EQ(in.units->getProgramListCount(), 0);
    EXPECT_EQ(in.units->getProgramListInfo(0, &list), kInvalidArgument);
    EXPECT_EQ(in.units->getProgramName(0, 0, text), kInvalidArgument);
    EXPECT_EQ(in.units->getProgramInfo(0, 0, "name", text), kInvalidArgument);
  }
  EXPECT_EQ(in.units->hasProgramPitchNames(0, 0), kResultFalse);
  EXPECT_EQ(in.units->getProgramPitchName(0, 0, 60, text), kInvalidArgument);
  auto* stream = new MemoryStream;
  EXPECT_EQ(in.units->setUnitProgramData(0, 0, stream->stream()), kInvalidArgument);
  stream->release();
}

// The slot holds one reference; the one it gives up is released after its lock.
TEST_P(ComponentFaces, TheHandlerSlotKeepsOneReferenceAndGivesItBack) {
  // Each handler begins with this test's own reference, so 2 means the slot holds it and 1 means
  // it has let go.
  const ComponentCase& p = GetParam();
  auto* first = new CountingHandler;
  auto* second = new CountingHandler;
  {
    ComponentInstance in(p);
    ASSERT_TRUE(in.ok());
    ComponentHandlerSlot& slot = p.handler_slot(in.component);
    // The handlers watch the slot's lock to count releases made while it is held. A handler's
    // release may run host code that calls back into the slot, and under the lock that could
    // block.
    first->watched = second->watched = &slot.lock;
    EXPECT_EQ(in.controller->setComponentHandler(first->handler()), kResultOk);
    EXPECT_EQ(first->reference_count(), 2);
    EXPECT_EQ(in.controller->setComponentHandler(second->handler()), kResultOk);
    EXPECT_EQ(first->reference_count(), 1);
    EXPECT_EQ(second->reference_count(), 2);
    EXPECT_EQ(in.controller->setComponentHandler(nullptr), kResultOk);
    EXPECT_EQ(second->reference_count(), 1);

    in.controller->setComponentHandler(first->handler());
    EXPECT_EQ(in.component->terminate(), kResultOk);
    EXPECT_EQ(first->reference_count(), 1);
    slot.lock.with_lock([&] { EXPECT_FALSE(slot.handler); });

    // A poisoned slot keeps what it holds and gives the new handler back. A host
    // initializes a terminated component before it hands it a handler again.
    EXPECT_EQ(in.component->initialize(nullptr), kResultOk);
    in.controller->setComponentHandler(first->handler());
    try {
      slot.lock.with_lock([] { throw 1; });
    } catch (int) {
    }
    // The call answers kResultOk although the handler is not kept; the counts below show it, 1 for
    // the second and still 2 for the first.
    EXPECT_EQ(in.controller->setComponentHandler(second->handler()), kResultOk);
    EXPECT_EQ(second->reference_count(), 1);
    EXPECT_EQ(first->reference_count(), 2);
    EXPECT_EQ(first->released_under_lock + second->released_under_lock, 0);
    // The component dies at the end of this block and gives its handler back then; the handlers
    // must not look at a lock that may be gone.
    first->watched = second->watched = nullptr;
  }
  EXPECT_EQ(first->reference_count(), 1);  // released when the component died
  first->release();
  second->release();
}

TEST_P(ComponentFaces, StateGoesOutAndComesBackThroughTheStream) {
  const ComponentCase& p = GetParam();
  ComponentInstance a(p);
  ASSERT_TRUE(a.ok());
  const std::vector<std::uint8_t> fresh = a.saved_state();
  for (const auto& [id, value] : p.state_parameters)
    ASSERT_EQ(a.controller->setParamNormalized(id, value), kResultOk) << id;
  const std::vector<std::uint8_t> bytes = a.saved_state();
  ASSERT_GT(bytes.size(), 8u);
  // The stream opens with the payload's length, four bytes, lowest first: 2C 01 00 00 is 300, for
  // a stream of 304 bytes.
  const std::uint32_t length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
  EXPECT_EQ(length, bytes.size() - 4);
  EXPECT_NE(bytes, fresh) << "the parameters are part of the state";

  // Back into the same instance after the parameters moved on, and into new ones
  // through either face, one with a stream that answers kResultFalse while it
  // delivers, a byte at a time.
  for (const auto& [id, value] : p.state_parameters)
    ASSERT_EQ(a.controller->setParamNormalized(id, value > 0.5 ? 0.1 : 0.9), kResultOk);
  // Every listed parameter has just been moved off its saved value (0.7 goes to 0.1, 0.2 to 0.9),
  // so only the restore can bring it back.
  ASSERT_EQ(restore(a, bytes, false), kResultOk);
  for (const auto& [id, value] : p.state_parameters)
    EXPECT_DOUBLE_EQ(a.controller->getParamNormalized(id), value) << id;
  // Saving again must give the same bytes, so nothing that varies from save to save may enter the
  // state.
  EXPECT_EQ(a.saved_state(), bytes);
  for (const bool controller : {false, true}) {
    ComponentInstance b(p);
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(restore(b, bytes, controller), kResultOk);
    for (const auto& [id, value] : p.state_parameters)
      EXPECT_DOUBLE_EQ(b.controller->getParamNormalized(id), value) << id;
    EXPECT_EQ(b.saved_state(), bytes);
    ComponentInstance c(p);
    ASSERT_TRUE(c.ok());
    // A reader passes only if it goes by the bytes delivered, not by the stream's answer, and
    // keeps asking until it has them all. The unary plus turns the lambdas, which are of two
    // different types, into the same function pointer type for the conditional.
    EXPECT_EQ(restore(c, bytes, controller,
                      controller ? +[](MemoryStream& s) {
                        s.answer = kResultFalse;
                        s.chunk = 1;
                      }
                                 : +[](MemoryStream& s) {
                                     s.answer = kResultFalse;
                                     s.chunk = 7;
                                   }),
              kResultOk);
    EXPECT_EQ(c.saved_state(), bytes);
  }
}

TEST_P(ComponentFaces, RefusedStatesLeaveTheStateAsItWas) {
  const ComponentCase& p = GetParam();
  ComponentInstance in(p);
  ASSERT_TRUE(in.ok());
  for (const auto& [id, value] : p.state_parameters)
    ASSERT_EQ(in.controller->setParamNormalized(id, value), kResultOk) << id;
  const std::vector<std::uint8_t> before = in.saved_state();
  ASSERT_GT(before.size(), 8u);
  const std::vector<std::uint8_t> payload(before.begin() + 4, before.end());
  // Keeps the payload's first four bytes and follows them with text that is not JSON, so the
  // refusal has to come from the body.
  std::vector<std::uint8_t> not_json(payload.begin(), payload.begin() + 4);
  not_json.insert(not_json.end(), {'{', 'x'});
  std::vector<std::uint8_t> other_magic = payload;
  // Picks a letter the first byte does not have, so the payload differs whatever it began with.
  other_magic[0] = other_magic[0] == 'H' ? 'G' : 'H';
  const auto framed = [](const std::vector<std::uint8_t>& bytes) {
    return MemoryStream::framed(bytes, static_cast<std::uint32_t>(bytes.size()));
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    void (*script)(MemoryStream&);
  };
  // The first two rows give a false length: one claims a byte more than the limit, the other a
  // byte more than follows. All rows run on one instance through both faces, so a partly applied
  // state would show in the next save.
  const Case cases[] = {
      {"length above the limit",
       MemoryStream::framed(payload, static_cast<std::uint32_t>(p.max_state_bytes + 1)), nullptr},
      {"shorter than its length",
       MemoryStream::framed(payload, static_cast<std::uint32_t>(payload.size() + 1)), nullptr},
      {"no length", {1, 0}, nullptr},
      {"two of four length bytes", {0x10, 0x00}, nullptr},
      {"an empty payload", MemoryStream::framed({}, 0), nullptr},
      {"failing read", before, [](MemoryStream& s) { s.fail_from = 2; }},
      {"not a state", framed({'x', 'y'}), nullptr},
      {"not a blob", framed(not_json), nullptr},
      {"another magic", framed(other_magic), nullptr},
  };
  for (const bool controller : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.what << (controller ? " (controller)" : ""));
      EXPECT_EQ(restore(in, c.bytes, controller, c.script), kInvalidArgument);
      EXPECT_EQ(in.saved_state(), before);
    }
  EXPECT_EQ(in.component->setState(nullptr), kInvalidArgument);
  EXPECT_EQ(in.controller->setComponentState(nullptr), kInvalidArgument);
  EXPECT_EQ(in.component->getState(nullptr), kInvalidArgument);

  // A stream that stops taking bytes.
  auto* full = new MemoryStream;
  // The second write fails: the length is a write of its own and its four bytes stay in the
  // stream.
  full->fail_from = 2;
  EXPECT_EQ(in.component->getState(full->stream()), kResultFalse);
  EXPECT_EQ(full->bytes.size(), 4u);  // the length went through
  full->release();
}

TEST_P(ComponentFaces, APoisonedEngineAnswersItsFallbacks) {
  const ComponentCase& p = GetParam();
  ComponentInstance in(p);
  ASSERT_TRUE(in.ok());
  // Taken before the poisoning, these bytes are a valid state, so a later refusal comes from the
  // lock and not from the contents.
  const std::vector<std::uint8_t> before = in.saved_state();
  p.poison_engine(in.component);
  // Parameters and saves outside the engine's lock stay readable.
  const bool locked = p.parameters_under_engine_lock;
  // The conditional picks an empty list where parameters live outside the engine's lock, and the
  // loop then does nothing.
  for (const auto& parameter : locked ? p.state_parameters : decltype(p.state_parameters){}) {
    const ParamID id = parameter.first;
    SCOPED_TRACE(id);
    EXPECT_EQ(in.controller->getParamNormalized(id), 0.0);
    EXPECT_EQ(in.controller->setParamNormalized(id, 0.5), kResultFalse);
  }
  // The values are valid, so kResultFalse tells a broken engine apart from the kInvalidArgument of
  // a bad setup.
  EXPECT_EQ(in.setup(512, 48000.0), kResultFalse);
  for (const bool controller : {false, true}) {
    if (locked) {
      auto* stream = new MemoryStream;
      EXPECT_EQ(controller ? in.controller->getState(stream->stream())
                           : in.component->getState(stream->stream()),
                kResultFalse);
      // Not even the length may have gone out, or the host would hold a frame without its payload.
      EXPECT_TRUE(stream->bytes.empty());
      stream->release();
    }
    EXPECT_EQ(restore(in, before, controller), kResultFalse);
  }
  EXPECT_EQ(in.processor->setProcessing(0), kResultOk);
}

}  // namespace
}  // namespace plugin_testing
