// The component's faces called in process, as a host calls them: interface ids
// and the shared count, buses and arrangements, the processing setup, units,
// parameters, the state stream and the handler slot.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "plugin/abi/class_info.h"
#include "plugin/component_fixture.h"
#include "vst3/abi/messages.h"
#include "vst3/abi/text.h"

namespace {

using namespace plugin_fakes;
using tamblin::plugin::PluginComponent;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(PluginFaces, EachInterfaceIdAnswersItsFaceOfTheOneObject) {
  Instance in;
  struct Case {
    Uid iid;
    int face;  // -1: not implemented
  };
  const Case cases[] = {
      {FUnknown::iid, 0},
      {IPluginBase::iid, 0},
      {IComponent::iid, 1},
      {IAudioProcessor::iid, 2},
      {IEditController::iid, 3},
      {IUnitInfo::iid, 4},
      {IProcessContextRequirements::iid, 5},
      {IConnectionPoint::iid, -1},
      {IEditController2::iid, -1},
      {IPluginFactory::iid, -1},
      {IMidiMapping::iid, -1},
  };
  auto* base = reinterpret_cast<char*>(&in.object->com_);
  // Asked through every face: each answers the same object's faces.
  const FUnknown* faces[] = {in.object->face<0>(), in.object->face<1>(), in.object->face<4>()};
  for (const FUnknown* asked : faces) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.face);
      const auto before = in.object->reference_count();
      void* obj = reinterpret_cast<void*>(1);
      const tresult r = const_cast<FUnknown*>(asked)->queryInterface(c.iid.data(), &obj);
      if (c.face < 0) {
        EXPECT_EQ(r, kNoInterface);
        EXPECT_EQ(obj, nullptr);
        EXPECT_EQ(in.object->reference_count(), before);
        continue;
      }
      ASSERT_EQ(r, kResultOk);
      EXPECT_EQ(obj, base + 8 * c.face);
      EXPECT_EQ(in.object->reference_count(), before + 1);
      static_cast<FUnknown*>(obj)->release();
    }
  }
  void* obj = nullptr;
  EXPECT_EQ(in.component->queryInterface(nullptr, &obj), kInvalidArgument);
  EXPECT_EQ(in.component->queryInterface(IComponent::iid.data(), nullptr), kInvalidArgument);
}

TEST(PluginFaces, TheLastReleaseThroughAnyFaceDestroysTheObjectOnce) {
  Instance in;
  std::weak_ptr<tamblin::LockedPluginEngine> engine = in.object->engine();
  void* unit_face = nullptr;
  ASSERT_EQ(in.component->queryInterface(IUnitInfo::iid.data(), &unit_face), kResultOk);
  in.controller->addRef();
  EXPECT_EQ(in.component->release(), 2u);
  in.component = nullptr;
  EXPECT_EQ(static_cast<FUnknown*>(unit_face)->release(), 1u);
  EXPECT_FALSE(engine.expired());
  EXPECT_EQ(in.controller->release(), 0u);
  EXPECT_TRUE(engine.expired());
}

