/*
 * Implements the plug-in's component and controller objects, which answer from an InstanceConfig
 * and report the calls they receive through calls(). Three templates, parameterised on the class
 * deriving from them, supply the edit-controller, connection and unit interfaces, so a component
 * can also serve as its own controller. Each object exposes several faces, one vtable pointer per
 * interface group, and a query on any face ends in one function that can withhold interfaces by
 * configuration. The creation functions build an object, query it for the requested interface and
 * drop the creation reference. Once connected, a component without a handler of its own borrows
 * the controller's to reach the host.
 */
#include "instance.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "test_plugin/calls.h"
#include "view.h"
#include "vst3/abi/com_object.h"
#include "vst3/abi/interfaces.h"
#include "vst3/abi/text.h"
#include "vst3/host_stem_import.h"

namespace test_plugin {

using namespace vst3::abi;

namespace {

// Feeds one total across components and controllers. Methods that must stay out of that total,
// such as process and getBusCountQuiet, leave this call out.
void touch() {
  calls().instance_calls.fetch_add(1);
}

// Pairs a per-call counter with an entry in the ordered event log: the counter tells how often,
// the log tells in what order.
void count(std::atomic<int>& counter, Event event) {
  counter.fetch_add(1);
  calls().record(event);
}

// Reads in chunks until the stream reports an error or delivers no bytes. A failure halfway is not
// reported: the caller gets what arrived before it. A null stream gives an empty string.
std::string read_all(IBStream* stream) {
  std::string out;
  if (stream == nullptr) return out;
  char chunk[256];
  for (;;) {
    int32 n = 0;
    if (stream->read(chunk, sizeof chunk, &n) != kResultOk || n <= 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
  }
  return out;
}

tresult write_all(IBStream* stream, const std::string& bytes) {
  return stream_write_all(stream, bytes.data(), bytes.size()) ? kResultOk : kResultFalse;
}

// Keeps at most kStateCopySize - 1 bytes so that the terminator fits. Callers that care about
// truncation store the full size separately.
void copy_bytes(const std::string& bytes, char (&dst)[Calls::kStateCopySize]) {
  const std::size_t n = std::min(bytes.size(), Calls::kStateCopySize - 1);
  std::memcpy(dst, bytes.data(), n);
  dst[n] = '\0';
}

// The suite's component framing: a 32-bit little-endian count, then the payload.
std::string counted(const std::string& payload) {
  // The least significant byte goes first: a payload of 300 bytes (0x012C) gets the prefix 2C 01
  // 00 00.
  std::string out(4, '\0');
  for (int k = 0; k < 4; ++k) out[k] = static_cast<char>(payload.size() >> (8 * k));
  return out + payload;
}

// The payload of counted bytes; nothing when the count does not match what follows.
std::optional<std::string> uncounted(const std::string& bytes) {
  // This check must come first, because the later size() - 4 is unsigned and would wrap for
  // shorter input.
  if (bytes.size() < 4) return std::nullopt;
  std::uint32_t n = 0;
  // Going through unsigned char stops a byte such as 0xFF from being sign-extended and setting the
  // higher bits of the count.
  for (int k = 0; k < 4; ++k) n |= std::uint32_t{static_cast<unsigned char>(bytes[k])} << (8 * k);
  // Only a count larger than the remaining bytes is refused. With 10 bytes in total and a count of
  // 4, bytes 4 to 7 are returned and the last two are dropped.
  if (bytes.size() - 4 < n) return std::nullopt;
  return bytes.substr(4, n);
}

// Picks an arrangement for a bus that has a channel count but no configured arrangement. Zero or
// negative counts give the empty arrangement.
SpeakerArrangement default_arrangement(std::int32_t channels) {
  if (channels == 1) return kSpeakerM;
  if (channels == 2) return kStereo;
  if (channels <= 0) return 0;
  // Sets one bit per channel from the bottom up, so 6 channels give 0x3F. From 64 channels on, the
  // shift would be as wide as the type, which is undefined, so all bits are set instead.
  return channels >= 64 ? ~SpeakerArrangement{0} : (SpeakerArrangement{1} << channels) - 1;
}

// IUnitInfo over the configured program list, for component and controller alike.
template <class D>
class UnitInfoFace {
 public:
  int32 getUnitCount() {
    touch();
    return 1;
  }
  tresult getUnitInfo(int32 index, UnitInfo* info) {
    touch();
    if (index != 0 || info == nullptr) return kInvalidArgument;
    info->id = kRootUnitId;
    info->parentUnitId = kNoParentUnitId;
    copy_to_string128("Root", info->name);
    // The root unit refers to the list by the same id that getProgramListInfo reports, so a host
    // can match the two.
    info->programListId = config().program_lists > 0 ? list_id() : kNoProgramListId;
    return kResultOk;
  }
  int32 getProgramListCount() {
    touch();
    return config().program_lists;
  }
  tresult getProgramListInfo(int32 index, ProgramListInfo* info) {
    touch();
    // Details exist for index 0 alone, whatever number getProgramListCount reports.
    if (index != 0 || info == nullptr || config().list_info_fails) return kResultFalse;
    info->id = list_id();
    copy_to_string128("Factory", info->name);
    // program_count replaces the reported number without changing which names are answered.
    // Without it, 2 configured and 3 generated programs are reported as 5.
    info->programCount = config().program_count.value_or(
        static_cast<int32>(config().programs.size()) + config().generated_programs);
    return kResultOk;
  }
  tresult getProgramName(ProgramListID list, int32 index, TChar* name) {
    touch();
    if (list != list_id() || index < 0 || name == nullptr) return kInvalidArgument;
    const auto i = static_cast<std::size_t>(index);
    // A configured program without a name fails the call, which differs from an index past the
    // configured ones, where a name is made up.
    if (i < config().programs.size()) {
      if (!config().programs[i].name) return kResultFalse;
      copy_to_string128(*config().programs[i].name, name);
      return kResultOk;
    }
    // The index is used as it stands, so with 2 configured programs the first generated name is
    // "Program 2". No upper limit is applied here.
    copy_to_string128("Program " + std::to_string(index), name);
    return kResultOk;
  }
  tresult getProgramInfo(ProgramListID list, int32 index, CString attribute, TChar* value) {
    touch();
    // This attribute is handled before the list and index are checked, so it is answered for any
    // list id and any index, including negative ones.
    if (attribute != nullptr && value != nullptr &&
        std::strcmp(attribute, "OrvathActivePreset") == 0) {
      if (!config().active_preset) return kResultFalse;
      copy_to_string128(*config().active_preset, value);
      return kResultOk;
    }
    if (list != list_id() || index < 0 || attribute == nullptr || value == nullptr)
      return kInvalidArgument;
    const auto i = static_cast<std::size_t>(index);
    // Generated programs have no category, so indices past the configured programs fail here
    // although getProgramName answers them.
    if (std::strcmp(attribute, "Category") != 0 || i >= config().programs.size() ||
        !config().programs[i].category)
      return kResultFalse;
    copy_to_string128(*config().programs[i].category, value);
    return kResultOk;
  }
  tresult hasProgramPitchNames(ProgramListID, int32) { return kResultFalse; }
  tresult getProgramPitchName(ProgramListID, int32, int16, TChar*) { return kResultFalse; }
  UnitID getSelectedUnit() { return kRootUnitId; }
  tresult selectUnit(UnitID) { return kResultOk; }
  tresult getUnitByBus(MediaType, BusDirection, int32, int32, UnitID*) { return kResultFalse; }
  tresult setUnitProgramData(int32, int32, IBStream*) { return kNotImplemented; }

 private:
  // The deriving class owns config_. It is private there, which is why the deriving classes name
  // this template as a friend.
  const InstanceConfig& config() const { return static_cast<const D*>(this)->config_; }
  // Lets the component announce a different list id from the controller's. Without
  // component_list_id both sides use the same one.
  std::int32_t list_id() const {
    return D::kIsController ? config().list_id
                            : config().component_list_id.value_or(config().list_id);
  }
};

// Builds the table for face K: each entry turns a pointer to that face back into the object before
// calling the method. K must therefore equal the position of this table in the object's
// constructor list. The deriving classes replace some of the unknown slots afterwards.
template <class D, std::size_t K>
constexpr IUnitInfoVtbl unit_info_table() {
  return IUnitInfoVtbl{D::template unknown_slots<K>(),
                       D::template entry<K, &D::getUnitCount>,
                       D::template entry<K, &D::getUnitInfo>,
                       D::template entry<K, &D::getProgramListCount>,
                       D::template entry<K, &D::getProgramListInfo>,
                       D::template entry<K, &D::getProgramName>,
                       D::template entry<K, &D::getProgramInfo>,
                       D::template entry<K, &D::hasProgramPitchNames>,
                       D::template entry<K, &D::getProgramPitchName>,
                       D::template entry<K, &D::getSelectedUnit>,
                       D::template entry<K, &D::selectUnit>,
                       D::template entry<K, &D::getUnitByBus>,
                       D::template entry<K, &D::setUnitProgramData>};
}

// IEditController over the configured controller state, for a separate controller and
// a single-object component alike. Holds a reference to the host's handler.
template <class D>
class EditControllerFace {
 public:
  tresult setComponentState(IBStream* state) {
    touch();
    const std::string bytes = read_all(state);
    Calls& c = calls();
    // The copy is cut to the buffer while the size stored below is that of the whole stream, so a
    // reader can tell when bytes are missing.
    const std::size_t n = std::min(bytes.size(), Calls::kStateCopySize);
    std::memcpy(c.last_component_state, bytes.data(), n);
    c.last_component_state_size.store(bytes.size());
    // The counter moves after the bytes and size are stored, so code that waits for the counter
    // finds the state already in place.
    count(c.controller_set_component_state, Event::ControllerSetComponentState);
    return config().controller_set_component_state;
  }
  tresult setControllerState(IBStream* state) {
    touch();
    // The new state is kept even when the configured result below is a failure.
    controller_state_ = read_all(state);
    count(calls().controller_set_state, Event::ControllerSetState);
    return config().controller_set_state;
  }
  tresult getControllerState(IBStream* state) {
    touch();
    count(calls().controller_get_state, Event::ControllerGetState);
    // With a configured failure nothing is written to the stream, though the call has already been
    // counted.
    if (config().controller_get_state != kResultOk) return config().controller_get_state;
    return write_all(state, controller_state_);
  }
  int32 getParameterCount() {
    touch();
    // No parameters are announced, yet getParamNormalized and setParamNormalized work on params_
    // for any id.
    return 0;
  }
  tresult getParameterInfo(int32, ParameterInfo*) { return kInvalidArgument; }
  tresult getParamStringByValue(ParamID, ParamValue, TChar*) { return kInvalidArgument; }
  tresult getParamValueByString(ParamID, TChar*, ParamValue*) { return kInvalidArgument; }
  ParamValue normalizedParamToPlain(ParamID, ParamValue v) { return v; }
  ParamValue plainParamToNormalized(ParamID, ParamValue v) { return v; }
  ParamValue getParamNormalized(ParamID id) {
    touch();
    // An id that was neither configured nor set reads as 0.0, the same as a parameter that really
    // holds zero.
    for (const InstanceConfig::Edit& p : params_)
      if (p.id == id) return p.value;
    return 0.0;
  }
  tresult setParamNormalized(ParamID id, ParamValue value) {
    touch();
    calls().set_param_normalized.fetch_add(1);
    // A configured refusal leaves params_ unchanged, but the attempt has been counted.
    if (config().set_param != kResultOk) return config().set_param;
    for (InstanceConfig::Edit& p : params_) {
      if (p.id == id) {
        p.value = value;
        return kResultOk;
      }
    }
    // An unknown id is added at the end and a known one is updated in place, so an id that is
    // absent from the configuration gets a single entry however often it is set.
    params_.push_back({id, value});
    return kResultOk;
  }
  tresult setComponentHandler(IComponentHandler* handler) {
    touch();
    if (handler != nullptr) {
      // The new handler gains its reference before the old one is released below. If the host
      // passes the same handler again, the reverse order could drop its last reference.
      handler->addRef();
      count(calls().set_component_handler, Event::SetComponentHandler);
    } else {
      count(calls().clear_component_handler, Event::ClearComponentHandler);
    }
    if (handler_ != nullptr) handler_->release();
    handler_ = handler;
    return kResultOk;
  }
  IPlugView* createView(FIDString name) {
    touch();
    // Just the editor view is offered, and any other name, or none, yields null.
    if (name == nullptr || std::strcmp(name, kEditorViewName) != 0) return nullptr;
    return create_view(config().view);
  }

  IComponentHandler* handler() const { return handler_; }

 protected:
  // Releases a handler that the host did not clear. As a base-class destructor it runs after the
  // body of the deriving class's destructor, so the destroyed event is logged before this release.
  ~EditControllerFace() {
    if (handler_ != nullptr) handler_->release();
  }
  // Bytes as last received through setControllerState, or as configured, and handed back unchanged
  // by getControllerState.
  std::string controller_state_;
  IComponentHandler* handler_ = nullptr;
  std::vector<InstanceConfig::Edit> params_;  // in the order first set

 private:
  const InstanceConfig& config() const { return static_cast<const D*>(this)->config_; }
};

// The initialize and terminate slots come from the deriving class, not from the face template. In
// TestComponent they are therefore the same two methods that the component table uses, working on
// one shared context.
template <class D, std::size_t K>
constexpr IEditControllerVtbl edit_controller_table() {
  return IEditControllerVtbl{
      IPluginBaseVtbl{D::template unknown_slots<K>(), D::template entry<K, &D::initialize>,
                      D::template entry<K, &D::terminate>},
      D::template entry<K, &D::setComponentState>,
      D::template entry<K, &D::setControllerState>,
      D::template entry<K, &D::getControllerState>,
      D::template entry<K, &D::getParameterCount>,
      D::template entry<K, &D::getParameterInfo>,
      D::template entry<K, &D::getParamStringByValue>,
      D::template entry<K, &D::getParamValueByString>,
      D::template entry<K, &D::normalizedParamToPlain>,
      D::template entry<K, &D::plainParamToNormalized>,
      D::template entry<K, &D::getParamNormalized>,
      D::template entry<K, &D::setParamNormalized>,
      D::template entry<K, &D::setComponentHandler>,
      D::template entry<K, &D::createView>};
}

// A connection point that keeps its peer and greets it with a message made through the
// host application.
template <class D>
class ConnectionFace {
 public:
  tresult connect(IConnectionPoint* other) {
    touch();
    if (other == nullptr) return kInvalidArgument;
    // Takes the new reference before dropping the old one, so connecting the same peer again is
    // harmless. Two objects connected directly to each other keep each other alive until one of
    // them is disconnected.
    other->addRef();
    if (peer_ != nullptr) peer_->release();
    peer_ = other;
    count(D::kIsController ? calls().controller_connect : calls().component_connect,
          D::kIsController ? Event::ControllerConnect : Event::ComponentConnect);
    // The greeting is sent from inside connect, after peer_ is set, so the other side's notify
    // runs before this call returns.
    greet(other);
    return kResultOk;
  }
  tresult disconnect(IConnectionPoint* other) {
    touch();
    // Disconnecting takes the very pointer given to connect. Any other pointer is refused and the
    // peer is kept.
    if (other == nullptr || other != peer_) return kInvalidArgument;
    peer_->release();
    peer_ = nullptr;
    count(D::kIsController ? calls().controller_disconnect : calls().component_disconnect,
          D::kIsController ? Event::ControllerDisconnect : Event::ComponentDisconnect);
    return kResultOk;
  }
  // Messages with other ids are accepted and ignored; the counter covers the greeting sent by
  // greet.
  tresult notify(IMessage* message) {
    touch();
    if (message == nullptr) return kInvalidArgument;
    if (std::strcmp(message->getMessageID(), "orvath.test.hello") == 0)
      calls().messages_notified.fetch_add(1);
    return kResultOk;
  }

  IConnectionPoint* peer() const { return peer_; }

 protected:
  // Covers an object that is destroyed while still connected.
  ~ConnectionFace() {
    if (peer_ != nullptr) peer_->release();
  }

 private:
  // Makes a message through the host and delivers it to the peer. It gives up silently when there
  // is no context, which is the case before initialize and after terminate, or when the host
  // cannot supply the application interface or the message. The result of connect does not depend
  // on it.
  void greet(IConnectionPoint* other) {
    FUnknown* context = static_cast<D*>(this)->context_;
    if (context == nullptr) return;
    void* app = nullptr;
    if (context->queryInterface(IHostApplication::iid.data(), &app) != kResultOk || !app) return;
    auto* host = static_cast<IHostApplication*>(app);
    void* made = nullptr;
    // The id of IMessage serves as both class id and interface id. Local copies are used because
    // the call is given pointers to writable bytes.
    Uid cid = IMessage::iid, iid = IMessage::iid;
    if (host->createInstance(reinterpret_cast<char*>(cid.bytes), reinterpret_cast<char*>(iid.bytes),
                             &made) == kResultOk &&
        made != nullptr) {
      auto* message = static_cast<IMessage*>(made);
      message->setMessageID("orvath.test.hello");
      // Tells the receiver which side is speaking: 1 for a controller, 0 for a component.
      message->getAttributes()->setInt("sender", D::kIsController ? 1 : 0);
      other->notify(message);
      // Gives up the sender's reference once notify has returned, so a receiver that wants the
      // message longer needs a reference of its own.
      message->release();
    }
    host->release();
  }

  IConnectionPoint* peer_ = nullptr;
};

template <class D, std::size_t K>
constexpr IConnectionPointVtbl connection_table() {
  return IConnectionPointVtbl{D::template unknown_slots<K>(), D::template entry<K, &D::connect>,
                              D::template entry<K, &D::disconnect>,
                              D::template entry<K, &D::notify>};
}

// True when the query asks for exactly this interface and the configuration says not to answer it.
// A null iid is not refused here and goes on to query_interface.
bool refused(const char* iid, const Uid& id, bool answers) {
  return iid != nullptr && uid_equals(iid, id) && !answers;
}

// The separate controller: three faces, numbered 0 for the controller, 1 for the connection point
// and 2 for unit information. The same numbers appear in the interface map, in the table list of
// the constructor and in the template arguments of the tables, and they have to agree, since they
// are used to get from a face pointer back to the object.
class TestController final : public ComObject<TestController, 3>,
                             public EditControllerFace<TestController>,
                             public ConnectionFace<TestController>,
                             public UnitInfoFace<TestController> {
  friend ComObject;
  friend EditControllerFace<TestController>;
  friend ConnectionFace<TestController>;
  friend UnitInfoFace<TestController>;

 public:
  static constexpr bool kIsController = true;
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0},
                                             {IPluginBase::iid, 0},
                                             {IEditController::iid, 0},
                                             {IConnectionPoint::iid, 1},
                                             {IUnitInfo::iid, 2}};

