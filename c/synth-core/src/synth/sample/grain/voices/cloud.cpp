/*
 * Plays a cloud of short overlapping grains from a prepared sample, one stereo output frame per
 * step. Each step cleans the settings, handles gate and trigger edges, updates the scan position
 * and starts at most one grain, then reads, windows, moves and sums the active ones. Grains live
 * in a fixed set of slots, and a start that finds none free is counted as refused. Randomness
 * comes from one seeded generator, so the order and number of draws shape the result.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "synth/grain_cloud.h"
#include "synth/grain_controls.h"
#include "synth/numeric.h"

namespace synth {
namespace {

// Sizes the stack arrays used in rendering; the constructor rejects a larger capacity.
constexpr std::size_t kMaxGrains = 64;
constexpr double kTwoTo32 = 4294967296.0;

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
  const std::uint64_t s = a + b;
  // Unsigned addition wraps on overflow, and a wrapped sum is smaller than either operand.
  return s < a ? std::numeric_limits<std::uint64_t>::max() : s;
}

// x reduced into [0, m) by a non-negative remainder; values already inside stay.
double reduce(double x, double m) noexcept {
  if (x >= 0.0 && x < m) return x;
  double r = std::fmod(x, m);
  if (r < 0.0) r += m;
  if (r >= m) r = 0.0;  // a tiny negative remainder plus m rounds up to m
  return r;
}

// The meaning of limit depends on the mode: the last position for 0, the region length for 1, and
// the length less one for the reflecting mode.
void move(Grain& g, double rate) noexcept {
  switch (g.boundary) {
    case 0:
      g.position = std::clamp(g.position + rate, g.s, g.limit);
      break;
    case 1:
      // For a region from 10 to 15, position 14.5 moved by 1 has offset 5.5, which wraps to 0.5
      // and lands on 10.5.
      g.position = g.s + reduce(g.position + rate - g.s, g.limit);
      break;
    default: {
      const double span = g.period * 0.5;
      // A one-frame region has no travel; skipping it keeps reduce from taking a remainder by
      // zero.
      if (span > 0.0) {
        g.travel = reduce(g.travel + rate, g.period);
        // Travel runs through one full there-and-back period. With s = 10 and period 8, travel 5
        // is past the turn at 4 and gives position 13.
        g.position = g.travel <= span ? g.s + g.travel : g.s + g.period - g.travel;
      }
      break;
    }
  }
}

}  // namespace

double clamp_engine_rate(double rate) noexcept {
  if (!std::isfinite(rate)) return 48000.0;
  return std::clamp(rate, 8000.0, 1536000.0);
}

SampleRegion SampleRegion::of(float start, float end, std::uint64_t frames) noexcept {
  const double n = static_cast<double>(std::max<std::uint64_t>(frames, 1));
  const double a = std::isfinite(start) ? std::clamp(static_cast<double>(start), 0.0, 1.0) : 0.0;
  const double b = std::isfinite(end) ? std::clamp(static_cast<double>(end), 0.0, 1.0) : 1.0;
  const auto floor_of = [](double v) {
    const double f = std::floor(v);
    return f > 0.0 ? static_cast<std::uint64_t>(f) : std::uint64_t{0};
  };
  const std::uint64_t count = static_cast<std::uint64_t>(n);
  SampleRegion r;
  // The start stays inside the sample and the end is exclusive and above it, so a region has at
  // least one frame. For 100 frames, start 0.75 and end 0.25 give 75 to 76.
  r.s = std::min(floor_of(a * n), count - 1);
  const std::uint64_t fe = floor_of(b * n);
  r.e = fe > r.s ? std::min(fe, count) : r.s + 1;
  return r;
}

GrainSettings GrainSettings::clamp() const noexcept {
  GrainControls c;
  // The grid positions here must match the copies back below, or a control would get another one's
  // limits.
  c.groups = {{{region_start, region_end, scan_position, scan_rate},
               {density, launch_spread, duration, duration_spread},
               {position_spread, pitch_spread, reverse_probability, balance},
               {pan_spread, gain_spread, width, peak}}};
  const GrainControls k = c.sanitized();
  // Starts from a full copy, so settings outside the grid, such as the seed and the boundary mode,
  // pass through unchanged.
  GrainSettings out = *this;
  out.region_start = k.groups[0][0];
  out.region_end = k.groups[0][1];
  out.scan_position = k.groups[0][2];
  out.scan_rate = k.groups[0][3];
  out.density = k.groups[1][0];
  out.launch_spread = k.groups[1][1];
  out.duration = k.groups[1][2];
  out.duration_spread = k.groups[1][3];
  out.position_spread = k.groups[2][0];
  out.pitch_spread = k.groups[2][1];
  out.reverse_probability = k.groups[2][2];
  out.balance = k.groups[2][3];
  out.pan_spread = k.groups[3][0];
  out.gain_spread = k.groups[3][1];
  out.width = k.groups[3][2];
  out.peak = k.groups[3][3];
  return out;
}

GrainCloud::GrainCloud(std::shared_ptr<const PreparedLevels> levels, double engine_rate,
                       GrainResources resources, std::uint32_t base_seed, GrainWindowCache cache)
    : cache_(std::move(cache)),
      slots_(std::move(resources.slots)),
      engine_rate_(clamp_engine_rate(engine_rate)),
      base_seed_(base_seed),
      state_(base_seed == 0 ? 1u : base_seed),
      levels_(std::move(levels)) {
  // The slots have been moved already, so the check reads the member and not the argument; the
  // same holds for the levels below.
  if (slots_.size() != resources.capacity || resources.capacity > kMaxGrains) {
    invariant_failure("consumed grain storage layout");
  }
  if (levels_ == nullptr || levels_->source == nullptr) {
    invariant_failure("grain cloud without a prepared sample");
  }
  frames_ = std::max<std::uint64_t>(levels_->source->frames(), 1);
  // Converts playback speed to source frames per engine sample: a 44100 sample at an engine rate
  // of 48000 moves 0.91875 frames at speed 1.
  speed_scale_ = static_cast<double>(levels_->source->sample_rate) / engine_rate_;
  settings_ = GrainSettings{}.clamp();
  current_position_ = settings_.scan_position;
}

// A 32-bit xorshift step. A nonzero state never becomes zero, so results lie strictly between 0
// and 1; a zero state would stay zero forever.
double GrainCloud::draw() noexcept {
  std::uint32_t x = state_;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  state_ = x;
  return static_cast<double>(x) / kTwoTo32;
}

void GrainCloud::reset_generator() noexcept {
  const std::uint32_t s = base_seed_ ^ last_seed_;
  // Equal seeds cancel to zero under exclusive or, so 1 is used in that case.
  state_ = s == 0 ? 1u : s;
}

// Drops all active grains and zeroes their count, so a caller that wants to record them must read
// the count first.
void GrainCloud::restart_schedule() noexcept {
  for (Grain& g : slots_) g.active = false;
  counters_.active = 0;
  reset_generator();
  launch_sum_ = 0.0;
  launch_compensation_ = 0.0;
  next_interval_ = 1.0;
  scan_phase_ = 0.0;
}

// Settings and the running totals of births, refusals and completions survive a reset.
void GrainCloud::reset() noexcept {
  restart_schedule();
  current_position_ = settings_.scan_position;
  position_valid_ = false;
  pending_start_ = false;
  previous_gate_ = false;
  previous_trigger_ = false;
}

GrainBirth GrainCloud::birth(const GrainSettings& c) noexcept {
  // All seven draws happen before the slot search, so a refused grain uses up as many numbers as a
  // started one and later grains do not depend on slot usage.
  const double b1 = 2.0 * draw() - 1.0;
  const double b2 = 2.0 * draw() - 1.0;
  const double b3 = 2.0 * draw() - 1.0;
  const double b4 = 2.0 * draw() - 1.0;
  const double u5 = draw();
  const double b6 = 2.0 * draw() - 1.0;
  const double b7 = 2.0 * draw() - 1.0;

  GrainBirth result;
  // Interval in units of the mean spacing: spread 1 with b1 = 0.5 gives 1.375.
  result.next_interval = 1.0 + 0.75 * static_cast<double>(c.launch_spread) * b1;
  const double duration = std::clamp(
      static_cast<double>(c.duration) * (1.0 + 0.75 * static_cast<double>(c.duration_spread) * b2),
      1.0, 2000.0);
  double fraction = current_position_ + static_cast<double>(c.position_spread) * b3;
  fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0;
  // The spread is in cents: 1200 with b4 = 0.5 gives a ratio of about 1.41.
  double ratio = std::exp2(static_cast<double>(c.pitch_spread) * b4 / 1200.0);
  // A negative ratio plays backwards. Draws are strictly between 0 and 1, so probability 0 never
  // reverses and 1 always does.
  if (u5 < static_cast<double>(c.reverse_probability)) ratio = -ratio;
  const double pan = std::clamp(
      static_cast<double>(c.balance) + static_cast<double>(c.pan_spread) * b6, -1.0, 1.0);
  const double gain = std::pow(10.0, static_cast<double>(c.gain_spread) * b7 / 20.0);

  Grain* slot = nullptr;
  for (Grain& g : slots_) {
    if (!g.active) {
      slot = &g;
      break;
    }
  }
  if (slot == nullptr) {
    counters_.refused = saturating_add(counters_.refused, 1);
    result.refused = true;
    // The next interval is already set, so the schedule goes on after a refusal.
    return result;
  }

  const SampleRegion region = SampleRegion::of(c.region_start, c.region_end, frames_);
  const double s = static_cast<double>(region.s);
  const double e = static_cast<double>(region.e);
  Grain& g = *slot;
  g.boundary = c.boundary > 2 ? 2 : c.boundary;
  g.s = s;
  // Fraction 1 lands on the last frame, not the exclusive end: region 10 to 15 gives 14.
  g.position = s + fraction * (e - s - 1.0);
  g.travel = g.position - s;
  switch (g.boundary) {
    case 0:
      g.limit = e - 1.0;
      g.period = 0.0;
      break;
    case 1:
      g.limit = e - s;
      g.period = 0.0;
      break;
    default:
      g.limit = e - s - 1.0;
      g.period = 2.0 * g.limit;
      break;
  }
  GrainWindow window;
  window.width = c.width;
  window.peak = c.peak;
  window.edge = std::exp(-0.5 / (window.width * window.width));
  window.key_width = c.width;
  window.key_peak = c.peak;
  window.shape = c.window_shape;
  // Duration is in milliseconds: 10 at a rate of 48000 gives 480 samples.
  const double frames = std::max(2.0, std::ceil(duration * engine_rate_ / 1000.0));
  // Expected spacing to the next grain in samples; zero density means no scheduled successor,
  // hence infinity.
  const double interval_samples =
      c.density > 0.0f ? result.next_interval * engine_rate_ / static_cast<double>(c.density)
                       : std::numeric_limits<double>::infinity();
  g.window = cache_.bind(window, static_cast<std::uint64_t>(frames), interval_samples);
  g.age = 0;
  g.rate_factor = ratio;
  g.gain = gain;
  // The squared gains sum to 2 at any pan, with 1 on each side at the centre. The earlier clamp
  // keeps both roots real.
  g.left_gain = std::sqrt(1.0 - pan);
  g.right_gain = std::sqrt(1.0 + pan);
  g.active = true;
  counters_.births = saturating_add(counters_.births, 1);
  counters_.active += 1;
  return result;
}

GrainStep GrainCloud::step(const GrainSettings& settings, double speed, bool gate,
                           bool trigger) noexcept {
  settings_ = settings.clamp();
  const GrainSettings& c = settings_;
  if (c.seed != last_seed_) {
    // Stored first because the generator reset reads it. A new seed restarts the draws only;
    // sounding grains and the schedule continue.
    last_seed_ = c.seed;
    reset_generator();
  }

  const bool edge = pending_start_ || (gate && !previous_gate_);
  // The old trigger has to be saved before it is overwritten, or its rising edge could not be
  // seen.
  const bool old_trigger = previous_trigger_;
  pending_start_ = false;
  previous_gate_ = gate;
  previous_trigger_ = trigger;

  if (edge && c.restart_on_note) {
    // The restart zeroes the active count, so the cut grains are added beforehand.
    counters_.cut = saturating_add(counters_.cut, counters_.active);
    restart_schedule();
    current_position_ = c.scan_position;
    position_valid_ = true;
  } else if (!(c.frozen && position_valid_)) {
    const double p = c.scan_position;
    // At zero scan phase the position is used as given, because reducing a setting of 1.0 would
    // turn it into 0.0.
    current_position_ = scan_phase_ == 0.0 ? p : reduce(p + scan_phase_, 1.0);
    position_valid_ = true;
  }

  GrainStep result;
  // A trigger starts a grain even with the gate closed or at zero density, while a note edge needs
  // some density. Clearing the sum starts the next interval from here.
  if ((trigger && !old_trigger) || (edge && c.density > 0.0f)) {
    const GrainBirth b = birth(c);
    launch_sum_ = 0.0;
    launch_compensation_ = 0.0;
    next_interval_ = b.next_interval;
    result.refused = b.refused;
  } else if (gate) {
    // Adds the expected grains per sample: density 10 at 48000 reaches an interval of 1 after
    // about 4800 samples. The compensation limits rounding drift over many small additions.
    launch_sum_ = compensated_add(launch_sum_, static_cast<double>(c.density) / engine_rate_,
                                  launch_compensation_);
    if (launch_sum_ >= next_interval_) {
      // Subtracting the old interval keeps the overshoot, which holds the average rate; it must
      // happen before the new interval replaces it.
      launch_sum_ = compensated_add(launch_sum_, -next_interval_, launch_compensation_);
      const GrainBirth b = birth(c);
      next_interval_ = b.next_interval;
      result.refused = b.refused;
    }
  }

  // The scan moves after any birth, so this sample's grain uses the position from before the move.
  // It runs with the gate closed as well.
  if (!c.frozen) {
    scan_phase_ = reduce(scan_phase_ + static_cast<double>(c.scan_rate) / engine_rate_, 1.0);
  }

  // A non-finite speed becomes 0: grains stand still but keep ageing.
  const double grain_speed =
      std::isfinite(speed) ? std::clamp(speed, -1000000.0, 1000000.0) * speed_scale_ : 0.0;
  const StereoSum out = render(grain_speed);
  // Read after rendering, so grains that finished in this sample are no longer counted.
  result.active = counters_.active;
  result.position = current_position_;
  result.left = out.left;
  result.right = out.right;
  return result;
}

template <bool kTable>
double GrainCloud::window_value(const Grain& g, bool computed) noexcept {
  const GrainWindow& w = g.window;
  const std::uint64_t a = g.age;
  // With few grains the window is computed directly, without the memo.
  if (computed && !w.tabulated) return w.value(a);
  if constexpr (kTable) {
    if (w.tabulated) {
      const std::vector<double>& values = cache_.table->values;
      // Ages past the end of the table fall back to direct computation.
      return a < values.size() ? values[a] : w.value(a);
    }
  }
  // Generation 0 bypasses the memo, and so do ages of 2^32 or more, which would spill into the
  // generation half of the key.
  if (w.generation == 0 || a >= (std::uint64_t{1} << 32)) return w.value(a);
  std::size_t index = 0;
  if (w.masked_slots) {
    index = static_cast<std::size_t>(a & cache_.memo_mask);
  } else if (a < cache_.memo.size()) {
    index = static_cast<std::size_t>(a);
  } else {
    return w.value(a);
  }
  if (index >= cache_.memo.size()) return w.value(a);
  GrainMemoSlot& slot = cache_.memo[index];
  // The key joins both numbers, so generation 2 at age 5 differs from generation 3 at age 5. A
  // slot holds one entry, and a mismatch overwrites it.
  const std::uint64_t key = a + (static_cast<std::uint64_t>(w.generation) << 32);
  if (slot.key == key) return slot.value;
  slot.key = key;
  slot.value = w.value(a);
  return slot.value;
}

template <bool kTable>
StereoSum GrainCloud::render_with(double grain_speed) noexcept {
  const PreparedLevels& levels = *levels_;
  // Taken once before the loop, since the active count falls as grains finish.
  const bool computed = counters_.active <= 3;
  // Every active grain is read before any of them moves (a read takes the position
  // before this sample's move), all in one many-read, so the kernel batches stay full
  // whatever the pattern of free slots; windows, moves and the sums follow slot order.
  std::array<double, kMaxGrains> positions;
  std::array<double, kMaxGrains> rates;
  std::size_t reading = 0;
  for (const Grain& g : slots_) {
    if (!g.active) continue;
    positions[reading] = g.position;
    rates[reading] = std::fabs(g.rate_factor * grain_speed);
    ++reading;
  }
  std::array<StereoFrame, kMaxGrains> frames;
  levels.read_many(std::span<const double>(positions.data(), reading),
                   std::span<const double>(rates.data(), reading),
                   std::span<StereoFrame>(frames.data(), reading));
  double left = 0.0;
  double right = 0.0;
  std::size_t next = 0;
  for (Grain& g : slots_) {
    if (!g.active) continue;
    const double w = window_value<kTable>(g, computed);
    const double rate = g.rate_factor * grain_speed;
    // Frames were read in slot order over the same active grains. A grain is switched off only at
    // its own turn, so this index stays in step.
    const StereoFrame frame = frames[next++];
    move(g, rate);
    g.age += 1;
    // The age is raised after the window lookup, so ages 0 to frames - 1 are played, and the last
    // of them is still added below.
    if (g.age >= g.window.frames) {
      g.active = false;
      counters_.active -= 1;
      counters_.completed = saturating_add(counters_.completed, 1);
    }
    const double wg = w * g.gain;
    left += g.left_gain * (wg * static_cast<double>(frame.left));
    right += g.right_gain * (wg * static_cast<double>(frame.right));
  }
  return {static_cast<float>(left), static_cast<float>(right)};
}

StereoSum GrainCloud::render(double grain_speed) noexcept {
  bool any_tabulated = false;
  for (const Grain& g : slots_) any_tabulated |= g.active && g.window.tabulated;
  if (cache_.table != nullptr) return render_with<true>(grain_speed);
  // Without a table the false variant cannot serve a tabulated window, so such a grain means that
  // the cache and slots disagree.
  if (any_tabulated) invariant_failure("birth bound table");
  return render_with<false>(grain_speed);
}

void GrainCloud::copy_from(const GrainCloud& other) noexcept {
  // Sizes are checked before anything is written, since the copies below go into the existing
  // storage without resizing it.
  if (other.slots_.size() != slots_.size() ||
      other.cache_.entries.size() != cache_.entries.size() ||
      other.cache_.memo.size() != cache_.memo.size()) {
    invariant_failure("grain cloud copy between different layouts");
  }
  std::copy(other.slots_.begin(), other.slots_.end(), slots_.begin());
  std::copy(other.cache_.entries.begin(), other.cache_.entries.end(), cache_.entries.begin());
  // Memo entries travel with the generation counter and the slots, because their keys mean
  // something only together.
  std::copy(other.cache_.memo.begin(), other.cache_.memo.end(), cache_.memo.begin());
  cache_.memo_mask = other.cache_.memo_mask;
  cache_.next_generation = other.cache_.next_generation;
  cache_.cursor = other.cache_.cursor;
  cache_.table = other.cache_.table;
  settings_ = other.settings_;
  engine_rate_ = other.engine_rate_;
  speed_scale_ = other.speed_scale_;
  launch_sum_ = other.launch_sum_;
  launch_compensation_ = other.launch_compensation_;
  next_interval_ = other.next_interval_;
  scan_phase_ = other.scan_phase_;
  current_position_ = other.current_position_;
  counters_ = other.counters_;
  base_seed_ = other.base_seed_;
  last_seed_ = other.last_seed_;
  state_ = other.state_;
  position_valid_ = other.position_valid_;
  pending_start_ = other.pending_start_;
  previous_gate_ = other.previous_gate_;
  previous_trigger_ = other.previous_trigger_;
  levels_ = other.levels_;
  frames_ = other.frames_;
}

}  // namespace synth
