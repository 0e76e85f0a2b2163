#pragma once
// What the test plug-in records about the calls a host makes into it, read by the
// tests through the module's one test-only export. The counters live in the module
// image: a test that keeps its own dlopen reference on the module keeps them across
// the host's unload and reload.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "vst3/abi/audio_processor.h"

namespace test_plugin {

inline constexpr const char* kCallsExport = "orvath_test_plugin_calls";
inline constexpr const char* kConfigFile = "test_plugin.json";  // in Contents/Resources

enum class Event : int {
  EntryBegin = 1,  // ModuleEntry or InitDll entered
  EntryEnd,        // ... and returned
  ExitBegin,       // ModuleExit or ExitDll entered
  ExitEnd,         // ... and returned
  FactoryCreated,
  FactoryDestroyed,
  // Instances.
  ComponentCreated,
  ComponentDestroyed,
  ControllerCreated,
  ControllerDestroyed,
  ComponentInitialize,
  ComponentTerminate,
  ControllerInitialize,
  ControllerTerminate,
  SetComponentHandler,    // a handler given to the controller
  ClearComponentHandler,  // the handler taken away again (null)
  ComponentConnect,
  ControllerConnect,
  ComponentDisconnect,
  ControllerDisconnect,
  ComponentGetState,
  ComponentSetState,
  ControllerGetState,
  ControllerSetState,
  ControllerSetComponentState,
  SetBusArrangements,
  ActivateBus,
  SetupProcessing,
  SetActiveOn,
  SetActiveOff,
  SetProcessingOn,
  SetProcessingOff,
  // Editor views.
  ViewCreated,
  ViewDestroyed,
  ViewSetFrame,    // a frame given
  ViewClearFrame,  // the frame taken away again (null)
  ViewAttached,    // attached answered ok
  ViewRemoved,
  // The last reference the host took through one face of the component was given back
  // (the object itself lives on while another face is held).
  ComponentFaceReleased,
  ProcessorFaceReleased,
  ControllerFaceReleased,  // the component's own edit-controller face
};

// What one process call received and what its output writes were answered.
struct ProcessRecord {
  static constexpr std::size_t kQueues = 8;
  static constexpr std::size_t kPoints = 40;  // per queue; more than a queue may hold
  static constexpr std::size_t kEvents = 16;
  static constexpr std::size_t kWrites = 8;
  struct Queue {
    vst3::abi::ParamID id;
    std::int32_t points;
    std::int32_t offsets[kPoints];
    double values[kPoints];
  };

  std::int32_t frames;
  std::int32_t process_mode;
  std::int32_t sample_size;
  std::int32_t inputs;
  std::int32_t outputs;
  bool context_given;
  vst3::abi::ProcessContext context;
  bool parameters_given;
  std::int32_t queue_count;  // all of them; the first kQueues are kept
  Queue queues[kQueues];
  bool events_given;
  std::int32_t event_count;  // all of them; the first kEvents are kept
  vst3::abi::Event events[kEvents];
  bool output_parameters_given;
  bool output_events_given;
  vst3::abi::tresult event_results[kWrites];  // the configured output events' answers
  vst3::abi::tresult point_results[kWrites];  // the configured output points' answers
  std::int32_t point_indices[kWrites];
};

struct Calls {
  std::atomic<int> module_entry{0};
  std::atomic<int> module_exit{0};
  std::atomic<int> init_dll{0};
  std::atomic<int> exit_dll{0};
  std::atomic<int> get_plugin_factory{0};
  std::atomic<int> factories_alive{0};

