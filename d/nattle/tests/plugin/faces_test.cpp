// The factory and the component's faces as a host reaches them: the factory's lookup
// and class records, creation through it, the processor's setup refusals, the text
// and value arguments of the controller, the units, the program list and its data, the
// states a host may hand back (the state document, the old eight-byte blob and the
// bare program earlier builds saved) and the answers once the engine lock is broken.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "component_fixture.h"
#include "nattle/model/program_json.h"
#include "nattle/model/project_documents.h"
#include "plugin/abi/plugin_component.h"
#include "testing/allocation_counter.h"
#include "testing/plugin_fakes.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/text.h"

namespace nattle::plugin {
namespace {

using namespace vst3::abi;
using plugin_fakes::MemoryStream;

// Owns the single reference that new gives and releases it at the end of the scope. The
// dereference operator hands out the interface pointer for calls, while s stays open for the bytes
// and the read position.
struct Stream {
  MemoryStream* s;
  explicit Stream(std::vector<std::uint8_t> bytes = {}) : s(new MemoryStream(std::move(bytes))) {}
  ~Stream() { s->release(); }
  IBStream* operator*() const { return s->stream(); }
};

// Puts the text's true length in front of it, as a state stream expects. Tests that need another
// byte source call MemoryStream::framed directly.
std::vector<std::uint8_t> framed(const std::string& text) {
  return MemoryStream::framed(std::vector<std::uint8_t>(text.begin(), text.end()),
                              std::uint32_t(text.size()));
}

// The bytes include the four-byte length, so a caller that wants the document itself skips them,
// while one that compares two states can use them whole.
std::vector<std::uint8_t> saved_state(PluginComponent* c) {
  Stream stream;
  EXPECT_EQ(c->getState(*stream), kResultOk);
  return stream.s->bytes;
}

// The answer is the number of the factory sound the current program equals, as text, or "-1" when
// there is none. It is asked on program 0, the one index that answers this attribute.
std::string active_preset(PluginComponent* c) {
  TChar text[128]{};
  EXPECT_EQ(c->getProgramInfo(0, 0, "OrvathActivePreset", text), kResultOk);
  return string128_to_utf8(text);
}

// Passed as a class id in the creation table below, where the factory must not recognise it.
constexpr unsigned char kRegistryLabel[16] = {0xD9, 0xB0, 0x31, 0x7C, 0x68, 0x2E, 0x1A, 0x4F,
                                              0x9B, 0x53, 0x61, 0xD0, 0xE4, 0xA8, 0xC2, 0x27};

TEST(Faces, FactoryLookupRecordsAndCreation) {
  IPluginFactory* first = create_plugin_factory();
  IPluginFactory* second = create_plugin_factory();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first, second) << "every call makes its own factory";

  struct Lookup {
    const char* what;
    const Uid* iid;
    tresult result;
  };
  const Lookup lookups[] = {
      {"FUnknown", &FUnknown::iid, kResultOk},
      {"IPluginFactory", &IPluginFactory::iid, kResultOk},
      {"IPluginFactory2", &IPluginFactory2::iid, kResultOk},
      {"IPluginFactory3", &IPluginFactory3::iid, kNoInterface},
      {"null iid", nullptr, kInvalidArgument},
  };
  for (const Lookup& k : lookups) {
    // A value that is not null, so the null check below proves that a failed lookup clears the
    // caller's pointer instead of leaving it alone.
    void* obj = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(first->queryInterface(k.iid ? k.iid->data() : nullptr, &obj), k.result) << k.what;
    if (k.result == kResultOk) {
      // The three interfaces extend one another, so each successful lookup gives back the same
      // address.
      EXPECT_EQ(obj, first) << k.what;
      // Each successful lookup adds a reference. Without this release the count at the end of the
      // test would not come down to 0.
      static_cast<FUnknown*>(obj)->release();
    } else {
      EXPECT_EQ(obj, nullptr) << k.what;
    }
  }
  EXPECT_EQ(first->queryInterface(FUnknown::iid.data(), nullptr), kInvalidArgument);

