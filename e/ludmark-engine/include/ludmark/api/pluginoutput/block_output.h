#pragma once
// BlockOutput: what the pitch plug-in plays on the host's audio thread. Each
// block it passes the input through, captures it, plays the published corrected
// render in sync with the host timeline, or plays a preview on the editor's own
// transport while the host is stopped; then the companion chain, a 64-frame
// crossfade at every switch, the audition tone, the output level and the meters.
// Nothing in `process` waits, allocates or frees, except that a replaced buffer
// the retire queue refuses is released on the audio thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "companion/chain.h"
#include "ludmark/api/pluginoutput/plugin_shared.h"
#include "pcm/audio_buffer.h"
#include "vst3/audio_capture.h"
#include "vst3/transport.h"

namespace ludmark {

// One host input channel; absent when the host gives no input bus.
using InputChannel = std::optional<std::span<const float>>;

// Both inputs present and at least as long as the outputs: left to left, right
// to right. Only a usable left: left to both. Otherwise both outputs zeroed.
// Inputs may alias the outputs. [audio thread]
void copy_input_to_output(InputChannel left, InputChannel right, std::span<float> out_left,
                          std::span<float> out_right) noexcept;

// Plays `buffer` from `start` seconds at `speed` (0.25..2.5) into both outputs
// at `output_rate` Hz: a plain copy when aligned at speed 1, else Catmull-Rom
// interpolation; silence past the end and for unusable layouts. Mono feeds both
// outputs, otherwise channels 0 and 1. [audio thread]
void read_buffer_block(const pcm::AudioBuffer& buffer, double start, std::uint32_t output_rate,
                       double speed, std::span<float> out_left,
                       std::span<float> out_right) noexcept;

// Seconds of `buffer`: frames / max(rate, 8000). [any thread]
double buffer_duration(const pcm::AudioBuffer& buffer) noexcept;

class BlockOutput {
 public:
  static constexpr std::uint32_t kCrossfadeFrames = 64;

  // Prepares the companion chain for two channels at `rate`. Allocates.
  // [any thread] but the audio thread
  BlockOutput(std::uint32_t rate, std::shared_ptr<CommandQueue> commands,
              std::shared_ptr<RenderHandoff> handoff, std::shared_ptr<RetireQueue> retire);

  // Renders one block of min(out_left.size(), out_right.size()) frames into the
  // outputs (which may alias the inputs) and returns the position in seconds.
  // `host_sample_position` is the host's project time in samples when given.
  // [audio thread]
  double process(PluginShared& shared, vst3::AudioCapture& capture, InputChannel in_left,
                 InputChannel in_right, std::span<float> out_left, std::span<float> out_right,
                 const vst3::TransportSnapshot& transport,
                 std::optional<std::int64_t> host_sample_position) noexcept;

  // Rebuilds the companion chain at a new host rate. The block never does this
  // itself (the rebuild allocates); until it is called the chain keeps the rate
  // it was prepared for. [not audio thread; the caller holds the audio state]
  void set_sample_rate(std::uint32_t rate) noexcept;

  // Processing switched off: playback stopped at speed 1, the audition ended,
  // the host-sync anchor and the fades cleared, the companion chain reset. The
  // position and the buffers stay. [not audio thread; the caller holds the
  // audio state]
  void reset_playback() noexcept;

  // Nothing is left to play: both buffers let go, the preview and the host-synced
  // playback ended, with the fade a Stop command makes. Unlike that command it
  // acts at once, so a render published after it is never dropped by it.
  // [not audio thread; the caller holds the audio state]
  void drop_playback() noexcept;

  // Seconds of the corrected buffer, else of the original, else 0. [audio thread]
  double active_duration() const noexcept;
  double position() const noexcept { return position_; }
  double sync_rate() const noexcept { return sync_rate_; }
  bool preview_playing() const noexcept { return preview_playing_; }
  float chain_rate() const noexcept { return chain_.sample_rate(); }
  const SharedBuffer& original() const noexcept { return original_; }
  const SharedBuffer& corrected() const noexcept { return corrected_; }

 private:
  void pick_up() noexcept;
  void apply_command(const PlaybackCommand& command, PluginShared& shared, std::uint32_t rate,
                     bool host_playing) noexcept;
  void play_host_synced(PluginShared& shared, bool capturing, InputChannel in_left,
                        InputChannel in_right, std::span<float> out_left,
                        std::span<float> out_right, const vst3::TransportSnapshot& t,
                        std::optional<std::int64_t> host_sample_position, std::uint32_t rate,
                        double origin, double reference_tempo) noexcept;
  void play_preview(PluginShared& shared, InputChannel in_left, InputChannel in_right,
                    std::span<float> out_left, std::span<float> out_right,
                    const vst3::TransportSnapshot& t, std::uint32_t rate, double origin,
                    double reference_tempo) noexcept;
  void run_chain(const PluginShared& shared, bool capturing, std::span<float> out_left,
                 std::span<float> out_right) noexcept;
  void apply_crossfade(std::span<float> out_left, std::span<float> out_right) noexcept;
  void mix_audition(std::span<float> out_left, std::span<float> out_right,
                    std::uint32_t rate) noexcept;
  void retire(SharedBuffer& buffer) noexcept;
  void set_preview(PluginShared& shared, bool playing) noexcept;
  void start_crossfade() noexcept;

  // Loop region as last received.
  bool loop_set_ = false;
  double loop_start_ = 0.0;
  double loop_end_ = 0.0;
  // Where the next host-synced block should start.
  bool expected_valid_ = false;
  double expected_position_ = 0.0;
  // Musical position (beats) seen in an earlier block.
  bool last_musical_valid_ = false;
  double last_musical_ = 0.0;
  // Host sample position and length of the previous host-synced block.
  bool anchor_valid_ = false;
  std::int64_t anchor_position_ = 0;
  std::uint64_t anchor_length_ = 0;

  companion::CompanionChain chain_;
  std::optional<std::size_t> chain_preset_;
  bool chain_active_ = false;

  float held_left_ = 0.0f;
  float held_right_ = 0.0f;
  std::uint32_t crossfade_remaining_ = 0;
  float last_left_ = 0.0f;
  float last_right_ = 0.0f;

  std::uint64_t tone_remaining_ = 0;
  std::uint64_t tone_total_ = 0;
  float tone_frequency_ = 0.0f;  // Hz
  float tone_phase_ = 0.0f;      // radians

  std::shared_ptr<CommandQueue> commands_;
  std::shared_ptr<RenderHandoff> handoff_;
  std::shared_ptr<RetireQueue> retire_;

  SharedBuffer original_;
  SharedBuffer corrected_;
  double position_ = 0.0;  // seconds
  double sync_rate_ = 1.0;
  bool preview_playing_ = false;
  bool host_sync_active_ = false;
  bool corrected_chosen_ = false;
};

}  // namespace ludmark
