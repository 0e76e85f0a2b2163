#pragma once
// The conventions every modular node adapter applies to its inputs and controls: gate
// levels and edges, the Schmitt trigger of clocked inputs, enumerated controls carried
// as floats, item counts and indices, boolean controls, the exponential factors cached
// on exact bit patterns, and the phase wrap. Plain values, no allocation.

#include <compare>
#include <cstdint>

#include "synth/numeric.h"
#include "synth/tuning_law.h"

namespace synth {

// A node's internal rate: 48000 Hz when not finite, else 8000..1,536,000 Hz.
float sanitize_node_rate(float rate) noexcept;

// A gate or trigger input: high at 0.5 or more. A non-finite value, or an input with
// no source that is not connected, is low and clears the stored level. [audio thread]
struct GateEdge {
  bool previous = false;
  static bool high(float v) noexcept { return v - v == 0.0f && v >= 0.5f; }
  // True on a rising edge; the stored level follows the value.
  bool update(float v, bool connected = true) noexcept;
};

// A clock, trigger or reset input judged against a threshold (-16..16, 0.5 when not
// finite) with a hysteresis width (0..32, 0 when not finite): it rises at threshold +
// width / 2 and falls below threshold - width / 2. Only rising is an edge.
struct SchmittTrigger {
  HysteresisEdge edge;
  bool update(float v, float threshold, float width, bool connected = true) noexcept;
};

// Enumerated and stepped controls: negative and NaN give 0, values above the type's
// range its largest value, fractions are truncated toward zero.
std::uint8_t saturating_byte(float v) noexcept;
std::uint32_t saturating_word(float v) noexcept;
// 1 gives 1, 2 gives 2, anything else 0 (directions, step modes, loop modes).
std::uint8_t map_default_zero(std::uint8_t b) noexcept;
// 0 gives 0, 2 gives 2, anything else 1 (trigger-delay coupling, busy retrigger).
std::uint8_t map_default_one(std::uint8_t b) noexcept;
// Capture modes keep 0..4; anything larger is 0.
std::uint8_t capture_mode(std::uint8_t b) noexcept;
// A count byte: 0 means 1, capped at the kind's maximum.
std::uint8_t cap_count(std::uint8_t count, std::uint8_t maximum) noexcept;
// An index byte (reset step, reset stage): capped at count - 1.
std::uint8_t cap_index(std::uint8_t index, std::uint8_t count) noexcept;
// "Reset on note", "Traversal", "Restart level" and the like.
inline bool control_flag(float v) noexcept {
  return v >= 0.5f;
}

// 10^(dB / 20), computed again only when the decibel value's bit pattern changes.
struct DecibelCache {
  std::uint32_t bits = 0xFFFFFFFFu;  // no value seen yet
  float gain = 0.0f;
  float gain_of(float db) noexcept;
};

// A filter's key tracking factor 2^(s / 12) with s = (note - 60) x tracking + offset
// clamped to +-192 semitones, cached like the tuning law's. [audio thread]
float key_tracking_factor(TuningCache& cache, float note, float tracking, float offset) noexcept;

// A phase after an increment, brought into [0, 1): [1, 2) loses 1, (-1, 0) gains 1,
// anything else is reduced modulo 1 (a result of exactly 1 becomes 0).
double wrap_phase(double phase) noexcept;
float wrap_phase(float phase) noexcept;

// Where a parameter lives: its node, its key byte and, for per-item keys, the item.
struct ParameterSlotAddress {
  std::uint32_t node = 0;
  std::uint8_t key = 0;
  std::uint8_t item = 0;
};
// By node, then key; the item counts only for the per-item keys 171..212 (partial,
// oscillator, segment, sample-hold lane and trigger-delay channel controls), so two
// addresses of another key on the same node compare equal whatever their items.
std::strong_ordering compare_parameter_addresses(const ParameterSlotAddress& a,
                                                 const ParameterSlotAddress& b) noexcept;

}  // namespace synth
