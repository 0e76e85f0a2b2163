/*
 * Wraps a tempo and meter map and answers from it: the tempo at a tick, the tick at a time, the
 * bars over a range. Clocks are built through create, which passes on the map's error; from_data
 * hands that error to its caller, while with_tempo replaces a refused map with the default one.
 * to_data copies the map's points into a plain record that from_data can read again.
 */
#include "dovrel/domain/clock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/invariant.h"
#include "base/saturate.h"

namespace dovrel {

namespace {
constexpr std::uint16_t kProjectPpq = 960;
}

std::expected<Clock, midi::TempoMapError> Clock::create(std::uint16_t ppq,
                                                        std::span<const Tempo> tempos,
                                                        std::span<const Meter> meters) {
  auto map = midi::TempoMap::create(ppq, tempos, meters);
  if (!map) return std::unexpected(map.error());
  return Clock(std::move(*map));
}

std::expected<Clock, midi::TempoMapError> Clock::from_data(const ClockData& data) {
  return create(data.ppq, data.tempos, data.meters);
}

Clock Clock::with_tempo(float bpm, std::uint8_t beats, std::uint8_t unit) {
  bpm = kClockTempoRange.clamp_or_default(bpm);
  // 120 beats a minute gives 500000 microseconds a quarter.
  const auto micros = base::saturating_round<std::uint32_t>(60'000'000.0f / bpm);
  const Tempo tempos[] = {{0, micros}};
  const Meter meters[] = {{0, beats, unit}};
  if (auto clock = create(kProjectPpq, tempos, meters)) return std::move(*clock);
  // Reached when the map refuses the tempo or the meter; both are then dropped, not just the
  // refused one.
  auto fallback = create(kProjectPpq, {}, {});
  if (!fallback) base::fail_invariant("the default clock is not valid");
  return std::move(*fallback);
}

ClockData Clock::to_data() const {
  ClockData data;
  data.ppq = map_.ppq();
  for (const midi::TempoPoint& p : map_.tempo_points()) data.tempos.push_back({p.tick, p.micros});
  for (const midi::MeterPoint& m : map_.meter_points()) {
    data.meters.push_back({m.tick, m.beats, m.unit});
  }
  return data;
}

float Clock::bpm_at(std::uint64_t tick) const noexcept {
  auto points = map_.tempo_points();
  // Finds the first point after the tick, so the one before it governs; a point exactly at the
  // tick already counts.
  auto after =
      std::upper_bound(points.begin(), points.end(), tick,
                       [](std::uint64_t t, const midi::TempoPoint& p) { return t < p.tick; });
  if (after == points.begin()) return 120.0f;
  return 60'000'000.0f / static_cast<float>((after - 1)->micros);
}

std::uint64_t Clock::tick_at_seconds(double seconds) const noexcept {
  return map_.tick_at_seconds(seconds).value_or(0);
}

std::vector<MeasureSpan> Clock::measures(std::uint64_t from, std::uint64_t to) const {
  std::vector<MeasureSpan> spans;
  auto points = map_.meter_points();
  if (points.empty()) return spans;
  auto after =
      std::upper_bound(points.begin(), points.end(), from,
                       [](std::uint64_t t, const midi::MeterPoint& p) { return t < p.tick; });
  std::size_t governing =
      after == points.begin() ? 0 : static_cast<std::size_t>(after - points.begin()) - 1;
  const std::uint64_t ppq = map_.ppq();
  std::uint64_t anchor = from;
  std::uint64_t start = from;
  std::uint64_t h = 1;
  for (;;) {
    // Tested after the first bar only, so an empty range still yields one bar.
    if (start >= to && !spans.empty()) break;
    if (start < to && spans.size() == kMaxMeasures) break;
    const midi::MeterPoint& meter = points[governing];
    // The product before the division for every bar: no rounding builds up.
    const std::uint64_t offset = h * 4 * ppq * meter.beats / meter.unit;
    std::uint64_t nominal = base::saturating_add(anchor, offset);
    // A bar is at least one tick long, or the walk would stand still.
    if (nominal <= start) nominal = base::saturating_add(start, std::uint64_t{1});
    MeasureSpan span{start, nominal, meter.tick, meter.beats, meter.unit, false};
    const bool pending = governing + 1 < points.size();
    // A meter change cuts the bar short and restarts the count from its own tick. In 4/4 at 960 a
    // change at 5760 ends the bar begun at 3840 there, as partial; a change on the bar line leaves
    // it whole.
    if (pending && points[governing + 1].tick <= nominal) {
      const std::uint64_t change = points[governing + 1].tick;
      span.end = change;
      span.partial = change < nominal;
      ++governing;
      anchor = change;
      h = 1;
    } else {
      ++h;
    }
    spans.push_back(span);
    if (span.end == start) break;  // only at the end of the tick range
    start = span.end;
  }
  return spans;
}

}  // namespace dovrel
