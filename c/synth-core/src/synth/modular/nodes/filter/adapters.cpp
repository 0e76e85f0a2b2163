/*
 * Runs the filter nodes and the coloured noise node one frame at a time. The adapters check their
 * spans, combine controls, modulation inputs and the note into settings, refresh coefficients and
 * gains, then step the recursive sections and write the outputs. Since tan, pow and exp2 are
 * costly beside the step itself, the binary64 filters keep those results with the values they came
 * from. The bank computes coefficients in PreciseSvf sections and copies them to flat lanes, where
 * its running states live as well. Coloured noise comes from a spectrum object that is retuned
 * each frame and reseeded on demand.
 */
#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "bank_frame.h"
#include "filter/vector_math.h"
#include "synth/event_node_adapters.h"
#include "synth/filter_node_adapters.h"
#include "synth/numeric.h"

namespace synth {
namespace {

constexpr double kButterworthQ = 0.707107;

// Keeps the cutoff below half the sample rate, where the tangent in set_cutoff_q has its pole: at
// 48000 Hz the ceiling is 21600 Hz. NaN and both infinities become 1000 Hz.
double clamp_cutoff(double hz, double rate) noexcept {
  if (!std::isfinite(hz)) hz = 1000.0;
  return std::clamp(hz, 20.0, 0.45 * rate);
}

constexpr double kSignalBound = 1'000'000.0;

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
  // The sample rate is not compared, so it has to be set before the first call.
  if (f == cutoff && damping == k) return;
  if (f != cutoff) {
    cutoff = f;
    g = std::tan(std::numbers::pi * f / sample_rate);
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

// Limits the decibels and converts them to a factor: 20 dB gives 10, and a non-finite value counts
// as 0 dB, a factor of 1. The key is taken after clamping, so values beyond a limit share one
// entry.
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
  // Low plus high cancels at the cutoff, which gives the notch; subtracting k * band from it
  // leaves an all-pass, since low, high and k * band add up to x.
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
  // Key tracking and modulation add up in semitones around note 60: note 72 with c[2] = 1 gives 12
  // and a factor of 2. A factor of NaN ends as a cutoff of 1000 Hz in clamp_cutoff.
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

// Redesigns the fourteen sections when the settings differ from the last ones: section 0 is the
// low-pass, 1 to 12 are the bands and 13 is the high-pass. The states in the lanes stay untouched,
// so a change of settings carries on from the running signal.
void FilterBankKernel::configure(const FilterBankSettings& s) noexcept {
  if (configured && s == last) return;
  configured = true;
  last = s;
  ++designs;
  const double semitones = clamp_keep_nan(std::isfinite(s.shift) ? s.shift : 0.0, -192.0, 192.0);
  if (std::bit_cast<std::uint64_t>(semitones) != shift_bits) {
    shift_bits = std::bit_cast<std::uint64_t>(semitones);
    shift_factor = std::exp2(semitones / 12.0);
  }
  const double shift = shift_factor;
  const double spacing = std::isfinite(s.spacing) ? std::clamp(s.spacing, 0.25, 4.0) : 1.0;
  const double q = std::isfinite(s.q) ? std::clamp(s.q, 0.5, 32.0) : 7.0;
  for (PreciseSvf& f : sections) f.sample_rate = sample_rate;
  sections[0].set_cutoff_q(s.lowpass * shift, kButterworthQ);
  for (std::size_t i = 0; i < 12; ++i) {
    const double c = std::isfinite(s.centers[i]) ? std::max(s.centers[i], 1.0) : 1000.0;
    MovedCentre& m = moved_centres[i];
    const std::uint64_t c_bits = std::bit_cast<std::uint64_t>(c);
    const std::uint64_t spacing_bits = std::bit_cast<std::uint64_t>(spacing);
    if (m.centre_bits != c_bits || m.spacing_bits != spacing_bits) {
      // Spacing stretches the centres about 1000 Hz on a log scale: with spacing 2, a centre of
      // 2000 moves to 4000 and one of 500 to 250. The shift is applied afterwards, so sweeping it
      // does not recompute these powers.
      m = {c_bits, spacing_bits, 1000.0 * std::pow(c / 1000.0, spacing)};
    }
    sections[1 + i].set_cutoff_q(m.moved * shift, q);
  }
  sections[13].set_cutoff_q(s.highpass * shift, kButterworthQ);
  for (std::size_t i = 0; i < kSections; ++i) {
    lanes.a1[i] = sections[i].a1;
    lanes.a2[i] = sections[i].a2;
    lanes.a3[i] = sections[i].a3;
    lanes.k[i] = sections[i].k;
  }
}

namespace {

// Two sections at a time, each lane doing PreciseSvf::step's operations in its order.
// Inlined into the adapter's frame, which reads the outputs straight away.
[[gnu::always_inline]] inline std::array<double, FilterBankKernel::kSections> step_sections(
    FilterBankKernel::Lanes& lanes, double x) noexcept {
  constexpr std::size_t kSections = FilterBankKernel::kSections;
  static_assert(kSections % 2 == 0);
  std::array<double, kSections> low, band;
  const __m128d input = _mm_set1_pd(x);
  const __m128d two = _mm_set1_pd(2.0);
  for (std::size_t i = 0; i < kSections; i += 2) {
    const __m128d s1 = _mm_loadu_pd(&lanes.s1[i]);
    const __m128d s2 = _mm_loadu_pd(&lanes.s2[i]);
    const __m128d a1 = _mm_loadu_pd(&lanes.a1[i]);
    const __m128d a2 = _mm_loadu_pd(&lanes.a2[i]);
    const __m128d a3 = _mm_loadu_pd(&lanes.a3[i]);
    const __m128d d = input - s2;
    const __m128d b = a1 * s1 + a2 * d;
    const __m128d l = s2 + a2 * s1 + a3 * d;
    _mm_storeu_pd(&lanes.s1[i], two * b - s1);
    _mm_storeu_pd(&lanes.s2[i], two * l - s2);
    _mm_storeu_pd(&band[i], b);
    _mm_storeu_pd(&low[i], l);
  }
  std::array<double, kSections> out;
  out[0] = low[0];
  // Multiplying by k brings a band's peak gain to 1 whatever its Q.
  for (std::size_t i = 1; i < 13; ++i) out[i] = lanes.k[i] * band[i];
  out[13] = x - lanes.k[13] * band[13] - low[13];  // the high-pass response
  return out;
}

}  // namespace

std::array<double, FilterBankKernel::kSections> FilterBankKernel::process(double x) noexcept {
  return step_sections(lanes, x);
}

void FilterBankKernel::clear_states() noexcept {
  lanes.s1.fill(0.0);
  lanes.s2.fill(0.0);
}

FilterBankAdapter::FilterBankAdapter(float sample_rate) noexcept {
  bank.sample_rate = sanitize_node_rate(sample_rate);
}

namespace {

constexpr std::size_t kCentreControls = 22;  // the twelve centres follow each other from here
constexpr std::size_t kCentres = 12;
constexpr std::size_t kLevelControls = 8;  // the fourteen section levels, then their offsets
constexpr std::size_t kLevelInputs = 4;

// Whether the setting inputs have the bits kept from the last frame. The centres are read
// in place, four at a time: copied out first, their loads would wait for the copy's stores.
bool same_setting_inputs(const std::array<float, FilterBankAdapter::kSettingInputs>& kept,
                         float shift, float q, std::span<const float> c) noexcept {
  static_assert(FilterBankAdapter::kSettingInputs == 5 + kCentres && kCentres % 4 == 0);
  const auto differ = [](float a, float b) {
    return std::bit_cast<std::uint32_t>(a) ^ std::bit_cast<std::uint32_t>(b);
  };
  // Differences are gathered with OR and judged once at the end, without a branch per value: a
  // zero result means that no bit moved.
  const std::uint32_t first = differ(shift, kept[0]) | differ(q, kept[1]) | differ(c[2], kept[2]) |
                              differ(c[3], kept[3]) | differ(c[4], kept[4]);
  __m128i centres = _mm_setzero_si128();
  for (std::size_t i = 0; i < kCentres; i += 4) {
    const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c[kCentreControls + i]));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&kept[5 + i]));
    centres = _mm_or_si128(centres, _mm_xor_si128(now, before));
  }
  const __m128i zero = _mm_cmpeq_epi32(centres, _mm_setzero_si128());
  return first == 0 && _mm_movemask_epi8(zero) == 0xFFFF;
}

