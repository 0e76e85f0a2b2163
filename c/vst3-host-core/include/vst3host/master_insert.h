#pragma once
// The master insert: the suite's mix-bus plug-in on the standalone program's master
// bus. Only the mix-bus class from "plugins/Nattle.vst3" beside the program is
// accepted. MasterInsertSlot is what the session engine keeps of the running insert
// (handle, latency, bypass, active preset and the state text the session saves);
// MasterInsertProcessor is what the renderer runs on every master block, keeping the
// whole bus delayed by exactly the plug-in's latency whether or not it processed.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "playback/insert_processor.h"
#include "vst3host/host_error.h"
#include "vst3host/hosted_plugin.h"
#include "vst3host/plugin_descriptor.h"
#include "vst3host/shared_plugin.h"

namespace vst3host {

// The bundle's name (its file is "<name>.vst3" in the "plugins" folder beside the
// program, and the name is the one the errors show), its product id, and the host name
// the plug-in is given.
inline constexpr std::string_view kMasterBundleName = "Nattle";
inline constexpr std::string_view kMasterProductId = "nattle";
inline constexpr std::string_view kMasterHostName = "Tamblin";
// The mix-bus plug-in's Bypass parameter; on at a normalized value of 0.5 or more.
inline constexpr std::uint32_t kMasterBypassParameter = 38;
// Longest state text (base64 of 16,388 bytes): a 32-bit little-endian count, then 1 to
// 16,384 payload bytes.
inline constexpr std::size_t kMaxMasterStateText = 21852;
inline constexpr std::size_t kMaxMasterPayload = 16384;
// Largest latency the master bus compensates, in frames.
inline constexpr std::uint32_t kMaxMasterLatency = 131072;
// Frames the processor hands the plug-in at a time: its scratch and the plug-in's
// maximum block.
inline constexpr std::size_t kMasterChunkFrames = 4096;

// The class id text of the mix-bus class (32 lower-case hexadecimal digits).
std::string master_class_uid();

// An effect (sub-categories naming "fx", or not naming "instrument", in any ASCII case)
// with the mix-bus class id, from a bundle of product "nattle" or of no product.
// [any thread]
bool is_master_insert_class(const PluginDescriptor& descriptor);

struct MasterInsert {
  std::unique_ptr<HostedPlugin> plugin;
  std::uint32_t latency = 0;  // frames
};

// Checks the saved state text, finds the bundle beside the program, opens the mix-bus
// class in it, restores the state strictly and prepares it. [ui thread, or the worker
// for an offline export]
std::expected<MasterInsert, Vst3HostError> open_master_insert(
    std::string_view host_name, ProcessConfig config, const std::optional<std::string>& saved_text);

class MasterInsertProcessor;
class EmbeddedEditor;
using RepaintCallback = std::function<void()>;

class MasterInsertSlot {
 public:
  // Opens the insert at `sample_rate` (blocks of 4096 frames, real time) from the saved
  // text and captures its state. [ui thread]
  static std::expected<MasterInsertSlot, Vst3HostError> load(
      std::uint32_t sample_rate, const std::optional<std::string>& saved_text);

  // Captures the state again after the plug-in's parameters moved to `generation`:
  // true when the state text changed (bypass and active preset are then read again).
  // A failure leaves the slot as it was. [ui thread]
  std::expected<bool, Vst3HostError> refresh(std::uint32_t generation);
  // Sets the Bypass parameter and refreshes. [ui thread]
  std::expected<void, Vst3HostError> set_bypass(bool on);
  // A processor for the renderer, sharing the slot's instance. [ui thread: allocates]
  std::unique_ptr<MasterInsertProcessor> processor() const;

  // The handler's parameter-values generation now; the engine refreshes when it
  // differs from parameter_generation(). [any thread]
  std::uint32_t current_parameter_generation() const noexcept;

  const std::optional<std::uint32_t>& active_preset() const noexcept { return active_preset_; }
  const ReplacementPlan& plan() const noexcept { return plan_; }
  const SharedPlugin& plugin() const noexcept { return plugin_; }
  SharedPlugin& plugin() noexcept { return plugin_; }
  const std::string& state_text() const noexcept { return state_text_; }
  std::uint32_t latency() const noexcept { return latency_; }
  std::uint32_t parameter_generation() const noexcept { return parameter_generation_; }
  std::uint32_t sample_rate() const noexcept { return sample_rate_; }
  bool bypass() const noexcept { return bypass_; }

  // The insert's in-app editor (none while closed). [ui thread]
  const std::shared_ptr<EmbeddedEditor>& editor() const noexcept { return editor_; }
  // Takes the editor out, shuts it down and drops the slot's reference. [ui thread]
  void close_editor() noexcept;

 private:
  friend std::expected<void, Vst3HostError> open_master_editor(MasterInsertSlot& slot, float scale,
                                                               RepaintCallback repaint);
  friend std::expected<MasterInsertSlot, Vst3HostError> load_master_insert_slot(
      MasterInsert opened, std::uint32_t sample_rate);
  MasterInsertSlot(SharedPlugin plugin, ReplacementPlan plan) noexcept;

  std::optional<std::uint32_t> active_preset_;
  ReplacementPlan plan_;
  SharedPlugin plugin_;
  std::string state_text_;
  std::uint32_t latency_ = 0;
  std::uint32_t parameter_generation_ = 0;
  std::uint32_t sample_rate_ = 0;
  bool bypass_ = false;
  std::shared_ptr<EmbeddedEditor> editor_;
};

// The renderer's master insert. Everything it uses while processing is allocated when
// it is built; it never waits for the instance.
class MasterInsertProcessor final : public playback::InsertProcessor {
 public:
  // A ring of `latency` silent stereo frames and a scratch of 4096. [ui thread]
  MasterInsertProcessor(SharedPlugin plugin, std::uint32_t latency);

  std::uint64_t latency() const noexcept override { return latency_; }
  // Processes min(left, right) frames in chunks of up to 4096 through the plug-in,
  // fully wet and without a transport; whatever the plug-in did not deliver (skipped,
  // busy, failed, or its pre-roll after such a gap) is the input delayed by the
  // latency. [audio thread]
  void process(std::span<float> left, std::span<float> right,
               playback::InsertTransport transport) noexcept override;
  // Flushes the plug-in (when its lock is free) and silences the ring. [audio thread]
  void reset() noexcept override;

 private:
  void process_chunk(std::span<float> left, std::span<float> right) noexcept;

  SharedPlugin plugin_;
  std::uint32_t latency_;
  std::vector<float> ring_left_, ring_right_;        // latency_ frames
  std::size_t position_ = 0;                         // next ring frame
  std::vector<float> scratch_left_, scratch_right_;  // kMasterChunkFrames
  std::uint64_t replace_ = 0;                        // frames still to take from the delayed input
};

}  // namespace vst3host
