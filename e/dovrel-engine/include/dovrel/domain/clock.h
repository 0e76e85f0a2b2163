#pragma once
// The project clock of a transcription project: ticks per quarter, tempo points and
// meter points. Notes and chords live in integer ticks; the clock turns them into
// seconds, tempos and measures. Its stored form `ClockData` travels in the project.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "base/tempo_range.h"
#include "midi/tempo_map.h"

namespace dovrel {

using midi::Meter;
using midi::Tempo;

// The tempos a project clock takes: the score range's top, but a floor of 24 BPM
// rather than 20, so every clock this product makes (a new project, the host grid,
// a re-timing) keeps its tempo at or above 24.
inline constexpr base::TempoRange kClockTempoRange{.lowest = 24.0,
                                                   .highest = base::kScoreTempoRange.highest};

// The stored form: every point explicit, the tick-0 ones included.
struct ClockData {
  std::uint16_t ppq = 0;
  std::vector<Tempo> tempos;
  std::vector<Meter> meters;
  friend bool operator==(const ClockData&, const ClockData&) = default;
};

// One measure of `Clock::measures`, ticks [start, end).
struct MeasureSpan {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t meter_tick = 0;  // the meter point that governs the measure
  std::uint8_t beats = 0;
  std::uint8_t unit = 0;
  bool partial = false;  // cut short by the next meter change
  friend bool operator==(const MeasureSpan&, const MeasureSpan&) = default;
};

class Clock {
 public:
  // The most measures one `measures` call lays out.
  static constexpr std::size_t kMaxMeasures = 4096;

  // The map's own error when the points break its rules.
  static std::expected<Clock, midi::TempoMapError> create(std::uint16_t ppq,
                                                          std::span<const Tempo> tempos,
                                                          std::span<const Meter> meters);
  static std::expected<Clock, midi::TempoMapError> from_data(const ClockData& data);
  // The clock of a new project: 960 PPQ, `bpm` (NaN/infinite -> 120, else clamped into
  // kClockTempoRange) and the meter beats/unit (callers clamp them); never fails.
  static Clock with_tempo(float bpm, std::uint8_t beats, std::uint8_t unit);

  ClockData to_data() const;

  std::uint16_t ppq() const noexcept { return map_.ppq(); }
  std::span<const midi::MeterPoint> meters() const noexcept { return map_.meter_points(); }
  const midi::TempoMap& tempo_map() const noexcept { return map_; }

  // Quarter notes a minute in force at `tick`.
  float bpm_at(std::uint64_t tick) const noexcept;
  double seconds_at_tick(std::uint64_t tick) const noexcept { return map_.seconds_at_tick(tick); }
  // 0 wherever the time is not representable (negative, not finite, too far).
  std::uint64_t tick_at_seconds(double seconds) const noexcept;
  // Measures laid from `from` (bar lines restart at every meter change) up to at
  // least `to`: at least one, at most kMaxMeasures.
  std::vector<MeasureSpan> measures(std::uint64_t from, std::uint64_t to) const;

  friend bool operator==(const Clock&, const Clock&) = default;

 private:
  explicit Clock(midi::TempoMap map) : map_(std::move(map)) {}
  midi::TempoMap map_;
};

}  // namespace dovrel