TEST(PluginFaces, BusesFollowTheNegotiatedInput) {
  Instance in;
  EXPECT_EQ(in.component->getBusCount(kAudio, kInput), 1);
  EXPECT_EQ(in.component->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(in.component->getBusCount(kEvent, kInput), 0);
  EXPECT_EQ(in.component->getBusCount(kAudio, 2), 0);

  struct Case {
    std::vector<SpeakerArrangement> inputs;
    std::vector<SpeakerArrangement> outputs;
    tresult result;
    int32 input_channels;  // afterwards
  };
  const Case cases[] = {
      {{kMono}, {kStereo}, kResultOk, 1},
      {{}, {kStereo}, kResultOk, 2},  // no input bus offered: stereo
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
    EXPECT_EQ(string128_to_utf8(bus.name), "Monitor In");
    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(in.processor->getBusArrangement(kInput, 0, &arrangement), kResultOk);
    EXPECT_EQ(arrangement, c.input_channels == 1 ? kMono : kStereo);
  }
  EXPECT_EQ(in.processor->setBusArrangements(nullptr, 1, nullptr, 1), kResultFalse);

  BusInfo out{};
  ASSERT_EQ(in.component->getBusInfo(kAudio, kOutput, 0, &out), kResultOk);
  EXPECT_EQ(out.channelCount, 2);
  EXPECT_EQ(out.direction, kOutput);
  EXPECT_EQ(out.busType, kMain);
  EXPECT_EQ(out.flags, kDefaultActive);
  EXPECT_EQ(string128_to_utf8(out.name), "Main Out");
  SpeakerArrangement arrangement = 0;
  EXPECT_EQ(in.processor->getBusArrangement(kOutput, 0, &arrangement), kResultOk);
  EXPECT_EQ(arrangement, kStereo);

  BusInfo bus{};
  EXPECT_EQ(in.component->getBusInfo(kAudio, kInput, 1, &bus), kInvalidArgument);
  EXPECT_EQ(in.component->getBusInfo(kEvent, kInput, 0, &bus), kInvalidArgument);
  EXPECT_EQ(in.component->getBusInfo(kAudio, -1, 0, &bus), kInvalidArgument);
  EXPECT_EQ(in.component->getBusInfo(kAudio, kInput, 0, nullptr), kInvalidArgument);
  EXPECT_EQ(in.processor->getBusArrangement(kOutput, 1, &arrangement), kInvalidArgument);
  EXPECT_EQ(in.processor->getBusArrangement(2, 0, &arrangement), kInvalidArgument);
  EXPECT_EQ(in.processor->getBusArrangement(kOutput, 0, nullptr), kInvalidArgument);
  EXPECT_EQ(in.component->activateBus(kAudio, kInput, 1, 0), kInvalidArgument);
  EXPECT_EQ(in.component->activateBus(kEvent, kInput, 0, 0), kInvalidArgument);
  EXPECT_EQ(in.component->activateBus(kAudio, kOutput, 0, 0), kResultOk);
  RoutingInfo a{}, b{};
  EXPECT_EQ(in.component->getRoutingInfo(&a, &b), kNotImplemented);
}

TEST(PluginFaces, SetupProcessingChecksInOrderAndHandsOnTheRoundedRate) {
  struct Case {
    bool active;
    int32 sample_size;
    int32 block;
    double rate;
    tresult result;
    std::uint64_t max_block;    // afterwards
    std::uint32_t engine_rate;  // afterwards
  };
  const Case cases[] = {
      {true, kSample32, 512, 48000, kInvalidArgument, 8192, 48000},
      {false, kSample64, 512, 48000, kResultFalse, 8192, 48000},
      {false, kSample32, 0, 48000, kInvalidArgument, 8192, 48000},
      {false, kSample32, 8193, 48000, kInvalidArgument, 8192, 48000},
      {false, kSample32, 512, 7999.5, kInvalidArgument, 512, 48000},
      {false, kSample32, 512, 384000.5, kInvalidArgument, 512, 48000},
      {false, kSample32, 512, kNaN, kInvalidArgument, 512, 48000},
      {false, kSample32, 512, 500000, kInvalidArgument, 512, 48000},  // the block still stored
      {false, kSample32, 1, 8000, kResultOk, 1, 8000},
      {false, kSample32, 8192, 384000, kResultOk, 8192, 384000},
      {false, kSample32, 256, 44100.5, kResultOk, 256, 44101},  // halves away from zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    Instance in;
    in.component->setActive(c.active);
    ProcessSetup setup{kRealtime, c.sample_size, c.block, c.rate};
    EXPECT_EQ(in.processor->setupProcessing(&setup), c.result);
    EXPECT_EQ(in.object->max_block(), c.max_block);
    EXPECT_EQ(in.engine().state.host_sample_rate(), c.engine_rate);
  }
  Instance in;
  EXPECT_EQ(in.processor->setupProcessing(nullptr), kInvalidArgument);
  EXPECT_EQ(in.processor->canProcessSampleSize(kSample32), kResultOk);
  EXPECT_EQ(in.processor->canProcessSampleSize(kSample64), kResultFalse);
  EXPECT_EQ(in.processor->getLatencySamples(), 0u);
  EXPECT_EQ(in.processor->getTailSamples(), 0u);
  in.poison_engine();
  ProcessSetup setup{kRealtime, kSample32, 512, 44100};
  EXPECT_EQ(in.processor->setupProcessing(&setup), kResultFalse);
  EXPECT_EQ(in.processor->setProcessing(0), kResultOk);
}

TEST(PluginFaces, ActivationAndTerminateClearTheFlags) {
  Instance in;
  in.start();
  EXPECT_TRUE(in.object->active());
  EXPECT_TRUE(in.object->processing());
  in.component->setActive(0);
  EXPECT_FALSE(in.object->processing());
  in.start();
  ASSERT_TRUE(in.object->processing());
  EXPECT_EQ(in.controller->terminate(), kResultOk);
  EXPECT_FALSE(in.object->active());
  EXPECT_FALSE(in.object->processing());
  EXPECT_EQ(in.component->initialize(nullptr), kResultOk);
  EXPECT_EQ(in.component->setIoMode(kOfflineProcessing), kResultOk);

  char cid[16] = {};
  EXPECT_EQ(in.component->getControllerClassId(cid), kResultOk);
  EXPECT_TRUE(uid_equals(cid, tamblin::plugin::kClassId));
  EXPECT_EQ(in.component->getControllerClassId(nullptr), kInvalidArgument);
  auto* requirements = in.object->face_as<IProcessContextRequirements, 5>();
  EXPECT_EQ(requirements->getProcessContextRequirements(), 1028u);
  IPlugView* view = in.controller->createView(kEditorViewName);
  ASSERT_NE(view, nullptr);
  view->release();
}

TEST(PluginFaces, UnitsAndTheirLookups) {
  Instance in;
  EXPECT_EQ(in.units->getUnitCount(), 8);
  const char* const names[] = {"Tamblin",   "Master & Transport", "Vocals Stem",   "Drums Stem",
                               "Bass Stem", "Guitar Stem",        "Keyboard Stem", "Other Stem"};
  for (int32 i = 0; i < 8; ++i) {
    UnitInfo info{};
    ASSERT_EQ(in.units->getUnitInfo(i, &info), kResultOk);
    EXPECT_EQ(info.id, i);
    EXPECT_EQ(info.parentUnitId, i == 0 ? -1 : 0);
    EXPECT_EQ(string128_to_utf8(info.name), names[i]);
    EXPECT_EQ(info.programListId, -1);
  }
  UnitInfo info{};
  for (int32 bad : {8, -1, std::numeric_limits<int32>::min()})
    EXPECT_EQ(in.units->getUnitInfo(bad, &info), kInvalidArgument) << bad;
  EXPECT_EQ(in.units->getUnitInfo(0, nullptr), kInvalidArgument);

  EXPECT_EQ(in.units->getSelectedUnit(), 0);
  EXPECT_EQ(in.units->selectUnit(8), kInvalidArgument);
  EXPECT_EQ(in.units->selectUnit(-1), kInvalidArgument);
  EXPECT_EQ(in.units->selectUnit(3), kResultOk);
  EXPECT_EQ(in.units->getSelectedUnit(), 3);

  UnitID unit = 9;
  EXPECT_EQ(in.units->getUnitByBus(kAudio, kOutput, 0, 1, &unit), kResultOk);
  EXPECT_EQ(unit, 0);
  EXPECT_EQ(in.units->getUnitByBus(kAudio, kOutput, 0, 1, nullptr), kInvalidArgument);

  String128 text{};
  ProgramListInfo list{};
  EXPECT_EQ(in.units->getProgramListCount(), 0);
  EXPECT_EQ(in.units->getProgramListInfo(0, &list), kInvalidArgument);
  EXPECT_EQ(in.units->getProgramName(0, 0, text), kInvalidArgument);
  EXPECT_EQ(in.units->getProgramInfo(0, 0, "name", text), kInvalidArgument);
  EXPECT_EQ(in.units->hasProgramPitchNames(0, 0), kResultFalse);
  EXPECT_EQ(in.units->getProgramPitchName(0, 0, 60, text), kInvalidArgument);
  auto* stream = new MemoryStream;
  EXPECT_EQ(in.units->setUnitProgramData(0, 0, stream->stream()), kInvalidArgument);
  stream->release();
}

TEST(PluginFaces, ParametersReadAndWriteTheSession) {
  Instance in;
  EXPECT_EQ(in.controller->getParameterCount(), 26);
  ParameterInfo info{};
  ASSERT_EQ(in.controller->getParameterInfo(7, &info), kResultOk);
  EXPECT_EQ(info.id, 7u);
  EXPECT_EQ(info.flags, kCanAutomate | kIsBypass);
  EXPECT_EQ(info.stepCount, 1);
  EXPECT_EQ(info.unitId, 1);
  ASSERT_EQ(in.controller->getParameterInfo(8, &info), kResultOk);
  EXPECT_EQ(string128_to_utf8(info.shortTitle), "VOX Vol");
  EXPECT_EQ(string128_to_utf8(info.units), "%");
  EXPECT_EQ(info.flags, kCanAutomate);
  EXPECT_EQ(info.unitId, 2);
  EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, 0.5);
  for (int32 bad : {26, -1})
    EXPECT_EQ(in.controller->getParameterInfo(bad, &info), kInvalidArgument) << bad;
  EXPECT_EQ(in.controller->getParameterInfo(0, nullptr), kInvalidArgument);

  EXPECT_EQ(in.controller->setParamNormalized(7, 1.0), kResultOk);
  EXPECT_TRUE(in.session().bypass);
  EXPECT_EQ(in.controller->getParamNormalized(7), 1.0);
  EXPECT_EQ(in.controller->setParamNormalized(26, 1.0), kInvalidArgument);
  EXPECT_EQ(in.controller->getParamNormalized(26), 0.0);
  EXPECT_EQ(in.controller->setParamNormalized(0, 1e300), kResultOk);  // clamped, no overflow
  EXPECT_FLOAT_EQ(in.session().masterVolume, 2.0f);

  // A value's text comes from a copy: the engine keeps its own value.
  String128 text{};
  ASSERT_EQ(in.controller->getParamStringByValue(0, 0.25, text), kResultOk);
  EXPECT_EQ(string128_to_utf8(text), "50%");
  EXPECT_FLOAT_EQ(in.session().masterVolume, 2.0f);
  EXPECT_EQ(in.controller->getParamStringByValue(26, 0.25, text), kInvalidArgument);
  EXPECT_EQ(in.controller->getParamStringByValue(0, 0.25, nullptr), kInvalidArgument);

  ParamValue value = -1.0;
  const std::u16string fifty = u"50%";
  String128 typed{};
  std::copy(fifty.begin(), fifty.end(), typed);
  ASSERT_EQ(in.controller->getParamValueByString(0, typed, &value), kResultOk);
  EXPECT_DOUBLE_EQ(value, 0.25);
  String128 word{};
  std::copy_n(u"fast", 4, word);
  value = -1.0;
  EXPECT_EQ(in.controller->getParamValueByString(1, word, &value), kResultFalse);
  EXPECT_EQ(value, -1.0);  // left as it was
  String128 unterminated;
  std::fill(std::begin(unterminated), std::end(unterminated), u'5');
  EXPECT_EQ(in.controller->getParamValueByString(0, unterminated, &value), kInvalidArgument);
  String128 lone_half{u'5', 0xD800, u'%'};
  EXPECT_EQ(in.controller->getParamValueByString(0, lone_half, &value), kInvalidArgument);
  EXPECT_EQ(in.controller->getParamValueByString(26, typed, &value), kInvalidArgument);
  EXPECT_EQ(in.controller->getParamValueByString(0, nullptr, &value), kInvalidArgument);
  EXPECT_EQ(in.controller->getParamValueByString(0, typed, nullptr), kInvalidArgument);

  EXPECT_DOUBLE_EQ(in.controller->normalizedParamToPlain(26, 0.3), 0.3);
  EXPECT_DOUBLE_EQ(in.controller->plainParamToNormalized(26, 0.3), 0.3);
  EXPECT_DOUBLE_EQ(in.controller->normalizedParamToPlain(1, 1.0), 2.0);
  EXPECT_DOUBLE_EQ(in.controller->plainParamToNormalized(2, 12.0), 1.0);

  in.poison_engine();
  EXPECT_EQ(in.controller->getParamNormalized(7), 0.0);
  EXPECT_EQ(in.controller->setParamNormalized(7, 0.0), kResultFalse);
  EXPECT_EQ(in.controller->getParamStringByValue(0, 0.25, text), kResultFalse);
}