// The bank's settings are made again, and offered to it, only when one of the binary32
// values they come from changed its bits; equal bits give equal settings.
void configure_on_change(FilterBankAdapter& a, std::span<const float> c, std::span<const float> in,
                         float note) noexcept {
  // Shift in semitones: note 72 with c[7] = 0.5 contributes 6 before c[0] and in[1] are added.
  const float shift = (note - 60.0f) * c[7] + c[0] + in[1];
  const float q = c[1] + in[2];
  if (a.bank.configured && same_setting_inputs(a.setting_inputs, shift, q, c)) return;
  std::array<float, FilterBankAdapter::kSettingInputs>& v = a.setting_inputs;
  v[0] = shift;
  v[1] = q;
  v[2] = c[2];
  v[3] = c[3];
  v[4] = c[4];
  std::copy_n(c.begin() + kCentreControls, kCentres, v.begin() + 5);
  FilterBankSettings s;
  s.shift = static_cast<double>(v[0]);
  s.q = static_cast<double>(v[1]);
  s.spacing = v[2];
  s.lowpass = v[3];
  s.highpass = v[4];
  for (std::size_t i = 0; i < kCentres; ++i) s.centers[i] = v[5 + i];
  a.bank.configure(s);
}

}  // namespace

void FilterBankAdapter::process_frame(std::span<const float> c, std::span<const float> in,
                                      float note, std::span<float> o) noexcept {
  if (c.size() < kFilterBankControls || in.size() < kFilterBankInputs ||
      o.size() < kFilterBankOutputs) {
    invariant_failure(kControlStorageMismatch);
  }
  // Has to come before the frame, which reads the coefficients through pointers into the bank's
  // lanes.
  configure_on_change(*this, c, in, note);
  const float gain = output_gain.gain_of(c[5]);
  // One NaN or infinity would lodge in the recursive states and spoil later frames until a reset,
  // so the input is limited before it reaches them.
  const double x = limit(in[0], kSignalBound);
  FilterBankKernel::Lanes& l = bank.lanes;
  const filter_bank::FrameLanes lanes{l.a1.data(), l.a2.data(), l.a3.data(),
                                      l.k.data(),  l.s1.data(), l.s2.data()};
  // The wide build where the processor has it (the same road as the vector math's).
  const auto frame =
      filter::vector_math_wide() ? filter_bank::frame_avx : filter_bank::frame_baseline;
  const double wet =
      frame(lanes, &c[kLevelControls], &in[kLevelInputs], x, static_cast<double>(gain), &o[1]);
  const double m = std::clamp(static_cast<double>(c[6] + in[3]), 0.0, 1.0);
  const double dry = x;
  // Blends from dry at m = 0 to wet at m = 1: wet 0.5, dry 1 and m = 0.25 give 0.875 before the
  // gain. The dry signal is the limited input.
  o[0] = static_cast<float>(((wet - dry) * m + dry) * gain);
}