  PFactoryInfo factory;
  // The 0x55 fill stands for stale memory: a field the factory forgot to write would keep that
  // pattern and fail the zero check.
  std::memset(&factory, 0x55, sizeof factory);
  ASSERT_EQ(first->getFactoryInfo(&factory), kResultOk);
  for (char b : factory.email) EXPECT_EQ(b, 0);
  // The value 16 is the VST3 flag for a factory whose strings are Unicode.
  EXPECT_EQ(factory.flags, 16);
  EXPECT_EQ(first->countClasses(), 1);
  PClassInfo info{};
  // With one class the only valid index is 0, so 1 is the first one past the end.
  EXPECT_EQ(first->getClassInfo(1, &info), kInvalidArgument);
  EXPECT_EQ(first->getClassInfo(0, nullptr), kInvalidArgument);
  ASSERT_EQ(first->getClassInfo(0, &info), kResultOk);
  EXPECT_EQ(0, std::memcmp(info.cid, vst3::kMixBusClassId.bytes, 16));
  EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
  void* second_face = nullptr;
  ASSERT_EQ(first->queryInterface(IPluginFactory2::iid.data(), &second_face), kResultOk);
  auto* factory2 = static_cast<IPluginFactory2*>(second_face);
  PClassInfo2 info2;
  std::memset(&info2, 0x55, sizeof info2);
  ASSERT_EQ(factory2->getClassInfo2(0, &info2), kResultOk);
  EXPECT_EQ(info2.classFlags, 0u);
  EXPECT_STREQ(info2.category, "Audio Module Class");
  EXPECT_STREQ(info2.subCategories, "Fx|Mastering|Dynamics|Stereo");
  EXPECT_STREQ(info2.vendor, "Orvath Software");
  EXPECT_STREQ(info2.sdkVersion, "VST 3.8.1");
  EXPECT_EQ(factory2->getClassInfo2(1, &info2), kInvalidArgument);
  factory2->release();

  struct Creation {
    const char* what;
    const void* cid;
    const Uid* iid;
    tresult result;
  };
  // The first row fails on the class id. In the second the class is right but the interface is
  // missing, so anything built for the request has to be destroyed again.
  const Creation creations[] = {
      {"the registry label is no class id", kRegistryLabel, &IEditController::iid, kNoInterface},
      {"an interface the component lacks", vst3::kMixBusClassId.bytes, &IPluginFactory::iid,
       kNoInterface},
      {"null iid", vst3::kMixBusClassId.bytes, nullptr, kInvalidArgument},
  };
  for (const Creation& k : creations) {
    void* obj = reinterpret_cast<void*>(0x1);
    testing_support::AllocationCounter heap;
    const tresult result = first->createInstance(static_cast<const char*>(k.cid),
                                                 k.iid ? k.iid->data() : nullptr, &obj);
    // Counting stops before the checks, because the test macros and their messages may allocate
    // too.
    heap.pause();
    EXPECT_EQ(heap.allocations(), heap.frees()) << k.what << ": nothing is left behind";
    EXPECT_EQ(result, k.result) << k.what;
    // The null iid row checks the result only and leaves open what happens to the output pointer.
    if (k.iid != nullptr) {
      EXPECT_EQ(obj, nullptr) << k.what;
    }
  }

  void* obj = nullptr;
  ASSERT_EQ(first->createInstance(vst3::kMixBusClassId.data(), IEditController::iid.data(), &obj),
            kResultOk);
  auto* controller = static_cast<FUnknown*>(obj);
  void* component = nullptr;
  ASSERT_EQ(controller->queryInterface(IComponent::iid.data(), &component), kResultOk);
  auto* as_component = static_cast<FUnknown*>(component);
  void* again = nullptr;
  ASSERT_EQ(as_component->queryInterface(IEditController::iid.data(), &again), kResultOk);
  EXPECT_EQ(again, obj) << "one object behind both faces";
  static_cast<FUnknown*>(again)->release();
  // The count runs through three faces: creation makes 1, the component lookup 2, the second
  // controller lookup 3. One release gives 2, and this one gives 1. Had each face its own count,
  // the numbers would not meet.
  EXPECT_EQ(as_component->release(), 1u) << "one count for every face";
  EXPECT_EQ(controller->addRef(), 2u);
  EXPECT_EQ(controller->release(), 1u);
  EXPECT_EQ(controller->release(), 0u);

