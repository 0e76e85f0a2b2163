#pragma once
// The sample player's cursor engine: one read position over a region of a prepared
// sample, launched by gate and trigger edges, running once, looping forward with a
// crossfade over the loop seam, or bouncing between the region's ends. Every control
// is clamped; stepping never allocates and never fails.

#include <cstdint>
#include <memory>

#include "synth/grain_cloud.h"
#include "synth/prepared_sample.h"

namespace synth {

enum class PlaybackMode : std::uint8_t { OneShot = 0, ForwardLoop = 1, PingPong = 2 };

struct SamplePlaybackControls {
  float region_start = 0.0f;  // fractions of the sample
  float region_end = 1.0f;
  float note_start = 0.0f;     // fraction of the region where a launch begins
  float loop_overlap = 0.0f;   // ms of crossfade over the forward loop's seam
  float overlap_shape = 1.0f;  // 0 linear .. 1 raised cosine
  std::uint8_t mode = 0;       // 0 one shot, 1 forward loop, 2 (and above) ping pong
  bool restart_on_note = true;
  bool frozen = false;
};

struct PlaybackStep {
  double cursor = 0.0;  // source frames, before this frame's advance
  float left = 0.0f;
  float right = 0.0f;
  bool finished = false;  // as it stood before the advance
};

class SamplePlayback {
 public:
  // [worker] Region 0 .. the sample's frame count, cursor 0, one shot, every
  // flag clear. The speed scale is the sample's rate over the clamped engine rate.
  SamplePlayback(std::shared_ptr<const PreparedLevels> levels, double engine_rate);

  // [audio thread] speed: pitch ratio x playback speed; displacement: read offset in
  // region spans.
  PlaybackStep step(const SamplePlaybackControls& controls, double speed, float displacement,
                    bool gate, bool trigger) noexcept;

  // The voice asks for a launch on the next step when it begins a note without a gate
  // cable. [audio thread]
  void set_pending_start() noexcept { pending_start_ = true; }
  // [audio thread] Back to its state as built: the whole sample, cursor 0, one shot,
  // nothing started, pending or remembered of the last edges.
  void reset() noexcept;

  std::uint64_t region_start() const noexcept { return s_; }
  std::uint64_t region_end() const noexcept { return e_; }
  std::uint64_t frames() const noexcept { return frames_; }
  double cursor() const noexcept { return cursor_; }
  double travel() const noexcept { return travel_; }
  double speed_scale() const noexcept { return speed_scale_; }
  bool started() const noexcept { return started_; }
  bool finished() const noexcept { return finished_; }

 private:
  // The steps of `step`, in their order. [audio thread]
  void follow_edges_and_region(const SamplePlaybackControls& controls, const SampleRegion& region,
                               std::uint8_t mode, double r, bool gate, bool trigger) noexcept;
  void advance(std::uint8_t mode, double r, double s, double e, double y) noexcept;

  std::shared_ptr<const PreparedLevels> levels_;
  std::uint64_t frames_ = 1;
  double sample_rate_ = 48000.0;
  std::uint64_t s_ = 0;
  std::uint64_t e_ = 1;
  double speed_scale_ = 1.0;
  double cursor_ = 0.0;
  double travel_ = 0.0;
  std::uint8_t mode_ = 0;
  bool started_ = false;
  bool finished_ = false;
  bool pending_start_ = false;
  bool previous_gate_ = false;
  bool previous_trigger_ = false;
};

}  // namespace synth
