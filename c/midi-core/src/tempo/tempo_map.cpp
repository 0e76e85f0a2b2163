/*
 * Converts between MIDI ticks and seconds and works out bar numbers for meter changes.
 * TempoMap::create checks its input and builds sorted tempo and meter points that start at tick 0.
 * Each tempo point carries the time elapsed before it, so a lookup in either direction is a binary
 * search plus one step of arithmetic. Elapsed time is kept as an exact integer in ticks times
 * microseconds per quarter, and is divided by the ticks per quarter only when seconds are wanted.
 */
#include "midi/tempo_map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/invariant.h"

namespace midi {

namespace {

// 120 quarters per minute, in force until the first tempo given.
constexpr std::uint32_t kDefaultMicros = 500'000;
constexpr std::uint32_t kMaxMicros = 0xFFFFFF;  // the 24 bits of a Set Tempo event

bool is_power_of_two_unit(std::uint8_t unit) {
  return unit != 0 && (unit & (unit - 1)) == 0;
}

// The length of a beat in 1/32 ticks. Units up to 128 that are powers of two divide 128, so
// nothing is lost: at 480 ticks per quarter a quarter is 15,360 and an eighth 7,680. The unit must
// not be zero.
unsigned __int128 beat_length_of(std::uint16_t ppq, std::uint8_t unit) {
  return static_cast<unsigned __int128>(static_cast<std::uint32_t>(ppq) * 128u / unit);
}

}  // namespace

std::string_view error_text(TempoMapError error) {
  switch (error) {
    case TempoMapError::TicksPerQuarter:
      return "MIDI ticks per quarter must be in 1..=32767";
    case TempoMapError::TempoPoints:
      return "MIDI tempo points need ordered ticks and a representable tempo";
    case TempoMapError::Meters:
      return "MIDI meters need ordered ticks and a representable signature";
    case TempoMapError::Position:
      return "MIDI position must be finite and nonnegative";
    case TempoMapError::TickRange:
      return "MIDI tick is outside the supported range";
  }
  return "";
}

// Makes a list that opens with 4/4 at tick 0, bar 1, and adds a point for each real change. Ticks
// may repeat but not go back.
std::expected<std::vector<MeterPoint>, TempoMapError> build_meter_points(
    std::uint16_t ppq, std::span<const Meter> meters) {
  for (std::size_t i = 1; i < meters.size(); ++i) {
    if (meters[i].tick < meters[i - 1].tick) return std::unexpected(TempoMapError::Meters);
  }
  for (const Meter& m : meters) {
    if (m.beats < 1 || !is_power_of_two_unit(m.unit)) {
      return std::unexpected(TempoMapError::Meters);
    }
  }
  std::vector<MeterPoint> points;
  points.push_back(MeterPoint{0, 4, 4, 1, beat_length_of(ppq, 4)});
  for (std::size_t i = 0; i < meters.size(); ++i) {
    // Of a run of equal ticks only the last meter counts.
    if (i + 1 < meters.size() && meters[i + 1].tick == meters[i].tick) continue;
    const Meter& m = meters[i];
    MeterPoint& last = points.back();
    // A meter at tick 0 replaces the default in place, so bar 1 stays the first bar.
    if (m.tick == 0) {
      last.beats = m.beats;
      last.unit = m.unit;
      last.beat_length = beat_length_of(ppq, m.unit);
      continue;
    }
    // Repeating the meter in force adds no point, so it does not restart the bar count even inside
    // a bar.
    if (m.beats == last.beats && m.unit == last.unit) continue;
    // A change inside a bar starts the next bar number.
    const unsigned __int128 span = static_cast<unsigned __int128>(m.tick - last.tick) * 32u;
    const unsigned __int128 bar_length = last.beats * last.beat_length;
    // Rounds up to whole bars. With 4/4 at 480 ticks per quarter a bar is 61,440; a change at tick
    // 2000 spans 64,000, which counts as 2 bars, so the new meter starts bar 3.
    const unsigned __int128 bars = span / bar_length + (span % bar_length != 0 ? 1 : 0);
    points.push_back(
        MeterPoint{m.tick, m.beats, m.unit, last.bar + bars, beat_length_of(ppq, m.unit)});
  }
  return points;
}

std::expected<TempoMap, TempoMapError> TempoMap::create(std::uint16_t ppq,
                                                        std::span<const Tempo> tempos,
                                                        std::span<const Meter> meters) {
  // The signed cast refuses 0 and everything from 32,768 up in one test.
  if (static_cast<std::int16_t>(ppq) < 1) return std::unexpected(TempoMapError::TicksPerQuarter);
  for (std::size_t i = 1; i < tempos.size(); ++i) {
    if (tempos[i].tick < tempos[i - 1].tick) return std::unexpected(TempoMapError::TempoPoints);
  }
  for (const Tempo& t : tempos) {
    if (t.micros < 1 || t.micros > kMaxMicros) return std::unexpected(TempoMapError::TempoPoints);
  }
  TempoMap map;
  map.ppq_ = ppq;
  map.tempo_points_.reserve(tempos.size() + 1);
  map.tempo_points_.push_back(TempoPoint{0, kDefaultMicros, 0});
  for (const Tempo& t : tempos) {
    TempoPoint& last = map.tempo_points_.back();
    // The last tempo at a tick wins. Elapsed time needs no update, because it covers only the
    // ticks before this point. A tempo at tick 0 replaces the default the same way.
    if (t.tick == last.tick) {
      last.micros = t.micros;
      continue;
    }
    // Needs more than 64 bits: a 64-bit tick count times a 24-bit tempo can take 88.
    const unsigned __int128 elapsed =
        last.elapsed + static_cast<unsigned __int128>(t.tick - last.tick) * last.micros;
    map.tempo_points_.push_back(TempoPoint{t.tick, t.micros, elapsed});
  }
  auto meter_points = build_meter_points(ppq, meters);
  if (!meter_points) return std::unexpected(meter_points.error());
  map.meter_points_ = std::move(*meter_points);
  return map;
}

// Finds the last point at or before tick, so a tick exactly on a change already gets the new
// tempo.
const TempoPoint& TempoMap::tempo_point_at(std::uint64_t tick) const noexcept {
  if (tempo_points_.empty()) base::fail_invariant("tempo map starts at tick zero");
  auto after = std::upper_bound(tempo_points_.begin(), tempo_points_.end(), tick,
                                [](std::uint64_t t, const TempoPoint& p) { return t < p.tick; });
  if (after == tempo_points_.begin()) return tempo_points_.front();
  return *(after - 1);
}

double TempoMap::seconds_at_tick(std::uint64_t tick) const noexcept {
  const TempoPoint& p = tempo_point_at(tick);
  // At 480 ticks per quarter and 500,000 microseconds, tick 960 gives 480,000,000, and the divisor
  // is also 480,000,000: one second.
  const unsigned __int128 value =
      p.elapsed + static_cast<unsigned __int128>(tick - p.tick) * p.micros;
  // Conversions from 128 bits round to nearest.
  return static_cast<double>(value) /
         static_cast<double>(static_cast<std::uint64_t>(ppq_) * 1'000'000u);
}

// The inverse of seconds_at_tick, rounded to the nearest tick. Negative, infinite and NaN input
// gives a Position error.
std::expected<std::uint64_t, TempoMapError> TempoMap::tick_at_seconds(
    double seconds) const noexcept {
  if (!std::isfinite(seconds) || seconds < 0.0) return std::unexpected(TempoMapError::Position);
  if (tempo_points_.empty()) base::fail_invariant("tempo map starts at tick zero");
  const double target =
      seconds * static_cast<double>(static_cast<std::uint64_t>(ppq_) * 1'000'000u);
  auto after = std::upper_bound(
      tempo_points_.begin(), tempo_points_.end(), target,
      [](double t, const TempoPoint& p) { return t < static_cast<double>(p.elapsed); });
  const TempoPoint& p = after == tempo_points_.begin() ? tempo_points_.front() : *(after - 1);
  double offset = (target - static_cast<double>(p.elapsed)) / static_cast<double>(p.micros);
  // Keeps the result from falling before the point found.
  if (!(offset > 0.0)) offset = 0.0;
  const double ticks = std::round(offset);
  // This has to come before the cast, since converting a double of 2^64 or more to a 64-bit
  // integer is undefined.
  if (!(ticks < 18446744073709551616.0)) return std::unexpected(TempoMapError::TickRange);
  const auto whole = static_cast<std::uint64_t>(ticks);
  std::uint64_t result = 0;
  if (__builtin_add_overflow(p.tick, whole, &result)) {
    return std::unexpected(TempoMapError::TickRange);
  }
  return result;
}

// Rounds to nearest with halves going up: 5 ticks from 2 to 1 give (5 + 1) / 2 = 3. A from of 0
// counts as 1, which avoids a division by zero. The product of two 32-bit values plus d / 2 still
// fits in 64 bits.
std::uint64_t rescale_ticks(std::uint32_t value, std::uint16_t from, std::uint32_t to) noexcept {
  const std::uint64_t d = from <= 1 ? 1 : from;
  return (static_cast<std::uint64_t>(value) * to + d / 2) / d;
}

}  // namespace midi
