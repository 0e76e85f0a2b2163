/*
 * Shapes noise to a spectral slope, either with a cascade of second-order sections designed here
 * or with a bank of shelves, as chosen at construction. For the cascade, parameters are sanitized,
 * section centres are laid out from them, and the design fills the sections that process runs for
 * each sample. Retuning lays the centres out again only when an edge moved. The white generator is
 * separate: its output is unfiltered until the caller passes it to process.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "base/cpu_features.h"
#include "base/splitmix64.h"
#include "synth/numeric.h"
#include "synth/physical_noise.h"

namespace synth {
namespace {

// -20 log10(2): dB per octave to nepers of amplitude per unit of ln(frequency).
constexpr double kDecibelsPerOctave = -6.020599913279624;
constexpr double kLimit = 1000000.0;

double clamp_rate(float rate) noexcept {
  if (!std::isfinite(rate)) return 48000.0;
  return std::clamp(static_cast<double>(rate), 8000.0, 1536000.0);
}

bool same(const NoiseSpectrumParameters& a, const NoiseSpectrumParameters& b) noexcept {
  return a.slope == b.slope && a.low_edge == b.low_edge && a.high_edge == b.high_edge &&
         a.reference == b.reference;
}

}  // namespace

PhysicalNoiseSpectrum::PhysicalNoiseSpectrum(float sample_rate, std::uint8_t section_count,
                                             const NoiseSpectrumParameters& parameters) noexcept
    : PhysicalNoiseSpectrum(sample_rate, section_count, parameters,
                            (base::cpu_features() & base::kCpuAvx) != 0,
                            (base::cpu_features() & base::kCpuAvx512f) != 0) {}

PhysicalNoiseSpectrum::PhysicalNoiseSpectrum(float sample_rate, std::uint8_t section_count,
                                             const NoiseSpectrumParameters& parameters,
                                             bool has_avx, bool has_avx512f) noexcept {
  // The order matters: sanitizing needs the clamped rate, the centres need the section count and
  // parameters, and the design needs the centres and the kernel.
  sample_rate_ = clamp_rate(sample_rate);
  section_count_ = section_count == 0 ? 1 : std::min<std::uint64_t>(section_count, kMaxSections);
  parameters_ = parameters.sanitized(sample_rate_);
  lay_out_centers();
  kernel_ = choose_noise_retuner(static_cast<std::uint32_t>(section_count_), has_avx, has_avx512f);
  design(true);
}

void PhysicalNoiseSpectrum::lay_out_centers() noexcept {
  const double start = parameters_.low_edge;
  const double end = parameters_.high_edge;
  const double n = static_cast<double>(section_count_);
  // The centres' span reaches a factor of 32 beyond both edges. With edges 20 and 20000 Hz and 8
  // sections it runs from 0.625 to 640000 Hz, the log step is about 1.73, and the first centre,
  // half a step in, is about 1.48 Hz.
  log_step_ = std::log((32.0 * end) / (start / 32.0)) / n;
  const double step = std::exp(log_step_);
  double center = (start / 32.0) * std::exp(log_step_ / 2.0);
  centers_.fill(0.0);
  for (std::uint64_t i = 0; i < section_count_; ++i) {
    centers_[i] = center;
    center *= step;
  }
}

void PhysicalNoiseSpectrum::design(bool retuned) noexcept {
  // A slope of -3.0103 gives half the log step, so the gain is the square root of the ratio
  // between neighbouring centres.
  const double section_gain =
      std::exp(static_cast<double>(parameters_.slope) / kDecibelsPerOctave * log_step_);
  const double s =
      std::sin(std::numbers::pi * static_cast<double>(parameters_.reference) / sample_rate_);
  const double reference_term = s * s;
  if (section_count_ > kMaxSections) invariant_failure("noise retuning count exceeds capacity");
  // Every kernel form gives the portable routine's bits.
  const NoiseRetuneRequest request{centers_,
                                   sample_rate_,
                                   section_gain,
                                   reference_term,
                                   static_cast<std::uint32_t>(section_count_),
                                   retuned};
  retune_noise_sections(kernel_, request, design_, sections_);
  designs_ += 1;
  last_retuned_ = retuned;
}

void PhysicalNoiseSpectrum::retune(const NoiseSpectrumParameters& raw) noexcept {
  const NoiseSpectrumParameters p = raw.sanitized(sample_rate_);
  // Compared after sanitizing, so raw values that sanitize to the current settings cost no new
  // design.
  if (same(p, parameters_)) return;
  const bool edges_moved =
      !(p.low_edge == parameters_.low_edge && p.high_edge == parameters_.high_edge);
  parameters_ = p;
  if (edges_moved) lay_out_centers();
  design(edges_moved);
}

float PhysicalNoiseSpectrum::process(float input) noexcept {
  // A non-finite sample enters as 0, since the sections feed their output back and would keep it.
  double v = std::isfinite(input) ? std::clamp(static_cast<double>(input), -kLimit, kLimit) : 0.0;
  for (std::uint64_t i = 0; i < section_count_; ++i) {
    NoiseSection& k = sections_[i];
    // Elements 2 and 3 are the section's memories, the others used here its coefficients. Element
    // 3 must be read for the new element 2 before it is overwritten.
    const double y = k[4] * v + k[2];
    k[2] = k[5] * v - k[0] * y + k[3];
    k[3] = k[6] * v - k[1] * y;
    v = y;
  }
  // Without this reset, a NaN in the memories would come back in each later output.
  if (!std::isfinite(v)) {
    for (std::uint64_t i = 0; i < section_count_; ++i) {
      sections_[i][2] = 0.0;
      sections_[i][3] = 0.0;
    }
    return 0.0f;
  }
  return static_cast<float>(std::clamp(v, -kLimit, kLimit));
}

// The shelf bank is built in both modes, but retune, reseed and copy_from touch it only when there
// is no retuner.
NoiseSpectrum::NoiseSpectrum(float sample_rate, std::uint8_t section_count,
                             const NoiseSpectrumParameters& parameters, bool physical) noexcept
    : source_{physical ? std::optional<PhysicalNoiseSpectrum>(std::in_place, sample_rate,
                                                              section_count, parameters)
                       : std::nullopt,
              TiltShelfBank(sample_rate, section_count, parameters)} {}

void NoiseSpectrum::retune(const NoiseSpectrumParameters& parameters) noexcept {
  if (source_.retuner) {
    source_.retuner->retune(parameters);
  } else {
    source_.shelves.update(parameters);
  }
}

float NoiseSpectrum::process(float x) noexcept {
  NoiseSource::render(source_, {std::span<float>(&x, 1)});
  return x;
}

void PhysicalNoiseSpectrum::clear_section_memories() noexcept {
  if (section_count_ > kMaxSections) invariant_failure("noise section count exceeds capacity");
  for (std::uint64_t i = 0; i < section_count_; ++i) {
    sections_[i][2] = 0.0;
    sections_[i][3] = 0.0;
  }
}

void NoiseSpectrum::reseed(std::uint64_t seed) noexcept {
  base::SplitMix64 rng(seed);
  for (std::uint64_t& word : generator_) word = rng.next();
  if (source_.retuner) {
    source_.retuner->clear_section_memories();
  } else {
    source_.shelves.clear_section_memories();
  }
}

// A xoshiro256++ step. The top 24 bits fit a float exactly, giving values from -1 to 1 - 2^-23; a
// result with only its top bit set gives 0.
float NoiseSpectrum::next_white() noexcept {
  std::array<std::uint64_t, 4>& s = generator_;
  const std::uint64_t result = std::rotl(s[0] + s[3], 23) + s[0];
  const std::uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = std::rotl(s[3], 45);
  return static_cast<float>(result >> 40) * 0x1p-23f - 1.0f;
}

// Both objects must have been built in the same mode; the generator state is copied along with the
// filter in use.
void NoiseSpectrum::copy_from(const NoiseSpectrum& other) noexcept {
  if (source_.retuner.has_value() != other.source_.retuner.has_value()) {
    invariant_failure("internal error: entered unreachable code: checkpoint construction law");
  }
  generator_ = other.generator_;
  if (source_.retuner) {
    *source_.retuner = *other.source_.retuner;
  } else {
    source_.shelves = other.source_.shelves;
  }
}

}  // namespace synth
