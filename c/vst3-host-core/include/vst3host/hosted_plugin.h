#pragma once
// HostedPlugin: one live instance of a VST3 class from a loaded module, with the host
// objects it talks back to, its bus layout, its host-owned audio buffers and the rate
// and block it is prepared for. Created, initialised, connected and prepared in one
// fixed order; torn down in the reverse order, the module reference last. A prepared
// instance renders stereo audio in place, in real time and offline, with automation,
// editor edits, notes, routed events and mapped MIDI controllers; what the plug-in
// writes as output is captured per chunk.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vst3/abi/audio_processor.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/component.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/host_application.h"
#include "vst3host/bus_layout.h"
#include "vst3host/host_buffers.h"
#include "vst3host/host_error.h"
#include "vst3host/midi_mapping.h"
#include "vst3host/module_registry.h"
#include "vst3host/offline_processor.h"
#include "vst3host/output_capture.h"
#include "vst3host/plugin_descriptor.h"
#include "vst3host/plugin_state.h"
#include "vst3host/render.h"

namespace vst3::abi {
struct IPluginFactory;
}  // namespace vst3::abi

namespace vst3host {

class ComponentHandler;
class MidiControllerMapping;
class PendingEdits;

struct ProcessConfig {
  double sample_rate = 48000.0;   // Hz
  std::uint64_t max_block = 512;  // frames; prepared as 64..8192
  bool offline = false;
};

// Sample rates an instance can be prepared for (Hz, inclusive) and the block range
// every requested block is clamped into (frames).
inline constexpr double kMinSampleRate = 8000.0;
inline constexpr double kMaxSampleRate = 384000.0;
inline constexpr std::uint32_t kMinBlock = 64;
inline constexpr std::uint32_t kMaxBlock = 8192;

// A requested block clamped into kMinBlock..kMaxBlock.
std::uint32_t clamp_block(std::uint64_t requested) noexcept;

// Everything it takes to create an instance equivalent to a running one, and the
// shared objects through which the running one can be observed without taking its
// processing lock.
struct ReplacementPlan {
  PluginDescriptor descriptor;
  std::string host_name;  // as the instance's host application answers getName
  BusLayout layout = BusLayout::stereo();
  std::optional<EventInputSelection> event_inputs;
  OutputCaptureConfig output_capture;
  std::vector<MidiMappingEntry> midi_mapping;  // empty without a mapping
  double sample_rate = 0.0;                    // Hz, as prepared
  std::uint32_t max_block = 0;                 // frames, as prepared
  bool offline = false;
  std::shared_ptr<ReplacementSource> source;
  vst3::abi::ComPtr<vst3::abi::IComponentHandler> handler;
};

class HostedPlugin final : public OfflineProcessor {
 public:
  // Everything a full creation takes; every member is consumed.
  struct Options {
    BusLayout layout = BusLayout::stereo();
    OutputCaptureConfig output_capture;
    std::optional<EventInputSelection> event_inputs;
    std::optional<PluginStateBytes> saved_state;
  };

  // Creates, initialises, connects, optionally restores and prepares an instance of
  // the descriptor's class. On failure everything created so far is torn down. A saved
  // state the plug-in refuses costs nothing but the state: the instance is created
  // afresh at its defaults, the refusal is its state_notice, and its captures write
  // the saved state back until that state is changed (KeptState). [ui thread]
  static std::expected<std::unique_ptr<HostedPlugin>, Vst3HostError> create(
      std::shared_ptr<SharedModule> module, PluginDescriptor descriptor, std::string host_name,
      ProcessConfig config, Options options);
  // The plain form: default stereo layout without sidechain, nothing captured, no event
  // input selection, no saved state.
  static std::expected<std::unique_ptr<HostedPlugin>, Vst3HostError> create(
      std::shared_ptr<SharedModule> module, PluginDescriptor descriptor, std::string host_name,
      ProcessConfig config);

  // Teardown: retires the replacement source, stops, disconnects, terminates, then
  // releases every reference, the module's last. [ui thread]
  ~HostedPlugin() override;
  HostedPlugin(const HostedPlugin&) = delete;
  HostedPlugin& operator=(const HostedPlugin&) = delete;

  // Active and processing at `rate` with at least the clamped block afterwards. Makes
  // no call when already prepared for it (within half a hertz, the block not larger, no
  // I/O change since); a failure leaves the instance stopped. [ui thread]
  std::expected<void, Vst3HostError> prepare(double rate, std::uint64_t requested_block);
  // setProcessing(0) if processing, then setActive(0) if active; results ignored.
  // [ui thread]
  void stop_processing();
  // Prepares again with the prepared rate and block when the plug-in announced a latency
  // change or is not processing; the latency in samples. [ui thread]
  std::expected<std::uint32_t, Vst3HostError> ensure_prepared();