// A saved state of the instance's session, as the host's stream carries it.
std::vector<std::uint8_t> saved_state(Instance& in) {
  auto* stream = new MemoryStream;
  EXPECT_EQ(in.component->getState(stream->stream()), kResultOk);
  std::vector<std::uint8_t> bytes = stream->bytes;
  stream->release();
  return bytes;
}

tresult restore(IEditController* controller, const std::vector<std::uint8_t>& bytes,
                void (*script)(MemoryStream&) = nullptr) {
  auto* stream = new MemoryStream(bytes);
  if (script != nullptr) script(*stream);
  const tresult r = controller->setComponentState(stream->stream());
  stream->release();
  return r;
}

TEST(PluginFaces, StateGoesOutAndComesBackThroughTheStream) {
  Instance a;
  a.controller->setParamNormalized(0, 0.25);  // master volume 0.5
  a.controller->setParamNormalized(7, 1.0);
  const std::vector<std::uint8_t> bytes = saved_state(a);
  ASSERT_GT(bytes.size(), 8u);
  const std::uint32_t length = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
  EXPECT_EQ(length, bytes.size() - 4);
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 8), "TM01");

  Instance b;
  EXPECT_EQ(restore(b.controller, bytes), kResultOk);
  EXPECT_FLOAT_EQ(b.session().masterVolume, 0.5f);
  EXPECT_TRUE(b.session().bypass);
  EXPECT_EQ(saved_state(b), bytes);

  // A stream that answers kResultFalse while delivering, a byte at a time.
  Instance c;
  EXPECT_EQ(restore(c.controller, bytes,
                    [](MemoryStream& s) {
                      s.answer = kResultFalse;
                      s.chunk = 1;
                    }),
            kResultOk);
  EXPECT_EQ(saved_state(c), bytes);
}

