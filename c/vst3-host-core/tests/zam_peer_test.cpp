// Proof of the interface layer against a real, independently written peer: one of the
// zam-plugins VST3 bundles Debian installs. A wrong id, slot order or record layout
// shows up here as a refused query, a garbled record or a crash.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "testing/setup_tools.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/interfaces.h"
#include "vst3/abi/module_entry.h"
#include "vst3/abi/text.h"
#include "vst3host/host_message.h"

namespace vst3host {
namespace {

using namespace vst3::abi;

// Loads one installed plug-in module and talks to it through the raw interface tables, playing the
// host's side itself. The small classes before the fixture are the objects a host hands to a
// plug-in; they are reference counted, made with new and given up with release(). The fixture
// shares the module and its factory between the tests. One test reads the factory's class records
// through three interface generations and compares them. The other takes a component and
// controller through creation, connection, bus setup and one processed block, then undoes those
// steps and checks that no references are left over.
const char* const kBundleModule = "/usr/lib/vst3/ZamComp.vst3/Contents/x86_64-linux/ZamComp.so";

// The least host context a plug-in may expect: a name, message creation and the
// interface-support query.
class TestHostApplication final : public ComObject<TestHostApplication, 2> {
  // The destructor is private, so outside code cannot delete the object or put it on the stack;
  // the base needs this friendship to end it when the last reference goes.
  friend ComObject;

 public:
  // The number beside each id is the face that answers for it. FUnknown maps to face 0 alone, so
  // asking for it gives the same pointer whichever face is asked, as COM identity requires.
  static constexpr FaceOf kInterfaceMap[] = {
      {FUnknown::iid, 0}, {IHostApplication::iid, 0}, {IPlugInterfaceSupport::iid, 1}};

  // The order of the tables sets the face numbers: the application table is face 0 and the support
  // table face 1, matching the map and the entry templates.
  TestHostApplication() : ComObject({&kAppTable, &kSupportTable}) {}

  // The caller's buffer must have room for a String128, that is 128 characters.
  tresult getName(TChar* name) {
    if (name == nullptr) return kInvalidArgument;
    copy_to_string128("Orvath peer test", name);
    return kResultOk;
  }
  // Messages are the one kind of object made here; another class id gets kNoInterface. The result
  // pointer is cleared before the ids are checked, so a refusal from there on leaves null and not
  // an old value.
  tresult createInstance(char* cid, char* iid, void** obj) {
    if (obj == nullptr) return kInvalidArgument;
    *obj = nullptr;
    if (cid == nullptr || iid == nullptr) return kInvalidArgument;
    if (!uid_equals(cid, IMessage::iid)) return kNoInterface;
    IMessage* message = create_host_message();
    if (message == nullptr) return kOutOfMemory;
    // The query takes a reference for the caller, and the release that follows gives up the one
    // from creation. On success the caller holds the only reference; on a refused query the
    // release destroys the message.
    const tresult r = message->queryInterface(iid, obj);
    message->release();
    return r;
  }
  // An interface outside the list is a plain no, kResultFalse, while a null id is an error.
  tresult isPlugInterfaceSupported(const char* iid) {
    if (iid == nullptr) return kInvalidArgument;
    const Uid supported[] = {IComponent::iid, IAudioProcessor::iid, IEditController::iid,
                             IConnectionPoint::iid};
    for (const Uid& u : supported)
      if (uid_equals(iid, u)) return kResultOk;
    return kResultFalse;
  }

  // Lends the pointer without adding a reference, which is why the tests expect a count of 1 once
  // the plug-in has let go.
  FUnknown* context() { return face<0>(); }