  // Renders min(left, right) frames in place through the plug-in, timed by `transport`
  // (or, without one, the prepared rate at 120 BPM, 4/4, stopped at 0); no events, no
  // automation, no sidechain. After preparation this allocates, frees and waits for
  // nothing. [audio thread, or the worker of an offline render]
  std::expected<void, Vst3HostError> bounce(std::span<float> left, std::span<float> right,
                                            std::optional<HostTransport> transport);
  // The offline form: no transport. [worker]
  std::expected<void, Vst3HostError> bounce(std::span<float> left, std::span<float> right) override;
  // A chunk with everything it may carry: clock, notes, automation, controllers,
  // routed events and sidechain. All checks run before the first process call; output
  // already written by earlier sub-blocks of a failed chunk stays. [audio thread, or
  // the worker of an offline render]
  std::expected<void, Vst3HostError> render(const RenderRequest& request, StereoIo io);
  // Prepared, no I/O change since, no reload or I/O restart pending, and no latency
  // change pending unless a replacement source exists. [any thread]
  bool bounce_still_valid() const override;
  // The latency the plug-in reports now, in samples. [worker]
  std::uint32_t latency_samples() const override;
  // Flushes the plug-in's processing state (setProcessing off and on, results ignored)
  // and resets the output capture. [the render's thread, between renders]
  void restart_processing();

  // Installs the MIDI controller mapping from a caller's table, valid until the next
  // preparation or mapping restart; MidiMappingLimitExceeded, MidiMappingInvalid.
  // [ui thread, never during a render]
  std::expected<void, Vst3HostError> prepare_midi_mapping(std::span<const MidiMappingEntry> table);
  // What the plug-in wrote during the last completed chunk; NoCompletedEventOutput when
  // none completed since the capture was last reset (or no capture is configured).
  // [the render's thread, between renders]
  std::expected<CompletedOutput, Vst3HostError> completed_output() const;

  // The instance's state (strict; the controller's only when it is a separate object).
  // [ui thread]
  std::expected<SavedPluginState, Vst3HostError> capture_state();
  // Applies decoded state with the instance's controller. [ui thread]
  std::expected<void, Vst3HostError> apply_state(const PluginStateBytes& state);
  // The shared record others capture this instance's state through, made on first use.
  // [ui thread]
  std::shared_ptr<ReplacementSource> replacement_source();
  // The plan of an equivalent instance; makes the replacement source. Fails only when
  // the host application does not answer getName. [ui thread]
  std::expected<ReplacementPlan, Vst3HostError> replacement_plan();
  // Applies a saved state to the running instance (not strictly: setState may answer
  // kNotImplemented). Restoring marks a prepared MIDI mapping, and with an event input
  // selection the prepared buses, as stale. Afterwards only the edits the plug-in
  // reported while applying the state stay queued. An instance made with a requested
  // bus layout is restored through a replacement instance instead. [ui thread]
  std::expected<void, Vst3HostError> apply_saved_state(const SavedPluginState& record);
  // Sets a parameter on the controller (value clamped to 0..1, not a number as 0) and
  // queues the same edit for the processor's next chunk; an edit beyond the queue's
  // room is dropped. A refused setParamNormalized queues nothing. [ui thread]
  std::expected<void, Vst3HostError> set_param_normalized(std::uint32_t id, double value);

  // A new editor view (createView "editor") with a reference to the module, which must
  // stay loaded while the view lives; nothing without an edit controller or a view.
  // [ui thread or the editor's thread]
  struct CreatedView {
    vst3::abi::ComPtr<vst3::abi::IPlugView> view;
    std::shared_ptr<SharedModule> module;
  };
  std::optional<CreatedView> create_view();