TEST(PluginFaces, RefusedStatesLeaveTheSessionAsItWas) {
  Instance in;
  in.controller->setParamNormalized(0, 0.25);
  const std::vector<std::uint8_t> before = saved_state(in);
  const std::vector<std::uint8_t> payload(before.begin() + 4, before.end());
  std::vector<std::uint8_t> not_json = {'T', 'M', '0', '1', '{', 'x'};
  std::vector<std::uint8_t> other_magic = payload;
  other_magic[0] = 'H';
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    void (*script)(MemoryStream&);
  };
  const Case cases[] = {
      {"length above 2 MiB", MemoryStream::framed(payload, 2'097'153), nullptr},
      {"shorter than its length", MemoryStream::framed(payload, payload.size() + 1), nullptr},
      {"no length", {1, 0}, nullptr},
      {"failing read", before, [](MemoryStream& s) { s.fail_from = 2; }},
      {"not a blob", MemoryStream::framed(not_json, not_json.size()), nullptr},
      {"another magic", MemoryStream::framed(other_magic, other_magic.size()), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(restore(in.controller, c.bytes, c.script), kInvalidArgument);
    EXPECT_EQ(saved_state(in), before);
  }
  EXPECT_EQ(in.component->setState(nullptr), kInvalidArgument);
  EXPECT_EQ(in.component->getState(nullptr), kInvalidArgument);

  // A stream that stops taking bytes.
  auto* full = new MemoryStream;
  full->fail_from = 2;
  EXPECT_EQ(in.component->getState(full->stream()), kResultFalse);
  EXPECT_EQ(full->bytes.size(), 4u);  // the length went through
  full->release();

  in.poison_engine();
  auto* stream = new MemoryStream;
  EXPECT_EQ(in.controller->getState(stream->stream()), kResultFalse);
  EXPECT_TRUE(stream->bytes.empty());
  stream->release();
  EXPECT_EQ(restore(in.controller, before), kResultFalse);
}