  // Instances: objects alive, calls into any instance method (queries and reference
  // counting left out), and per-method counts.
  std::atomic<int> components_alive{0};
  std::atomic<int> controllers_alive{0};
  std::atomic<int> instance_calls{0};
  std::atomic<int> set_component_handler{0};  // with a handler
  std::atomic<int> clear_component_handler{0};
  std::atomic<int> component_connect{0};
  std::atomic<int> controller_connect{0};
  std::atomic<int> component_disconnect{0};
  std::atomic<int> controller_disconnect{0};
  std::atomic<int> messages_notified{0};  // messages the host application made, received
  std::atomic<int> component_initialize{0};
  std::atomic<int> component_terminate{0};
  std::atomic<int> controller_initialize{0};
  std::atomic<int> controller_terminate{0};
  std::atomic<int> component_get_state{0};
  std::atomic<int> component_set_state{0};
  std::atomic<int> controller_get_state{0};
  std::atomic<int> controller_set_state{0};
  std::atomic<int> controller_set_component_state{0};
  std::atomic<int> set_bus_arrangements{0};
  std::atomic<int> activate_bus{0};
  std::atomic<int> setup_processing{0};
  std::atomic<int> set_active_on{0};
  std::atomic<int> set_active_off{0};
  std::atomic<int> set_processing_on{0};
  std::atomic<int> set_processing_off{0};
  // The last ProcessSetup received.
  std::atomic<int> last_process_mode{-1};
  std::atomic<int> last_max_block{0};
  std::atomic<double> last_sample_rate{0.0};
  // Bus activation as the component last saw it: [media (0 audio, 1 event)][direction][bus].
  static constexpr std::size_t kMaxBuses = 32;
  std::atomic<int> bus_active[2][2][kMaxBuses]{};
  // The bytes the controller received last through setComponentState.
  static constexpr std::size_t kStateCopySize = 256;
  char last_component_state[kStateCopySize]{};
  std::atomic<std::size_t> last_component_state_size{0};
  // The bytes the component received last through setState, and the stem imports it
  // recognised (with the last one's path).
  char last_set_state[kStateCopySize]{};
  std::atomic<std::size_t> last_set_state_size{0};
  std::atomic<int> stem_imports{0};
  char last_stem_path[kStateCopySize]{};
  std::atomic<int> set_param_normalized{0};

  // Process calls of every instance, the latest kProcessLog of them kept in a ring
  // (record n at n % kProcessLog). Static storage: recording never allocates.
  static constexpr std::size_t kProcessLog = 64;
  std::atomic<std::size_t> process_calls{0};
  ProcessRecord process_log[kProcessLog]{};
  const ProcessRecord& process_record(std::size_t n) const { return process_log[n % kProcessLog]; }

  // Editor views: objects alive and what the host asked of them. The sizes onSize
  // received are logged as (width << 32 | height), the first kSizeLog of them.
  std::atomic<int> views_alive{0};
  std::atomic<int> scale_calls{0};
  std::atomic<float> last_scale{0.0f};
  std::atomic<int> view_attached{0};
  std::atomic<int> view_removed{0};
  std::atomic<std::uint64_t> view_parent{0};  // the X11 window id attached received
  std::atomic<std::uint64_t> view_window{0};  // the child window the view made in it
  std::atomic<int> view_timer_calls{0};
  std::atomic<int> view_fd_calls{0};
  std::atomic<int> register_timer_result{-1};
  std::atomic<int> register_fd_result{-1};
  std::atomic<int> resize_view_result{-1};
  // Frame-surface views: frames presented, input events polled and the last one's
  // kind and modifiers, focus changes.
  std::atomic<int> surface_frames{0};
  std::atomic<int> surface_events{0};
  std::atomic<std::uint32_t> surface_last_kind{0};
  std::atomic<std::uint32_t> surface_last_modifiers{0};
  std::atomic<int> view_focus_calls{0};
  static constexpr std::size_t kSizeLog = 32;
  std::atomic<std::uint64_t> on_size_log[kSizeLog]{};
  std::atomic<std::size_t> on_size_count{0};

  static constexpr std::size_t kLogSize = 1024;
  std::atomic<int> log[kLogSize]{};  // Event values in call order
  std::atomic<std::size_t> log_size{0};

  void record(Event e) noexcept {
    const std::size_t i = log_size.fetch_add(1);
    if (i < kLogSize) log[i].store(static_cast<int>(e));
  }
};

using CallsFn = Calls* (*)();

}  // namespace test_plugin