  // A plug-in calls these by slot position, so the order is part of the binary contract: the
  // FUnknown slots first, then the interface's methods in their declared order. Swapping two
  // entries would still compile if their types allowed it, but would call the wrong method.
  static constexpr IHostApplicationVtbl kAppTable{unknown_slots<0>(),
                                                  entry<0, &TestHostApplication::getName>,
                                                  entry<0, &TestHostApplication::createInstance>};
  // The entries carry face number 1 because a call through this table arrives with the second
  // face's pointer, not the first one's.
  static constexpr IPlugInterfaceSupportVtbl kSupportTable{
      unknown_slots<1>(), entry<1, &TestHostApplication::isPlugInterfaceSupported>};

 private:
  ~TestHostApplication() = default;
};

// One parameter's points, as a host collects a plug-in's output parameter changes.
class CollectingQueue final : public ComObject<CollectingQueue, 1> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {IParamValueQueue::iid, 0}};
  explicit CollectingQueue(ParamID id) : ComObject({&kTable}), id_(id) {}

  ParamID getParameterId() { return id_; }
  int32 getPointCount() { return static_cast<int32>(points.size()); }
  // Valid indexes run from 0 to the count minus one. On a refusal neither output is written.
  tresult getPoint(int32 index, int32* offset, ParamValue* value) {
    if (index < 0 || index >= getPointCount() || offset == nullptr || value == nullptr)
      return kInvalidArgument;
    *offset = points[index].first;
    *value = points[index].second;
    return kResultOk;
  }
  // Points are kept in order of arrival, with no sorting by offset and no merging of equal
  // offsets. The index is optional: the third point reports 2 if the caller passed somewhere to
  // put it.
  tresult addPoint(int32 offset, ParamValue value, int32* index) {
    points.emplace_back(offset, value);
    if (index != nullptr) *index = getPointCount() - 1;
    return kResultOk;
  }
  IParamValueQueue* queue() { return face_as<IParamValueQueue, 0>(); }

  // Public so that the test can read the collected points directly after the block.
  std::vector<std::pair<int32, ParamValue>> points;

  static constexpr IParamValueQueueVtbl kTable{
      unknown_slots<0>(), entry<0, &CollectingQueue::getParameterId>,
      entry<0, &CollectingQueue::getPointCount>, entry<0, &CollectingQueue::getPoint>,
      entry<0, &CollectingQueue::addPoint>};

 private:
  ~CollectingQueue() = default;
  ParamID id_;
};

// Parameter changes of one block: empty for input, collecting for output.
class CollectingParameterChanges final : public ComObject<CollectingParameterChanges, 1> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {IParameterChanges::iid, 0}};
  CollectingParameterChanges() : ComObject({&kTable}) {}

  int32 getParameterCount() { return static_cast<int32>(queues.size()); }
  // The returned queue is lent: the list keeps its reference and the caller gets none of its own.
  IParamValueQueue* getParameterData(int32 index) {
    if (index < 0 || index >= getParameterCount()) return nullptr;
    return queues[index]->queue();
  }
  // Keeps one queue per parameter. Adding ids 7, 9 and 7 again gives indexes 0, 1 and 0, and the
  // third call returns the first queue, so later points join the earlier ones. Unlike addPoint,
  // the index pointer is required here.
  IParamValueQueue* addParameterData(const ParamID* id, int32* index) {
    if (id == nullptr || index == nullptr) return nullptr;
    for (std::size_t i = 0; i < queues.size(); ++i) {
      if (queues[i]->getParameterId() == *id) {
        *index = static_cast<int32>(i);
        return queues[i]->queue();
      }
    }
    // The reference from creation belongs to the list and is given up in the destructor.
    queues.push_back(new CollectingQueue(*id));
    *index = getParameterCount() - 1;
    return queues.back()->queue();
  }
  IParameterChanges* changes() { return face_as<IParameterChanges, 0>(); }

  // Owning raw pointers, one reference each. The position in the vector is the index reported to
  // the plug-in, so entries must not be moved or removed during a block.
  std::vector<CollectingQueue*> queues;

  static constexpr IParameterChangesVtbl kTable{
      unknown_slots<0>(), entry<0, &CollectingParameterChanges::getParameterCount>,
      entry<0, &CollectingParameterChanges::getParameterData>,
      entry<0, &CollectingParameterChanges::addParameterData>};

 private:
  ~CollectingParameterChanges() {
    // Released and not deleted, so a queue that someone else still references outlives the list.
    for (auto* q : queues) q->release();
  }
};

