#include <algorithm>
#include <bit>
#include <cmath>

#include "synth/event_node_adapters.h"
#include "synth/filter_node_adapters.h"
#include "synth/numeric.h"

namespace synth {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kButterworthQ = 0.707107;

double clamp_cutoff(double hz, double rate) noexcept {
  if (!std::isfinite(hz)) hz = 1000.0;
  return std::clamp(hz, 20.0, 0.45 * rate);
}

// Non-finite to 0, then clamped to +-bound.
double limit(double v, double bound) noexcept {
  if (!std::isfinite(v)) return 0.0;
  return std::clamp(v, -bound, bound);
}

}  // namespace

FilterAdapter::FilterAdapter(float sample_rate, FilterResponse response) noexcept
    : svf(sanitize_node_rate(sample_rate)) {
  svf.mode = static_cast<std::uint8_t>(response);
}

float FilterAdapter::process_frame(std::span<const float> c, std::span<const float> in,
                                   float note) noexcept {
  if (c.size() < 3 || in.size() < 3) invariant_failure(kControlStorageMismatch);
  const float cutoff = c[0] * key_tracking_factor(key_tracking, note, c[2], in[1]);
  svf.set_cutoff_resonance(cutoff, c[1] + in[2]);
  return svf.step(in[0]);
}

void PreciseSvf::set_cutoff_q(double cutoff_hz, double q) noexcept {
  const double f = clamp_cutoff(cutoff_hz, sample_rate);
  if (!std::isfinite(q)) q = 1.0;
  const double damping = 1.0 / std::clamp(q, 0.25, 32.0);
  if (f == cutoff && damping == k) return;
  if (f != cutoff) {
    cutoff = f;
    g = std::tan(kPi * f / sample_rate);
  }
  k = damping;
  a1 = 1.0 / (1.0 + g * (g + k));
  a2 = g * a1;
  a3 = g * a2;
}

PreciseSvf::Responses PreciseSvf::step(double x) noexcept {
  const double d = x - s2;
  const double band = a1 * s1 + a2 * d;
  const double low = s2 + a2 * s1 + a3 * d;
  s1 = 2.0 * band - s1;
  s2 = 2.0 * low - s2;
  return {low, band, x - k * band - low};
}

double ClampedDecibelCache64::gain_of(double db, double lo, double hi) noexcept {
  const double d = std::isfinite(db) ? std::clamp(db, lo, hi) : 0.0;
  const std::uint64_t b = std::bit_cast<std::uint64_t>(d);
  if (b != bits) {
    bits = b;
    gain = std::pow(10.0, d / 20.0);
  }
  return gain;
}

namespace {

template <typename T>
void write_svf(PreciseSvf& svf, std::span<const T> c, double x, double out_gain,
               std::span<T> o) noexcept {
  const PreciseSvf::Responses r = svf.step(x);
  const double notch = r.low + r.high;
  o[0] = static_cast<T>((c[3] * r.low + c[4] * r.band + c[5] * r.high) * out_gain);
  o[1] = static_cast<T>(r.low * out_gain);
  o[2] = static_cast<T>(r.band * out_gain);
  o[3] = static_cast<T>(r.high * out_gain);
  o[4] = static_cast<T>(notch * out_gain);
  o[5] = static_cast<T>((notch - svf.k * r.band) * out_gain);
  o[6] = static_cast<T>(svf.k * r.band * out_gain);
}

}  // namespace

SvfAdapter::SvfAdapter(float sample_rate) noexcept {
  svf.sample_rate = sanitize_node_rate(sample_rate);
}

