#include <algorithm>
#include <cmath>

#include "synth/grain_cloud.h"

namespace synth {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr std::uint64_t kMaxTableValues = 65536;

}  // namespace

double GrainWindow::value(std::uint64_t age) const noexcept {
  if (age == 0 || age >= frames - 1) return 0.0;
  const double x = static_cast<double>(age) / static_cast<double>(frames - 1);
  const double m = peak;
  const double h = x <= m ? (x / 2.0) / m : ((x - m) * 0.5) / (1.0 - m) + 0.5;
  switch (shape) {
    case 0: {
      const double s = std::sin(kPi * h);
      return s * s;
    }
    case 1:
      return 1.0 - std::fabs(2.0 * h - 1.0);
    case 2: {
      const double z = (2.0 * h - 1.0) / width;
      return (std::exp(-0.5 * (z * z)) - edge) / (1.0 - edge);
    }
    default: {
      const double q = std::min(h, 1.0 - h);
      if (q >= width / 2.0) return 1.0;
      return 0.5 - 0.5 * std::cos(2.0 * kPi * q / width);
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

GrainWindow GrainWindowCache::bind(const GrainWindow& window, std::uint64_t frames,
                                   double /*launch_interval_samples*/) noexcept {
  GrainWindow record = window;
  record.frames = std::max<std::uint64_t>(frames, 2);
  record.generation = 0;
  record.masked_slots = false;
  record.tabulated = false;
  return record;
}

}  // namespace synth