  EXPECT_EQ(first->release(), 0u);
  EXPECT_EQ(second->release(), 0u);
}

TEST(Faces, ProcessorSetupRefusals) {
  Component c;
  // A fractional rate is accepted, and the tail is still a whole number: 22050.2 + 384 comes out
  // as 22434.
  ProcessSetup setup{kRealtime, kSample32, 512, 44100.4};
  ASSERT_EQ(c->setupProcessing(&setup), kResultOk);
  EXPECT_EQ(c->getTailSamples(), 22434u);
  struct Case {
    const char* what;
    ProcessSetup setup;
    tresult result;
  };
  // 384000.5 has to be compared before it is cut to an integer, or it would pass as 384000. NaN is
  // false in every ordered comparison, so a test for "too low or too high" would miss it. Sample
  // size gets a different answer, kResultFalse.
  const Case cases[] = {
      {"rate just above the top", {kRealtime, kSample32, 512, 384000.5}, kInvalidArgument},
      {"64-bit samples", {kRealtime, kSample64, 512, 96000.0}, kResultFalse},
      {"NaN rate", {kRealtime, kSample32, 512, std::nan("")}, kInvalidArgument},
  };
  for (const Case& k : cases) {
    ProcessSetup s = k.setup;
    EXPECT_EQ(c->setupProcessing(&s), k.result) << k.what;
    // The tail depends on the rate, so it serves as a probe for it. Had the 96000 setup been taken
    // in part, the tail would have moved to 48384.
    EXPECT_EQ(c->getTailSamples(), 22434u) << k.what << ": the rate is kept";
  }
  EXPECT_EQ(c->setupProcessing(nullptr), kInvalidArgument);

  SpeakerArrangement stereo = kStereo, mono = kMono;
  struct Layout {
    const char* what;
    SpeakerArrangement* in;
    int32 ins;
    SpeakerArrangement* out;
    int32 outs;
    tresult result;
  };
  // The accepted row comes first and sets the mono input that the last check looks for. Null
  // arrays are paired with a count of 1, and the two-output row points at a single value, so the
  // count must be refused before a second entry is read.
  const Layout layouts[] = {
      {"mono in", &mono, 1, &stereo, 1, kResultOk},
      {"no input", nullptr, 0, &stereo, 1, kResultFalse},
      {"null inputs", nullptr, 1, &stereo, 1, kResultFalse},
      {"null outputs", &stereo, 1, nullptr, 1, kResultFalse},
      {"two outputs", &stereo, 1, &stereo, 2, kResultFalse},
  };
  for (const Layout& k : layouts)
    EXPECT_EQ(c->setBusArrangements(k.in, k.ins, k.out, k.outs), k.result) << k.what;
  SpeakerArrangement input = 0;
  ASSERT_EQ(c->getBusArrangement(kInput, 0, &input), kResultOk);
  EXPECT_EQ(input, kMono) << "a refused layout changes nothing";
}

TEST(Faces, ControllerTextAndValueArguments) {
  Component c;
  // Exactly 128 units with no zero among them: the reader has to stop at the size of the fixed
  // VST3 string instead of searching on for a terminator.
  std::vector<TChar> unterminated(128, TChar('1'));
  std::vector<TChar> lone_surrogate = {TChar(0xD800), TChar('1'), 0};
  std::vector<TChar> good(128, 0);
  const std::u16string three = u"3";
  std::copy(three.begin(), three.end(), good.begin());
  struct Case {
    const char* what;
    ParamID id;
    TChar* text;
    tresult result;
  };
  // The same text "3" is a number for Input but a sound name for id 40, where no sound matches,
  // hence kResultFalse. Id 41 does not exist, which is kInvalidArgument.
  const Case cases[] = {
      {"a number", fx::mixbus::kInput, good.data(), kResultOk},
      {"128 units without a terminator", fx::mixbus::kInput, unterminated.data(), kResultFalse},
      {"an unpaired surrogate", fx::mixbus::kInput, lone_surrogate.data(), kResultFalse},
      {"an unknown id", 41, good.data(), kInvalidArgument},
      {"no factory sound of that name", 40, good.data(), kResultFalse},
      {"no text", fx::mixbus::kInput, nullptr, kInvalidArgument},
  };
  for (const Case& k : cases) {
    ParamValue value = -1.0;
    EXPECT_EQ(c->getParamValueByString(k.id, k.text, &value), k.result) << k.what;
    if (k.result == kResultOk) {
      // On the Input scale 3 maps to (3 + 24) / 48 = 0.5625, the same pair the component test
      // checks without text.
      EXPECT_DOUBLE_EQ(value, 0.5625) << k.what;
    }
  }

  TChar text[128];
  EXPECT_EQ(c->getParamStringByValue(fx::mixbus::kInput, std::nan(""), text), kInvalidArgument);
  EXPECT_EQ(c->getParamStringByValue(fx::mixbus::kInput, INFINITY, text), kInvalidArgument);
  const double before = c->getParamNormalized(fx::mixbus::kInput);
  // A NaN must be stopped before it is stored, because it would then reach both the engine and the
  // saved state. The read below shows that the old value stays.
  EXPECT_EQ(c->setParamNormalized(fx::mixbus::kInput, std::nan("")), kInvalidArgument);
  EXPECT_EQ(c->getParamNormalized(fx::mixbus::kInput), before);
  // These three calls return a plain number and have no result code, so an unknown id is answered
  // with 0.0.
  EXPECT_EQ(c->getParamNormalized(41), 0.0);
  EXPECT_EQ(c->normalizedParamToPlain(41, 0.5), 0.0);
  EXPECT_EQ(c->plainParamToNormalized(41, 0.5), 0.0);
}

TEST(Faces, UnitsAndProgramNames) {
  Component c;
  struct UnitCase {
    int32 index;
    tresult result;
    const char* name;
    UnitID parent;
    ProgramListID list;
  };
  // The root has parent -1 and carries program list 0. The other units have parent 0 and list -1,
  // meaning no list. Index and id are the same number.
  const UnitCase units[] = {
      {0, kResultOk, "Nattle", -1, 0},  {2, kResultOk, "Dynamic EQ", 0, -1},
      {6, kResultOk, "Limiter", 0, -1}, {7, kInvalidArgument, "", 0, 0},
      {-1, kInvalidArgument, "", 0, 0},
  };
  for (const UnitCase& k : units) {
    UnitInfo info{};
    EXPECT_EQ(c->getUnitInfo(k.index, &info), k.result) << k.index;
    // A refused call promises nothing about the record, so its fields are not looked at.
    if (k.result != kResultOk) continue;
    EXPECT_EQ(info.id, k.index);
    EXPECT_EQ(string128_to_utf8(info.name), k.name);
    EXPECT_EQ(info.parentUnitId, k.parent) << k.index;
    EXPECT_EQ(info.programListId, k.list) << k.index;
  }

  struct NameCase {
    ProgramListID list;
    int32 program;
    tresult result;
    const char* name;
  };
  // A wrong list and a negative program are both invalid arguments, even when the other number of
  // the pair is valid.
  const NameCase names[] = {
      {0, 20, kResultOk, "808 Pocket"},
      {0, 0, kResultOk, "Silk Radio"},
      {1, 0, kInvalidArgument, ""},
      {0, -1, kInvalidArgument, ""},
  };
  for (const NameCase& k : names) {
    TChar text[128]{};
    EXPECT_EQ(c->getProgramName(k.list, k.program, text), k.result) << k.program;
    EXPECT_EQ(string128_to_utf8(text), k.name);
  }
  TChar text[128]{};
  ASSERT_EQ(c->getProgramInfo(0, 6, "Category", text), kResultOk);
  EXPECT_EQ(string128_to_utf8(text), "Rock");
  EXPECT_EQ(c->getProgramInfo(0, 1, "OrvathActivePreset", text), kResultFalse);
  // The attribute must match as a whole: a comparison that stopped after "Category" would accept
  // this one.
  EXPECT_EQ(c->getProgramInfo(0, 0, "CategoryX", text), kResultFalse);

  ASSERT_EQ(c->selectUnit(6), kResultOk);
  EXPECT_EQ(c->getSelectedUnit(), 6);
  EXPECT_EQ(c->selectUnit(7), kInvalidArgument);
  // The refused selection of unit 7 must leave the earlier choice in place.
  EXPECT_EQ(c->getSelectedUnit(), 6);
  EXPECT_EQ(c->hasProgramPitchNames(0, 0), kResultFalse);
  EXPECT_EQ(c->getProgramPitchName(0, 0, 60, text), kInvalidArgument);
  // Starts at 5 so that the 0 below can only have been written by the call.
  UnitID unit = 5;
  EXPECT_EQ(c->getUnitByBus(kAudio, kInput, 0, 1, &unit), kResultOk);
  EXPECT_EQ(unit, 0);
}

TEST(Faces, ProgramDataIsOneStateDocumentAndLeavesTheProgram) {
  Component c;
  EXPECT_EQ(active_preset(c.c), "-1");
  // Kept as bytes, so the comparison further down covers everything a save contains and not only
  // the parameter values.
  const std::vector<std::uint8_t> state_before = saved_state(c.c);

  Stream data;
  ASSERT_EQ(c->getProgramData(0, 71, *data), kResultOk);
  const std::vector<std::uint8_t>& bytes = data.s->bytes;
  ASSERT_GE(bytes.size(), 4u);
  // The length is little-endian: bytes 0x10, 0x01, 0, 0 would mean 16 + 256 = 272. Building it by
  // shifts gives the same result whatever the machine's own byte order.
  const std::uint32_t length = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                               std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
  ASSERT_EQ(bytes.size(), 4u + length) << "exactly one block";
  const std::string text(bytes.begin() + 4, bytes.end());
  EXPECT_TRUE(accept_plugin_state(text).has_value()) << text;
  EXPECT_EQ(saved_state(c.c), state_before) << "the program is not changed";

  for (int32 program : {-1, 72}) {
    Stream refused;
    EXPECT_EQ(c->getProgramData(0, program, *refused), kInvalidArgument) << program;
    // A refusal has to come before the first write, or the host would be left with half a block.
    EXPECT_TRUE(refused.s->bytes.empty());
  }
  EXPECT_EQ(c->getProgramData(0, 0, nullptr), kInvalidArgument);
  EXPECT_EQ(c->setProgramData(0, 0, *data), kNotImplemented);

  // getProgramData left the position at the end. After the rewind the same bytes go in through
  // setState, which shows that program data and component state share one format.
  data.s->pos = 0;
  ASSERT_EQ(c->setState(*data), kResultOk);
  EXPECT_EQ(active_preset(c.c), "71");
}

// Every form of state a host may hold for this plug-in, and what is refused.
TEST(Faces, StatesFromEveryBuildAreRead) {
  // Factory scene 33 goes into the selected version, so a successful read has to report preset 33
  // afterwards.
  Program bare = initial_program();
  bare.apply_to_selected(*Scene::from_factory(33));
  // The seventh byte, 9, is the sound that is active after loading. The last byte is the check:
  // the refused case below differs from this one in that byte alone.
  const std::uint8_t legacy[] = {'V', 'O', 'V', 'A', 1, 0, 9, 0xF6};
  struct Case {
    const char* what;
    std::vector<std::uint8_t> frame;
    tresult result;
    const char* preset;  // afterwards
  };
  const Case cases[] = {
      {"the eight-byte blob", MemoryStream::framed({std::begin(legacy), std::end(legacy)}, 8),
       kResultOk, "9"},
      {"a bare program of an earlier build", framed(program_to_json(bare)), kResultOk, "33"},
      {"a state document of another product",
       framed(encode_plugin_state(PluginState{"dovrel", 1, bare})), kInvalidArgument, "-1"},
      {"a blob with a wrong check byte",
       MemoryStream::framed({'V', 'O', 'V', 'A', 1, 0, 9, 0xF5}, 8), kInvalidArgument, "-1"},
      {"text that is no state", framed("{}"), kInvalidArgument, "-1"},
  };
  for (const Case& k : cases) {
    // Each case gets a fresh component, which starts at "-1". A refused state that still changed
    // the program would therefore show, and no case depends on the one before.
    Component c;
    Stream stream(k.frame);
    EXPECT_EQ(c->setState(*stream), k.result) << k.what;
    EXPECT_EQ(active_preset(c.c), k.preset) << k.what;
  }

  // What the component saves is the state document, and it reads back.
  Component first;
  // Loads the old form and saves again. The result must be the current document and still name
  // sound 9, so an old project moves to the new form on its next save.
  Stream legacy_stream(MemoryStream::framed({std::begin(legacy), std::end(legacy)}, 8));
  ASSERT_EQ(first->setState(*legacy_stream), kResultOk);
  const std::vector<std::uint8_t> saved = saved_state(first.c);
  ASSERT_GT(saved.size(), 4u);
  const auto document = accept_plugin_state(std::string(saved.begin() + 4, saved.end()));
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->matching_factory_preset(), 9u);
}

