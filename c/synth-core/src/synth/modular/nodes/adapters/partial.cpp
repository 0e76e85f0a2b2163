#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

#include "filter/vector_math.h"
#include "synth/event_node_adapters.h"
#include "synth/node_conventions.h"
#include "synth/numeric.h"
#include "synth/partial_source_adapters.h"

namespace synth {
namespace {

constexpr const char* kPartialLayout = "compiled partial controls match storage layout";
constexpr const char* kCheckpointShape = "checkpoint construction shape";

ContourSettings block_settings(std::span<const float> c, std::size_t at) noexcept {
  ContourSettings s;
  std::copy_n(c.begin() + static_cast<std::ptrdiff_t>(at), 9, s.begin());
  return s;
}

// A phase in [0, 1); not finite gives 0.
double finite_phase(double p) noexcept {
  return std::isfinite(p) ? wrap_phase(p) : 0.0;
}

std::size_t blocks_of(std::span<const float> c, std::size_t global) noexcept {
  return c.size() < global ? 0 : (c.size() - global) / kPartialControlBlock;
}

void refresh(PartialSourceBank& bank, PartialState& s, std::span<const float> c,
             std::size_t at) noexcept {
  const ContourSettings raw = block_settings(c, at);
  if (bank.cache) {
    s.contour.set_settings_cached(&bank.cache->memo, raw, &bank.cache->coefficients);
  } else {
    s.contour.set_settings(raw);
  }
}

// A gate level that differs from the partial's last one: a rising gate restarts the
// delay (from 0 when `reset` is set), a falling one releases a moving envelope.
void gate_changed(PartialState& s, bool high, float reset) noexcept {
  if (high) {
    if (control_flag(reset)) s.contour.level = 0.0;
    s.contour.enter_delay();
  } else if (s.contour.stage != ContourStage::Idle && s.contour.stage != ContourStage::Release) {
    s.contour.enter_release();
  }
  s.previous_gate = high;
}

// The contour law's gate rules with the partial's own gate level, then one sample;
// returns the envelope gain for `amount`.
[[gnu::always_inline]] inline double envelope_gain(PartialState& s, bool high, float reset,
                                                   float amount) noexcept {
  if (high != s.previous_gate) gate_changed(s, high, reset);
  s.contour.tick();
  const double a = sanitize_control(amount, 0.0f, 0.0f, 1.0f);
  if (a == 0.0) return 1.0;
  return s.contour.level * a + (1.0 - a);
}

// Steps a partial's phase; returns the phase before the step. A phase that stays
// inside its cycle, as it does on most samples, needs no wrap.
double step_phase(PartialState& s, double increment) noexcept {
  const double p = s.phase;
  const double next = p + increment;
  s.phase = next >= 0.0 && next < 1.0 ? next : finite_phase(next);
  return p;
}

double band_weight(double increment) noexcept {
  const double d = std::fabs(increment);
  if (d <= 0.4) return 1.0;
  if (!(d < 0.45)) return 0.0;
  const double z = (0.45 - d) / 0.05;
  return z * z * (3.0 - 2.0 * z);
}

// Two binary64 lanes; each lane of an operation rounds as the scalar operation does.
using Pair = double __attribute__((vector_size(16)));

// f0 x ratio / rate, the cycles per sample of each of the first n (at most 64) additive
// partials, two divisions at a time.
void additive_increments(std::span<const float> c, std::size_t n, double f0, double rate,
                         std::array<double, kMaximumSourcePartials>& out) noexcept {
  for (std::size_t i = 0; i < n; i += 2) {
    const std::size_t at = kAdditiveGlobalControls + kPartialControlBlock * i;
    const double second = i + 1 < n ? c[at + kPartialControlBlock] : 0.0;
    const Pair q = f0 * Pair{c[at], second} / rate;
    out[i] = q[0];
    out[i + 1] = q[1];
  }
}

// A partial's sine and the factors its term multiplies it by, in this order.
struct SineTerm {
  double argument;  // radians
  double gain;
  double level;
  double weight;
};

// A term whose gain is 0 adds a zero to the sum, which leaves it as it is (the sum
// starts at +0 and is never -0), as long as the sine and the level are finite.
bool adds_zero(double gain, double level, double argument) noexcept {
  return gain == 0.0 && std::isfinite(level) && std::isfinite(argument);
}

}  // namespace

double partial_band_weight(double increment) noexcept {
  return band_weight(increment);
}

PartialSourceBank PartialSourceBank::make(std::size_t partial_count, std::size_t global,
                                          float sample_rate, std::span<const float> c,
                                          bool shared_cache) {
  if (partial_count > blocks_of(c, global) || partial_count > kMaximumSourcePartials) {
    invariant_failure(kPartialLayout);
  }
  PartialSourceBank bank;
  if (shared_cache) bank.cache.emplace();
  bank.partials.resize(partial_count);
  const double rate = sanitize_node_rate(sample_rate);
  for (std::size_t i = 0; i < partial_count; ++i) {
    bank.partials[i].contour.sample_rate = rate;
    refresh(bank, bank.partials[i], c, global + kPartialControlBlock * i + 4);
  }
  return bank;
}

void PartialSourceBank::copy_from_checkpoint(const PartialSourceBank& other) noexcept {
  if (other.partials.size() != partials.size()) invariant_failure(kCheckpointShape);
  if (other.cache.has_value() != cache.has_value()) {
    invariant_failure("internal error: entered unreachable code: checkpoint construction shape");
  }
  std::copy(other.partials.begin(), other.partials.end(), partials.begin());
  if (cache) *cache = *other.cache;
  tuning = other.tuning;
}

void PartialSourceBank::restart_contours(std::span<const float> c, std::size_t global) noexcept {
  const std::size_t n = std::min(blocks_of(c, global), partials.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = global + kPartialControlBlock * i;
    PartialState& s = partials[i];
    refresh(*this, s, c, at + 4);
    if (control_flag(c[at + 13])) s.contour.level = 0.0;
    s.contour.enter_delay();
    s.previous_gate = true;
  }
}

void PartialSourceBank::silence_contours() noexcept {
  for (PartialState& s : partials) {
    s.contour.clear();
    s.previous_gate = false;
  }
}

AdditiveAdapter::AdditiveAdapter(std::size_t partial_count, float sample_rate,
                                 std::span<const float> c, bool shared_cache, bool connected)
    : bank(PartialSourceBank::make(partial_count, kAdditiveGlobalControls, sample_rate, c,
                                   shared_cache)),
      gate_connected(connected) {
  const double start = c.size() > 5 ? c[5] : 0.0;
  for (std::size_t i = 0; i < bank.partials.size(); ++i) {
    const double ratio = c[kAdditiveGlobalControls + kPartialControlBlock * i];
    bank.partials[i].phase = finite_phase(start * ratio);
  }
}

float AdditiveAdapter::process_frame(std::span<const float> in, std::span<const float> c,
                                     float sample_rate, bool controls_changed) noexcept {
  if (c.size() < kAdditiveGlobalControls || in.size() < 5) {
    invariant_failure(kControlStorageMismatch);
  }
  const double f0 = TuningLaw::frequency(bank.tuning, in.first(3), c.first(3));
  const double pm = static_cast<double>(c[4]) * in[3];
  const bool high = GateEdge::high(in[4]);
  const double rate = sample_rate;
  const std::size_t n = std::min(blocks_of(c, kAdditiveGlobalControls), bank.partials.size());
  // Every partial's state steps first; then the sines of the sounding ones run back to
  // back and their terms are summed in the partials' order.
  std::array<double, kMaximumSourcePartials> increments;
  additive_increments(c, n, f0, rate, increments);
  std::array<SineTerm, kMaximumSourcePartials> terms;
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = kAdditiveGlobalControls + kPartialControlBlock * i;
    PartialState& s = bank.partials[i];
    const double ratio = c[at];
    const double increment = increments[i];
    const double p = step_phase(s, increment);
    if (controls_changed) refresh(bank, s, c, at + 4);
    const double gain = envelope_gain(s, high, c[at + 13], c[at + 3]);
    const double weight = band_weight(increment);
    const double level = c[at + 1];
    if (level == 0.0 || weight == 0.0) continue;
    const double argument = 2.0 * std::numbers::pi * (p + c[at + 2]) + ratio * pm;
    if (adds_zero(gain, level, argument)) continue;
    terms[count++] = {argument, gain, level, weight};
  }
  // The sines four at a time (the lanes past `count` hold +0 and are not read).
  alignas(32) std::array<double, kMaximumSourcePartials> lanes;
  for (std::size_t i = 0; i < count; ++i) lanes[i] = terms[i].argument;
  for (std::size_t i = count; i % 4 != 0; ++i) lanes[i] = 0.0;
  for (std::size_t i = 0; i < count; i += 4) filter::sin4(&lanes[i], &lanes[i]);
  double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const SineTerm& t = terms[i];
    sum += t.gain * lanes[i] * t.level * t.weight;
  }
  return static_cast<float>(c[3] * sum);
}

