/*
 * Small shared rules for node inputs: limits for rates, counts and mode bytes, edge detection,
 * cached gain and pitch factors, phase wrapping and parameter order. The pieces are independent of
 * one another. The edge detectors and caches keep state between calls, so each signal needs its
 * own instance.
 */
#include <algorithm>
#include <bit>
#include <cmath>

#include "synth/node_conventions.h"

namespace synth {
namespace {

// Brings a phase into 0 up to but not including 1; -2.25 becomes 0.75. Phases less than one period
// outside avoid fmod. NaN and infinity come out as NaN.
template <typename T>
T wrap(T p) noexcept {
  if (p >= T(0) && p < T(1)) return p;
  if (p >= T(1) && p < T(2)) {
    p -= T(1);
  } else if (p > T(-1) && p < T(0)) {
    p += T(1);
  } else {
    p = std::fmod(p, T(1));
    if (p < T(0)) p += T(1);
  }
  // A tiny negative phase such as -1e-20 rounds to exactly 1 when 1 is added.
  return p >= T(1) ? T(0) : p;
}

}  // namespace

float sanitize_node_rate(float rate) noexcept {
  if (!std::isfinite(rate)) return 48000.0f;
  return std::clamp(rate, 8000.0f, 1536000.0f);
}

// An unconnected input counts as low, so connecting one that is already high reports a rise.
bool GateEdge::update(float v, bool connected) noexcept {
  const bool now = connected && high(v);
  const bool rising = now && !previous;
  previous = now;
  return rising;
}

// Threshold 0.5 and width 0.2 give the levels 0.6 and 0.4.
bool SchmittTrigger::update(float v, float threshold, float width, bool connected) noexcept {
  const float t = sanitize_control(threshold, 0.5f, -16.0f, 16.0f);
  const float w = sanitize_control(width, 0.0f, 0.0f, 32.0f);
  return edge.update(connected, v, t + w * 0.5f, t - w * 0.5f) == Edge::Rising;
}

// Drops the fraction, so 2.9 becomes 2. NaN and negatives give 0.
std::uint8_t saturating_byte(float v) noexcept {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(v);
}

std::uint32_t saturating_word(float v) noexcept {
  if (!(v > 0.0f)) return 0;
  // The bound is 2^32; the next float below it still fits.
  if (v >= 4294967296.0f) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(v);
}

std::uint8_t map_default_zero(std::uint8_t b) noexcept {
  return b == 1 || b == 2 ? b : 0;
}

std::uint8_t map_default_one(std::uint8_t b) noexcept {
  return b == 0 || b == 2 ? b : 1;
}

std::uint8_t capture_mode(std::uint8_t b) noexcept {
  return b <= 4 ? b : 0;
}

// A count of 0 is raised to 1 before the maximum applies, so a maximum of 0 still gives 0.
std::uint8_t cap_count(std::uint8_t count, std::uint8_t maximum) noexcept {
  return std::min<std::uint8_t>(count == 0 ? 1 : count, maximum);
}

// Index 7 of 4 becomes 3, and an empty range gives 0.
std::uint8_t cap_index(std::uint8_t index, std::uint8_t count) noexcept {
  return std::min<std::uint8_t>(index, count == 0 ? 0 : count - 1);
}

// Recomputes only when the bits of db differ from the last call; -20 gives 0.1.
float DecibelCache::gain_of(float db) noexcept {
  const std::uint32_t b = std::bit_cast<std::uint32_t>(db);
  if (b != bits) {
    bits = b;
    gain = std::pow(10.0f, db / 20.0f);
  }
  return gain;
}

// Note 60 is the pivot where tracking has no effect. Note 72 with tracking 0.5 and no offset gives
// s = 6.
float key_tracking_factor(TuningCache& cache, float note, float tracking, float offset) noexcept {
  const float s = clamp_keep_nan((note - 60.0f) * tracking + offset, -192.0f, 192.0f);
  return cached_semitone_ratio(cache.semitone_bits, cache.multiplier, s);
}

double wrap_phase(double phase) noexcept {
  return wrap(phase);
}

float wrap_phase(float phase) noexcept {
  return wrap(phase);
}

std::strong_ordering compare_parameter_addresses(const ParameterSlotAddress& a,
                                                 const ParameterSlotAddress& b) noexcept {
  if (const auto c = a.node <=> b.node; c != 0) return c;
  if (const auto c = a.key <=> b.key; c != 0) return c;
  // Outside this key range the item is ignored, so addresses that differ only there compare equal.
  const bool per_item = a.key >= 171 && a.key <= 212;
  return per_item ? a.item <=> b.item : std::strong_ordering::equal;
}

}  // namespace synth
