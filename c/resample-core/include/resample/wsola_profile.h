#pragma once
// WsolaProfile: the WSOLA constants for one sample rate, and the attack analysis
// of a source (`WsolaProfile::prepare`) that the stretch plan splits around.
// Immutable values: share them freely between worker threads.

#include <cstdint>
#include <vector>

#include "pcm/audio_buffer.h"
#include "resample/stretch_cancel.h"
#include "resample/stretch_error.h"

namespace resample {

// The frames where attacks (note onsets) start, with the length and rate of the
// signal they were found in.
struct AttackList {
  std::vector<std::uint64_t> attacks;  // strictly ascending frames
  std::uint64_t frames = 0;            // length of the signal in frames
  std::uint32_t sample_rate = 0;       // Hz

  friend bool operator==(const AttackList&, const AttackList&) = default;
};

struct WsolaProfile {
  std::vector<float> window;        // smoothstep crossfade (3 - 2x)·x², window_len values
  std::uint64_t window_len = 0;     // N: grain hop and crossfade length, 12 ms in frames
  std::uint64_t search_radius = 0;  // R: how far a grain may move, 9 ms in frames
  std::uint64_t search_stride = 0;  // S: step of the coarse search, max(1, rate/12000)
  std::uint64_t transient_len = 0;  // T: 5 ms; edge fades and the attack guard
  std::uint32_t rate = 0;           // Hz

  // SampleRate unless 8000 <= rate <= 192000. [any thread]
  static StretchResult<WsolaProfile> create(std::uint32_t rate);

  // Attack scan of a whole source (1 ms blocks, the law of AttackDetector). Fails
  // with Cancelled (polled first and every 32 blocks) or SourceFormat (buffer at
  // another rate, not mono/stereo, or not finite). [worker]
  StretchResult<AttackList> prepare(const pcm::AudioBuffer& buffer,
                                    StretchCancel cancel = {}) const;

  std::uint64_t pre_roll() const noexcept { return transient_len / 5; }   // attack guard before
  std::uint64_t post_roll() const noexcept { return 2 * transient_len; }  // attack guard after
  // Attack blocks: max(1, rate/1000) frames.
  std::uint64_t attack_block() const noexcept { return rate / 1000 == 0 ? 1 : rate / 1000; }
};

// Smoothstep (3 - 2u)·u² in f32 with u = k / e; the gain curve of every fade.
float smoothstep_ratio(std::uint64_t k, std::uint64_t e) noexcept;

}  // namespace resample