namespace {

// Partial k at "Note start phase" x its frequency ratio, for the partials the controls
// cover.
void restart_partial_phases(PartialSourceBank& bank, std::span<const float> c) noexcept {
  const std::size_t n = std::min(blocks_of(c, kAdditiveGlobalControls), bank.partials.size());
  for (std::size_t i = 0; i < n; ++i) {
    const double ratio = c[kAdditiveGlobalControls + kPartialControlBlock * i];
    bank.partials[i].phase = finite_phase(static_cast<double>(c[5]) * ratio);
  }
}

}  // namespace

void AdditiveAdapter::restart_on_note(std::span<const float> c) noexcept {
  if (c.size() < kAdditiveGlobalControls) invariant_failure(kControlStorageMismatch);
  if (control_flag(c[6])) restart_partial_phases(bank, c);
  if (!gate_connected) bank.restart_contours(c, kAdditiveGlobalControls);
}

void AdditiveAdapter::reset(std::span<const float> c) noexcept {
  if (c.size() < kAdditiveGlobalControls) invariant_failure(kControlStorageMismatch);
  restart_partial_phases(bank, c);
  bank.silence_contours();
}

SpectralAdapter::SpectralAdapter(std::size_t partial_count, float sample_rate,
                                 std::span<const float> c, bool shared_cache, bool connected,
                                 std::shared_ptr<const PreparedSpectralBank> bank_frames,
                                 SpectralRenderForm render_form)
    : bank(PartialSourceBank::make(partial_count, kSpectralGlobalControls, sample_rate, c,
                                   shared_cache)),
      frames(std::move(bank_frames)),
      form(render_form),
      gate_connected(connected) {
  const bool rectangular = frames && !frames->frames.empty() &&
                           std::all_of(frames->frames.begin(), frames->frames.end(),
                                       [&](const std::vector<PreparedPartial>& f) {
                                         return f.size() == frames->frames[0].size();
                                       });
  if (!rectangular || frames->frames[0].size() < partial_count) {
    invariant_failure("compiled spectral bank matches partial controls");
  }
  note_start_phase = c.size() > 5 ? c[5] : 0.0f;
}