// Stopping while the audio thread holds the engine returns at once; the engine takes
// the program at the next activation.
TEST(Faces, StoppingNeverWaitsForTheEngine) {
  Component c;
  ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
  ASSERT_EQ(c->setupProcessing(&setup), kResultOk);
  ASSERT_EQ(c->setActive(true), kResultOk);
  ASSERT_EQ(c->setProcessing(true), kResultOk);
  // This thread holds the lock in place of the audio thread, so a setProcessing that waited would
  // hang here. The outer assertion makes sure that the lock was taken and the inner check ran.
  ASSERT_TRUE(c->engine()->lock.with_lock([&] { EXPECT_EQ(c->setProcessing(false), kResultOk); }));
  EXPECT_FALSE(c->processing());
  EXPECT_EQ(c->setActive(true), kResultOk) << "already active";
  EXPECT_EQ(c->setActive(false), kResultOk);
  EXPECT_FALSE(c->active());
}

// A failure inside the engine lock poisons it, and the calls that need the lock
// refuse from then on instead of working on a half-changed engine.
TEST(Faces, ABrokenEngineLockIsReportedByEveryCallThatNeedsIt) {
  Component c;
  // The exception passes through with_lock to the caller and leaves the lock poisoned, which is
  // the state the rest of the test needs.
  EXPECT_THROW(c->engine()->lock.with_lock([] { throw std::runtime_error("engine failed"); }),
               std::runtime_error);
  ProcessSetup setup{kRealtime, kSample32, 512, 44100.0};
  EXPECT_EQ(c->setupProcessing(&setup), kResultFalse);
  // No setup has succeeded, so this is the rate a new component starts with: 48000 / 2 + 384 =
  // 24384. The refused 44100 would give 22434.
  EXPECT_EQ(c->getTailSamples(), 24384u) << "the refused setup keeps the rate";
  EXPECT_EQ(c->setActive(true), kResultFalse);
  EXPECT_FALSE(c->active()) << "a refused activation leaves the component inactive";
  Stream data;
  ASSERT_EQ(c->getProgramData(0, 3, *data), kResultOk) << "the factory data needs no lock";
  data.s->pos = 0;
  // The document is valid, so the answer is kResultFalse for the broken lock and not
  // kInvalidArgument for bad data.
  EXPECT_EQ(c->setState(*data), kResultFalse);
}

}  // namespace
}  // namespace nattle::plugin
