/*
 * Evaluates the amplitude window of a grain and finds out whether its values are already
 * available. GrainWindow::value computes one value directly, and GrainWindowTable::build stores a
 * run of them for one key of frames, width, peak and shape. GrainWindowCache::bind passes a window
 * through lookup, which tries the prepared table first and the keyed entries second, then returns
 * a copy of the window carrying the outcome. A stamp of 0 means that no entry holds the window.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "synth/grain_cloud.h"
#include "synth/numeric.h"

namespace synth {
namespace {

constexpr std::uint64_t kMaxTableValues = 65536;

}  // namespace

double GrainWindow::value(std::uint64_t age) const noexcept {
  if (age == 0 || age >= frames - 1) return 0.0;
  const double x = static_cast<double>(age) / static_cast<double>(frames - 1);
  const double m = peak;
  // Warps the age so that the peak lands on h = 0.5. With frames 5 and peak 0.25, age 1 gives x =
  // 0.25 and h = 0.5, while age 2 gives about 0.667. As x lies strictly between 0 and 1, a peak of
  // 0 or 1 never reaches its zero divisor.
  const double h = x <= m ? (x / 2.0) / m : ((x - m) * 0.5) / (1.0 - m) + 0.5;
  switch (shape) {
    case 0: {
      const double s = std::sin(std::numbers::pi * h);
      return s * s;
    }
    case 1:
      return 1.0 - std::fabs(2.0 * h - 1.0);
    case 2: {
      const double z = (2.0 * h - 1.0) / width;
      // Subtracting edge and rescaling brings the bell to 0 at both ends while its top stays 1,
      // provided edge is exp(-0.5 / width²).
      return (std::exp(-0.5 * (z * z)) - edge) / (1.0 - edge);
    }
    default: {
      const double q = std::min(h, 1.0 - h);
      // Flat top with a cosine taper of width / 2 at each end: for width 0.5, h = 0.125 gives 0.5.
      // A width of 0 returns here, before the division below.
      if (q >= width / 2.0) return 1.0;
      return 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * q / width);
    }
  }
}

std::shared_ptr<const GrainWindowTable> GrainWindowTable::build(std::uint64_t frames, float width,
                                                                float peak, std::uint8_t shape) {
  auto table = std::make_shared<GrainWindowTable>();
  table->frames = std::max<std::uint64_t>(frames, 2);
  table->width = width;
  table->peak = peak;
  table->shape = shape;
  GrainWindow w;
  w.frames = table->frames;
  w.width = width;
  w.peak = peak;
  w.edge = std::exp(-0.5 / (w.width * w.width));
  w.shape = shape;
  // A longer window is cut off, not resampled: 100000 frames store ages 0 to 65535, still scaled
  // to the full length.
  table->values.resize(std::min(table->frames, kMaxTableValues));
  for (std::size_t a = 0; a < table->values.size(); ++a) table->values[a] = w.value(a);
  return table;
}

GrainWindowCache GrainWindowCache::create(std::size_t entry_count, std::size_t memo_slot_count,
                                          std::uint64_t memo_mask,
                                          std::shared_ptr<const GrainWindowTable> table) {
  GrainWindowCache cache;
  cache.table = std::move(table);
  cache.entries.resize(entry_count);
  cache.memo.resize(memo_slot_count);
  cache.memo_mask = memo_mask;
  cache.next_generation = 1;
  return cache;
}

namespace {

bool same_key(std::uint64_t frames_a, float width_a, float peak_a, std::uint8_t shape_a,
              std::uint64_t frames_b, float width_b, float peak_b, std::uint8_t shape_b) noexcept {
  // Floats are compared by bits, so 0.0 and -0.0 are different keys and a NaN matches an identical
  // NaN.
  return frames_a == frames_b &&
         std::bit_cast<std::uint32_t>(width_a) == std::bit_cast<std::uint32_t>(width_b) &&
         std::bit_cast<std::uint32_t>(peak_a) == std::bit_cast<std::uint32_t>(peak_b) &&
         shape_a == shape_b;
}

}  // namespace

GrainWindowLookup GrainWindowCache::lookup(const GrainWindow& window, std::uint64_t frames,
                                           double load_fraction) noexcept {
  GrainWindowLookup result;
  result.frames = frames;
  result.window = window;
  if (table && same_key(table->frames, table->width, table->peak, table->shape, frames,
                        window.key_width, window.key_peak, window.shape)) {
    result.prepared = true;
    return result;
  }
  if (window.shape != 1 && !entries.empty()) {
    for (const GrainWindowEntry& entry : entries) {
      if (entry.generation != 0 &&
          same_key(entry.frames, entry.width, entry.peak, entry.shape, frames, window.key_width,
                   window.key_peak, window.shape)) {
        result.stamp = entry.generation;
        break;
      }
    }
    // Entries are replaced in rotation, and a hit does not move the cursor. Generation 0 marks an
    // empty entry, so once the counter reaches 0 no further stamps are given out.
    if (result.stamp == 0 && next_generation != 0) {
      result.stamp = next_generation++;
      if (cursor >= entries.size()) invariant_failure("grain window cache cursor");
      entries[cursor] = {frames, window.key_width, window.key_peak, window.shape, result.stamp};
      cursor = cursor + 1 == entries.size() ? 0 : cursor + 1;
    }
  }
  // Adding 1 after the conversion to double keeps a mask of all ones from wrapping to 0.
  result.hot =
      static_cast<double>(memo_mask) + 1.0 >= static_cast<double>(entries.size()) * load_fraction;
  return result;
}

GrainWindow GrainWindowCache::bind(const GrainWindow& window, std::uint64_t frames,
                                   double /*launch_interval_samples*/) noexcept {
  // The cloud does not measure its load yet: a full load.
  const GrainWindowLookup found = lookup(window, std::max<std::uint64_t>(frames, 2), 1.0);
  GrainWindow record = window;
  record.frames = found.frames;
  record.generation = found.stamp;
  record.masked_slots = found.hot;
  record.tabulated = found.prepared;
  return record;
}

double gaussian_floor(float width) noexcept {
  const double w = static_cast<double>(width);
  return std::exp(-0.5 / (w * w));
}

std::vector<double> window_values(std::uint64_t value_count, std::uint64_t point_count,
                                  std::uint8_t shape, float width, float skew, double floor) {
  GrainWindow w;
  w.frames = std::max<std::uint64_t>(point_count, 2);
  w.width = width;
  w.peak = skew;
  w.edge = floor;
  w.shape = shape;
  std::vector<double> values(value_count, 0.0);
  // Starts at 1 because value 0 is already zero; indices past the window's end also yield 0.
  for (std::uint64_t i = 1; i < value_count; ++i) values[i] = w.value(i);
  return values;
}

}  // namespace synth