float SpectralAdapter::process_frame(std::span<const float> in, std::span<const float> c,
                                     float sample_rate, bool controls_changed) noexcept {
  if (c.size() < kSpectralGlobalControls || in.size() < 6) {
    invariant_failure(kControlStorageMismatch);
  }
  const float morph = std::clamp(c[7] + c[8] * in[5], 0.0f, 1.0f);
  float pos = (1.0f - morph) * c[9] + morph * c[10];
  pos = std::isfinite(pos) ? std::clamp(pos, 0.0f, 1.0f) : 0.0f;
  position = pos;
  const std::vector<std::vector<PreparedPartial>>& b = frames->frames;
  const std::size_t frame_count = b.size();
  const double x = static_cast<double>(frame_count - 1) * pos;
  const std::size_t i0 = std::min(static_cast<std::size_t>(x), frame_count - 1);
  const std::size_t i1 = std::min(i0 + 1, frame_count - 1);
  const double v = x - static_cast<double>(i0);
  // Binary32 fields widen exactly; the phasors are binary64 already.
  const auto blend = [v](double a, double z) -> double {
    if (v == 0.0) return a;
    if (v == 1.0) return z;
    return (1.0 - v) * a + v * z;
  };
  const std::size_t n =
      std::min({blocks_of(c, kSpectralGlobalControls), b[0].size(), bank.partials.size()});
  if (pending) {
    for (std::size_t i = 0; i < n; ++i) {
      const double ratio = blend(b[i0][i].ratio, b[i1][i].ratio);
      const double m = c[kSpectralGlobalControls + kPartialControlBlock * i];
      bank.partials[i].phase = finite_phase(m * ratio * note_start_phase);
    }
    pending = false;
  }
  const double f0 = TuningLaw::frequency(bank.tuning, in.first(3), c.first(3));
  const double pm = static_cast<double>(c[4]) * in[3];
  const bool high = GateEdge::high(in[4]);
  const double rate = sample_rate;
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = kSpectralGlobalControls + kPartialControlBlock * i;
    const PreparedPartial& a = b[i0][i];
    const PreparedPartial& z = b[i1][i];
    PartialState& s = bank.partials[i];
    const double k = c[at] * blend(a.ratio, z.ratio);
    const double increment = k * f0 / rate;
    const double p = step_phase(s, increment);
    if (controls_changed) refresh(bank, s, c, at + 4);
    const double gain = envelope_gain(s, high, c[at + 13], c[at + 3]);
    const double weight = band_weight(increment);
    if (weight == 0.0) continue;
    const double scale = c[at + 1];
    if (form == SpectralRenderForm::LevelPhase) {
      const double amplitude = scale * blend(a.level, z.level);
      if (amplitude != 0.0) {
        sum +=
            gain * amplitude *
            std::sin(2.0 * std::numbers::pi * (p + blend(a.phase, z.phase) + c[at + 2]) + k * pm) *
            weight;
      }
    } else {
      const double re = scale * blend(a.phasor_re, z.phasor_re);
      const double im = scale * blend(a.phasor_im, z.phasor_im);
      if (re != 0.0 || im != 0.0) {
        const double theta = 2.0 * std::numbers::pi * (p + c[at + 2]) + k * pm;
        sum += gain * (im * std::sin(theta) + re * std::cos(theta)) * weight;
      }
    }
  }
  return static_cast<float>(c[3] * sum);
}

