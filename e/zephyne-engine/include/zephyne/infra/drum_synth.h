#pragma once
// The built-in drum kit: each piece is a fixed recipe of sines with falling pitch,
// filtered white noise and exponential envelopes, shaped by velocity, articulation
// and a stereo position. Renders one hit into an interleaved stereo buffer, and the
// normalised one-hit samples the preview voices play. Deterministic: the noise is
// seeded from the hit's id and time. Allocates only in `audition_hit`. [worker]

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "onset/drum_score.h"
#include "pcm/audio_buffer.h"

namespace zephyne {

enum class DrumSynthError : std::uint8_t { zero_sample_rate, buffer_size_mismatch };
// "sample rate must be greater than zero", "buffer must hold two samples per frame"
std::string_view error_text(DrumSynthError error) noexcept;

// How long a hit rings, ms: the piece's minimum ring or its duration (at most 2800),
// whichever is longer; a choke at most 130.
std::uint64_t hit_length_ms(const onset::DrumScoreEvent& event) noexcept;

// (velocity / 127)^0.75 x articulation gain x 0.74, velocity taken as 1..127.
float hit_gain(const onset::DrumScoreEvent& event) noexcept;

struct PanGains {
  float left = 0.0f;
  float right = 0.0f;
};
// Equal-power gains of the piece's stereo position.
PanGains pan_gains(onset::DrumPiece piece) noexcept;

// 32-bit FNV-1a of the id's bytes, continued over the time's 8 little-endian bytes,
// XOR the hit's General MIDI key; 2654435769 in place of 0. Never 0, which would
// stall the xorshift noise.
std::uint32_t noise_seed(const onset::DrumScoreEvent& event) noexcept;

// Adds the hit into `buffer` (frames x 2 values, left then right) from its time on,
// at most `max_length_ms` long, cut at the buffer's end and faded over its last
// 18 ms (a third when shorter). [worker]
std::expected<void, DrumSynthError> render_drum_hit(const onset::DrumScoreEvent& event,
                                                    std::uint64_t max_length_ms,
                                                    std::uint32_t sample_rate, std::uint64_t frames,
                                                    std::span<float> buffer);

// One hit of `piece` as a stereo interleaved buffer (rate 0 renders at 44100 Hz),
// at most 1200 ms and at least 256 frames long, with its peak limited to 0.94.
// [worker, allocates]
pcm::AudioBuffer audition_hit(onset::DrumPiece piece, onset::Articulation articulation,
                              std::uint8_t velocity, std::uint32_t sample_rate);

// Scales the samples down to a peak of 0.94 when they exceed it (NaN samples are not
// counted); returns the factor applied, 1 when none.
float limit_audition_peak(std::span<float> samples) noexcept;

}  // namespace zephyne