  explicit TestController(const InstanceConfig& config)
      : ComObject({&kControllerTable, &kPointTable, &kUnitTable}), config_(config) {
    // Starting values are copied into the face template's members because later calls change them,
    // while config_ stays as it was given.
    controller_state_ = config.controller_state;
    params_ = config.parameters;
    calls().controllers_alive.fetch_add(1);
    calls().record(Event::ControllerCreated);
  }

  tresult initialize(FUnknown* context) {
    touch();
    count(calls().controller_initialize, Event::ControllerInitialize);
    // As with the handler, the new context is referenced before the old one is released. The
    // reference is held even when the configured result is a failure, and terminate or the
    // destructor gives it back.
    if (context != nullptr) context->addRef();
    if (context_ != nullptr) context_->release();
    context_ = context;
    return config_.controller_initialize;
  }
  tresult terminate() {
    touch();
    count(calls().controller_terminate, Event::ControllerTerminate);
    if (context_ != nullptr) context_->release();
    // Clearing the pointer makes a second terminate harmless and keeps the destructor from
    // releasing the context twice.
    context_ = nullptr;
    return kResultOk;
  }

  // Our own controller behind a connection point a component was connected to, or null.
  static TestController* behind(IConnectionPoint* point) {
    // Recognises the object by its vtable pointer: a connection point whose first word is the
    // address of this class's own table belongs to a TestController. A proxy that the host places
    // in between has another table and gives null, so the cast below is reached for our own
    // objects only.
    if (point == nullptr || *reinterpret_cast<const void* const*>(point) != &kPointTable)
      return nullptr;
    return from_face<1>(point);
  }