// Stands in for both the input and the output events of a block. The count is fixed at 0, so no
// index is valid for getEvent, and an event offered by the plug-in is turned down and not stored.
class EmptyEventList final : public ComObject<EmptyEventList, 1> {
  friend ComObject;

 public:
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0}, {IEventList::iid, 0}};
  EmptyEventList() : ComObject({&kTable}) {}

  int32 getEventCount() { return 0; }
  tresult getEvent(int32, Event*) { return kInvalidArgument; }
  tresult addEvent(Event*) { return kResultFalse; }
  IEventList* events() { return face_as<IEventList, 0>(); }

  static constexpr IEventListVtbl kTable{
      unknown_slots<0>(), entry<0, &EmptyEventList::getEventCount>,
      entry<0, &EmptyEventList::getEvent>, entry<0, &EmptyEventList::addEvent>};

 private:
  ~EmptyEventList() = default;
};

// Loads the module once for the whole suite and unloads it at the end.
class ZamPeer : public ::testing::Test {
 protected:
  // A missing bundle returns quietly with library_ still null, and SetUp then reports it for each
  // test.
  static void SetUpTestSuite() {
    if (!std::filesystem::exists(kBundleModule)) return;
    // RTLD_NOW resolves the symbols at load time, so an unresolved one fails here with a readable
    // dlerror and not in the middle of a test. RTLD_LOCAL keeps the module's symbols from
    // satisfying those of libraries loaded later.
    library_ = dlopen(kBundleModule, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    // The entry function is called only if the module exports it. It receives the dlopen handle
    // and must run before the factory is requested.
    if (auto entry = reinterpret_cast<ModuleEntryFn>(dlsym(library_, kModuleEntryName))) {
      ASSERT_TRUE(entry(library_));
    }
    auto get_factory = reinterpret_cast<GetPluginFactoryFn>(dlsym(library_, kGetPluginFactoryName));
    ASSERT_NE(get_factory, nullptr);
    // The factory arrives with a reference that the suite owns and releases at teardown.
    factory_ = get_factory();
    ASSERT_NE(factory_, nullptr);
  }
  // The order matters: the factory's code lives in the module, so it is released first, then the
  // exit function runs, and only then is the library unloaded.
  static void TearDownTestSuite() {
    if (factory_ != nullptr) factory_->release();
    factory_ = nullptr;
    if (library_ != nullptr) {
      if (auto exit = reinterpret_cast<ModuleExitFn>(dlsym(library_, kModuleExitName))) exit();
      dlclose(library_);
    }
    library_ = nullptr;
  }
  void SetUp() override {
    if (library_ == nullptr) SUITE_MISSING_SETUP_TOOL("zam-plugins (" << kBundleModule << ")");
    // Reached with a loaded library but no factory when the suite setup stopped halfway.
    ASSERT_NE(factory_, nullptr);
  }

  // The first audio-module class of the factory.
  static PClassInfo audio_class() {
    PClassInfo info{};
    for (int32 i = 0; i < factory_->countClasses(); ++i) {
      // Cleared for each class so that no field of the previous record can show through in the
      // next.
      info = PClassInfo{};
      if (factory_->getClassInfo(i, &info) == kResultOk &&
          cstring_to_utf8(info.category, sizeof info.category) == kVstAudioEffectClass)
        return info;
    }
    // A non-fatal failure, since a fatal one cannot be used in a function that returns a value.
    // The record returned is then the last one read, or zeros if there was none.
    ADD_FAILURE() << "no audio module class";
    return info;
  }

  static inline void* library_ = nullptr;
  static inline IPluginFactory* factory_ = nullptr;
};

TEST_F(ZamPeer, FactoryRecordsReadThroughAllThreeFactoryInterfaces) {
  PFactoryInfo finfo{};
  ASSERT_EQ(factory_->getFactoryInfo(&finfo), kResultOk);
  EXPECT_FALSE(cstring_to_utf8(finfo.vendor, sizeof finfo.vendor).empty());

  const int32 count = factory_->countClasses();
  ASSERT_GE(count, 1);
  // share() takes an extra reference because the suite keeps its own on factory_; adopting the
  // pointer here would give that one away. The temporary's reference ends with the statement and
  // the queried one stays in f2.
  auto f2 = ComPtr<IPluginFactory>::share(factory_).query<IPluginFactory2>();
  ASSERT_TRUE(f2.has_value()) << "IPluginFactory2 refused: " << f2.error();
  auto f3 = ComPtr<IPluginFactory>::share(factory_).query<IPluginFactory3>();
  ASSERT_TRUE(f3.has_value()) << "IPluginFactory3 refused: " << f3.error();

  auto* host = new TestHostApplication();
  EXPECT_EQ((*f3)->setHostContext(host->context()), kResultOk);

  bool saw_audio_class = false;
  for (int32 i = 0; i < count; ++i) {
    PClassInfo info{};
    ASSERT_EQ(factory_->getClassInfo(i, &info), kResultOk);
    PClassInfo2 info2{};
    ASSERT_EQ((*f2)->getClassInfo2(i, &info2), kResultOk);
    PClassInfoW infow{};
    ASSERT_EQ((*f3)->getClassInfoUnicode(i, &infow), kResultOk);

    // The three records describe the same class: a shifted field shows up here.
    EXPECT_EQ(std::memcmp(info.cid, info2.cid, 16), 0);
    EXPECT_EQ(std::memcmp(info.cid, infow.cid, 16), 0);
    // The narrow name is the yardstick. The wide record stores its text in 16-bit characters, so
    // both are converted to UTF-8 before they are compared.
    const std::string name = cstring_to_utf8(info.name, sizeof info.name);
    EXPECT_EQ(cstring_to_utf8(info2.name, sizeof info2.name), name);
    EXPECT_EQ(string128_to_utf8(infow.name, 64), name);
    EXPECT_EQ(string128_to_utf8(infow.vendor, 64),
              cstring_to_utf8(info2.vendor, sizeof info2.vendor));
    EXPECT_EQ(string128_to_utf8(infow.version, 64),
              cstring_to_utf8(info2.version, sizeof info2.version));
    // Subcategories are 8-bit text even in the wide record, so both sides use the narrow reader,
    // here with a field size of 128.
    EXPECT_EQ(cstring_to_utf8(infow.subCategories, 128), cstring_to_utf8(info2.subCategories, 128));
    EXPECT_EQ(string128_to_utf8(infow.sdkVersion, 64),
              cstring_to_utf8(info2.sdkVersion, sizeof info2.sdkVersion));
    EXPECT_EQ(info.cardinality, kManyInstances);
    // The factory may also list classes that are not audio modules, so these stricter checks apply
    // to the audio class alone.
    if (cstring_to_utf8(info.category, sizeof info.category) == kVstAudioEffectClass) {
      saw_audio_class = true;
      EXPECT_EQ(name, "ZamComp");
      EXPECT_FALSE(cstring_to_utf8(info2.vendor, sizeof info2.vendor).empty());
      EXPECT_NE(cstring_to_utf8(info2.subCategories, 128).find("Fx"), std::string::npos);
      EXPECT_FALSE(cstring_to_utf8(info2.sdkVersion, 64).empty());
    }
  }
  EXPECT_TRUE(saw_audio_class);
  // The factory keeps its context until told otherwise.
  (*f3)->setHostContext(nullptr);
  // Clearing the context must make the factory drop its reference, leaving the one from new. The
  // count has to be read before the release, which destroys the object.
  EXPECT_EQ(host->reference_count(), 1);
  host->release();
}

TEST_F(ZamPeer, ProcessesOneBlockOfASineThroughComponentAndController) {
  auto* host = new TestHostApplication();
  const PClassInfo cls = audio_class();

  void* obj = nullptr;
  // The class id goes across as 16 raw bytes, not as a terminated string. On success the object
  // already carries a reference for the caller, which adopt() then takes over without adding
  // another.
  ASSERT_EQ(factory_->createInstance(reinterpret_cast<const char*>(cls.cid), IComponent::iid.data(),
                                     &obj),
            kResultOk);
  auto component = ComPtr<IComponent>::adopt(static_cast<IComponent*>(obj));
  ASSERT_EQ(component->initialize(host->context()), kResultOk);

  auto processor = component.query<IAudioProcessor>();
  ASSERT_TRUE(processor.has_value()) << "IAudioProcessor refused: " << processor.error();

  // The controller lives in its own class; a component that is its own controller
  // answers IEditController directly.
  unsigned char controller_cid[16] = {};
  ComPtr<IEditController> controller;
  if (component->getControllerClassId(reinterpret_cast<char*>(controller_cid)) == kResultOk) {
    // The variable is reused from the component's creation; clearing it keeps the old pointer from
    // being mistaken for a controller.
    obj = nullptr;
    ASSERT_EQ(factory_->createInstance(reinterpret_cast<const char*>(controller_cid),
                                       IEditController::iid.data(), &obj),
              kResultOk);
    controller = ComPtr<IEditController>::adopt(static_cast<IEditController*>(obj));
  } else {
    // A refusal makes value() throw, which ends the test.
    controller = component.query<IEditController>().value();
  }
  ASSERT_TRUE(controller);
  ASSERT_EQ(controller->initialize(host->context()), kResultOk);

  // Connect the two halves as a host does; the plug-in talks through host messages.
  auto component_point = component.query<IConnectionPoint>();
  auto controller_point = controller.query<IConnectionPoint>();
  // Each half is told about the other separately, so both must offer a connection point. The
  // result is kept because the teardown may only disconnect what was connected.
  const bool connected = component_point.has_value() && controller_point.has_value();
  if (connected) {
    EXPECT_EQ((*component_point)->connect(controller_point->get()), kResultOk);
    EXPECT_EQ((*controller_point)->connect(component_point->get()), kResultOk);
  }

  // The editor view answers its extension and the Linux platform type, unattached.
  if (auto view = ComPtr<IPlugView>::adopt(controller->createView(kEditorViewName))) {
    EXPECT_TRUE(view.query<IPlugViewContentScaleSupport>().has_value());
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_NE(view->isPlatformTypeSupported("NoSuchPlatform"), kResultOk);
  }
  void* absent = nullptr;
  // A refused query must return kNoInterface and leave the result null.
  EXPECT_EQ(component->queryInterface(IEditController2::iid.data(), &absent), kNoInterface);
  EXPECT_EQ(absent, nullptr);

  const int32 parameters = controller->getParameterCount();
  ASSERT_GT(parameters, 0);
  ParameterInfo pinfo{};
  ASSERT_EQ(controller->getParameterInfo(0, &pinfo), kResultOk);
  EXPECT_FALSE(string128_to_utf8(pinfo.title).empty());
  EXPECT_GE(pinfo.defaultNormalizedValue, 0.0);
  EXPECT_LE(pinfo.defaultNormalizedValue, 1.0);
  TChar shown[128] = {};
  EXPECT_EQ(controller->getParamStringByValue(pinfo.id, pinfo.defaultNormalizedValue, shown),
            kResultOk);

  // Buses: one buffer set per audio bus, main buses active.
  constexpr int32 kFrames = 512;
  constexpr double kRate = 48000.0;
  // The channels own the samples and the pointers form the array of channel addresses that
  // process() expects.
  struct Bus {
    std::vector<std::vector<float>> channels;
    std::vector<float*> pointers;
  };
  // Indexed by bus direction, inputs at 0 and outputs at 1.
  std::vector<Bus> buses[2];
  std::vector<SpeakerArrangement> arrangements[2];
  for (BusDirection dir : {kInput, kOutput}) {
    const int32 n = component->getBusCount(kAudio, dir);
    for (int32 i = 0; i < n; ++i) {
      BusInfo info{};
      ASSERT_EQ(component->getBusInfo(kAudio, dir, i, &info), kResultOk);
      EXPECT_EQ(info.mediaType, kAudio);
      EXPECT_EQ(info.direction, dir);
      ASSERT_GT(info.channelCount, 0);
      EXPECT_FALSE(string128_to_utf8(info.name).empty());
      // Auxiliary buses stay inactive, yet they still get buffers below, because the process data
      // lists each bus whether it is active or not.
      if (info.busType == kMain) {
        EXPECT_EQ(component->activateBus(kAudio, dir, i, 1), kResultOk);
      }
      Bus bus;
      bus.channels.assign(info.channelCount, std::vector<float>(kFrames, 0.0f));
      for (auto& c : bus.channels) bus.pointers.push_back(c.data());
      // Moving a Bus hands over the heap storage of its vectors, so the addresses collected in
      // pointers stay valid. A copy would have new samples but pointers to the old ones.
      buses[dir].push_back(std::move(bus));
      SpeakerArrangement arr = 0;
      ASSERT_EQ((*processor)->getBusArrangement(dir, i, &arr), kResultOk);
      // An arrangement has one bit per speaker, so stereo, with two bits set, must match a channel
      // count of 2.
      EXPECT_EQ(std::popcount(arr), info.channelCount);
      arrangements[dir].push_back(arr);
    }
  }
  ASSERT_FALSE(buses[kInput].empty());
  ASSERT_FALSE(buses[kOutput].empty());
  // The plug-in's own arrangements are handed back to it, so it has no reason to refuse. This
  // comes before activation, while the bus layout may still be changed.
  EXPECT_EQ((*processor)
                ->setBusArrangements(
                    arrangements[kInput].data(), static_cast<int32>(arrangements[kInput].size()),
                    arrangements[kOutput].data(), static_cast<int32>(arrangements[kOutput].size())),
            kResultOk);

  EXPECT_EQ((*processor)->canProcessSampleSize(kSample32), kResultOk);
  // The setup must precede activation, and activation must precede setProcessing. The frame count
  // is the largest block the plug-in has to be ready for.
  ProcessSetup setup{kRealtime, kSample32, kFrames, kRate};
  ASSERT_EQ((*processor)->setupProcessing(&setup), kResultOk);
  ASSERT_EQ(component->setActive(1), kResultOk);
  // This call is a notification that a plug-in may leave unimplemented, so that answer is accepted
  // too.
  const tresult processing = (*processor)->setProcessing(1);
  EXPECT_TRUE(processing == kResultOk || processing == kNotImplemented) << processing;

  // A 1 kHz sine at half scale into every input channel of the main input.
  for (auto& c : buses[kInput][0].channels)
    for (int32 i = 0; i < kFrames; ++i)
      c[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * i / kRate));