void SvfAdapter::process_frame(std::span<const float> c, std::span<const float> in, float note,
                               std::span<float> o) noexcept {
  if (c.size() < 8 || in.size() < 4 || o.size() < kSvfOutputs) {
    invariant_failure(kControlStorageMismatch);
  }
  const float cutoff = c[0] * key_tracking_factor(key_tracking, note, c[2], in[1]);
  svf.set_cutoff_q(cutoff, static_cast<double>(c[1] + in[2]));
  const double gain_in = input_gain.gain_of(static_cast<double>(c[6] + in[3]), -96.0, 24.0);
  const double gain_out = output_gain.gain_of(c[7], -96.0, 24.0);
  write_svf<float>(svf, c, gain_in * in[0], gain_out, o);
}

PreciseSvfAdapter::PreciseSvfAdapter(double sample_rate) noexcept {
  svf.sample_rate = sanitize_node_rate(static_cast<float>(sample_rate));
}

void PreciseSvfAdapter::process_frame(std::span<const double> c, std::span<const double> in,
                                      double note, std::span<double> o) noexcept {
  if (c.size() < 8 || in.size() < 4 || o.size() < kSvfOutputs) {
    invariant_failure(kControlStorageMismatch);
  }
  const double s = clamp_keep_nan((note - 60.0) * c[2] + in[1], -192.0, 192.0);
  const std::uint64_t b = std::bit_cast<std::uint64_t>(s);
  if (b != semitone_bits) {
    semitone_bits = b;
    factor = std::exp2(s / 12.0);
  }
  svf.set_cutoff_q(c[0] * factor, c[1] + in[2]);
  const double gain_in = input_gain.gain_of(c[6] + in[3], -96.0, 24.0);
  const double gain_out = output_gain.gain_of(c[7], -96.0, 24.0);
  write_svf<double>(svf, c, gain_in * in[0], gain_out, o);
}

void FilterBankKernel::configure(const FilterBankSettings& s) noexcept {
  if (configured && s == last) return;
  configured = true;
  last = s;
  ++designs;
  const double shift =
      std::exp2(clamp_keep_nan(std::isfinite(s.shift) ? s.shift : 0.0, -192.0, 192.0) / 12.0);
  const double spacing = std::isfinite(s.spacing) ? std::clamp(s.spacing, 0.25, 4.0) : 1.0;
  const double q = std::isfinite(s.q) ? std::clamp(s.q, 0.5, 32.0) : 7.0;
  for (PreciseSvf& f : sections) f.sample_rate = sample_rate;
  sections[0].set_cutoff_q(s.lowpass * shift, kButterworthQ);
  for (std::size_t i = 0; i < 12; ++i) {
    const double c = std::isfinite(s.centers[i]) ? std::max(s.centers[i], 1.0) : 1000.0;
    sections[1 + i].set_cutoff_q(1000.0 * std::pow(c / 1000.0, spacing) * shift, q);
  }
  sections[13].set_cutoff_q(s.highpass * shift, kButterworthQ);
}

std::array<double, FilterBankKernel::kSections> FilterBankKernel::process(double x) noexcept {
  std::array<double, kSections> out;
  out[0] = sections[0].step(x).low;
  for (std::size_t i = 1; i < 13; ++i) {
    PreciseSvf& f = sections[i];
    out[i] = f.k * f.step(x).band;
  }
  out[13] = sections[13].step(x).high;
  return out;
}

FilterBankAdapter::FilterBankAdapter(float sample_rate) noexcept {
  bank.sample_rate = sanitize_node_rate(sample_rate);
}