  static tresult VST3_API query(void* self, const char* iid, void** obj) {
    TestController* c = from_face<0>(self);
    // The unit interface is answered for the settings Controller and Both.
    const bool units = c->config_.units == InstanceConfig::Units::Controller ||
                       c->config_.units == InstanceConfig::Units::Both;
    if ((refused(iid, IConnectionPoint::iid, c->config_.connection_points) ||
         refused(iid, IUnitInfo::iid, units)) &&
        obj != nullptr) {
      *obj = nullptr;
      return kNoInterface;
    }
    return c->query_interface(iid, obj);
  }

  template <std::size_t K>
  static tresult VST3_API query_face(void* self, const char* iid, void** obj) {
    // Moves from face K to face 0 and asks there, so the refusals in query hold whichever
    // interface the host starts from.
    return query(&from_face<K>(self)->com_.faces[0], iid, obj);
  }

  static constexpr IEditControllerVtbl kControllerTable = [] {
    IEditControllerVtbl t = edit_controller_table<TestController, 0>();
    // The generic table would answer everything in the interface map; replacing this slot puts the
    // configured refusals in front. Reference counting stays with the base class.
    t.base.unknown.queryInterface = &TestController::query;
    return t;
  }();
  static constexpr IConnectionPointVtbl kPointTable = [] {
    IConnectionPointVtbl t = connection_table<TestController, 1>();
    t.unknown.queryInterface = &TestController::query_face<1>;
    return t;
  }();
  static constexpr IUnitInfoVtbl kUnitTable = [] {
    IUnitInfoVtbl t = unit_info_table<TestController, 2>();
    t.unknown.queryInterface = &TestController::query_face<2>;
    return t;
  }();

