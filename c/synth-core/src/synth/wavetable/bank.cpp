#include "synth/wavetable/bank.h"

#include <xmmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "synth/numeric.h"

namespace synth {

namespace {

constexpr std::uint64_t kMostSamples = 65536;

bool valid_size(std::uint64_t s) noexcept {
  return s >= 256 && s <= 4096 && std::has_single_bit(s);
}

bool sample_ok(float v) noexcept {
  return std::isfinite(v) && std::fabs(v) <= 4.0f;
}

bool mul(std::uint64_t a, std::uint64_t b, std::uint64_t& out) noexcept {
  return !__builtin_mul_overflow(a, b, &out);
}
bool add(std::uint64_t a, std::uint64_t b, std::uint64_t& out) noexcept {
  return !__builtin_add_overflow(a, b, &out);
}

}  // namespace

std::expected<WavetableShape, WavetableFramesError> WavetableFrames::validate(
    const WavetableBank& bank) noexcept {
  const std::uint64_t n = bank.frames.size();
  if (n < 1 || n > 32) return std::unexpected(WavetableFramesError::BreaksRule);
  const std::uint64_t s = bank.frames[0].size();
  if (!valid_size(s) || n * s > kMostSamples)
    return std::unexpected(WavetableFramesError::BreaksRule);
  for (const auto& frame : bank.frames) {
    if (frame.size() != s || !std::all_of(frame.begin(), frame.end(), sample_ok)) {
      return std::unexpected(WavetableFramesError::BreaksRule);
    }
  }
  WavetableShape shape;
  shape.levels = static_cast<std::uint64_t>(std::countr_zero(s)) - 1;
  shape.frames = n;
  shape.frame_size = s;
  std::uint64_t per_frame = 0, body = 0, frames_plus = 0;
  const bool ok = mul(32, shape.levels, shape.level_table_bytes) &&
                  mul(16, n, shape.frame_table_bytes) && mul(4, s, shape.frame_bytes) &&
                  add(shape.frame_bytes, 16, per_frame) && mul(shape.levels, n, body) &&
                  mul(body, per_frame, body) &&
                  add(body, shape.level_table_bytes, shape.total_bytes) && add(n, 1, frames_plus) &&
                  mul(shape.levels, frames_plus, shape.allocations) &&
                  add(shape.allocations, 1, shape.allocations);
  if (!ok) return std::unexpected(WavetableFramesError::Overflow);
  return shape;
}

std::expected<std::vector<const WavetableBank*>, std::string> validate_banks(
    std::span<const WavetableBank> banks) {
  if (banks.size() > 16) return std::unexpected(std::string("at most 16 wavetable banks"));
  std::vector<const WavetableBank*> sorted;
  for (const WavetableBank& bank : banks) sorted.push_back(&bank);
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const WavetableBank* a, const WavetableBank* b) { return a->id < b->id; });
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i - 1]->id == sorted[i]->id) {
      return std::unexpected(std::string("duplicate wavetable identity"));
    }
  }
  std::uint64_t total = 0;
  for (const WavetableBank* bank : sorted) {
    if (bank->frames.empty() || bank->frames.size() > 32) {
      return std::unexpected(std::string("expected 1..=32 wavetable frames"));
    }
    const std::uint64_t s = bank->frames[0].size();
    if (!valid_size(s)) {
      return std::unexpected(
          std::string("wavetable frame size must be a power of two in 256..=4096"));
    }
    for (const auto& frame : bank->frames) {
      total += frame.size();
      if (total > kMostSamples) {
        return std::unexpected(std::string("at most 65536 wavetable source samples"));
      }
      if (frame.size() != s || !std::all_of(frame.begin(), frame.end(), sample_ok)) {
        return std::unexpected(
            std::string("wavetable frames must have equal sizes and finite samples in +/-4"));
      }
    }
  }
  return sorted;
}