// Runs the binary32 frame for a binary64 caller: inputs are narrowed and outputs widened, so the
// results carry binary32 precision.
void FilterBankAdapter::process_frame_wide(std::span<const float> c, std::span<const double> in,
                                           float note, std::span<double> o) noexcept {
  if (in.size() < kFilterBankInputs || o.size() < kFilterBankOutputs) {
    invariant_failure(kControlStorageMismatch);
  }
  // Two values a conversion (each rounded or widened on its own, as the scalar casts do,
  // which the compiler leaves one by one).
  static_assert(kFilterBankInputs % 2 == 0 && kFilterBankOutputs % 2 == 1);
  alignas(16) std::array<float, kFilterBankInputs> narrow;
#pragma GCC unroll 9
  for (std::size_t i = 0; i < kFilterBankInputs; i += 2) {
    _mm_storel_pi(reinterpret_cast<__m64*>(&narrow[i]), _mm_cvtpd_ps(_mm_loadu_pd(&in[i])));
  }
  alignas(16) std::array<float, kFilterBankOutputs + 1> out;
  process_frame(c, narrow, note, std::span(out).first(kFilterBankOutputs));
#pragma GCC unroll 7
  for (std::size_t i = 0; i + 1 < kFilterBankOutputs; i += 2) {
    const __m128 pair = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&out[i])));
    _mm_storeu_pd(&o[i], _mm_cvtps_pd(pair));
  }
  o[kFilterBankOutputs - 1] = static_cast<double>(out[kFilterBankOutputs - 1]);
}

// c[1] and in[1] add directly, while the other three are frequencies moved in semitones: 440 with
// an input of 12 gives 880.
SpectrumGeometry NoiseControls::read(std::span<const float> c, std::span<const float> in) noexcept {
  if (c.size() < 5 || in.size() < 5) invariant_failure(kControlStorageMismatch);
  const auto shifted = [](float hz, float s) {
    return hz * std::exp2(clamp_keep_nan(s, -192.0f, 192.0f) / 12.0f);
  };
  return {c[1] + in[1], shifted(c[2], in[2]), shifted(c[3], in[3]), shifted(c[4], in[4])};
}

// The salt fills the upper 32 bits, so adapters with the same seed control but different salts get
// different seeds. Salt 1 with a control word of 7 gives 4294967303.
std::uint64_t ColoredNoiseAdapter::seed_of(float seed_control, std::uint32_t salt) noexcept {
  return static_cast<std::uint64_t>(saturating_word(seed_control)) +
         (static_cast<std::uint64_t>(salt) << 32);
}

namespace {
SpectrumGeometry initial_geometry(std::span<const float> c) noexcept {
  // This runs in the constructor's initialiser list, so the check also covers the later read of
  // c[5] in reseed.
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
  // Reseeding on the rising edge comes before the draw below, so this frame already takes its
  // white value from the new sequence.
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
  // A reset input that is high in the next frame then counts as a fresh edge and reseeds again.
  reset_level_ = false;
}

void ColoredNoiseAdapter::reset(std::span<const float> c) noexcept {
  // Unlike a note start, a reset ignores c[6] and rebuilds the whole spectrum from the stored rate
  // and section count.
  spectrum_ = NoiseSpectrum(sample_rate_, sections_, initial_geometry(c), sections_ != 0);
  reseed(c);
  reset_level_ = false;
}

void ColoredNoiseAdapter::copy_from_checkpoint(const ColoredNoiseAdapter& other) noexcept {
  spectrum_.copy_from(other.spectrum_);
  // The salt has to travel too, or a later reseed could start a different sequence from the
  // checkpoint's.
  salt_ = other.salt_;
  reset_level_ = other.reset_level_;
}

}  // namespace synth
