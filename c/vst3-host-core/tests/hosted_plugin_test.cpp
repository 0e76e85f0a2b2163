// Hosted instances of the test plug-in: creation, connection and teardown, bus
// negotiation, preparation, and state transfer, checked through the calls the
// plug-in counted.

#include "vst3host/hosted_plugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "com/component_handler.h"
#include "test_plugin_fixture.h"
#include "vst3/abi/interfaces.h"

namespace vst3host {
namespace {

using test_plugin::Calls;
using test_plugin::Event;
using namespace vst3::abi;

// Builds the JSON text of a bus list that the tests splice into a plug-in configuration. A comma
// goes before each bus except the first, so stereo_buses(2) gives two comma-separated objects with
// 2 channels of type main, and a count of 0 gives an empty list.
std::string stereo_buses(int n, const char* type = "main") {
  std::string out = "[";
  for (int i = 0; i < n; ++i)
    out += std::string(i ? "," : "") + R"({"channels": 2, "type": ")" + type + R"("})";
  return out + "]";
}

// One row of a bus negotiation table, run by HostedPluginTest::check. The config is the JSON
// handed to the test plug-in, and the layout is what the host asks for when it opens the instance.
struct BusCase {
  const char* name;
  std::string config;
  BusLayout layout;
  std::string error;  // empty: success with these slots
  // Inputs first, then outputs, each slot a channel count and whether the bus is on. Rows that
  // expect an error leave this empty, since check returns before comparing it.
  AudioBusSlots slots;
};

class HostedPluginTest : public TestPluginFixture {
 protected:
  // Opens an instance with the case's layout; the instance when it succeeded as the
  // case says (its slots and, in the default layout, which switches every bus, the
  // buses switched in the plug-in to match them).
  std::unique_ptr<HostedPlugin> check(const BusCase& c) {
    SCOPED_TRACE(c.name);
    Plugin p = load(c.config);
    HostedPlugin::Options options;
    options.layout = c.layout;
    auto plugin = open(p, std::move(options));
    // An error row ends here with a null pointer, so a caller that goes on to use the instance
    // must test the result first.
    if (!c.error.empty()) {
      EXPECT_EQ(error_of(plugin), c.error);
      return nullptr;
    }
    EXPECT_TRUE(plugin) << error_of(plugin);
    // EXPECT_TRUE only records the failure and carries on, and the ASSERT macros cannot be used in
    // a function that returns a value. Without this return the next line would dereference a
    // result that holds no instance.
    if (!plugin) return nullptr;
    EXPECT_EQ((*plugin)->buffers().slots(), c.slots);
    const bool every_bus_switched = std::holds_alternative<BusLayout::Default>(c.layout.mode);
    // The first index of bus_active is the media type (0 audio, 1 events), the second the
    // direction (0 inputs, 1 outputs), the third the bus. The layout flag sits in the loop
    // condition, so a requested layout skips the comparison altogether and only its slots are
    // checked.
    for (std::size_t d = 0; d < 2 && every_bus_switched; ++d) {
      const auto& list = d == 0 ? c.slots.inputs : c.slots.outputs;
      for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(p.calls().bus_active[0][d][i].load() != 0, list[i].active) << d << " " << i;
    }
    // The local Plugin goes away on return, but the instance holds its own reference to the
    // module, so the caller can keep using what it gets.
    return std::move(*plugin);
  }
};

TEST_F(HostedPluginTest, SingleObjectPluginIsItsOwnControllerWithoutConnectionOrTransfer) {
  Plugin p = load(R"({"controller": "single"})");
  {
    // The instance lives only inside this block. Its destructor runs at the closing brace, which
    // is why the teardown counts are read after it.
    auto plugin = open(p);
    ASSERT_TRUE(plugin) << error_of(plugin);
    EXPECT_FALSE((*plugin)->controller_is_separate());
    EXPECT_FALSE((*plugin)->connected());
    ASSERT_NE((*plugin)->controller(), nullptr);
    EXPECT_EQ(p.calls().set_component_handler, 1);
    // Neither counter goes below zero, so a sum of 0 proves that both are 0.
    EXPECT_EQ(p.calls().component_connect + p.calls().controller_connect, 0);
    EXPECT_EQ(p.calls().component_get_state, 0);
    EXPECT_EQ(p.calls().controller_set_component_state, 0);
    EXPECT_EQ(p.calls().controller_initialize, 0);
    EXPECT_EQ(p.calls().component_initialize, 1);
    EXPECT_TRUE((*plugin)->active() && (*plugin)->processing());
  }
  // The one object serves as component and controller, yet it must be terminated once: the call is
  // counted on the component side and the controller side stays at 0.
  EXPECT_EQ(p.calls().clear_component_handler, 1);
  EXPECT_EQ(p.calls().component_terminate, 1);
  EXPECT_EQ(p.calls().controller_terminate, 0);
  EXPECT_EQ(p.calls().components_alive, 0);
}

TEST_F(HostedPluginTest, SeparateControllerIsConnectedBothWaysAndGetsTheComponentState) {
  Plugin p = load(R"({"component_state": "knobs=3"})");
  {
    auto plugin = open(p);
    ASSERT_TRUE(plugin) << error_of(plugin);
    EXPECT_TRUE((*plugin)->controller_is_separate());
    EXPECT_TRUE((*plugin)->connected());
    // A reference to the live counters, not a snapshot, so later reads through it see later calls.
    const Calls& c = p.calls();
    EXPECT_EQ(c.component_connect, 1);
    EXPECT_EQ(c.controller_connect, 1);
    EXPECT_EQ(c.messages_notified, 2);  // made through the host application, both ways
    EXPECT_EQ(c.component_get_state, 1);
    EXPECT_EQ(c.controller_set_component_state, 1);
    // The string is built from pointer and size because the state is a block of bytes, and the
    // length has to match as well as the content.
    EXPECT_EQ(std::string(c.last_component_state, c.last_component_state_size), "knobs=3");
    EXPECT_EQ(c.controller_initialize, 1);
    EXPECT_EQ(c.set_component_handler, 1);
    EXPECT_EQ(c.controllers_alive, 1);
    // events() returns the recorded events of the kinds listed, in the order they happened. The
    // argument is therefore just a filter, and the vector is the sequence required: both objects
    // initialized, handler set, connection made, component state handed to the controller, and
    // only then setup, activation and processing.
    EXPECT_EQ(
        p.events({Event::ComponentInitialize, Event::ControllerInitialize,
                  Event::SetComponentHandler, Event::ComponentConnect, Event::ControllerConnect,
                  Event::ComponentGetState, Event::ControllerSetComponentState,
                  Event::SetupProcessing, Event::SetActiveOn, Event::SetProcessingOn}),
        (std::vector<Event>{Event::ComponentInitialize, Event::ControllerInitialize,
                            Event::SetComponentHandler, Event::ComponentConnect,
                            Event::ControllerConnect, Event::ComponentGetState,
                            Event::ControllerSetComponentState, Event::SetupProcessing,
                            Event::SetActiveOn, Event::SetProcessingOn}));
  }
  // Teardown undoes creation from the outside in. Processing stops before deactivation, the two
  // sides are disconnected while both are still initialized, and the controller is terminated
  // before the component.
  EXPECT_EQ(
      p.events({Event::SetProcessingOff, Event::SetActiveOff, Event::ComponentDisconnect,
                Event::ControllerDisconnect, Event::ClearComponentHandler,
                Event::ControllerTerminate, Event::ComponentTerminate}),
      (std::vector<Event>{Event::SetProcessingOff, Event::SetActiveOff, Event::ComponentDisconnect,
                          Event::ControllerDisconnect, Event::ClearComponentHandler,
                          Event::ControllerTerminate, Event::ComponentTerminate}));
  EXPECT_EQ(p.calls().components_alive, 0);
  EXPECT_EQ(p.calls().controllers_alive, 0);
}

TEST_F(HostedPluginTest,
       TeardownStopsThenReleasesTheProcessorAndControllerFacesBeforeTheComponent) {
  // The test plug-in counts references per face, as frameworks that make each face an
  // object of their own do: the component's face must be the last one given back.
  struct Case {
    const char* config;
    std::vector<Event> teardown;
  };
  // In the single-object row the controller face belongs to the component's object, so its release
  // is recorded and no controller terminate or destruction is. In the default row the controller
  // is an object of its own, terminated before the component but destroyed after it.
  const Case cases[] = {
      {R"({"controller": "single"})",
       {Event::SetProcessingOff, Event::SetActiveOff, Event::ComponentTerminate,
        Event::ProcessorFaceReleased, Event::ControllerFaceReleased, Event::ComponentFaceReleased,
        Event::ComponentDestroyed}},
      {"{}",
       {Event::SetProcessingOff, Event::SetActiveOff, Event::ControllerTerminate,
        Event::ComponentTerminate, Event::ProcessorFaceReleased, Event::ComponentFaceReleased,
        Event::ComponentDestroyed, Event::ControllerDestroyed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    Plugin p = load(c.config);
    auto plugin = open(p);
    ASSERT_TRUE(plugin) << error_of(plugin);
    // The arrow on the result reaches the unique_ptr it holds, so this destroys the instance.
    // Calls on the instance itself need the extra dereference, as in (*plugin)->active().
    plugin->reset();
    // Both rows share one filter that names the events of either kind of plug-in. An event that
    // should not occur in a row would show up as an extra entry and fail the comparison.
    EXPECT_EQ(p.events({Event::SetProcessingOff, Event::SetActiveOff, Event::ControllerTerminate,
                        Event::ComponentTerminate, Event::ProcessorFaceReleased,
                        Event::ControllerFaceReleased, Event::ComponentFaceReleased,
                        Event::ComponentDestroyed, Event::ControllerDestroyed}),
              c.teardown);
  }
}

TEST_F(HostedPluginTest, ControllerAndConnectionAreOptional) {
  struct Case {
    const char* config;
    bool controller;
    bool connected;
  };
  // None of these stops creation. Without a controller class, or with one that is refused, the
  // instance runs with a null controller; without connection points it keeps the controller
  // unconnected; and a controller whose initialize answers false is still kept and connected.
  const Case cases[] = {
      {R"({"controller": "none"})", false, false},
      {R"({"controller": "refused"})", false, false},
      {R"({"connection_points": false})", true, false},
      {R"({"controller_initialize": "false"})", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    Plugin p = load(c.config);
    auto plugin = open(p);
    ASSERT_TRUE(plugin) << error_of(plugin);
    EXPECT_EQ((*plugin)->controller() != nullptr, c.controller);
    EXPECT_EQ((*plugin)->connected(), c.connected);
    plugin->reset();
    // Whichever optional part was missing, destroying the instance must leave no object behind,
    // including a controller whose initialize had failed.
    EXPECT_EQ(p.calls().components_alive + p.calls().controllers_alive, 0);
  }
}

TEST_F(HostedPluginTest, CreationFailuresTearDownWhatExists) {
  struct Case {
    const char* config;
    const char* error;
    int terminated;      // component terminate calls
    int active_off;      // setActive(0) calls: only after a setActive(1) that succeeded
    int processing_off;  // likewise for setProcessing
  };
  // The rows follow the order of creation, and each failure undoes just the steps that succeeded
  // before it. A failed initialize is not followed by terminate, while every later failure is.
  // When setProcessing(1) fails, the plug-in is already active, so setActive(0) is sent once but
  // setProcessing(0) is not.
  const Case cases[] = {
      {R"({"initialize": "false"})", "VST3 ABI call `IPluginBase::initialize` failed with status 1",
       0, 0, 0},
      {R"({"initialize": "internal_error"})",
       "VST3 ABI call `IPluginBase::initialize` failed with status 4", 0, 0, 0},
      {R"({"audio_processor": false})",
       "VST3 ABI call `query IAudioProcessor` failed with status -1", 1, 0, 0},
      {R"({"setup_processing": "not_implemented"})",
       "VST3 ABI call `setupProcessing` failed with status 3", 1, 0, 0},
      {R"({"set_active": "false"})", "VST3 ABI call `setActive(1)` failed with status 1", 1, 0, 0},
      {R"({"set_processing": "false"})", "VST3 ABI call `setProcessing(1)` failed with status 1", 1,
       1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    Plugin p = load(c.config);
    auto plugin = open(p);
    EXPECT_EQ(error_of(plugin), c.error);
    EXPECT_EQ(p.calls().component_terminate, c.terminated);
    EXPECT_EQ(p.calls().set_active_off, c.active_off);
    EXPECT_EQ(p.calls().set_processing_off, c.processing_off);
    EXPECT_EQ(p.calls().components_alive, 0);
    EXPECT_EQ(p.calls().controllers_alive, 0);
  }
  // A plug-in without IPluginBase is hosted without initialize.
  Plugin bare = load(R"({"plugin_base": false})");
  auto plugin = open(bare);
  ASSERT_TRUE(plugin) << error_of(plugin);
  EXPECT_EQ(bare.calls().component_initialize, 0);
  plugin->reset();
  // Terminate belongs to the same interface as initialize, so a plug-in without it gets neither
  // call.
  EXPECT_EQ(bare.calls().component_terminate, 0);
  // kNotImplemented from initialize is accepted.
  Plugin lenient = load(R"({"initialize": "not_implemented"})");
  EXPECT_TRUE(open(lenient));
}

TEST_F(HostedPluginTest, BadInputIsRefusedBeforeAnyPluginObjectExists) {
  Plugin p = load();
  // Calls HostedPlugin::create directly with a copy of the descriptor, so that only the class id
  // differs from a valid request.
  const auto with_uid = [&](std::string uid) {
    PluginDescriptor d = p.descriptor;
    d.uid = std::move(uid);
    return HostedPlugin::create(p.module, d, "Tamblin", {});
  };
  const std::string valid = p.descriptor.uid;
  // The first text is one character short. The second puts a g in place of the first character, so
  // its length is right and it fails only because g is not a hexadecimal digit.
  EXPECT_EQ(error_of(with_uid(valid.substr(1))), "invalid VST3 UID string: " + valid.substr(1));
  EXPECT_EQ(error_of(with_uid("g" + valid.substr(1))),
            "invalid VST3 UID string: g" + valid.substr(1));

  HostedPlugin::Options repeated;
  repeated.event_inputs = EventInputSelection{{2, 0, 2}};
  EXPECT_EQ(error_of(open(p, std::move(repeated))),
            "VST3 event input bus 2 is selected more than once");

  // The fields are the event buses, then room for events, data and text, then the queues and the
  // points. Buses and event room need each other, as do queues and points, and data or text room
  // needs a bus. In the last two rows 2147483648 is one more than a signed 32-bit integer can
  // hold.
  const OutputCaptureConfig invalid_captures[] = {
      {{0}, 0, 0, 0, 0, 0},              // buses without event room
      {{}, 16, 0, 0, 0, 0},              // event room without buses
      {{}, 0, 0, 16, 0, 0},              // text room without buses
      {{}, 0, 8, 0, 0, 0},               // data room without buses
      {{}, 0, 0, 0, 4, 0},               // queues without points
      {{}, 0, 0, 0, 0, 4},               // points without queues
      {{1, 0, 1}, 8, 0, 0, 0, 0},        // a bus twice
      {{0}, 2147483648ull, 0, 0, 0, 0},  // beyond 32 bits
      {{}, 0, 0, 0, 2147483648ull, 1},
  };
  for (const OutputCaptureConfig& capture : invalid_captures) {
    HostedPlugin::Options options;
    options.output_capture = capture;
    EXPECT_EQ(error_of(open(p, std::move(options))), "invalid VST3 output capture configuration");
  }
  // Checked once at the end, this covers all the refusals above: not one of them got as far as
  // creating a component.
  EXPECT_EQ(p.events({Event::ComponentCreated}), std::vector<Event>{});
}

TEST_F(HostedPluginTest, ModuleReferenceIsReleasedLast) {
  Plugin p = load();
  auto plugin = open(p);
  ASSERT_TRUE(plugin);
  p.module.reset();  // the instance now holds the module alone
  // Dropping the test's own reference must not unload anything while the instance exists.
  EXPECT_EQ(p.calls().module_exit, 0);
  plugin->reset();
  EXPECT_EQ(p.calls().module_exit, 1);
  // The component and controller come from the factory and their code lives in the module, so they
  // must be gone before the factory is, and the factory before the module's exit function starts.
  EXPECT_EQ(p.events({Event::ComponentDestroyed, Event::ControllerDestroyed,
                      Event::FactoryDestroyed, Event::ExitBegin}),
            (std::vector<Event>{Event::ComponentDestroyed, Event::ControllerDestroyed,
                                Event::FactoryDestroyed, Event::ExitBegin}));
}

TEST_F(HostedPluginTest, DefaultLayoutNegotiatesStereoWithOneFallback) {
  // A bus list with a single one-channel bus, spliced into the rows below as inputs and as
  // outputs.
  const std::string mono = R"([{"channels": 1}])";
  // The slots follow from one rule: the first main bus of each direction is on, and other buses
  // are off unless the layout names them as the sidechain. In the row with two outputs both are of
  // type main, and the second is off all the same. The limits of 16 buses and 8 channels hold for
  // buses that stay off too, as the 9-channel auxiliary output shows.
  const BusCase cases[] = {
      {"stereo", "{}", BusLayout::stereo(), "", {{{2, true}}, {{2, true}}}},
      {"no arrangement support",
       R"({"arrangements": "unsupported"})",
       BusLayout::stereo(),
       "",
       {{{2, true}}, {{2, true}}}},
      {"mono plug-in taking stereo",
       R"({"inputs": )" + mono + R"(, "outputs": )" + mono + "}",
       BusLayout::stereo(),
       "",
       {{{2, true}}, {{2, true}}}},
      {"mono-only plug-in refusing stereo",
       R"({"arrangements": "fixed", "inputs": )" + mono + R"(, "outputs": )" + mono + "}",
       BusLayout::stereo(),
       "",
       {{{1, true}}, {{1, true}}}},
      {"aux buses stay off",
       R"({"inputs": [{"channels": 2}, {"channels": 1, "type": "aux"}], "outputs": )" +
           stereo_buses(2) + "}",
       BusLayout::stereo(),
       "",
       {{{2, true}, {1, false}}, {{2, true}, {2, false}}}},
      {"sidechain on",
       R"({"inputs": [{"channels": 2}, {"channels": 1, "type": "aux"}]})",
       BusLayout::stereo(1),
       "",
       {{{2, true}, {1, true}}, {{2, true}}}},
      {"no buses", R"({"inputs": [], "outputs": []})", BusLayout::stereo(), "", {{}, {}}},
      {"17 outputs",
       R"({"outputs": )" + stereo_buses(17) + "}",
       BusLayout::stereo(),
       "invalid audio configuration: plugin declares unsupported audio bus count (1 in, 17 out)",
       {}},
      {"sidechain 0",
       "{}",
       BusLayout::stereo(0),
       "invalid audio configuration: no auxiliary audio input bus 0",
       {}},
      {"sidechain beyond the buses",
       "{}",
       BusLayout::stereo(1),
       "invalid audio configuration: no auxiliary audio input bus 1",
       {}},
      {"sidechain on a main bus",
       R"({"inputs": )" + stereo_buses(2) + "}",
       BusLayout::stereo(1),
       "invalid audio configuration: audio input bus 1 is not auxiliary",
       {}},
      {"three-channel sidechain",
       R"({"arrangements": "fixed", "inputs": [{"channels": 2}, {"channels": 3, "type": "aux"}]})",
       BusLayout::stereo(1),
       "invalid audio configuration: sidechain bus 1 has 3 channels",
       {}},
      {"10-channel main input",
       R"({"arrangements": "fixed", "inputs": [{"channels": 10}]})",
       BusLayout::stereo(),
       "invalid audio configuration: audio input bus 0 requires 10 channels (max 8)",
       {}},
      {"9-channel aux output",
       R"({"arrangements": "fixed", "outputs": [{"channels": 2}, {"channels": 9, "type": "aux"}]})",
       BusLayout::stereo(),
       "invalid audio configuration: audio output bus 1 requires 9 channels (max 8)",
       {}},
  };
  // The returned instance is dropped at once, so each row is also torn down before the next one is
  // loaded.
  for (const BusCase& c : cases) check(c);
}

TEST_F(HostedPluginTest, MonoOnlyPluginGetsItsOwnArrangementsBack) {
  Plugin p = load(
      R"({"arrangements": "fixed", "inputs": [{"channels": 1}], "outputs": [{"channels": 1}]})");
  auto plugin = open(p);
  ASSERT_TRUE(plugin) << error_of(plugin);
  // The fallback is sent to the plug-in as a call of its own rather than assumed, hence 2 calls
  // for one negotiation.
  EXPECT_EQ(p.calls().set_bus_arrangements, 2);  // stereo refused, then its own
}

TEST_F(HostedPluginTest, RequestedLayoutIsResolvedVerifiedAndActivated) {
  // Wraps the two lists in a requested layout. In the rows below {0, {}} means bus 0 with the
  // arrangement it has now, while {0, 0} names an empty arrangement outright, which is refused.
  const auto request = [](std::vector<BusRequest> in, std::vector<BusRequest> out) {
    return BusLayout::requested(BusLayoutRequest{std::move(in), std::move(out)});
  };
  // Here a bus is on only if it is requested, so even main output 0 goes off in the row that asks
  // for an input alone. Arrangements are bit masks with one bit per speaker: stereo is 3, two bits
  // for two channels, while the mask 7 has three bits and so contradicts a bus of 2 channels. The
  // refused arrangement is reported in hexadecimal.
  const BusCase cases[] = {
      {"current arrangements", "{}", request({{0, {}}}, {{0, {}}}), "", {{{2, true}}, {{2, true}}}},
      {"mono asked of a flexible plug-in",
       "{}",
       request({{0, kMonoArrangement}}, {{0, {}}}),
       "",
       {{{1, true}}, {{2, true}}}},
      {"unrequested buses stay as they are",
       R"({"inputs": [{"channels": 2}, {"channels": 1, "type": "aux"}]})",
       request({{0, {}}}, {}),
       "",
       {{{2, true}, {1, false}}, {{2, false}}}},
      {"bus beyond the count",
       "{}",
       request({{1, {}}}, {}),
       "VST3 Input bus 1 is unavailable for audio",
       {}},
      {"bus twice",
       "{}",
       request({}, {{0, {}}, {0, kStereoArrangement}}),
       "VST3 Output bus 0 is bound more than once",
       {}},
      {"refused arrangement",
       R"({"arrangements": "fixed"})",
       request({{0, kMonoArrangement}}, {}),
       "invalid audio configuration: Input bus 0 requested speaker arrangement Some(80000), "
       "plugin reports Some(3)",
       {}},
      {"no arrangement to keep",
       R"({"arrangements": "unsupported"})",
       request({{0, {}}}, {}),
       "invalid audio configuration: Input bus 0 needs a nonempty speaker arrangement",
       {}},
      {"empty arrangement",
       "{}",
       request({{0, 0}}, {}),
       "invalid audio configuration: Input bus 0 needs a nonempty speaker arrangement",
       {}},
      {"mask that disagrees with the channels",
       R"({"arrangements": "fixed", "outputs": [{"channels": 2, "arrangement": 7}]})",
       request({}, {{0, {}}}),
       "invalid audio configuration: Output bus 0 reports 2 channels but its speaker mask is 0x7",
       {}},
      {"too many buses",
       R"({"inputs": )" + stereo_buses(17) + "}",
       request({}, {}),
       "invalid audio configuration: plugin reported 17 Input buses (max 16)",
       {}},
  };
  for (const BusCase& c : cases) {
    auto plugin = check(c);
    // Rows that expect an error come back as null and have no layout to look at.
    if (!plugin) continue;
    // Every request now names the arrangement it settled on.
    const auto& resolved = std::get<BusLayoutRequest>(plugin->layout().mode);
    for (const BusRequest& r : resolved.inputs) EXPECT_TRUE(r.arrangement);
    for (const BusRequest& r : resolved.outputs) EXPECT_TRUE(r.arrangement);
  }
  // A layout the plug-in already has is not sent again.
  Plugin p = load();
  HostedPlugin::Options same;
  same.layout = request({{0, {}}}, {{0, kStereoArrangement}});
  // The instance is a temporary that is destroyed at the end of this statement. The count can
  // still be read afterwards because the plug-in's counters outlive the instance.
  ASSERT_TRUE(open(p, std::move(same)));
  EXPECT_EQ(p.calls().set_bus_arrangements, 0);
}

TEST_F(HostedPluginTest, EventBusesAreSelectedReadAndActivated) {
  Plugin p = load(R"({"event_inputs": 3, "event_outputs": 2})");
  {
    auto plugin = open(p);  // without a selection only event input 0 is switched on
    ASSERT_TRUE(plugin) << error_of(plugin);
    // Media type 1 selects the event buses here, with direction 0 for inputs, so these two lines
    // read event inputs 0 and 1.
    EXPECT_EQ(p.calls().bus_active[1][0][0], 1);
    EXPECT_EQ(p.calls().bus_active[1][0][1], 0);
    // Bus information is gathered only for an explicit selection. The list stays empty although
    // event input 0 was switched on by default.
    EXPECT_TRUE((*plugin)->event_input_infos().empty());
  }
  HostedPlugin::Options options;
  // Given out of order on purpose: the instance keeps the selection sorted, as 0 and 2.
  options.event_inputs = EventInputSelection{{2, 0}};
  // Captures event output bus 1 with room for 16 events and 64 each of data and text, and no
  // parameter queues or points.
  options.output_capture = {{1}, 16, 64, 64, 0, 0};
  auto plugin = open(p, std::move(options));
  ASSERT_TRUE(plugin) << error_of(plugin);
  EXPECT_EQ((*plugin)->event_input_selection()->buses, (std::vector<std::uint32_t>{0, 2}));
  const auto& infos = (*plugin)->event_input_infos();
  ASSERT_EQ(infos.size(), 2u);
  // The information follows the sorted selection, not the order asked for, so entry 1 describes
  // bus 2.
  EXPECT_EQ(infos[1], (EventBusInfo{"Events", 16, 2, true}));
  EXPECT_EQ(p.calls().bus_active[1][0][2], 1);
  EXPECT_EQ(p.calls().bus_active[1][1][1], 1);
  EXPECT_EQ((*plugin)->output_capture().phase, OutputCaptureState::Phase::Reset);
  ASSERT_EQ((*plugin)->output_capture().event_output_buses().size(), 1u);
  // The one captured bus is found at position 0 of the list but keeps the plug-in's bus number, 1.
  // Code that reads the capture must not confuse the two.
  EXPECT_EQ((*plugin)->output_capture().event_output_buses()[0].index, 1u);

  struct Case {
    std::vector<std::uint32_t> inputs;
    std::vector<std::uint32_t> outputs;
    const char* error;
  };
  const Case cases[] = {
      {{3}, {}, "VST3 event input bus 3 is unavailable"},
      {{}, {2}, "VST3 event output bus 2 is unavailable"},
  };
  for (const Case& c : cases) {
    HostedPlugin::Options o;
    o.event_inputs = EventInputSelection{c.inputs};
    // The capture is set only for rows that name an output, because event room without buses is
    // refused as an invalid configuration and would hide the error under test.
    if (!c.outputs.empty()) o.output_capture = {c.outputs, 16, 0, 0, 0, 0};
    EXPECT_EQ(error_of(open(p, std::move(o))), c.error);
  }
}

TEST_F(HostedPluginTest, PreparationIsSkippedWhenNothingChanged) {
  Plugin p = load();
  // The last argument holds the sample rate, the largest block and whether processing is offline.
  auto created = open(p, {}, {48000, 512, false});
  ASSERT_TRUE(created);
  HostedPlugin& plugin = **created;
  const Calls& c = p.calls();
  EXPECT_EQ(c.last_sample_rate, 48000.0);
  EXPECT_EQ(c.last_max_block, 512);
  EXPECT_EQ(c.last_process_mode, kRealtime);

  // instance_calls is the baseline for proving that a prepare reached the plug-in with no call at
  // all.
  const int before = c.instance_calls;
  EXPECT_TRUE(plugin.prepare(48000, 512));
  // A rate 0.3 Hz away counts as the same, and a block of 256 fits in the 512 already prepared.
  // The prepared values stay at 48000 and 512, not at what was asked last.
  EXPECT_TRUE(plugin.prepare(48000.3, 256));
  EXPECT_EQ(c.instance_calls, before);
  EXPECT_EQ(plugin.prepared_rate(), 48000.0);
  EXPECT_EQ(plugin.prepared_block(), 512u);

  struct Case {
    double rate;
    std::uint64_t block;
    const char* error;
  };
  // The first two rates lie just outside either end of the accepted range. NaN needs a row of its
  // own because it compares false with both limits, so a plain range test can let it through.
  const Case refused[] = {
      {7999.9, 512, "invalid audio configuration: invalid rate 7999.9"},
      {384000.5, 512, "invalid audio configuration: invalid rate 384000.5"},
      {std::nan(""), 512, "invalid audio configuration: invalid rate NaN"},
      {-INFINITY, 512, "invalid audio configuration: invalid rate -inf"},
  };
  for (const Case& r : refused) EXPECT_EQ(error_of(plugin.prepare(r.rate, r.block)), r.error);
  // A refused rate is caught before the instance is stopped, so the plug-in sees nothing and goes
  // on processing with the old setup.
  EXPECT_EQ(c.instance_calls, before);
  EXPECT_TRUE(plugin.processing());

  EXPECT_TRUE(plugin.prepare(44100, 512));
  // One setup came from creation and one from the change of rate; the skipped and refused calls
  // above added none.
  EXPECT_EQ(c.setup_processing, 2);
  EXPECT_EQ(c.last_sample_rate, 44100.0);
  const std::uint32_t midi = plugin.handler().midi_mapping_generation();
  EXPECT_TRUE(plugin.prepare(44100, 1024));  // a larger block prepares again
  EXPECT_EQ(c.setup_processing, 3);
  // Each new preparation moves the MIDI mapping generation on by exactly one, so a holder of the
  // old number can tell that its mapping may be out of date.
  EXPECT_EQ(plugin.handler().midi_mapping_generation(), midi + 1);

  // Pairs of requested and prepared block sizes. Requests are clamped to 64 through 8192: 0 and 10
  // rise to 64, 20000 and 100000 drop to 8192, and 8192 itself passes unchanged.
  const std::pair<std::uint64_t, std::uint32_t> blocks[] = {
      {10, 64}, {0, 64}, {100000, 8192}, {20000, 8192}, {8192, 8192}};
  for (const auto& [requested, prepared] : blocks) {
    // A running instance skips a prepare when the rate matches and the block already fits.
    // Stopping first makes each row start from a stopped instance, which matters for the three
    // rows in succession that settle on 8192.
    plugin.stop_processing();
    ASSERT_TRUE(plugin.prepare(48000, requested));
    EXPECT_EQ(plugin.prepared_block(), prepared);
    EXPECT_EQ(c.last_max_block, static_cast<int>(prepared));
    EXPECT_EQ(plugin.buffers().max_block(), prepared);
  }
}

TEST_F(HostedPluginTest, ConfiguredBlocksAreClampedAndOfflineIsAnnounced) {
  Plugin p = load();
  auto small = open(p, {}, {48000, 10, false});
  ASSERT_TRUE(small);
  EXPECT_EQ((*small)->prepared_block(), 64u);
  // Both instances are alive at once and share the plug-in's counters. The last_ values read below
  // are those of this second instance, because it was prepared later.
  auto large = open(p, {}, {96000, 100000, true});
  ASSERT_TRUE(large);
  EXPECT_EQ((*large)->prepared_block(), 8192u);
  EXPECT_EQ(p.calls().last_process_mode, kOffline);
  EXPECT_EQ(p.calls().last_sample_rate, 96000.0);
  EXPECT_EQ(error_of(open(p, {}, {7999.9, 512, false})),
            "invalid audio configuration: invalid rate 7999.9");
}

TEST_F(HostedPluginTest, StopSendsOnlyWhatIsOn) {
  Plugin p = load(R"({"set_active": "not_implemented", "set_processing": "not_implemented"})");
  auto plugin = open(p);
  ASSERT_TRUE(plugin) << error_of(plugin);  // kNotImplemented is accepted for both
  (*plugin)->stop_processing();
  (*plugin)->stop_processing();
  // Since kNotImplemented counts as success, both states were on and the first stop sends both
  // calls. The second stop finds nothing on and sends nothing.
  EXPECT_EQ(p.calls().set_processing_off, 1);
  EXPECT_EQ(p.calls().set_active_off, 1);
  EXPECT_FALSE((*plugin)->active() || (*plugin)->processing());
  plugin->reset();  // teardown stops nothing more
  EXPECT_EQ(p.calls().set_active_off, 1);
}

TEST_F(HostedPluginTest, IoChangeDuringPreparationLeavesTheInstanceStopped) {
  // The second activation (the first prepare after creation) announces an I/O change.
  Plugin p = load(R"({"restart_on_activation": 2, "restart_flags": 2})");
  auto created = open(p);
  ASSERT_TRUE(created) << error_of(created);
  HostedPlugin& plugin = **created;
  // The activation itself succeeds, but the announcement means that the bus layout just prepared
  // may no longer be true, so prepare fails instead of starting to process.
  EXPECT_EQ(error_of(plugin.prepare(44100, 512)),
            "the VST3 audio layout needs preparation after an I/O change");
  EXPECT_FALSE(plugin.active());
  EXPECT_FALSE(plugin.processing());
  EXPECT_EQ(plugin.prepared_rate(), 48000.0);  // kept from the last success
  // Equal counts show that the activation which announced the change was itself undone, leaving
  // the plug-in as inactive as the instance reports.
  EXPECT_EQ(p.calls().set_active_off, p.calls().set_active_on);
  // This is the third activation and announces nothing, so the same request now succeeds. A caller
  // can recover from the error simply by preparing again.
  ASSERT_TRUE(plugin.prepare(44100, 512));
  EXPECT_TRUE(plugin.processing());
  EXPECT_EQ(plugin.prepared_rate(), 44100.0);
  // The generation stored at preparation matches the handler's current one, which is what marks
  // the I/O change as dealt with.
  EXPECT_EQ(plugin.prepared_io_generation(), plugin.handler().io_generation());
}

TEST_F(HostedPluginTest, EnsurePreparedFollowsLatencyChanges) {
  Plugin p = load(R"({"latency": 64})");
  auto created = open(p);
  ASSERT_TRUE(created);
  HostedPlugin& plugin = **created;
  // Baseline for the setups: a call with nothing pending returns the latency without preparing
  // again.
  const int setups = p.calls().setup_processing;
  EXPECT_EQ(plugin.ensure_prepared().value(), 64u);
  EXPECT_EQ(p.calls().setup_processing, setups);
  // The test plays the plug-in's part here and reports a latency change through the handler, which
  // marks it as pending.
  plugin.handler().restartComponent(kLatencyChanged);
  EXPECT_EQ(plugin.ensure_prepared().value(), 64u);
  EXPECT_EQ(p.calls().setup_processing, setups + 1);
  // The flag must be cleared once it has been acted on, or each later call would prepare again.
  EXPECT_EQ(plugin.handler().pending_restart_flags() & kLatencyChanged, 0u);
  plugin.stop_processing();
  // A stopped instance is started again too, even with no restart flag pending.
  EXPECT_TRUE(plugin.ensure_prepared());
  EXPECT_TRUE(plugin.processing());
}

TEST_F(HostedPluginTest, StateIsCapturedDecodedAndApplied) {
  Plugin p = load(R"({"component_state": "abc", "controller_state": "ctl"})");
  auto created = open(p);
  ASSERT_TRUE(created);
  HostedPlugin& plugin = **created;
  auto saved = plugin.capture_state();
  ASSERT_TRUE(saved) << error_of(saved);
  // The record holds the class id and both blocks in base64: "abc" becomes YWJj and "ctl" becomes
  // Y3Rs.
  EXPECT_EQ(*saved, (SavedPluginState{p.descriptor.uid, "YWJj", "Y3Rs"}));

  // The class may be written in upper case with spaces around it.
  std::string upper = p.descriptor.uid;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  // The texts decode to "xyz" for the component and "uvw" for the controller.
  SavedPluginState other{" " + upper + "\t", "eHl6", "dXZ3"};
  auto decoded = decode_saved_state(p.descriptor.uid, other, true);
  ASSERT_TRUE(decoded) << error_of(decoded);
  ASSERT_TRUE(plugin.apply_state(*decoded));
  // The id comes back in the descriptor's own spelling, because a capture does not repeat the
  // spelling of the record applied before it.
  EXPECT_EQ(plugin.capture_state().value(), (SavedPluginState{p.descriptor.uid, "eHl6", "dXZ3"}));
  EXPECT_EQ(std::string(p.calls().last_component_state, p.calls().last_component_state_size),
            "xyz");

  // Through the replacement source while the instance lives, refused after.
  auto source = plugin.replacement_source();
  EXPECT_EQ(source->capture_state().value().component, "eHl6");
  created->reset();
  // The source outlives the instance and answers with an error rather than reaching into a
  // destroyed object.
  EXPECT_EQ(error_of(source->capture_state()), "the VST3 replacement source has been retired");
  // The source is still held at this point, so it must not be what keeps the component or the
  // controller alive.
  EXPECT_EQ(p.calls().components_alive + p.calls().controllers_alive, 0);
}

TEST_F(HostedPluginTest, DecodingRefusesForeignOversizedAndMalformedStates) {
  const std::string uid = "00112233445566778899aabbccddeeff";
  struct Case {
    SavedPluginState record;
    bool strict;
    std::string error;
  };
  // Without an accepted class id nothing else is looked at, and a malformed id gets a different
  // message from a well-formed foreign one. In the last row the asterisk is character 0x2A at
  // offset 1, and it is refused even though the decoding is not strict.
  const Case cases[] = {
      {{"ffeeddccbbaa99887766554433221100", "", ""},
       true,
       "VST3 state belongs to class ffeeddccbbaa99887766554433221100, expected " + uid},
      {{"0011", "", ""}, true, "invalid VST3 UID string: 0011"},
      {{"", "", ""}, true, "invalid VST3 UID string: "},
      {{uid, "YWJ", ""}, true, "state encoding error: invalid length 3 (not a multiple of 4)"},
      {{uid, "", "Y*Jj"}, false, "state encoding error: invalid symbol 0x2A at offset 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(decode_saved_state(uid, c.record, c.strict)), c.error);
  }
  // Texts longer than the stream capacity allows are refused before decoding (these
  // would not even decode).
  SavedPluginState oversized{uid, std::string(kMaxStateTextLength + 1, '!'), ""};
  EXPECT_EQ(error_of(decode_saved_state(uid, oversized, true)),
            "VST3 state exceeds the state stream capacity");
  // Moves the long text into the controller field, so that the limit is shown to hold for each
  // field and in both modes.
  std::swap(oversized.component, oversized.controller);
  EXPECT_EQ(error_of(decode_saved_state(uid, oversized, false)),
            "VST3 state exceeds the state stream capacity");
  // The expected class id is validated as well, not just the one in the record.
  EXPECT_EQ(error_of(decode_saved_state("xyz", {uid, "", ""}, true)),
            "invalid VST3 UID string: xyz");

  // Non-strict: an empty record is nothing to apply, an empty component text no block.
  auto nothing = decode_saved_state(uid, {"", "", ""}, false).value();
  EXPECT_FALSE(nothing.component || nothing.controller);
  auto empty = decode_saved_state(uid, {uid, "", ""}, false).value();
  EXPECT_FALSE(empty.component);
  auto strict = decode_saved_state(uid, {uid, "", ""}, true).value();
  // Strict decoding tells an empty block from a missing one: an empty component text becomes a
  // block of zero bytes that will be applied, while an empty controller text still means that
  // there is no block.
  ASSERT_TRUE(strict.component);
  EXPECT_TRUE(strict.component->empty());
  EXPECT_FALSE(strict.controller);
}

TEST_F(HostedPluginTest, ApplyingStateFollowsTheControllerKind) {
  // A strict controller block needs a separate controller; nothing is called.
  Plugin single = load(R"({"controller": "single"})");
  auto s = open(single);
  ASSERT_TRUE(s);
  const int before = single.calls().instance_calls;
  // The fields are the component block, the controller block and the strict flag.
  PluginStateBytes with_controller{std::vector<std::uint8_t>{1}, std::vector<std::uint8_t>{2},
                                   true};
  EXPECT_EQ(error_of((*s)->apply_state(with_controller)),
            "state encoding error: saved controller state requires a separate edit controller");
  // The refusal comes before the component block is applied, so a strict failure of this kind
  // cannot leave half of the state in place.
  EXPECT_EQ(single.calls().instance_calls, before);
  // Not strict: the controller block is ignored, the component's is applied.
  with_controller.strict = false;
  EXPECT_TRUE((*s)->apply_state(with_controller));
  EXPECT_EQ(single.calls().component_set_state, 1);
  // When a state is applied, the controller gets the component's block even if it is the same
  // object, unlike at creation, where this transfer is left out.
  EXPECT_EQ(single.calls().controller_set_component_state, 1);
  EXPECT_EQ(single.calls().controller_set_state, 0);

  // A controller without state gives an empty text, and applying it calls no setState.
  Plugin quiet = load(R"({"controller_get_state": "not_implemented"})");
  auto q = open(quiet);
  ASSERT_TRUE(q);
  auto saved = (*q)->capture_state().value();
  EXPECT_EQ(saved.controller, "");
  // The full round trip: the empty controller text decodes to no block, even strictly, so setState
  // is called on the component only.
  ASSERT_TRUE((*q)->apply_state(decode_saved_state(saved.class_uid, saved, true).value()));
  EXPECT_EQ(quiet.calls().controller_set_state, 0);
  EXPECT_EQ(quiet.calls().component_set_state, 1);

  struct Case {
    const char* config;
    bool strict;
    std::string error;
  };
  // Strict mode decides which answers are tolerated. A component that answers 1 to setState fails
  // in both modes, but status 3 fails only when strict. A controller may answer 1 to
  // setComponentState even when strict, and its other failures count only then. The two rows about
  // getState fail at capture, where the flag plays no part.
  const Case cases[] = {
      {R"({"component_set_state": "false"})", true,
       "VST3 ABI call `IComponent::setState` failed with status 1"},
      {R"({"component_set_state": "not_implemented"})", true,
       "VST3 ABI call `IComponent::setState` failed with status 3"},
      {R"({"component_set_state": "not_implemented"})", false, ""},
      {R"({"component_set_state": "false"})", false,
       "VST3 ABI call `IComponent::setState` failed with status 1"},
      {R"({"controller_set_component_state": "internal_error"})", true,
       "VST3 ABI call `IEditController::setComponentState` failed with status 4"},
      {R"({"controller_set_component_state": "false"})", true, ""},
      {R"({"controller_set_component_state": "internal_error"})", false, ""},
      {R"({"controller_set_state": "false"})", true,
       "VST3 ABI call `IEditController::setState` failed with status 1"},
      {R"({"controller_set_state": "false"})", false, ""},
      {R"({"component_get_state": "false"})", true,
       "VST3 ABI call `IComponent::getState` failed with status 1"},
      {R"({"controller_get_state": "false"})", true,
       "VST3 ABI call `IEditController::getState` failed with status 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    Plugin p = load(c.config);
    auto plugin = open(p);
    // Creation also reads the component's state and hands it to the controller, so this asserts in
    // passing that failures of those two calls do not prevent an instance from being created.
    ASSERT_TRUE(plugin) << error_of(plugin);
    const PluginStateBytes bytes{std::vector<std::uint8_t>{'a'}, std::vector<std::uint8_t>{'b'},
                                 c.strict};
    // The configuration text decides which operation is tried: keys containing get_state concern a
    // capture, the others an apply.
    const bool capturing = std::string(c.config).find("get_state") != std::string::npos;
    const std::string error =
        capturing ? error_of((*plugin)->capture_state()) : error_of((*plugin)->apply_state(bytes));
    // error_of gives "(success)" for a result without an error, so the same comparison serves the
    // rows that expect none.
    EXPECT_EQ(error, c.error.empty() ? "(success)" : c.error);
  }
}

TEST_F(HostedPluginTest, SavedStateIsRestoredAtCreation) {
  Plugin p = load(R"({"component_state": "fresh"})");
  HostedPlugin::Options options;
  options.saved_state = PluginStateBytes{std::vector<std::uint8_t>{'o', 'l', 'd'},
                                         std::vector<std::uint8_t>{'c'}, true};
  auto plugin = open(p, std::move(options));
  ASSERT_TRUE(plugin) << error_of(plugin);
  // This is "old" in base64, so the plug-in's own initial "fresh" has been replaced.
  EXPECT_EQ((*plugin)->capture_state().value().component, "b2xk");
  EXPECT_EQ(p.calls().controller_set_state, 1);
  // The state arrives before the plug-in is activated.
  EXPECT_EQ(p.events({Event::ComponentSetState, Event::SetupProcessing}),
            (std::vector<Event>{Event::ComponentSetState, Event::SetupProcessing}));
}

TEST_F(HostedPluginTest, ARefusedSavedStateGivesTheDefaultsAndIsWrittenBackUntilChanged) {
  // A plug-in whose setState refuses every state (status 4): the instance is still
  // created, afresh and at its defaults, and says why; its captures keep handing out the
  // saved bytes ("old", "c") until its state changes.
  struct Case {
    const char* name;
    const char* config;
    std::string defaults;  // the component block of the fresh instance, base64
    // The action that ends the keeping of the refused state, run on the open instance.
    std::function<void(HostedPlugin&)> change;
  };
  // In the first row the component's block does not include the parameter, so it reads "fresh"
  // (ZnJlc2g=) after the change. The second row changes the parameter on the controller directly,
  // not through the host's setter. The third applies a state that is refused as well, and ignores
  // the result: the attempt alone is enough.
  const Case cases[] = {
      {"the host sets a parameter",
       R"({"component_state": "fresh", "component_set_state": "internal_error"})",
       "ZnJlc2g=", [](HostedPlugin& p) { ASSERT_TRUE(p.set_param_normalized(1, 0.5)); }},
      {"the plug-in's own editor changes it",
       R"({"controller": "single", "component_state": "fresh", "params_in_state": true,
           "parameters": [{"id": 1, "value": 0.25}], "component_set_state": "internal_error"})",
       "", [](HostedPlugin& p) { p.controller()->setParamNormalized(1, 0.75); }},
      {"a state is applied",
       R"({"component_state": "fresh", "component_set_state": "internal_error"})", "",
       [](HostedPlugin& p) {
         (void)p.apply_saved_state({p.descriptor().uid, "bmV3", ""});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Plugin refusing = load(c.config);
    HostedPlugin::Options options;
    options.saved_state = PluginStateBytes{std::vector<std::uint8_t>{'o', 'l', 'd'},
                                           std::vector<std::uint8_t>{'c'}, false};
    auto plugin = open(refusing, std::move(options));
    ASSERT_TRUE(plugin) << error_of(plugin);
    HostedPlugin& p = **plugin;
    // Must be an ASSERT, since the next line dereferences the notice.
    ASSERT_TRUE(p.state_notice());
    EXPECT_EQ(to_string(*p.state_notice()),
              "VST3 ABI call `IComponent::setState` failed with status 4");
    // The refused attempt was torn down before the fresh instance was made.
    EXPECT_EQ(refusing.calls().component_terminate, 1);
    // Two components were made in all, one terminated with the refused attempt and this one still
    // alive.
    EXPECT_EQ(refusing.calls().components_alive, 1);
    EXPECT_TRUE(p.processing());

    const auto kept = p.capture_state();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->component, "b2xk");
    // The controller block "c" is kept along with the component's, so the saved pair is handed
    // back whole and not mixed with the fresh instance's state.
    EXPECT_EQ(kept->controller, "Yw==");
    // A replacement built from this source must get the kept bytes too, or the saved state would
    // be lost when the plug-in is replaced.
    EXPECT_EQ(p.replacement_source()->capture_state().value().component, "b2xk");
    EXPECT_TRUE(p.keeps_refused_state());

    c.change(p);
    const auto live = p.capture_state();
    ASSERT_TRUE(live);
    // From here on a capture reads the running plug-in again, so the change just made is not
    // hidden behind the old bytes.
    EXPECT_NE(live->component, "b2xk");
    // Rows with an empty text only require that the block is no longer the kept one.
    if (!c.defaults.empty()) {
      EXPECT_EQ(live->component, c.defaults);
    }
    EXPECT_FALSE(p.keeps_refused_state());
    EXPECT_NE(p.replacement_source()->capture_state().value().component, "b2xk");
  }

  // A state that restores gives no notice and nothing kept.
  Plugin willing = load(R"({"component_state": "fresh"})");
  HostedPlugin::Options options;
  // No controller block is given here, which is valid in strict mode too.
  options.saved_state =
      PluginStateBytes{std::vector<std::uint8_t>{'o', 'l', 'd'}, std::nullopt, true};
  auto plugin = open(willing, std::move(options));
  ASSERT_TRUE(plugin);
  EXPECT_FALSE((*plugin)->state_notice());
  EXPECT_FALSE((*plugin)->keeps_refused_state());
}

}  // namespace
}  // namespace vst3host
