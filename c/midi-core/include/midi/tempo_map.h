#pragma once
// Musical time of MIDI material: a resolution in ticks per quarter note (PPQ), tempo
// points and meter points. Ticks convert to seconds and back with exact integer sums;
// meter points carry the number of the bar in which they take effect.

#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

namespace midi {

// A tempo input: from `tick` on, a quarter note lasts `micros` microseconds.
struct Tempo {
  std::uint64_t tick = 0;
  std::uint32_t micros = 0;
  friend bool operator==(const Tempo&, const Tempo&) = default;
};

// A time-signature input: `beats` beats of note value 1/`unit` per bar from `tick` on.
struct Meter {
  std::uint64_t tick = 0;
  std::uint8_t beats = 0;
  std::uint8_t unit = 0;
  friend bool operator==(const Meter&, const Meter&) = default;
};

struct TempoPoint {
  std::uint64_t tick = 0;
  std::uint32_t micros = 0;  // 1..=0xFFFFFF per quarter note
  // Sum over all earlier segments of (length in ticks x micros); the point's time in
  // seconds is elapsed / (ppq x 1,000,000).
  unsigned __int128 elapsed = 0;
  friend bool operator==(const TempoPoint&, const TempoPoint&) = default;
};

struct MeterPoint {
  std::uint64_t tick = 0;
  std::uint8_t beats = 4;             // at least 1
  std::uint8_t unit = 4;              // a power of two 1..=128
  unsigned __int128 bar = 1;          // 1-based bar in which the meter takes effect
  unsigned __int128 beat_length = 0;  // one beat in thirty-seconds of a tick: ppq x 128 / unit
  friend bool operator==(const MeterPoint&, const MeterPoint&) = default;
};

enum class TempoMapError {
  TicksPerQuarter,
  TempoPoints,
  Meters,
  Position,
  TickRange,
};

std::string_view error_text(TempoMapError error);

// Immutable, copyable; both lists are never empty and start at tick 0.
class TempoMap {
 public:
  // Tempo inputs at one tick: the last wins; no tempo input means 500,000 micros
  // (120 quarters a minute); no meter input means 4/4.
  static std::expected<TempoMap, TempoMapError> create(std::uint16_t ppq,
                                                       std::span<const Tempo> tempos,
                                                       std::span<const Meter> meters);

  std::uint16_t ppq() const noexcept { return ppq_; }
  std::span<const TempoPoint> tempo_points() const noexcept { return tempo_points_; }
  std::span<const MeterPoint> meter_points() const noexcept { return meter_points_; }

  // Seconds from tick 0; never fails.
  double seconds_at_tick(std::uint64_t tick) const noexcept;
  // The tick nearest to `seconds` (halves away from zero).
  std::expected<std::uint64_t, TempoMapError> tick_at_seconds(double seconds) const noexcept;
  // The last point whose tick is not after `tick` (the first when none is).
  const TempoPoint& tempo_point_at(std::uint64_t tick) const noexcept;

  friend bool operator==(const TempoMap&, const TempoMap&) = default;

 private:
  TempoMap() = default;
  std::uint16_t ppq_ = 0;
  std::vector<TempoPoint> tempo_points_;
  std::vector<MeterPoint> meter_points_;
};

// The meter points of a map at `ppq` (no input: one 4/4 point at tick 0).
std::expected<std::vector<MeterPoint>, TempoMapError> build_meter_points(
    std::uint16_t ppq, std::span<const Meter> meters);

// value x to / from rounded half up; a `from` of 0 or 1 divides by 1.
std::uint64_t rescale_ticks(std::uint32_t value, std::uint16_t from, std::uint32_t to) noexcept;

}  // namespace midi