  // These records borrow the channel pointers from the buses, which must therefore outlive the
  // process call and not be resized.
  std::vector<AudioBusBuffers> inputs, outputs;
  for (auto& b : buses[kInput]) {
    AudioBusBuffers a{};
    a.numChannels = static_cast<int32>(b.pointers.size());
    a.channelBuffers32 = b.pointers.data();
    inputs.push_back(a);
  }
  for (auto& b : buses[kOutput]) {
    AudioBusBuffers a{};
    a.numChannels = static_cast<int32>(b.pointers.size());
    a.channelBuffers32 = b.pointers.data();
    outputs.push_back(a);
  }
  ProcessContext context{};
  // The flags tell the plug-in which optional fields it may read, here tempo and time signature.
  // The sample rate needs no flag.
  context.state = kTempoValid | kTimeSigValid;
  context.sampleRate = kRate;
  context.tempo = 120.0;
  context.timeSigNumerator = 4;
  context.timeSigDenominator = 4;

  ProcessData data{};
  data.processMode = kRealtime;
  data.symbolicSampleSize = kSample32;
  data.numSamples = kFrames;
  data.numInputs = static_cast<int32>(inputs.size());
  data.numOutputs = static_cast<int32>(outputs.size());
  // The vectors are complete by now; growing one after this would leave a dangling pointer.
  data.inputs = inputs.data();
  data.outputs = outputs.data();
  data.processContext = &context;
  // Made with new because their lifetime is counted. Each starts with one reference, the test's
  // own.
  auto* params_in = new CollectingParameterChanges();
  auto* params_out = new CollectingParameterChanges();
  auto* events_in = new EmptyEventList();
  auto* events_out = new EmptyEventList();
  data.inputParameterChanges = params_in->changes();
  data.outputParameterChanges = params_out->changes();
  data.inputEvents = events_in->events();
  data.outputEvents = events_out->events();
  ASSERT_EQ((*processor)->process(&data), kResultOk);