TEST(PluginFaces, TheHandlerSlotKeepsOneReferenceAndGivesItBack) {
  auto* first = new CountingHandler;
  auto* second = new CountingHandler;
  {
    Instance in;
    first->watched = second->watched = &in.object->handler_slot()->lock;
    EXPECT_EQ(in.controller->setComponentHandler(first->handler()), kResultOk);
    EXPECT_EQ(first->reference_count(), 2);
    EXPECT_EQ(in.controller->setComponentHandler(second->handler()), kResultOk);
    EXPECT_EQ(first->reference_count(), 1);
    EXPECT_EQ(second->reference_count(), 2);
    EXPECT_EQ(in.controller->setComponentHandler(nullptr), kResultOk);
    EXPECT_EQ(second->reference_count(), 1);

    in.controller->setComponentHandler(first->handler());
    in.component->terminate();
    EXPECT_EQ(first->reference_count(), 1);

    // A poisoned slot keeps what it holds and gives the new handler back.
    in.controller->setComponentHandler(first->handler());
    try {
      in.object->handler_slot()->lock.with_lock([] { throw 1; });
    } catch (int) {
    }
    EXPECT_EQ(in.controller->setComponentHandler(second->handler()), kResultOk);
    EXPECT_EQ(second->reference_count(), 1);
    EXPECT_EQ(first->reference_count(), 2);
    EXPECT_EQ(first->released_under_lock + second->released_under_lock, 0);
    first->watched = second->watched = nullptr;
  }
  EXPECT_EQ(first->reference_count(), 1);  // released when the component died
  first->release();
  second->release();
}

}  // namespace