void SpectralAdapter::restart_on_note(std::span<const float> c) noexcept {
  if (c.size() < kSpectralGlobalControls) invariant_failure(kControlStorageMismatch);
  if (control_flag(c[6])) {
    note_start_phase = c[5];
    pending = true;
  }
  if (!gate_connected) bank.restart_contours(c, kSpectralGlobalControls);
}

void SpectralAdapter::reset(std::span<const float> c) noexcept {
  if (c.size() < kSpectralGlobalControls) invariant_failure(kControlStorageMismatch);
  note_start_phase = c[5];
  pending = true;
  bank.silence_contours();
}

void SpectralAdapter::copy_from_checkpoint(const SpectralAdapter& other) noexcept {
  bank.copy_from_checkpoint(other.bank);
  pending = other.pending;
  note_start_phase = other.note_start_phase;
  position = other.position;
}

namespace {

// UnisonControlsReader::read, inlined into the unison node's frame.
[[gnu::always_inline]] inline UnisonControls read_unison_controls(
    std::span<const float> c) noexcept {
  if (c.size() < 11) invariant_failure(kControlStorageMismatch);
  UnisonControls u;
  u.detune = c[7];
  u.stereo_spread = c[8];
  u.normalization_exponent = c[10];
  u.level = c[3];
  u.pulse_width = c[4];
  u.note_start_phase = c[5];
  u.phase_span = c[9];
  return u;
}

}  // namespace

