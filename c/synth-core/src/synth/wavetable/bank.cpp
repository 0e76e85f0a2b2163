#include "synth/wavetable/bank.h"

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

float catmull_rom(const std::vector<float>& frame, double w) noexcept {
  const std::uint64_t m = frame.size();
  const std::uint64_t mask = m - 1;
  const double u = static_cast<double>(m) * w;
  const std::uint64_t k = u <= 0.0 ? 0 : static_cast<std::uint64_t>(u);
  const float r = static_cast<float>(u - static_cast<double>(k));
  const float y0 = frame[(k - 1) & mask];
  const float y1 = frame[k & mask];
  const float y2 = frame[(k + 1) & mask];
  const float y3 = frame[(k + 2) & mask];
  return y1 + 0.5f * r *
                  (y2 - y0 +
                   r * (2.0f * y0 - 5.0f * y1 + 4.0f * y2 - y3 + r * (3.0f * (y1 - y2) + y3 - y0)));
}

}  // namespace

float read_wavetable_frames(std::span<const std::vector<float>> frames, double phase,
                            float position) noexcept {
  if (frames.empty()) invariant_failure("wavetable read: a level without frames");
  const float p = std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : 0.0f;
  const std::size_t n = frames.size();
  const float x = p * static_cast<float>(n - 1);
  const std::size_t i0 = std::min(static_cast<std::size_t>(std::floor(x)), n - 1);
  const std::size_t i1 = std::min(i0 + 1, n - 1);
  const float t = x - static_cast<float>(i0);
  double w = std::fmod(phase, 1.0);
  if (w < 0.0) w += 1.0;
  if (!(w >= 0.0 && w < 1.0)) w = 0.0;  // not finite, or a tiny negative rounded to 1
  const float a = catmull_rom(frames[i0], w);
  const float b = catmull_rom(frames[i1], w);
  return a + (b - a) * t;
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