 private:
  // The context is released before the event is logged, whereas handler and peer are released
  // afterwards by the base-class destructors.
  ~TestController() {
    if (context_ != nullptr) context_->release();
    calls().controllers_alive.fetch_sub(1);
    calls().record(Event::ControllerDestroyed);
  }

  // A copy, so the controller does not depend on the factory that created it staying alive.
  InstanceConfig config_;
  FUnknown* context_ = nullptr;
};

// The processing component, with five faces: component, processor, connection point, controller
// and unit information, numbered 0 to 4. As in TestController, these numbers must agree between
// map, constructor and tables. The controller face is present in every component, but query
// answers for it under the Single setting alone.
class TestComponent final : public ComObject<TestComponent, 5>,
                            public EditControllerFace<TestComponent>,
                            public ConnectionFace<TestComponent>,
                            public UnitInfoFace<TestComponent> {
  friend ComObject;
  friend EditControllerFace<TestComponent>;
  friend ConnectionFace<TestComponent>;
  friend UnitInfoFace<TestComponent>;

 public:
  static constexpr bool kIsController = false;
  static constexpr FaceOf kInterfaceMap[] = {{FUnknown::iid, 0},         {IPluginBase::iid, 0},
                                             {IComponent::iid, 0},       {IAudioProcessor::iid, 1},
                                             {IConnectionPoint::iid, 2}, {IEditController::iid, 3},
                                             {IUnitInfo::iid, 4}};

  TestComponent(const InstanceConfig& config, const unsigned char (&cid)[16])
      : ComObject(
            {&kComponentTable, &kProcessorTable, &kPointTable, &kControllerTable, &kUnitTable}),
        config_(config) {
    std::copy(cid, cid + 16, cid_);
    state_ = config.component_state;
    controller_state_ = config.controller_state;
    params_ = config.parameters;
    for (const auto& [list, buses] :
         {std::pair{&inputs_, &config.inputs}, std::pair{&outputs_, &config.outputs}}) {
      // The channel count and the arrangement start out independently: a configured arrangement is
      // taken as it is, even if its number of bits differs from channels.
      for (const BusConfig& b : *buses)
        list->push_back(
            Bus{b, b.channels, b.arrangement.value_or(default_arrangement(b.channels))});
    }
    Calls& c = calls();
    // Publishes the starting activity of the buses, indexed by media type, direction and bus.
    // Audio buses follow their default-active flag, event buses start at 0, and buses beyond
    // kMaxBuses have no slot.
    for (std::size_t d = 0; d < 2; ++d) {
      const auto& buses = d == 0 ? inputs_ : outputs_;
      for (std::size_t i = 0; i < buses.size() && i < Calls::kMaxBuses; ++i)
        c.bus_active[0][d][i].store((buses[i].config.flags & kDefaultActive) != 0);
      for (std::size_t i = 0; i < Calls::kMaxBuses; ++i) c.bus_active[1][d][i].store(0);
    }
    c.components_alive.fetch_add(1);
    c.record(Event::ComponentCreated);
  }

  // IPluginBase (also the base of the controller face).
  tresult initialize(FUnknown* context) {
    touch();
    count(calls().component_initialize, Event::ComponentInitialize);
    // One context serves both the component and the controller face, so initializing through
    // either replaces what the other stored.
    if (context != nullptr) context->addRef();
    if (context_ != nullptr) context_->release();
    context_ = context;
    return config_.initialize;
  }
  tresult terminate() {
    touch();
    count(calls().component_terminate, Event::ComponentTerminate);
    if (context_ != nullptr) context_->release();
    context_ = nullptr;
    return kResultOk;
  }

  // IComponent.
  tresult getControllerClassId(char* cid) {
    touch();
    if (cid == nullptr) return kInvalidArgument;
    // Without a separate controller class there is no id to give. The id returned otherwise is the
    // one the factory computes when it compares class ids.
    if (config_.controller == InstanceConfig::Controller::None ||
        config_.controller == InstanceConfig::Controller::Single)
      return kResultFalse;
    char out[16];
    controller_class_id(cid_, out);
    std::memcpy(cid, out, 16);
    return kResultOk;
  }
  tresult setIoMode(IoMode) {
    touch();
    return kResultOk;
  }
  int32 getBusCount(MediaType type, BusDirection dir) {
    touch();
    // Any type other than audio is answered with the event counts here, while getBusCountQuiet
    // returns 0 for unknown types and directions.
    if (type == kAudio) return static_cast<int32>(buses(dir).size());
    return dir == kInput ? config_.event_inputs : config_.event_outputs;
  }
  tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo* info) {
    touch();
    // The quiet count is 0 for an unknown type or direction, so such requests fail for every
    // index. It also keeps this internal check out of the instance call total.
    if (info == nullptr || index < 0 || index >= getBusCountQuiet(type, dir))
      return kInvalidArgument;
    *info = BusInfo{};
    info->mediaType = type;
    info->direction = dir;
    if (type == kAudio) {
      const Bus& b = buses(dir)[static_cast<std::size_t>(index)];
      info->channelCount = b.channels;
      copy_to_string128(b.config.name, info->name);
      info->busType = b.config.type;
      info->flags = b.config.flags;
    } else {
      info->channelCount = 16;
      copy_to_string128("Events", info->name);
      info->busType = kMain;
      info->flags = kDefaultActive;
    }
    return kResultOk;
  }
  tresult getRoutingInfo(RoutingInfo*, RoutingInfo*) { return kNotImplemented; }
  tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    touch();
    count(calls().activate_bus, Event::ActivateBus);
    // Rejected calls have already been counted above. Checking type and direction here also keeps
    // the array indices below within bounds.
    if ((type != kAudio && type != kEvent) || (dir != kInput && dir != kOutput) || index < 0 ||
        index >= getBusCountQuiet(type, dir))
      return kInvalidArgument;
    // A bus past the table is still activated successfully; its state is just not published.
    if (static_cast<std::size_t>(index) < Calls::kMaxBuses)
      calls().bus_active[type][dir][index].store(state != 0);
    return kResultOk;
  }
  tresult setActive(TBool state) {
    touch();
    if (state == 0) {
      count(calls().set_active_off, Event::SetActiveOff);
      return kResultOk;
    }
    count(calls().set_active_on, Event::SetActiveOn);
    // Counts activations, not deactivations. With restart_on_activation at 2, the second
    // activation sends the request, once. The host receives it while its own setActive call is
    // still running.
    if (++activations_ == config_.restart_on_activation && config_.restart_flags != 0) {
      if (IComponentHandler* h = restart_handler()) h->restartComponent(config_.restart_flags);
    }
    return config_.set_active;
  }
  tresult setState(IBStream* state) {
    touch();
    Calls& c = calls();
    count(c.component_set_state, Event::ComponentSetState);
    const std::string bytes = read_all(state);
    // Keeps the bytes as the host sent them, including any count in front, before anything is
    // judged or rejected.
    copy_bytes(bytes, c.last_set_state);
    c.last_set_state_size.store(bytes.size());
    // The edits are sent to the host while it is still inside setState, and before the configured
    // failure is considered, so they go out even if the call then fails.
    if (IComponentHandler* h = restart_handler())
      for (const InstanceConfig::Edit& e : config_.set_state_edits) h->performEdit(e.id, e.value);
    if (config_.component_set_state != kResultOk) return config_.component_set_state;
    if (config_.state_framing == InstanceConfig::StateFraming::Raw) {
      // In raw framing the bytes are not inspected, so a stem import is looked for only in counted
      // state.
      state_ = bytes;
      return kResultOk;
    }
    const std::optional<std::string> payload = uncounted(bytes);
    if (!payload) return kResultFalse;
    const auto* data = reinterpret_cast<const std::uint8_t*>(payload->data());
    auto import = vst3::decode_host_stem_import(std::span(data, payload->size()));
    // Two levels are tested: an empty outer result means that decoding failed, while an empty
    // inner one, tested next, means that the payload is no stem import and is ordinary state.
    if (!import) return kInvalidArgument;
    if (!*import) {
      state_ = *payload;
      return kResultOk;
    }
    // An import leaves state_ as it was, so a later getState still returns the earlier state. Just
    // the audio path is published.
    c.stem_imports.fetch_add(1);
    copy_bytes((*import)->audio_path, c.last_stem_path);
    return config_.stem_import;
  }
  tresult getState(IBStream* state) {
    touch();
    count(calls().component_get_state, Event::ComponentGetState);
    if (config_.component_get_state != kResultOk) return config_.component_get_state;
    // Works on a copy, so the parameters appended below do not end up in state_.
    std::string payload = state_;
    if (config_.params_in_state && config_.controller == InstanceConfig::Controller::Single)
      for (const InstanceConfig::Edit& p : params_)
        payload += "#" + std::to_string(p.id) + "=" + std::to_string(p.value);
    // The count is computed last, so it covers the appended parameters too.
    return write_all(state, config_.state_framing == InstanceConfig::StateFraming::Counted
                                ? counted(payload)
                                : payload);
  }

  // IAudioProcessor.
  tresult setBusArrangements(SpeakerArrangement* ins, int32 n_in, SpeakerArrangement* outs,
                             int32 n_out) {
    touch();
    count(calls().set_bus_arrangements, Event::SetBusArrangements);
    if (config_.arrangements == InstanceConfig::Arrangements::Unsupported) return kNotImplemented;
    // All counts and pointers are checked before any bus is changed, so a refused call leaves the
    // buses as they were. A null array is accepted when its count is 0, since no loop then reads
    // it.
    if (n_in != static_cast<int32>(inputs_.size()) ||
        n_out != static_cast<int32>(outputs_.size()) || (n_in > 0 && ins == nullptr) ||
        (n_out > 0 && outs == nullptr))
      return kInvalidArgument;
    const auto same = [](const std::vector<Bus>& buses, const SpeakerArrangement* wanted) {
      for (std::size_t i = 0; i < buses.size(); ++i)
        if (buses[i].arrangement != wanted[i]) return false;
      return true;
    };
    // Under Fixed the host may only confirm what is already there: one differing bus makes the
    // call fail, and nothing is changed either way.
    if (config_.arrangements == InstanceConfig::Arrangements::Fixed)
      return same(inputs_, ins) && same(outputs_, outs) ? kResultOk : kResultFalse;
    for (int32 i = 0; i < n_in; ++i) take(inputs_[static_cast<std::size_t>(i)], ins[i]);
    for (int32 i = 0; i < n_out; ++i) take(outputs_[static_cast<std::size_t>(i)], outs[i]);
    return kResultOk;
  }
  tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement* arr) {
    touch();
    if (config_.arrangements == InstanceConfig::Arrangements::Unsupported) return kNotImplemented;
    if (arr == nullptr || index < 0 || index >= getBusCountQuiet(kAudio, dir))
      return kInvalidArgument;
    *arr = buses(dir)[static_cast<std::size_t>(index)].arrangement;
    return kResultOk;
  }
  tresult canProcessSampleSize(int32 size) {
    touch();
    // Accepting 32-bit samples alone is what allows process to use channelBuffers32 without
    // looking at the sample size.
    return size == kSample32 ? kResultOk : kResultFalse;
  }
  uint32 getLatencySamples() {
    touch();
    return config_.latency;
  }
  tresult setupProcessing(ProcessSetup* setup) {
    touch();
    count(calls().setup_processing, Event::SetupProcessing);
    if (setup == nullptr) return kInvalidArgument;
    // The values are published before the configured result is returned, so a setup that is
    // answered with failure can still be read.
    calls().last_process_mode.store(setup->processMode);
    calls().last_max_block.store(setup->maxSamplesPerBlock);
    calls().last_sample_rate.store(setup->sampleRate);
    return config_.setup_processing;
  }
  tresult setProcessing(TBool state) {
    touch();
    if (state != 0) {
      count(calls().set_processing_on, Event::SetProcessingOn);
      return config_.set_processing;
    }
    count(calls().set_processing_off, Event::SetProcessingOff);
    return kResultOk;
  }
  // Carries out the configured behaviour in a fixed order: record, gain, NaN, events, parameter
  // points, restart request. It does not call touch, so processing blocks do not show in the
  // instance call total.
  tresult process(ProcessData* data) {
    if (data == nullptr) return kInvalidArgument;
    const ProcessConfig& behaviour = config_.process;
    Calls& c = calls();
    // The log is a ring: the call counter modulo kProcessLog picks the slot, so older records are
    // overwritten. That shared counter moves only while recording is on, unlike the member
    // process_calls_.
    ProcessRecord* record = behaviour.record
                                ? &c.process_log[c.process_calls.fetch_add(1) % Calls::kProcessLog]
                                : nullptr;
    // Has to come before the writes below, because it clears the whole record, including the
    // result fields that they fill.
    if (record != nullptr) record_input(*record, *data);
    // Scales what the first output bus already holds. The input buffers are not read, so input
    // reaches the output only when the host passes the same buffers for both.
    if (behaviour.gain != 1.0f && data->numOutputs > 0 && data->outputs != nullptr) {
      const AudioBusBuffers& bus = data->outputs[0];
      for (int32 ch = 0; ch < bus.numChannels; ++ch)
        for (int32 i = 0; i < data->numSamples; ++i) bus.channelBuffers32[ch][i] *= behaviour.gain;
    }
    // Comes after the gain and overwrites its result on the first output bus.
    if (behaviour.nan_output && data->numOutputs > 0 && data->outputs != nullptr) {
      const AudioBusBuffers& bus = data->outputs[0];
      for (int32 ch = 0; ch < bus.numChannels; ++ch)
        std::fill_n(bus.channelBuffers32[ch], data->numSamples, std::nanf(""));
    }
    for (std::size_t i = 0; i < behaviour.output_events.size(); ++i) {
      // The qualified name is needed because plain Event means the log's enumeration in this
      // namespace. The copy gives addEvent a writable object, since the configuration is const
      // here.
      vst3::abi::Event e = behaviour.output_events[i];
      const tresult r =
          data->outputEvents != nullptr ? data->outputEvents->addEvent(&e) : kResultFalse;
      // Every configured event is sent, but results are kept for the first kWrites. A missing
      // output list is recorded as kResultFalse.
      if (record != nullptr && i < ProcessRecord::kWrites) record->event_results[i] = r;
    }
    for (std::size_t i = 0; i < behaviour.output_points.size(); ++i) {
      const ProcessConfig::Point& p = behaviour.output_points[i];
      // Starting at -1 lets the record show that no index was assigned when the queue is missing.
      int32 queue_index = -1, point_index = -1;
      IParamValueQueue* queue =
          data->outputParameterChanges != nullptr
              ? data->outputParameterChanges->addParameterData(&p.id, &queue_index)
              : nullptr;
      const tresult r =
          queue != nullptr ? queue->addPoint(p.offset, p.value, &point_index) : kResultFalse;
      if (record != nullptr && i < ProcessRecord::kWrites) {
        record->point_results[i] = r;
        record->point_indices[i] = point_index;
      }
    }
    // Counts every call that had data, recorded or not, and fires on the one that matches. The
    // request is made on the thread that is processing, before process returns.
    if (++process_calls_ == behaviour.restart_on_call && behaviour.restart_flags != 0) {
      if (IComponentHandler* h = restart_handler()) h->restartComponent(behaviour.restart_flags);
    }
    return behaviour.result;
  }
  uint32 getTailSamples() { return 0; }

  static tresult VST3_API query(void* self, const char* iid, void** obj) {
    TestComponent* c = from_face<0>(self);
    const InstanceConfig& cfg = c->config_;
    const bool units =
        cfg.units == InstanceConfig::Units::Component || cfg.units == InstanceConfig::Units::Both;
    if ((refused(iid, IPluginBase::iid, cfg.plugin_base) ||
         refused(iid, IAudioProcessor::iid, cfg.audio_processor) ||
         refused(iid, IConnectionPoint::iid, cfg.connection_points) ||
         refused(iid, IEditController::iid, cfg.controller == InstanceConfig::Controller::Single) ||
         refused(iid, IUnitInfo::iid, units)) &&
        obj != nullptr) {
      *obj = nullptr;
      return kNoInterface;
    }
    const tresult r = c->query_interface(iid, obj);
    if (r == kResultOk) {
      // The returned interface pointer is the address of one entry in faces, so the subtraction
      // gives the face number: 1 for IAudioProcessor, 0 for IPluginBase and IComponent alike.
      // Counting it here balances the later release through that face.
      const auto face = static_cast<std::size_t>(static_cast<const void**>(*obj) - c->com_.faces);
      c->face_refs_[face].fetch_add(1);
    }
    return r;
  }

  template <std::size_t K>
  static tresult VST3_API query_face(void* self, const char* iid, void** obj) {
    // Querying by way of face 0 applies the same refusals and the same per-face counting for every
    // starting face.
    return query(&from_face<K>(self)->com_.faces[0], iid, obj);
  }

  // References are counted per face as well as for the object, the way plug-in
  // frameworks that build the component and its processor as separate objects see them:
  // a test reads which face the host gave up last.
  template <std::size_t K>
  static uint32 VST3_API add_ref_face(void* self) {
    TestComponent* c = from_face<K>(self);
    // Both counts move together: the face count is for reporting, while the object count decides
    // its lifetime.
    c->face_refs_[K].fetch_add(1);
    return c->add_ref();
  }
  template <std::size_t K>
  static uint32 VST3_API release_face(void* self) {
    TestComponent* c = from_face<K>(self);
    // fetch_sub returns the previous value, so 1 means that the last reference on this face has
    // just gone. The connection and unit faces, 2 and 4, are counted without an event.
    if (c->face_refs_[K].fetch_sub(1) == 1) {
      if constexpr (K == 0) calls().record(Event::ComponentFaceReleased);
      if constexpr (K == 1) calls().record(Event::ProcessorFaceReleased);
      if constexpr (K == 3) calls().record(Event::ControllerFaceReleased);
    }
    // Must stay last, since it can destroy the object and with it the face counters.
    return c->release();
  }

  static constexpr IComponentVtbl kComponentTable{
      IPluginBaseVtbl{FUnknownVtbl{&TestComponent::query, &add_ref_face<0>, &release_face<0>},
                      entry<0, &TestComponent::initialize>, entry<0, &TestComponent::terminate>},
      entry<0, &TestComponent::getControllerClassId>,
      entry<0, &TestComponent::setIoMode>,
      entry<0, &TestComponent::getBusCount>,
      entry<0, &TestComponent::getBusInfo>,
      entry<0, &TestComponent::getRoutingInfo>,
      entry<0, &TestComponent::activateBus>,
      entry<0, &TestComponent::setActive>,
      entry<0, &TestComponent::setState>,
      entry<0, &TestComponent::getState>};
  static constexpr IAudioProcessorVtbl kProcessorTable{
      FUnknownVtbl{&TestComponent::query_face<1>, &add_ref_face<1>, &release_face<1>},
      entry<1, &TestComponent::setBusArrangements>,
      entry<1, &TestComponent::getBusArrangement>,
      entry<1, &TestComponent::canProcessSampleSize>,
      entry<1, &TestComponent::getLatencySamples>,
      entry<1, &TestComponent::setupProcessing>,
      entry<1, &TestComponent::setProcessing>,
      entry<1, &TestComponent::process>,
      entry<1, &TestComponent::getTailSamples>};
  static constexpr IConnectionPointVtbl kPointTable = [] {
    IConnectionPointVtbl t = connection_table<TestComponent, 2>();
    // All three unknown slots are replaced in this table and the two below. Leaving one at its
    // default would bypass the per-face counts, which would then no longer balance.
    t.unknown.queryInterface = &TestComponent::query_face<2>;
    t.unknown.addRef = &add_ref_face<2>;
    t.unknown.release = &release_face<2>;
    return t;
  }();
  static constexpr IEditControllerVtbl kControllerTable = [] {
    IEditControllerVtbl t = edit_controller_table<TestComponent, 3>();
    t.base.unknown.queryInterface = &TestComponent::query_face<3>;
    t.base.unknown.addRef = &add_ref_face<3>;
    t.base.unknown.release = &release_face<3>;
    return t;
  }();
  static constexpr IUnitInfoVtbl kUnitTable = [] {
    IUnitInfoVtbl t = unit_info_table<TestComponent, 4>();
    t.unknown.queryInterface = &TestComponent::query_face<4>;
    t.unknown.addRef = &add_ref_face<4>;
    t.unknown.release = &release_face<4>;
    return t;
  }();

 private:
  // A bus as it currently stands: channels and arrangement change when the host sets arrangements,
  // while config keeps the configured description.
  struct Bus {
    BusConfig config;
    std::int32_t channels;
    SpeakerArrangement arrangement;
  };

  ~TestComponent() {
    if (context_ != nullptr) context_->release();
    calls().components_alive.fetch_sub(1);
    calls().record(Event::ComponentDestroyed);
  }

  std::vector<Bus>& buses(BusDirection dir) { return dir == kInput ? inputs_ : outputs_; }
  // The strict count used for checks inside other methods. It does not call touch, and it returns
  // 0 for an unknown type or direction.
  int32 getBusCountQuiet(MediaType type, BusDirection dir) {
    if (dir != kInput && dir != kOutput) return 0;
    if (type == kAudio) return static_cast<int32>(buses(dir).size());
    if (type == kEvent) return dir == kInput ? config_.event_inputs : config_.event_outputs;
    return 0;
  }
  // Copies what the host handed over, reading it back through the host's own objects.
  static void record_input(ProcessRecord& r, ProcessData& data) {
    // Clears what an older block left in this slot of the ring, so absent queues and events read
    // as empty.
    r = ProcessRecord{};
    r.frames = data.numSamples;
    r.process_mode = data.processMode;
    r.sample_size = data.symbolicSampleSize;
    r.inputs = data.numInputs;
    r.outputs = data.numOutputs;
    r.context_given = data.processContext != nullptr;
    if (r.context_given) r.context = *data.processContext;
    r.output_parameters_given = data.outputParameterChanges != nullptr;
    r.output_events_given = data.outputEvents != nullptr;
    if (IParameterChanges* changes = data.inputParameterChanges) {
      r.parameters_given = true;
      r.queue_count = changes->getParameterCount();
      // queue_count keeps the number the host reported, even when it exceeds kQueues; only the
      // copying stops at the capacity. The points and events below follow the same rule.
      for (int32 q = 0; q < r.queue_count && q < static_cast<int32>(ProcessRecord::kQueues); ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        // A missing queue leaves its slot empty, so slot numbers still match the host's queue
        // indices.
        if (queue == nullptr) continue;
        ProcessRecord::Queue& out = r.queues[q];
        out.id = queue->getParameterId();
        out.points = queue->getPointCount();
        for (int32 i = 0; i < out.points && i < static_cast<int32>(ProcessRecord::kPoints); ++i)
          queue->getPoint(i, &out.offsets[i], &out.values[i]);
      }
    }
    if (IEventList* events = data.inputEvents) {
      r.events_given = true;
      r.event_count = events->getEventCount();
      for (int32 i = 0; i < r.event_count && i < static_cast<int32>(ProcessRecord::kEvents); ++i)
        events->getEvent(i, &r.events[i]);
    }
  }

  static void take(Bus& bus, SpeakerArrangement arrangement) {
    bus.arrangement = arrangement;
    // The channel count follows from the number of set bits: an arrangement of 0x33 gives 4
    // channels.
    bus.channels = std::popcount(arrangement);
  }
  // Restart requests go through the handler the controller holds: this object's own
  // when it is its own controller, else the connected controller's.
  IComponentHandler* restart_handler() {
    if (handler_ != nullptr) return handler_;
    // Works when the peer is one of our controllers connected directly. With a host proxy in
    // between, or no connection, the result is null and callers skip their request.
    if (TestController* c = TestController::behind(peer())) return c->handler();
    return nullptr;
  }

  InstanceConfig config_;
  // Kept so that getControllerClassId can derive the controller's id from it.
  unsigned char cid_[16];
  std::string state_;
  std::vector<Bus> inputs_;
  std::vector<Bus> outputs_;
  FUnknown* context_ = nullptr;
  // Both counters belong to this instance and start at zero, so restart triggers are counted per
  // object.
  int activations_ = 0;
  int process_calls_ = 0;
  // References held by users of each face. The creation reference is not included, as
  // create_component drops it through release rather than through a face.
  std::atomic<int> face_refs_[kFaceCount]{};
};

}  // namespace

// Inverts every bit, so 0x12 becomes 0xED. The result differs from the component's id in every
// byte, and inverting it again gives that id back, so no second id has to be configured.
void controller_class_id(const unsigned char (&component)[16], char (&out)[16]) {
  for (std::size_t i = 0; i < 16; ++i) out[i] = static_cast<char>(~component[i]);
}

tresult create_component(const InstanceConfig& config, const unsigned char (&cid)[16],
                         const char* iid, void** obj) {
  auto* component = new TestComponent(config, cid);
  const tresult r = TestComponent::query(&component->com_.faces[0], iid, obj);
  // Gives up the creation reference whatever the query returned. After a successful query the
  // caller's reference keeps the object alive; after a refused one this release destroys it, so a
  // failed creation also shows up as created and destroyed in the log.
  component->release();
  return r;
}

tresult create_controller(const InstanceConfig& config, const char* iid, void** obj) {
  auto* controller = new TestController(config);
  // Goes through the class's own query rather than the base class, so interfaces that are
  // configured away are refused at creation too.
  const tresult r = TestController::query(&controller->com_.faces[0], iid, obj);
  controller->release();
  return r;
}

}  // namespace test_plugin