namespace {

// The frames either side of a clamped position over n - 1 steps, and the blend between.
struct FramePick {
  std::size_t first = 0, second = 0;
  float blend = 0.0f;
};

// The tap under a wrapped phase in a frame of `size` samples and the fraction past it.
struct TapPoint {
  std::uint64_t size = 0;
  std::uint64_t tap = 0;
  float fraction = 0.0f;    // in binary32, as the polynomial takes it
  bool contiguous = false;  // the four taps lie in the frame without wrapping
};

// The phase modulo 1 in [0, 1); 0 when not finite or when a tiny negative rounds to 1.
double wrapped_phase(double phase) noexcept {
  if (phase >= 0.0 && phase < 1.0) return phase;  // fmod would return it unchanged
  double w = std::fmod(phase, 1.0);
  if (w < 0.0) w += 1.0;
  if (!(w >= 0.0 && w < 1.0)) w = 0.0;
  return w;
}

// p is in [0, 1] (or -0), so x is in [-0, n - 1] and truncation is its floor.
[[gnu::always_inline]] inline FramePick frame_pick(std::size_t n, float p) noexcept {
  if (n == 0) invariant_failure("wavetable read: a level without frames");
  const float x = p * static_cast<float>(n - 1);
  const std::size_t i0 = std::min(static_cast<std::size_t>(static_cast<std::int64_t>(x)), n - 1);
  return {i0, std::min(i0 + 1, n - 1), x - static_cast<float>(i0)};
}

// A frame's length is a vector's, below 2^63, so the signed conversions give the values
// the unsigned ones would.
[[gnu::always_inline]] inline TapPoint tap_point(std::uint64_t size, double w) noexcept {
  TapPoint t;
  t.size = size;
  const double u = static_cast<double>(static_cast<std::int64_t>(size)) * w;
  t.tap = u <= 0.0 ? 0 : static_cast<std::uint64_t>(static_cast<std::int64_t>(u));
  t.fraction = static_cast<float>(u - static_cast<double>(static_cast<std::int64_t>(t.tap)));
  const bool power_of_two = (size & (size - 1)) == 0;
  t.contiguous = power_of_two && t.tap >= 1 && t.tap + 2 < size;
  return t;
}

// The length both picked frames share.
std::uint64_t picked_length(std::span<const std::vector<float>> frames, FramePick pick) noexcept {
  const std::uint64_t m = frames[pick.first].size();
  if (m == 0 || frames[pick.second].size() != m) {
    invariant_failure("wavetable read: a level's frames differ in length");
  }
  return m;
}

// The four taps around `tap` (one before, two after), indices masked to the length.
[[gnu::always_inline]] inline __m128 taps(const std::vector<float>& frame,
                                          const TapPoint& t) noexcept {
  const float* f = frame.data();
  if (t.contiguous) return _mm_loadu_ps(f + t.tap - 1);
  const std::uint64_t mask = t.size - 1;
  return _mm_setr_ps(f[(t.tap - 1) & mask], f[t.tap & mask], f[(t.tap + 1) & mask],
                     f[(t.tap + 2) & mask]);
}

// Four 4-point Catmull-Rom interpolations side by side, one in each lane, each with the
// operations and order of the scalar form
//   y1 + 0.5 r (y2 - y0 + r (2 y0 - 5 y1 + 4 y2 - y3 + r (3 (y1 - y2) + y3 - y0)))
// so that every lane keeps its binary32 bits.
[[gnu::always_inline]] inline __m128 catmull_rom4(__m128 y0, __m128 y1, __m128 y2, __m128 y3,
                                                  __m128 r) noexcept {
  const __m128 cubic = _mm_set1_ps(3.0f) * (y1 - y2) + y3 - y0;
  const __m128 square =
      _mm_set1_ps(2.0f) * y0 - _mm_set1_ps(5.0f) * y1 + _mm_set1_ps(4.0f) * y2 - y3 + r * cubic;
  return y1 + _mm_set1_ps(0.5f) * r * (y2 - y0 + r * square);
}

}  // namespace

std::array<float, 2> read_wavetable_frame_pair(std::span<const std::vector<float>> first,
                                               std::span<const std::vector<float>> second,
                                               double phase, float position) noexcept {
  const float p = std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : 0.0f;
  const double w = wrapped_phase(phase);
  // Adjacent mip levels have the same frame count and length: their picks and taps agree.
  // (Referred to, not copied: a copy of a record just written stalls on its stores.)
  const FramePick pa = frame_pick(first.size(), p);
  FramePick own_pick;
  const FramePick& pb =
      second.size() == first.size() ? pa : (own_pick = frame_pick(second.size(), p));
  const std::uint64_t ma = picked_length(first, pa);
  const std::uint64_t mb = picked_length(second, pb);
  const TapPoint ta = tap_point(ma, w);
  TapPoint own_tap;
  const TapPoint& tb = mb == ma ? ta : (own_tap = tap_point(mb, w));
  // Lanes: the first level's two frames, then the second level's.
  __m128 y0 = taps(first[pa.first], ta), y1 = taps(first[pa.second], ta);
  __m128 y2 = taps(second[pb.first], tb), y3 = taps(second[pb.second], tb);
  _MM_TRANSPOSE4_PS(y0, y1, y2, y3);
  const __m128 r = _mm_setr_ps(ta.fraction, ta.fraction, tb.fraction, tb.fraction);
  alignas(16) float v[4];
  _mm_store_ps(v, catmull_rom4(y0, y1, y2, y3, r));
  return {v[0] + (v[1] - v[0]) * pa.blend, v[2] + (v[3] - v[2]) * pb.blend};
}

float read_wavetable_frames(std::span<const std::vector<float>> frames, double phase,
                            float position) noexcept {
  return read_wavetable_frame_pair(frames, frames, phase, position)[0];
}

std::optional<SpectralShape> spectral_shape(std::uint64_t frames, std::uint64_t partials) noexcept {
  std::uint64_t per_frame = 0, bytes = 0, allocations = 1;
  if (!mul(48, partials, per_frame) || !add(per_frame, 16, per_frame) ||
      !mul(frames, per_frame, bytes)) {
    return std::nullopt;
  }
  if (partials > 0 && !add(frames, 1, allocations)) return std::nullopt;
  return SpectralShape{bytes, allocations};
}

}  // namespace synth
