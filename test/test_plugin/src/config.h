#pragma once
// The test plug-in's behaviour, read afresh from Contents/Resources/test_plugin.json
// of its bundle at every entry hook and factory request, so that a test sets it by
// writing that file. Without a readable file the defaults hold.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "test_plugin/calls.h"

namespace test_plugin {

struct ClassConfig {
  unsigned char cid[16];
  std::string name;
  std::string category = "Audio Module Class";
  std::string vendor;
  std::string version;
  std::string sub_categories;
  bool info_fails = false;  // every class-info call for this index refuses
};

// One audio bus of an instance. The current arrangement is `arrangement` when given,
// else the usual mask for the channel count (mono, stereo, n lowest bits).
struct BusConfig {
  std::int32_t channels = 2;
  std::int32_t type = 0;  // 0 main, 1 auxiliary
  std::optional<std::uint64_t> arrangement;
  std::string name = "Bus";
  std::uint32_t flags = 1;  // kDefaultActive
};

// One program of the first program list: a name that cannot be read is absent.
struct ProgramConfig {
  std::optional<std::string> name;
  std::optional<std::string> category;
};

// What process does besides passing the audio through (the host's output buffers
// already hold the input).
struct ProcessConfig {
  bool record = true;       // fill a ProcessRecord per call
  float gain = 1.0f;        // every output sample is multiplied by it
  bool nan_output = false;  // write NaN into every output channel
  std::int32_t result = 0;  // what process answers
  // The restart_on_call-th process call of an instance calls restartComponent.
  std::int32_t restart_flags = 0;
  std::int32_t restart_on_call = 0;
  // Written in every call through the output event list and parameter changes.
  std::vector<vst3::abi::Event> output_events;
  struct Point {
    vst3::abi::ParamID id;
    std::int32_t offset;
    double value;
  };
  std::vector<Point> output_points;
};

// The editor view the controller makes (createView "editor"). X11: a view that attaches
// as a filled child window of the X11 parent it is given, registers a timer and a
// descriptor handler with the frame's run loop, and on its first timer call can ask for
// a new size. Surface: a view that attaches to the host's frame surface, registers the
// timer and, from a thread of its own, presents numbered frames and logs the input it
// polls. Refusing: a view that supports no platform type. None: no view.
struct ViewConfig {
  enum class Kind { None, X11, Refusing, Surface } kind = Kind::None;
  std::int32_t get_size = 0;  // what getSize answers; anything but ok leaves the rectangle
  std::int32_t width = 400;
  std::int32_t height = 300;
  bool scale_support = true;  // answers IPlugViewContentScaleSupport
  std::int32_t attached = 0;  // what attached answers; anything but ok opens no window
  std::uint64_t timer_ms = 20;
  bool descriptor = true;  // registers a pipe that is readable at once
  // Asked for through resizeView on the first timer call; 0 × 0: nothing.
  std::int32_t resize_width = 0;
  std::int32_t resize_height = 0;
};

// How instances of every class behave.
struct InstanceConfig {
  // Separate: getControllerClassId names a controller class the factory makes.
  // Single: the component answers IEditController itself. None: getControllerClassId
  // fails. Refused: the factory refuses to make the named controller.
  enum class Controller { Separate, Single, None, Refused } controller = Controller::Separate;
  bool connection_points = true;
  bool plugin_base = true;      // the component answers IPluginBase
  bool audio_processor = true;  // the component answers IAudioProcessor
  std::int32_t initialize = 0;  // the component's initialize result
  std::int32_t controller_initialize = 0;
  std::vector<BusConfig> inputs = {BusConfig{}};
  std::vector<BusConfig> outputs = {BusConfig{}};
  std::int32_t event_inputs = 0;  // event buses of 16 channels
  std::int32_t event_outputs = 0;
  // Flexible: any arrangement is taken. Fixed: only the current ones (kResultFalse
  // otherwise). Unsupported: getBusArrangement fails, setBusArrangements is
  // kNotImplemented.
  enum class Arrangements { Flexible, Fixed, Unsupported } arrangements = Arrangements::Flexible;
  std::int32_t setup_processing = 0;
  std::int32_t set_active = 0;
  std::int32_t set_processing = 0;
  // The restart_on_activation-th setActive(1) calls restartComponent(restart_flags).
  std::int32_t restart_flags = 0;
  std::int32_t restart_on_activation = 0;
  std::string component_state = "component state";
  std::string controller_state = "controller state";
  // Counted: the component's state is a 32-bit little-endian count and that many
  // payload bytes, as the suite's plug-ins write it; a payload starting with "HSIM" is
  // a stem import, answered with `stem_import` and leaving the state as it was.
  enum class StateFraming { Raw, Counted } state_framing = StateFraming::Raw;
  std::int32_t stem_import = 0;
  // Edits the component reports through the host's handler while its state is set.
  struct Edit {
    vst3::abi::ParamID id;
    double value;
  };
  std::vector<Edit> set_state_edits;
  // Parameters the edit controller starts with, and what setParamNormalized answers
  // (anything but ok leaves the value unchanged). With `params_in_state` a component
  // that is its own controller writes "#<id>=<value>" per parameter after its state.
  std::vector<Edit> parameters;
  std::int32_t set_param = 0;
  bool params_in_state = false;
  // The text the "OrvathActivePreset" program attribute answers; none: refused.
  std::optional<std::string> active_preset;
  std::int32_t component_get_state = 0;
  std::int32_t component_set_state = 0;
  std::int32_t controller_get_state = 0;
  std::int32_t controller_set_state = 0;
  std::int32_t controller_set_component_state = 0;
  // Who answers IUnitInfo, and its first program list.
  enum class Units { None, Controller, Component, Both } units = Units::None;
  std::int32_t program_lists = 1;
  bool list_info_fails = false;
  std::int32_t list_id = 7;                       // the controller's list
  std::optional<std::int32_t> component_list_id;  // the component's; else list_id
  std::optional<std::int32_t> program_count;      // reported count; else the programs listed
  std::vector<ProgramConfig> programs;
  std::int32_t generated_programs = 0;  // "Program N" after the listed ones
  std::uint32_t latency = 0;
  ProcessConfig process;
  ViewConfig view;
};

struct Config {
  enum class Entry { Ok, False, Crash, Hang } entry = Entry::Ok;
  int entry_delay_ms = 0;  // sleep inside the entry hook before answering
  int exit_delay_ms = 0;   // sleep inside the exit hook before returning
  bool null_factory = false;
  // Which factory interfaces answer: PClassInfo only, up to PClassInfo2, or all three.
  enum class Interfaces { Basic, Factory2, Unicode } interfaces = Interfaces::Factory2;
  std::optional<std::string> factory_vendor = "Orvath Test";  // nothing: getFactoryInfo fails
  std::optional<std::int32_t> reported_count;                 // countClasses answers this when set
  std::vector<ClassConfig> classes;                           // the default: one audio class
  std::string noise;  // written to stdout and stderr when loading
  InstanceConfig instance;
};

// The process-wide counters of this module image.
Calls& calls();

// The configuration of the bundle this module lies in.
Config load_config();

// Writes the configured noise to standard output and standard error.
void make_noise(const Config& config);

}  // namespace test_plugin
