#pragma once
// HostedPlugin: one live instance of a VST3 class from a loaded module, with the host
// objects it talks back to, its bus layout, its host-owned audio buffers and the rate
// and block it is prepared for. Created, initialised, connected and prepared in one
// fixed order; torn down in the reverse order, the module reference last.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "vst3/abi/audio_processor.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/component.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/host_application.h"
#include "vst3host/bus_layout.h"
#include "vst3host/host_buffers.h"
#include "vst3host/host_error.h"
#include "vst3host/module_registry.h"
#include "vst3host/plugin_descriptor.h"
#include "vst3host/plugin_state.h"

namespace vst3host {

class ComponentHandler;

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

class HostedPlugin {
 public:
  // Everything a full creation takes; every member is consumed.
  struct Options {
    BusLayout layout = BusLayout::stereo();
    OutputCaptureConfig output_capture;
    std::optional<EventInputSelection> event_inputs;
    std::optional<PluginStateBytes> saved_state;
  };

  // Creates, initialises, connects, optionally restores and prepares an instance of
  // the descriptor's class. On failure everything created so far is torn down.
  // [ui thread]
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
  ~HostedPlugin();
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

  // The instance's state (strict; the controller's only when it is a separate object).
  // [ui thread]
  std::expected<SavedPluginState, Vst3HostError> capture_state();
  // Applies decoded state with the instance's controller. [ui thread]
  std::expected<void, Vst3HostError> apply_state(const PluginStateBytes& state);
  // The shared record others capture this instance's state through, made on first use.
  // [ui thread]
  std::shared_ptr<ReplacementSource> replacement_source();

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

 private:
  HostedPlugin() = default;
  void release_plugin() noexcept;
  std::expected<void, Vst3HostError> prepare_stopped(double rate, std::uint32_t block);

  // Released in the order the teardown names, after release_plugin; the module last.
  PluginDescriptor descriptor_;
  vst3::abi::ComPtr<vst3::abi::IComponent> component_;
  vst3::abi::ComPtr<vst3::abi::IAudioProcessor> processor_;
  vst3::abi::ComPtr<vst3::abi::IEditController> controller_;
  vst3::abi::ComPtr<vst3::abi::IHostApplication> host_app_;
  vst3::abi::ComPtr<vst3::abi::IComponentHandler> handler_;
  HostAudioBuffers buffers_;
  BusLayout layout_ = BusLayout::stereo();
  std::optional<EventInputSelection> event_inputs_;
  std::vector<EventBusInfo> event_input_infos_;
  OutputCaptureState capture_;
  std::shared_ptr<ReplacementSource> replacement_;
  std::shared_ptr<SharedModule> module_;

  double prepared_rate_ = 0.0;
  std::uint32_t prepared_block_ = kMinBlock;
  std::uint32_t prepared_io_generation_ = 0;
  bool separate_ = false;
  bool connected_ = false;
  bool active_ = false;
  bool processing_ = false;
  bool offline_ = false;
};

}  // namespace vst3host