  const PluginDescriptor& descriptor() const noexcept { return descriptor_; }
  vst3::abi::IComponent* component() const noexcept { return component_.get(); }
  vst3::abi::IAudioProcessor* processor() const noexcept { return processor_.get(); }
  vst3::abi::IEditController* controller() const noexcept { return controller_.get(); }
  vst3::abi::IHostApplication* host_application() const noexcept { return host_app_.get(); }
  ComponentHandler& handler() const noexcept;
  bool controller_is_separate() const noexcept { return separate_; }
  bool connected() const noexcept { return connected_; }
  bool active() const noexcept { return active_; }
  bool processing() const noexcept { return processing_; }
  bool offline() const noexcept { return offline_; }
  double prepared_rate() const noexcept { return prepared_rate_; }
  std::uint32_t prepared_block() const noexcept { return prepared_block_; }
  std::uint32_t prepared_io_generation() const noexcept { return prepared_io_generation_; }
  const BusLayout& layout() const noexcept { return layout_; }
  HostAudioBuffers& buffers() noexcept { return buffers_; }
  const HostAudioBuffers& buffers() const noexcept { return buffers_; }
  const std::optional<EventInputSelection>& event_input_selection() const noexcept {
    return event_inputs_;
  }
  const std::vector<EventBusInfo>& event_input_infos() const noexcept { return event_input_infos_; }
  const OutputCaptureState& output_capture() const noexcept { return capture_; }
  // Why the saved state given at creation was not restored (the plug-in refused it);
  // none when it was, or when none was given.
  const std::optional<Vst3HostError>& state_notice() const noexcept { return state_notice_; }
  // Whether captures still write back the refused saved state.
  bool keeps_refused_state() const noexcept { return kept_ && kept_->kept(); }

 private:
  HostedPlugin();
  // The creation itself; `refusal` receives the error when applying `saved` failed.
  static std::expected<std::unique_ptr<HostedPlugin>, Vst3HostError> create_instance(
      std::shared_ptr<SharedModule> module, PluginDescriptor descriptor, std::string host_name,
      ProcessConfig config, Options options, std::optional<Vst3HostError>* refusal);
  // Steps of create_instance: the edit controller (the component itself, or a separate
  // object made by `factory` and connected), then the render's reserved storage.
  void attach_edit_controller(vst3::abi::IPluginFactory* factory);
  std::expected<void, Vst3HostError> reserve_render_storage();
  void release_plugin() noexcept;
  std::expected<void, Vst3HostError> prepare_stopped(double rate, std::uint32_t block);
  // The chunk renderer, the process call of one sub-block and the prepared-state check.
  std::expected<void, Vst3HostError> render_chunk(const RenderRequest& request, StereoIo& io,
                                                  std::uint64_t frames);
  std::expected<void, Vst3HostError> process_call(const ClockPosition& position,
                                                  std::uint64_t start, std::size_t frames,
                                                  const BoundBuses& buses);
  std::expected<void, Vst3HostError> check_prepared() const noexcept;
  std::expected<ClockPosition, Vst3HostError> clock_position(const ProcessClock& clock,
                                                             std::uint64_t offset,
                                                             std::uint64_t frames) const;

  // Released in the order the teardown names, after release_plugin; the module last.
  PluginDescriptor descriptor_;
  vst3::abi::ComPtr<vst3::abi::IComponent> component_;
  vst3::abi::ComPtr<vst3::abi::IAudioProcessor> processor_;
  vst3::abi::ComPtr<vst3::abi::IEditController> controller_;
  std::unique_ptr<MidiControllerMapping> midi_mapping_;
  vst3::abi::ComPtr<vst3::abi::IHostApplication> host_app_;
  vst3::abi::ComPtr<vst3::abi::IComponentHandler> handler_;
  vst3::abi::ComPtr<vst3::abi::IParameterChanges> parameter_changes_;  // 256 queues
  vst3::abi::ComPtr<vst3::abi::IEventList> event_list_;                // 256 events
  std::unique_ptr<PendingEdits> pending_edits_;                        // 4096 edits
  HostAudioBuffers buffers_;
  BusLayout layout_ = BusLayout::stereo();
  std::optional<EventInputSelection> event_inputs_;
  std::vector<EventBusInfo> event_input_infos_;
  OutputCaptureState capture_;
  // The output objects every process call gets where the capture configures none
  // (plug-ins may write output unasked, and some assert on a null list): what they
  // hold is dropped after each call. 256 queues of 32 points, 256 events.
  vst3::abi::ComPtr<vst3::abi::IParameterChanges> dropped_parameters_;
  vst3::abi::ComPtr<vst3::abi::IEventList> dropped_events_;
  std::shared_ptr<ReplacementSource> replacement_;
  std::shared_ptr<KeptState> kept_;
  std::optional<Vst3HostError> state_notice_;
  std::shared_ptr<SharedModule> module_;

  double prepared_rate_ = 0.0;
  std::uint32_t prepared_block_ = kMinBlock;
  std::uint32_t prepared_io_generation_ = 0;
  std::uint32_t automation_lane_limit_ = kAutomationLaneLimit;
  bool separate_ = false;
  bool connected_ = false;
  bool active_ = false;
  bool processing_ = false;
  bool offline_ = false;
};

}  // namespace vst3host