void FilterBankAdapter::process_frame(std::span<const float> c, std::span<const float> in,
                                      float note, std::span<float> o) noexcept {
  if (c.size() < kFilterBankControls || in.size() < kFilterBankInputs ||
      o.size() < kFilterBankOutputs) {
    invariant_failure(kControlStorageMismatch);
  }
  FilterBankSettings s;
  s.shift = static_cast<double>((note - 60.0f) * c[7] + c[0] + in[1]);
  s.q = static_cast<double>(c[1] + in[2]);
  s.spacing = c[2];
  s.lowpass = c[3];
  s.highpass = c[4];
  for (std::size_t i = 0; i < 12; ++i) s.centers[i] = c[22 + i];
  bank.configure(s);
  const float gain = output_gain.gain_of(c[5]);
  const double x = limit(in[0], 1'000'000.0);
  const std::array<double, FilterBankKernel::kSections> y = bank.process(x);
  double wet = 0.0;
  for (std::size_t i = 0; i < FilterBankKernel::kSections; ++i) {
    const double section = limit(y[i], 1'000'000.0);
    const double level =
        sanitize_control(static_cast<double>(c[8 + i] + in[4 + i]), 0.0, -4.0, 4.0);
    wet += section * level;
    o[1 + i] = static_cast<float>(section * gain);
  }
  const double m = std::clamp(static_cast<double>(c[6] + in[3]), 0.0, 1.0);
  const double dry = x;
  o[0] = static_cast<float>(((wet - dry) * m + dry) * gain);
}

SpectrumGeometry NoiseControls::read(std::span<const float> c, std::span<const float> in) noexcept {
  if (c.size() < 5 || in.size() < 5) invariant_failure(kControlStorageMismatch);
  const auto shifted = [](float hz, float s) {
    return hz * std::exp2(clamp_keep_nan(s, -192.0f, 192.0f) / 12.0f);
  };
  return {c[1] + in[1], shifted(c[2], in[2]), shifted(c[3], in[3]), shifted(c[4], in[4])};
}

std::uint64_t ColoredNoiseAdapter::seed_of(float seed_control, std::uint32_t salt) noexcept {
  return static_cast<std::uint64_t>(saturating_word(seed_control)) +
         (static_cast<std::uint64_t>(salt) << 32);
}

namespace {
SpectrumGeometry initial_geometry(std::span<const float> c) noexcept {
  if (c.size() < 8) invariant_failure(kControlStorageMismatch);
  const float zeros[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  return NoiseControls::read(c, zeros);
}
}  // namespace

ColoredNoiseAdapter::ColoredNoiseAdapter(float sample_rate, std::uint8_t section_count,
                                         std::uint32_t seed_salt, std::span<const float> c) noexcept
    : spectrum_(sanitize_node_rate(sample_rate), section_count, initial_geometry(c),
                section_count != 0),
      sample_rate_(sanitize_node_rate(sample_rate)),
      sections_(section_count),
      salt_(seed_salt) {
  reseed(c);
}

void ColoredNoiseAdapter::reseed(std::span<const float> c) noexcept {
  spectrum_.reseed(seed_of(c[5], salt_));
}

void ColoredNoiseAdapter::process_frame(std::span<const float> in, std::span<const float> c,
                                        std::span<float> o) noexcept {
  if (in.size() < 6 || c.size() < 8 || o.size() < 3) invariant_failure(kControlStorageMismatch);
  spectrum_.retune(NoiseControls::read(c, in));
  const bool high = GateEdge::high(in[0]);
  if (high && !reset_level_) reseed(c);
  reset_level_ = high;
  const float white = spectrum_.next_white();
  const float raw = spectrum_.process(white);
  o[0] = c[0] * raw * in[5] + c[7];
  o[1] = raw;
  o[2] = white;
}

void ColoredNoiseAdapter::restart_on_note(std::span<const float> c) noexcept {
  if (c.size() < 8) invariant_failure(kControlStorageMismatch);
  if (!control_flag(c[6])) return;
  reseed(c);
  reset_level_ = false;
}

void ColoredNoiseAdapter::reset(std::span<const float> c) noexcept {
  spectrum_ = NoiseSpectrum(sample_rate_, sections_, initial_geometry(c), sections_ != 0);
  reseed(c);
  reset_level_ = false;
}

void ColoredNoiseAdapter::copy_from_checkpoint(const ColoredNoiseAdapter& other) noexcept {
  spectrum_.copy_from(other.spectrum_);
  salt_ = other.salt_;
  reset_level_ = other.reset_level_;
}

}  // namespace synth
