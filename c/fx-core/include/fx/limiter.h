#pragma once
// The stereo peak limiter of the effects library: instant attack to the ceiling,
// optional hold (lookahead length), program-dependent release.

namespace fx {

struct Limiter {
  float sample_rate = 48000.0f;
  float ceiling = 1.0f;            // linear
  float release = 0.0f;            // coefficient
  float slow_release = 0.0f;       // coefficient at six times the release
  float hold_length = 0.0f;        // samples
  float program = 0.0f;            // 0..1
  float envelope_coefficient = 0.0f;
  float envelope = 0.0f;
  float hold_counter = 0.0f;
  float gain = 1.0f;

  // A limiter at `sample_rate` with ceiling 1, gain 1, 120 ms envelope coefficient,
  // not yet configured.
  static Limiter at_rate(float sample_rate) noexcept;

  // Ceiling dB (-18..0), release ms (5..1000), lookahead ms (0..100), program % (0..100);
  // non-finite values take -0.445528 dB, 60 ms, 0 ms, 0 %. [any thread owning the limiter]
  void configure(float ceiling_db, float release_ms, float lookahead_ms, float program_percent) noexcept;

  // [audio thread]
  void process(float& left, float& right) noexcept;
  void reset() noexcept;
};

}  // namespace fx
