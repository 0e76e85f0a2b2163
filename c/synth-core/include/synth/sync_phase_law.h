#pragma once
// The phase law of a sync oscillator: a leading phase (the clock) and a following
// phase (the audible one), both double-double. Each output step advances both, decides
// whether and where within the step the follower is synchronised, applies the sync
// mode and reports the follower's motion as one or two straight segments, so that the
// waveform law can integrate each segment band-limited. Positions are in turns.

#include <cstdint>

#include "synth/compensated_phase.h"

namespace synth {

enum class SyncMode : std::uint8_t { Free = 0, Hard = 1, Reverse = 2, Soft = 3 };

struct SyncPhaseState {
  CompensatedPhase leading = CompensatedPhase::at_sample_rate(48000.0);
  CompensatedPhase following = CompensatedPhase::at_sample_rate(48000.0);
  float sample_rate = 48000.0f;
  std::int8_t direction = 1;  // -1: the follower runs backwards
};

struct SyncSettings {
  double reset_phase = 0.0;  // turns; non-finite counts as 0
  double soft_amount = 1.0;  // non-finite counts as 1, clamped to [0, 1]
  SyncMode mode = SyncMode::Free;
};

enum class SyncTrigger : std::uint64_t { None = 0, External = 1, LeadingWrap = 2 };

struct SyncStepInput {
  SyncTrigger trigger = SyncTrigger::LeadingWrap;
  double trigger_fraction = 0.0;  // of the step, for an external trigger
  double leading_hz = 440.0;      // non-finite counts as 440
  double following_hz = 440.0;
};

// The step's clock as an oscillator node with an external sync input sets it: a cabled
// input replaces the leading oscillator's wraps, so a cabled input without an edge gives
// no event at all; `fraction` places a cabled edge within the step.
inline void select_sync_trigger(SyncStepInput& step, bool external_connected,
                                bool external_edge, double fraction) noexcept {
  if (!external_connected) {
    step.trigger = SyncTrigger::LeadingWrap;
  } else if (external_edge) {
    step.trigger = SyncTrigger::External;
    step.trigger_fraction = fraction;
  } else {
    step.trigger = SyncTrigger::None;
  }
}

// One straight piece of the follower's motion over [start, end] of the step.
struct SyncSegment {
  double start = 0.0;
  double end = 0.0;
  double start_position = 0.0;  // turns
  double increment = 0.0;       // turns per sample, signed by the direction
};

struct SyncStepReport {
  std::uint64_t leading_wrapped = 0;
  double wrap_fraction = 0.0;      // meaningful when wrapped
  std::int8_t wrap_direction = 0;  // +1 upward, -1 downward; meaningful when wrapped
  std::uint64_t synchronised = 0;
  double sync_fraction = 0.0;         // 0 when not synchronised
  double position_before_sync = 0.0;  // meaningful when synchronised
  double position_after_sync = 0.0;   // 0 when not synchronised
  std::int8_t direction_before = 1;
  std::int8_t direction_after = 1;
  double leading_before = 0.0;
  double leading_after = 0.0;
  double following_before = 0.0;
  double following_after = 0.0;
  SyncSegment first;
  SyncSegment second;
  std::uint64_t segment_count = 1;
  std::int8_t final_direction = 1;
};

// The soft pull: d is the shortest signed distance from `position` to `target` in
// [-0.5, 0.5], x = position + amount x d (0 if not finite), and the new position is x
// wrapped into [0, 1).
struct SoftSyncPull {
  double distance = 0.0;
  double pulled = 0.0;
  double position = 0.0;
};
SoftSyncPull soft_sync_pull(double position, double target, double amount) noexcept;

struct SyncPhaseLaw {
  // [audio thread] Advances the state by one output step. A negative or NaN sample rate
  // is a broken state and aborts.
  static SyncStepReport step(SyncPhaseState& state, const SyncSettings& settings,
                             const SyncStepInput& input) noexcept;
};

}  // namespace synth