UnisonControls UnisonControlsReader::read(std::span<const float> c) noexcept {
  return read_unison_controls(c);
}

std::array<UnisonOscillatorControls, kMaxUnisonOscillators> UnisonControlsReader::read_oscillators(
    std::span<const float> c) noexcept {
  std::array<UnisonOscillatorControls, kMaxUnisonOscillators> out{};
  read_oscillators_into(c, out);
  return out;
}

std::size_t UnisonControlsReader::read_oscillators_into(
    std::span<const float> c, std::span<UnisonOscillatorControls> out) noexcept {
  const std::size_t stored = c.size() < 11 ? 0 : std::min<std::size_t>((c.size() - 11) / 6, 16);
  const std::size_t n = std::min(stored, out.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t at = 11 + 6 * i;
    out[i] = {c[at], c[at + 1], c[at + 2], c[at + 3], c[at + 4], c[at + 5]};
  }
  return n;
}

void UnisonAdapter::process_frame(std::span<const float> in, std::span<const float> c,
                                  std::span<float> o, bool controls_changed) noexcept {
  if (in.size() < 6 || c.size() < 11 || o.size() != voice.count() + 2) {
    invariant_failure(kControlStorageMismatch);
  }
  lanes_behind = false;
  // The voice's every input, control and record follows from these inputs and the
  // controls alone: with both the last frame's, bit for bit, it is given the same again.
  // The frequency's pair is compared first: it is the one that moves most often.
  if (oscillators_current && !controls_changed && same_inputs_from(in, 0) &&
      same_inputs_from(in, 2) && same_inputs_from(in, 4)) {
    const UnisonStereo f = voice.render_held_into(o.subspan(2));
    o[0] = f.left;
    o[1] = f.right;
    return;
  }
  tune_frame(in, c, o, controls_changed);
}

// Out of line, so that a held frame saves no registers for it.
[[gnu::noinline]] void UnisonAdapter::tune_frame(std::span<const float> in,
                                                 std::span<const float> c, std::span<float> o,
                                                 bool controls_changed) noexcept {
  const bool kept = oscillators_current && !controls_changed;
  // With the controls kept, a transpose input as last frame's keeps the pitch ratio, and
  // detune and spread offsets as last frame's keep the voice's own controls.
  const bool transpose_held = kept && std::memcmp(&in[1], &frame_inputs[1], sizeof(float)) == 0;
  const bool offsets_held = kept && same_inputs_from(in, 4);
  std::memcpy(frame_inputs.data(), in.data(), sizeof frame_inputs);
  if (!transpose_held) {
    const float s = clamp_keep_nan(c[2] / 100.0f + c[1] + in[1], -192.0f, 192.0f);
    cached_semitone_ratio(tuning.semitone_bits, tuning.multiplier, s);
  }
  if (!offsets_held) {
    frame_controls = read_unison_controls(c);
    frame_controls.detune += in[4];
    frame_controls.stereo_spread += in[5];
  }
  // The voice reads its own oscillators' records and takes defaults after what is stored,
  // as it would from the whole set of sixteen. Unchanged controls give the same records.
  // The records kept are the ones the voice took last sample.
  if (!kept) {
    read_oscillators = UnisonControlsReader::read_oscillators_into(
        c, std::span(frame_oscillators).first(voice.count()));
    oscillators_current = true;
  }
  const UnisonStereo f = voice.render_sample_into(
      o.subspan(2), in[0] * c[0] * tuning.multiplier, in[2], in[3], frame_controls,
      std::span<const UnisonOscillatorControls>(frame_oscillators).first(read_oscillators), kept,
      offsets_held);
  o[0] = f.left;
  o[1] = f.right;
}

void UnisonAdapter::restart_phases(std::span<const float> c) noexcept {
  voice.restart_phases(UnisonControlsReader::read(c), UnisonControlsReader::read_oscillators(c));
}

}  // namespace synth
