/*
 * Shares a pitch setting between threads, optionally tied to a playback speed whose own pitch
 * shift has to be cancelled. Pitch and speed travel in one atomic 64-bit word, so a reader can't
 * pair the pitch of one store with the speed of another. A NaN speed marks a plain pitch, which
 * loads return without compensation.
 */
#include "playback/pitch_cell.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace playback {

namespace {

// Pitch takes the low 32 bits and speed the high 32; pitch_of and speed_of rely on this.
std::uint64_t pack(float pitch, float speed) {
  return std::uint64_t{std::bit_cast<std::uint32_t>(pitch)} |
         std::uint64_t{std::bit_cast<std::uint32_t>(speed)} << 32;
}
float pitch_of(std::uint64_t bits) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(bits));
}
float speed_of(std::uint64_t bits) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(bits >> 32));
}

}  // namespace

float compensated_pitch(float pitch, double speed) noexcept {
  float compensation = 0.0f;
  if (std::isfinite(speed)) {
    // Clamped in double precision, the logarithm taken in single precision.
    const float s = static_cast<float>(std::clamp(speed, 0.25, 2.0));
    // Doubling the speed raises pitch by 12 semitones, so pitch 0 at speed 2 becomes -12 and at
    // speed 0.5 becomes +12.
    compensation = 12.0f * std::log2(s);
  }
  const float p = std::isfinite(pitch) ? pitch : 0.0f;
  return std::clamp(p - compensation, -24.0f, 24.0f);
}

float PitchCell::load() const noexcept {
  const std::uint64_t bits = bits_.load(std::memory_order_relaxed);
  const float speed = speed_of(bits);
  return std::isnan(speed) ? pitch_of(bits) : compensated_pitch(pitch_of(bits), speed);
}

PitchCell::Stored PitchCell::load_stored() const noexcept {
  const std::uint64_t bits = bits_.load(std::memory_order_relaxed);
  return Stored{.pitch = pitch_of(bits), .for_speed = !std::isnan(speed_of(bits))};
}

// The stored speed only tells which kind of pitch this is; the compensation uses the caller's
// speed.
float PitchCell::load_at_speed(double speed) const noexcept {
  const std::uint64_t bits = bits_.load(std::memory_order_relaxed);
  return std::isnan(speed_of(bits)) ? pitch_of(bits) : compensated_pitch(pitch_of(bits), speed);
}

void PitchCell::store(float semitones) noexcept {
  bits_.store(pack(semitones, std::numeric_limits<float>::quiet_NaN()), std::memory_order_relaxed);
}

void PitchCell::store_for_speed(float pitch, double speed) noexcept {
  // A speed that is not finite compensates nothing, as compensated_pitch has it.
  const float kept = std::isfinite(speed) ? static_cast<float>(std::clamp(speed, 0.25, 2.0)) : 1.0f;
  bits_.store(pack(pitch, kept), std::memory_order_relaxed);
}

void store_compensated_pitch(PitchCell& cell, float pitch, double speed) noexcept {
  cell.store_for_speed(pitch, speed);
}

}  // namespace playback
