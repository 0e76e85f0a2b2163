/*
 * Runs a stereo signal frame by frame through tone, contour, dynamics, colour, image and limiter
 * stages, and meters the result. A new patch becomes the smoother's target; process moves the
 * current values toward it in control ticks, and apply_values hands them to the stages. Three
 * rings sharing ring_index_ delay the dry signal, the unlimited signal and the gain readings by
 * kChainLatency frames, to line them up with the limiter's output. The chain sleeps until the
 * first non-silent frame, and process_monitored adds the listening modes on top of process.
 */
#include "fx/mixbus/mix_chain.h"

#include <cmath>

#include "stage_math.h"

namespace fx::mixbus {
namespace {

constexpr unsigned kControlInterval = 8;  // frames per control tick

std::uint32_t clamped_rate(double rate) {
  if (std::isnan(rate)) return 48000;
  return std::uint32_t(std::lround(detail::clamp_to(float(rate), 8000.0f, 384000.0f)));
}

// Amount scales the limiter gain as a percentage: 6 dB at amount 50 gives 6 * 50 * 0.01 = 3 dB,
// and at 150 it gives 9 dB.
LimiterSettings limiter_settings(const ParamValues& v) {
  LimiterSettings s;
  s.gain_db = v[kGain] * v[kAmount] * 0.01f;
  s.ceiling_db = v[kCeiling] - 0.25f;
  s.release_ms = v[kLimiterRelease];
  s.hold_ms = v[kHold];
  s.release_adapt = 0.35f;
  s.link = s.release_link = v[kStereoLink] * 0.01f;
  s.curve = 0.65f;
  return s;
}

// An input sample as the chain takes it: non-finite gives 0, then ±128.
float sanitized_sample(float x) {
  if (!std::isfinite(x)) return 0.0f;
  return detail::clamp_to(x, -128.0f, 128.0f);
}

// Non-finite input counts as silence because sanitized_sample would turn it into 0 anyway, so a
// stray NaN does not wake the chain.
bool silent(float x) {
  return x == 0.0f || !std::isfinite(x);
}

float finite_or_zero(float x) {
  return std::isfinite(x) ? x : 0.0f;
}

bool switch_on(const Patch& p, ParamId id) {
  return p.switches[id - kValueCount];
}

float level_db(float linear) {
  return 20.0f * std::log10(linear > 1e-6f ? linear : 1e-6f);
}

float reduction_db(float gain) {
  return -level_db(gain);
}

float loudness_reading(float lufs) {
  return lufs >= -120.0f ? lufs : -120.0f;  // NaN and minus infinity give -120
}

}  // namespace

// A repeated target leaves a running glide alone; a different one restarts the full tick count
// from wherever the current values stand.
void ParamSmoother::set_target(const Patch& patch) noexcept {
  if (patch == target) return;
  target = patch;
  remaining = glide_ticks;
}

std::unique_ptr<MixChain> MixChain::create(double rate, const Patch& patch) {
  return std::make_unique<MixChain>(rate, patch);
}

MixChain::MixChain(double rate, const Patch& patch) noexcept
    : rate_(clamped_rate(rate)),
      rate_f_(float(rate_)),
      fade_step_(1.0f / (0.006f * rate_f_)),
      target_patch_(patch.is_clean() ? patch : Patch::default_patch()),
      tone_(rate_f_),
      contour_(rate_f_),
      dynamics_(rate_f_),
      colour_(rate_f_),
      image_(rate_f_),
      limiter_(rate_f_, limiter_settings(target_patch_.to_values())),
      loudness_(rate_),
      peak_decay_(std::exp(-1000.0f / (350.0f * rate_f_))),
      correlation_coef_(detail::one_pole(260.0f, rate_f_)),
      match_filters_{loudness::KWeighting(rate_), loudness::KWeighting(rate_),
                     loudness::KWeighting(rate_), loudness::KWeighting(rate_)},
      energy_coef_(1.0 - std::exp(-1000.0 / (580.0 * rate_))),
      level_match_coef_(detail::one_pole(90.0f, rate_f_)) {
  smoother_.current = target_patch_.to_values();
  // The time constant is 9 ms, counted in control ticks of which there are rate * 0.125 a second.
  // The glide below lasts 90 ms, ten time constants, so the final snap to the target covers about
  // 0.005 % of the distance.
  smoother_.coef = 1.0f - std::exp(-1000.0f / (rate_f_ * 0.125f * 9.0f));
  // ceil(0.09 s of control ticks), in integers so that 48 kHz gives exactly 540.
  smoother_.glide_ticks = (rate_ * 9u + 799u) / 800u;
  smoother_.target = target_patch_;
  bypass_fade_ = switch_on(target_patch_, kBypass) ? 1.0f : 0.0f;
  limiter_fade_ = switch_on(target_patch_, kLimiterEnabled) ? 1.0f : 0.0f;
  apply_values();
}

// Must follow a change to smoother_.current, or the stages keep running on the older values.
void MixChain::apply_values() noexcept {
  const ParamValues& v = smoother_.current;
  input_gain_ = std::pow(10.0f, v[kInput] * 0.05f);
  tone_.apply(v);
  contour_.apply(v);
  dynamics_.apply(v);
  colour_.apply(v);
  image_.apply(v);
  limiter_.set(limiter_settings(v));
}

// An unclean patch is dropped and the previous target stays. The bypass and limiter fades read
// target_patch_ and so react from the next frame, while the stage values glide.
void MixChain::set_patch(const Patch& patch) noexcept {
  if (patch == target_patch_ || !patch.is_clean()) return;
  target_patch_ = patch;
  smoother_.set_target(patch);
}

void MixChain::set_listen_fades_to_end() noexcept {
  match_fade_ = match_level_ ? 1.0f : 0.0f;
  mono_fade_ = listen_mode_ == ListenMode::Mono ? 1.0f : 0.0f;
  side_fade_ = listen_mode_ == ListenMode::Side ? 1.0f : 0.0f;
  difference_fade_ = listen_mode_ == ListenMode::Difference ? 1.0f : 0.0f;
}

void MixChain::set_listen(bool match_level, ListenMode mode) noexcept {
  match_level_ = match_level;
  listen_mode_ = mode;
  if (!started_) set_listen_fades_to_end();
}

// Landing exactly on 0 or 1 once within one step is what lets callers test a fade with ==. At 48
// kHz the step is 1/288, a 6 ms fade.
float MixChain::fade_toward(float fade, bool on) const noexcept {
  const float target = on ? 1.0f : 0.0f;
  if (std::abs(target - fade) <= fade_step_) return target;
  return fade < target ? fade + fade_step_ : fade - fade_step_;
}

StereoFrame MixChain::process(StereoFrame in, bool metering) noexcept {
  if (!started_) {
    // While the chain sleeps, the stages and rings do not run, but the meters still take in
    // silence.
    if (silent(in.left) && silent(in.right)) {
      last_output_ = {};
      stage_level_ = 0.0f;
      if (metering) update_meters({}, {});
      return {};
    }
    if (smoother_.remaining > 0) {
      smoother_.current = smoother_.target.to_values();
      smoother_.remaining = 0;
      apply_values();
    }
    limiter_.reset();
    bypass_fade_ = switch_on(target_patch_, kBypass) ? 1.0f : 0.0f;
    limiter_fade_ = switch_on(target_patch_, kLimiterEnabled) ? 1.0f : 0.0f;
    started_ = true;
  }

  // Ticks are taken from ring_index_, which wraps at kChainLatency, so even spacing needs
  // kChainLatency to be a multiple of kControlInterval.
  if (smoother_.remaining > 0 && ring_index_ % kControlInterval == 0) {
    --smoother_.remaining;
    const ParamValues target = smoother_.target.to_values();
    if (smoother_.remaining == 0) {
      smoother_.current = target;  // the glide ends exactly on the target
    } else {
      // The switches glide too, as entries between 0 and 1, so the values handed to the stages can
      // hold fractional switches until the last tick.
      for (unsigned i = 0; i < kPatchParams; ++i)
        smoother_.current[i] += (target[i] - smoother_.current[i]) * smoother_.coef;
    }
    apply_values();
  }

  const StereoFrame dry{sanitized_sample(in.left), sanitized_sample(in.right)};
  // Reading the slot before overwriting it yields the frame stored kChainLatency frames ago; the
  // reverse order would give no delay at all.
  delayed_dry_ = dry_ring_[ring_index_];
  dry_ring_[ring_index_] = dry;

  StereoFrame x{tone_.process(0, dry.left * input_gain_),
                tone_.process(1, dry.right * input_gain_)};
  x = dynamics_.process(contour_.process(x));
  stage_level_ = detail::louder(std::abs(x.left), std::abs(x.right));

  delayed_gr_ = meter_ring_[ring_index_];
  meter_ring_[ring_index_] = {dynamics_.mixed_gain(), dynamics_.mean_square(),
                              contour_.reductions()};

  x = image_.process({colour_.process(0, x.left), colour_.process(1, x.right)});

  // This unlimited signal is crossfaded with u in output, so the limiter has to delay by
  // kChainLatency too; otherwise a partial fade would mix two shifted copies and comb filter.
  const StereoFrame delayed_processed = processed_ring_[ring_index_];
  processed_ring_[ring_index_] = x;
  const StereoFrame u = limiter_.process(x);
  ring_index_ = ring_index_ + 1 == kChainLatency ? 0 : ring_index_ + 1;

  bypass_fade_ = fade_toward(bypass_fade_, switch_on(target_patch_, kBypass));
  limiter_fade_ = fade_toward(limiter_fade_, switch_on(target_patch_, kLimiterEnabled));

  // The tests for 1 return the sample untouched, where interpolation could round it. With limiter
  // fade 0.5, processed 0.8, limited_sample 0.6, bypass fade 0.25 and dry 0.4, limited becomes 0.7
  // and the result 0.7 - 0.3 * 0.25 = 0.625.
  auto output = [this](float processed, float limited_sample, float dry_sample) {
    const float limited = limiter_fade_ == 1.0f
                              ? limited_sample
                              : processed + (limited_sample - processed) * limiter_fade_;
    if (bypass_fade_ == 1.0f) return dry_sample;
    return limited + (dry_sample - limited) * bypass_fade_;
  };
  const StereoFrame out{output(delayed_processed.left, u.left, delayed_dry_.left),
                        output(delayed_processed.right, u.right, delayed_dry_.right)};
  last_output_ = out;
  if (metering) update_meters(out, delayed_dry_);
  return out;
}

StereoFrame MixChain::process_monitored(StereoFrame in) noexcept {
  const StereoFrame b = process(in, true);
  const StereoFrame d = delayed_dry_;
  match_fade_ = fade_toward(match_fade_, match_level_);
  mono_fade_ = fade_toward(mono_fade_, listen_mode_ == ListenMode::Mono);
  side_fade_ = fade_toward(side_fade_, listen_mode_ == ListenMode::Side);
  difference_fade_ = fade_toward(difference_fade_, listen_mode_ == ListenMode::Difference);
  const bool all_off =
      match_fade_ == 0.0f && mono_fade_ == 0.0f && side_fade_ == 0.0f && difference_fade_ == 0.0f;
  if (all_off || bypass_fade_ == 1.0f) return b;

  const float t = level_match_;
  // k shrinks to 0 as bypass fades in, taking the listening effects with it.
  const float k = 1.0f - bypass_fade_;
  const float g = 1.0f + (t - 1.0f) * match_fade_ * k;
  const float mid = (b.left + b.right) / 2.0f;
  // In side mode, left 0.8 and right 0.2 have mid 0.5 and give 0.3 and -0.3. At full difference
  // and k = 1 shaped cancels out, leaving t * bc - dc, so the difference is level-matched even
  // with matching off.
  auto listen = [&](float bc, float dc) {
    const float shaped = (bc + (mid - bc) * mono_fade_ - mid * side_fade_) * g;
    return bc + k * ((shaped - bc) + difference_fade_ * (t * bc - dc - shaped));
  };
  return {listen(b.left, d.left), listen(b.right, d.right)};
}

void MixChain::update_meters(StereoFrame out, StereoFrame dry) noexcept {
  const float o_left = finite_or_zero(out.left), o_right = finite_or_zero(out.right);
  loudness::KWeightingPair& weighting = loudness_.weighting();
  loudness_.push(weighting.left.process(o_left), weighting.right.process(o_right));
  if (loudness_.pending_frames() >= loudness_.hop()) loudness_.end_hop();

  true_peak_max_ = detail::louder(true_peak_max_, true_peak_left_.push(out.left));
  true_peak_max_ = detail::louder(true_peak_max_, true_peak_right_.push(out.right));

  const std::array<float, 4> now{std::abs(dry.left), std::abs(dry.right), std::abs(out.left),
                                 std::abs(out.right)};
  for (unsigned i = 0; i < 4; ++i) {
    const float decayed = peaks_[i] * peak_decay_;
    // A louder sample is taken at once, a quieter one waits for the decay. The negated test lets a
    // NaN sample in, and the isnan test replaces it on the next frame, so it cannot stick.
    peaks_[i] = std::isnan(peaks_[i]) || !(decayed > now[i]) ? now[i] : decayed;
  }

  out_ms_left_ += (out.left * out.left - out_ms_left_) * correlation_coef_;
  out_ms_right_ += (out.right * out.right - out_ms_right_) * correlation_coef_;
  out_lr_ += (out.left * out.right - out_lr_) * correlation_coef_;

  const double in_l = match_filters_[0].process(dry.left),
               in_r = match_filters_[1].process(dry.right);
  const double out_l = match_filters_[2].process(o_left),
               out_r = match_filters_[3].process(o_right);
  energy_in_ += (in_l * in_l + in_r * in_r - energy_in_) * energy_coef_;
  energy_out_ += (out_l * out_l + out_r * out_r - energy_out_) * energy_coef_;
  // Near silence the last match gain is held, which also avoids dividing by a vanishing energy.
  // Input energy 0.04 against output 0.16 gives sqrt(0.25) = 0.5; the clamp spans about -30 to +12
  // dB.
  if (energy_in_ > 1e-8 && energy_out_ > 1e-8) {
    const float g = detail::clamp_to(float(std::sqrt(energy_in_ / energy_out_)), 0.0316f, 3.98f);
    level_match_ += (g - level_match_) * level_match_coef_;
  }
}

MeterReading MixChain::meter_reading() const noexcept {
  MeterReading r;
  auto& v = r.values;
  for (unsigned i = 0; i < 4; ++i) v[kInputPeakLeft + i] = level_db(peaks_[i]);
  v[kTruePeak] = level_db(true_peak_max_);
  v[kMomentary] = loudness_reading(loudness_.momentary());
  v[kShortTerm] = loudness_reading(loudness_.short_term());
  v[kIntegrated] = loudness_reading(loudness_.integrated());
  const float spread = std::sqrt(out_ms_left_ * out_ms_right_);
  v[kCorrelation] = detail::clamp_to(out_lr_ / (spread > 1e-15f ? spread : 1e-15f), -1.0f, 1.0f);
  v[kLevelMatch] = level_db(level_match_);
  const GainReduction gr = gain_reduction();
  v[kCompressorReduction] = reduction_db(gr.compressor);
  v[kDetectorLevel] = level_db(std::sqrt(delayed_gr_.ms));
  v[kLimiterReduction] = reduction_db(gr.limiter);
  const float k = 1.0f - bypass_fade_;
  // A stored reduction of 0.25 with no bypass is a gain of 0.75, shown as about 2.5 dB.
  for (unsigned i = 0; i < 3; ++i)
    v[kBassReduction + i] = reduction_db(1.0f - delayed_gr_.reductions[i] * k);
  return r;
}

// Both gains are pulled toward 1 as bypass fades in, so that the meters follow what is heard. The
// compressor gain comes delayed from meter_ring_, the limiter's straight from limiter_.
GainReduction MixChain::gain_reduction() const noexcept {
  const float k = 1.0f - bypass_fade_;
  return {1.0f + (delayed_gr_.mixed_gain - 1.0f) * k,
          1.0f + k * limiter_fade_ * (limiter_.applied_gain() - 1.0f)};
}

// Zeros push the last samples through the true-peak meters, so a peak at the very end still
// counts. Call it after the last frame.
MeterReading MixChain::finish_meters() noexcept {
  for (unsigned i = 0; i < loudness::TruePeakMeter::kFlushSamples; ++i) {
    true_peak_max_ = detail::louder(true_peak_max_, true_peak_left_.push(0.0f));
    true_peak_max_ = detail::louder(true_peak_max_, true_peak_right_.push(0.0f));
  }
  return meter_reading();
}

// The match gain with its energies and filters is left alone, so clearing the meters mid-stream
// does not make matched listening jump.
void MixChain::reset_meters() noexcept {
  loudness_.reset();
  true_peak_left_.reset();
  true_peak_right_.reset();
  true_peak_max_ = 0.0f;
  peaks_.fill(0.0f);
  out_ms_left_ = out_ms_right_ = out_lr_ = 0.0f;
}

// The rebuilt stages are given the rate alone, so apply_values must come after them. The target
// patch and the listening choice survive, and the chain goes back to sleep.
void MixChain::reset() noexcept {
  smoother_.current = target_patch_.to_values();
  smoother_.target = target_patch_;
  smoother_.remaining = 0;
  tone_ = ToneStage(rate_f_);
  contour_ = ContourStage(rate_f_);
  dynamics_ = DynamicsStage(rate_f_);
  colour_ = ColourStage(rate_f_);
  image_ = ImageStage(rate_f_);
  apply_values();
  limiter_.reset();

  dry_ring_.fill({});
  processed_ring_.fill({});
  meter_ring_.fill({});
  ring_index_ = 0;
  delayed_dry_ = last_output_ = {};
  stage_level_ = 0.0f;
  delayed_gr_ = {};
  reset_meters();
  for (auto& f : match_filters_) f.reset();
  energy_in_ = energy_out_ = 0.0;
  level_match_ = 1.0f;

  started_ = false;
  bypass_fade_ = switch_on(target_patch_, kBypass) ? 1.0f : 0.0f;
  limiter_fade_ = switch_on(target_patch_, kLimiterEnabled) ? 1.0f : 0.0f;
  set_listen_fades_to_end();
}

}  // namespace fx::mixbus
