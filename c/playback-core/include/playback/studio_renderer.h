#pragma once
// StudioRenderer: turns the current track sources into one stereo block per
// call on the audio thread. It owns the transport (position in source frames,
// speed, loop, skip range, end behaviour, seeks), reads every track at the
// fractional play position, ramps per-track and master gains, runs the
// per-track channel stages and finishes with the master processor or a hard
// clip. Control records arrive through command slots; the playhead carries the
// position back.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fx/dynamics_stage.h"
#include "playback/channel_stage.h"
#include "playback/live_track.h"
#include "playback/mix_snapshot.h"
#include "playback/shared_playhead.h"
#include "playback/silence_gates.h"
#include "playback/studio.h"
#include "playback/track_source.h"
#include "sync/command_slot.h"

namespace playback {

inline constexpr std::size_t kMaxStagedTracks = 64;

// The producer ends the control side keeps.
struct RendererControls {
  std::shared_ptr<channel::CommandSlot<MixSnapshot>> snapshot;
  std::shared_ptr<channel::CommandSlot<fx::DynamicsStageSettings>> master;
  std::vector<std::shared_ptr<channel::CommandSlot<ChannelStageSettings>>> stages;
  std::shared_ptr<SharedPlayhead> playhead;
  std::uint32_t rate = 0;
};

class StudioRenderer {
 public:
  using Clock = SharedPlayhead::Clock;

  struct Built {
    std::unique_ptr<StudioRenderer> renderer;
    RendererControls controls;
    std::uint64_t start = 0;  // the start position actually used
  };

  // [ui thread]
  static Built create(std::uint32_t rate, std::vector<TrackSource> tracks,
                      const MixSnapshot& snapshot, std::uint64_t start);

  // Renders min(left.size(), right.size()) frames; samples beyond are untouched. [audio thread]
  void render_studio_block(std::span<float> left, std::span<float> right) noexcept;

  // Owner operations between blocks (never during one). [audio thread, or before it starts]
  void attach_master_processor(std::unique_ptr<fx::DynamicsStage> processor) noexcept;
  std::unique_ptr<fx::DynamicsStage> detach_master_processor() noexcept;
  void attach_live_track(std::unique_ptr<LiveTrack> live) noexcept;
  // With a studio the frames go through its chunked road (inserts, strips, master
  // bus, master tap, meters); its track count must equal the renderer's.
  void attach_studio(std::unique_ptr<Studio> studio) noexcept;
  std::unique_ptr<Studio> detach_studio() noexcept;
  void set_block_time(Clock::time_point instant) noexcept { block_time_ = instant; }
  void set_jump_gains(bool jump) noexcept { mix_.jump_gains = jump; }
  // Exchanges track j's silence-range table (cleared memory).
  void swap_silence_ranges(std::size_t track,
                           std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges) noexcept;

  double position() const noexcept { return position_; }
  std::uint64_t length() const noexcept { return length_; }
  bool ended() const noexcept { return ended_; }
  const MixState& mix() const noexcept { return mix_; }
  const std::vector<std::optional<ChannelStage>>& stages() const noexcept { return stages_; }
  const SharedPlayhead& playhead() const noexcept { return *playhead_; }
  // Per track, the largest |gain x sample| of the last block on the plain road (the
  // studio road meters through its meter ring instead); 0 for a silent, gated or
  // stopped track. One entry per track of the renderer's creation. [audio thread, or
  // the owner between blocks]
  std::span<const float> track_peaks() const noexcept { return track_peaks_; }

  // Edge-fade gain at the current position (loop edges or the StopAt frame).
  double edge_fade_gain() const noexcept;

 private:
  StudioRenderer() = default;

  enum class FrameStep { Play, Silent, WaitForData };

  // A live page that is late never cuts the sound off: the frames of the block
  // before the missing one fade out, and the sound fades back in once the page is
  // there (each over `frames`, 2 ms).
  struct DataWaitFade {
    std::uint32_t frames = 1;
    std::uint32_t resume_left = 0;  // frames of the fade-in still to play
    // The gain of the next frame played (1 outside a fade-in). [audio thread]
    float next_gain() noexcept;
    // Fades out the `played` frames before a missing one (the nearest first) through
    // scale(back, gain), back = 1 for the frame just before it, and arms the fade-in.
    // [audio thread]
    template <class Scale>
    void fade_out(std::size_t played, Scale&& scale) noexcept;
  };
  // Loop wrap, skip exit and end rule for one frame.
  FrameStep transport_step() noexcept;
  double read_position() const noexcept;
  bool live_data_missing() const noexcept;
  // Reads, gates, crossfades and stages every track at read position p; sink(j, s, gated).
  template <class Sink>
  void for_each_track_frame(double p, Sink&& sink) noexcept;
  void plain_road(std::span<float> left, std::span<float> right) noexcept;
  void studio_road(std::span<float> left, std::span<float> right) noexcept;
  // Processes one chunk starting at `first`; returns its final length (at least 1).
  std::size_t studio_chunk(Studio& studio, std::span<float> left, std::span<float> right,
                           std::size_t first) noexcept;
  void install_source_set(SourceSet& set) noexcept;
  double reported_position() const noexcept;
  bool studio_tail_pending() const noexcept;
  void loop_wrap() noexcept;
  bool skip_exit() noexcept;  // false when the jump lands on a loop start inside the skip
  double end_frame() const noexcept;
  double loop_end() const noexcept;
  bool loop_usable() const noexcept;
  bool skip_active() const noexcept;
  void compute_length() noexcept;
  void reset_dynamics() noexcept;

  MixState mix_;
  std::vector<TrackSource> tracks_;
  std::vector<std::optional<ChannelStage>> stages_;
  std::vector<channel::PendingSender<ChannelStageSettings>> stage_senders_;
  std::vector<SilenceGates> gates_;
  std::vector<float> track_peaks_;  // reserved at creation
  std::unique_ptr<fx::DynamicsStage> master_processor_;
  std::unique_ptr<LiveTrack> live_;
  std::unique_ptr<Studio> studio_;
  std::optional<Clock::time_point> block_time_;
  std::optional<channel::PendingSender<MixSnapshot>> snapshot_sender_;
  std::optional<channel::PendingSender<fx::DynamicsStageSettings>> master_sender_;
  std::shared_ptr<SharedPlayhead> playhead_;
  DataWaitFade data_wait_;
  double position_ = 0.0;
  std::uint64_t length_ = 0;
  std::uint32_t rate_hz_ = 0;
  bool ended_ = false;
};

}  // namespace playback