  float peak = 0.0f;
  for (const auto& c : buses[kOutput][0].channels) {
    for (float v : c) {
      ASSERT_TRUE(std::isfinite(v));
      peak = std::max(peak, std::fabs(v));
    }
  }
  // The input peaks at 0.5, so the plug-in's default settings may lower it by about 34 dB before
  // this fails.
  EXPECT_GT(peak, 0.01f) << "the plug-in produced silence";
  // Output parameters (the compressor's meters) arrive as points inside the block.
  ASSERT_FALSE(params_out->queues.empty());
  for (auto* q : params_out->queues) {
    for (const auto& [offset, value] : q->points) {
      EXPECT_GE(offset, 0);
      // Offsets count samples within the block, so 511 is the last valid one for 512 frames.
      EXPECT_LT(offset, kFrames);
      EXPECT_TRUE(value >= 0.0 && value <= 1.0) << value;
    }
  }
  // The plug-in may only read the input list; a queue here would mean it wrote to the wrong side.
  EXPECT_TRUE(params_in->queues.empty());
  // The plug-in borrowed the per-block objects and kept no reference.
  for (int64 o : {params_in->reference_count(), params_out->reference_count(),
                  events_in->reference_count(), events_out->reference_count()})
    EXPECT_EQ(o, 1);
  params_in->release();
  params_out->release();
  events_in->release();
  events_out->release();

  (*processor)->setProcessing(0);
  // Stopping runs in the reverse order of starting: processing off first, then the component
  // inactive.
  EXPECT_EQ(component->setActive(0), kResultOk);
  if (connected) {
    (*component_point)->disconnect(controller_point->get());
    (*controller_point)->disconnect(component_point->get());
  }
  // Assigning an error destroys the pointer held inside and so gives its reference back. The
  // connection points go before terminate(), after they have been disconnected.
  component_point = std::unexpected(kNoInterface);
  controller_point = std::unexpected(kNoInterface);
  EXPECT_EQ(controller->terminate(), kResultOk);
  EXPECT_EQ(component->terminate(), kResultOk);
  // The processor is another interface of the component, so its reference has to go as well before
  // the component can be destroyed and let go of the host context.
  processor = std::unexpected(kNoInterface);
  controller.reset();
  component.reset();
  // Every reference the plug-in took on the host context is given back.
  EXPECT_EQ(host->reference_count(), 1);
  host->release();
}

}  // namespace
}  // namespace vst3host
