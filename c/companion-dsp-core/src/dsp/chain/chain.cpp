/*
 * Turns one set of slots into stage settings and on/off flags, then runs stereo audio through the
 * stages in place. `configure` does all the deriving, so the audio path reads only stored results
 * and ends up in a freshly reset chain after each change. `process` cuts the input into blocks. In
 * `process_block` the gate, drive and exciter work on a whole block per channel, and the later
 * stages go frame by frame because the compressor, reverb and limiter take left and right
 * together.
 */
#include "companion/chain.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

namespace companion {
namespace {

constexpr float kDefaultRate = 48000.0f;
// The exciter's shelf gain factor: 10 x 0.6 = +6 dB.
constexpr float kExciterShelf = 0.6f;

// A rate outside the range is replaced, not pulled to the nearest end: 8000 stays 8000, but 7999
// becomes 48000.
float chain_rate(float rate) noexcept {
  return std::isfinite(rate) && rate >= 8000.0f && rate <= 384000.0f ? rate : kDefaultRate;
}

// Every stage boundary limits the signal the same way.
float bounded(float x) noexcept {
  // `std::clamp` would pass NaN through, so finiteness is tested first. An infinity therefore
  // becomes 0, not 4.
  return std::isfinite(x) ? std::clamp(x, -4.0f, 4.0f) : 0.0f;
}

fx::DriveStage make_drive(float rate) {
  fx::DriveSettings settings;
  // `configure` passes this same factor again; keep the two equal, since the stage is prepared
  // here for this one.
  settings.oversampling = static_cast<std::uint8_t>(fx::OversampleFactor::X2);
  fx::DriveStage drive(rate, settings);
  drive.prepare(CompanionChain::kBlockFrames);
  return drive;
}

fx::Exciter make_exciter(float rate) {
  fx::Exciter exciter(rate, fx::OversampleFactor::X2);
  exciter.prepare(CompanionChain::kBlockFrames);
  return exciter;
}

}  // namespace

// Only maps slots to fields; the clamping happens in `design_tone_sections`. At 48000 Hz a
// low-pass slot of 30000 is designed as 21600.
std::array<fx::Biquad, 5> design_tone_eq(float sample_rate, const ChainParams& p) noexcept {
  const fx::ToneSettings tone{
      .low_cut_hz = p[kHighPassHz],
      .high_cut_hz = p[kLowPassHz],
      .low_shelf_hz = p[kLowShelfHz],
      .low_shelf_db = p[kLowShelfDb],
      .mid_hz = p[kBellHz],
      .mid_db = p[kBellDb],
      .mid_q = p[kBellQ],
      .high_shelf_hz = p[kHighShelfHz],
      .high_shelf_db = p[kHighShelfDb],
  };
  return fx::design_tone_sections(tone, sample_rate);
}

// The 6500 Hz is a starting value that `configure` replaces from the slots.
CompanionChain::Channel::Channel(float rate)
    : gate(rate),
      drive(make_drive(rate)),
      exciter(make_exciter(rate)),
      de_esser(rate, 6500.0f),
      chorus(rate),
      delay(800.0f, rate) {}

// `rate_` is declared before the stages, so it is already sanitised when they are built from it.
// Moving its declaration below them would hand them an uninitialised value.
CompanionChain::CompanionChain(float sample_rate)
    : rate_(chain_rate(sample_rate)),
      channels_{Channel(rate_), Channel(rate_)},
      compressor_(rate_, -18.0f, 2.5f, 10.0f, 90.0f),
      reverb_(rate_),
      limiter_(rate_, 0.95f, 60.0f) {
  configure(chain_presets()[0].params);
}

void CompanionChain::configure(const ChainParams& p) noexcept {
  // Stored as given, without the clamps below. It must come before the closing `reset`, which
  // reads the exciter slots from `params_`.
  params_ = p;
  const float r = rate_;

  gate_on_ = p[kGateThresholdDb] > -90.0f;
  const float drive_db = std::clamp(p[kDriveDb], -24.0f, 60.0f);
  // A drive model other than 0 keeps the stage on even at 0 dB; with model 0, a gain within 0.05
  // dB of zero skips it.
  drive_on_ = std::abs(drive_db) > 0.05f || p.drive_model != 0;
  exciter_on_ = p[kExciterAmount] > 0.001f && p[kExciterBlend] > 0.001f;
  de_esser_on_ = p[kDeEsserThresholdDb] < -1.0f;
  const float chorus_rate = std::clamp(p[kChorusRateHz], 0.0f, 20.0f);
  const float chorus_mix = std::clamp(p[kChorusMix], 0.0f, 1.0f);
  chorus_on_ = chorus_mix > 0.001f;
  const float delay_mix = std::clamp(p[kDelayMix], 0.0f, 1.0f);
  delay_on_ = delay_mix > 0.001f;
  // The right echo comes 7 % later than the left: 260 ms gives 278.2 ms. The cap, reached from
  // about 729 ms, keeps it below the 800 the line is built with.
  delay_ms_ = {p[kDelayMs], std::min(1.07f * p[kDelayMs], 780.0f)};
  const float reverb_mix = std::clamp(p[kReverbMix], 0.0f, 1.0f);
  reverb_on_ = reverb_mix > 0.001f;
  // Decibels to a linear factor: -20 dB gives 0.1, 0 dB gives 1.
  output_gain_ = std::pow(10.0f, p[kOutputGainDb] / 20.0f);

  const std::array<fx::Biquad, 5> tone = design_tone_eq(r, p);
  for (std::size_t c = 0; c < channels_.size(); ++c) {
    Channel& ch = channels_[c];
    fx::GateSettings gate{p[kGateThresholdDb], 4.0f, 1.0f, 20.0f, 80.0f, 80.0f, 15.0f};
    ch.gate.configure(gate);
    fx::DriveSettings drive{
        .drive_db = drive_db,
        .bias = std::clamp(p[kDriveBias], -0.5f, 0.5f),
        .tone = std::isfinite(p[kDriveTone]) ? std::clamp(p[kDriveTone], 0.0f, 1.0f) : 0.5f,
        .tone_hz = 2600.0f,
        .tone_range_db = 10.0f,
        .output = 1.0f,
        .mid_gain_db = p[kDriveMidDb],
        .mid_hz = 750.0f,
        .curve = p.drive_model,
        .oversampling = static_cast<std::uint8_t>(fx::OversampleFactor::X2),
    };
    ch.drive.configure(drive);
    ch.tone.set_sections(tone);
    ch.de_esser.threshold_db = p[kDeEsserThresholdDb];
    // The upper limit follows the rate: at 8000 Hz the presets' 6800 Hz is lowered to 3600 Hz.
    ch.de_esser.set_frequency(std::clamp(p[kDeEsserHz], 20.0f, 0.45f * r));
    // The right chorus runs 6 % faster, 0.954 Hz against 0.9 Hz, so the two channels drift apart
    // instead of moving in step.
    ch.chorus.set_rate(c == 0 ? chorus_rate : 1.06f * chorus_rate);
    ch.chorus.set_depth(std::clamp(p[kChorusDepth], 0.0f, 24.0f));
    ch.chorus.set_mix(chorus_mix);
    ch.delay.set_feedback(std::clamp(p[kDelayFeedback], 0.0f, 0.99f));
    ch.delay.set_mix(delay_mix);
  }
  compressor_.set_threshold(p[kCompressorThresholdDb]);
  compressor_.set_ratio(std::max(p[kCompressorRatio], 1.0f));
  compressor_.set_makeup_db(std::clamp(p[kCompressorMakeupDb], -120.0f, 60.0f));
  reverb_.set_decay(std::clamp(p[kReverbSize], 0.0f, 0.999f));
  reverb_.set_damping(std::clamp(p[kReverbDamping], 0.0f, 0.999f));
  reverb_.set_mix(reverb_mix);
  // The drive and the exciter were prepared for whole blocks when they were
  // built, so a preset change on the audio thread has nothing to allocate.
  reset();
}

const ChainPreset* CompanionChain::select_preset(std::size_t n) noexcept {
  // Tested before anything is written, so a refused number leaves settings and signal state alone.
  if (n >= kChainPresetCount) return nullptr;
  const ChainPreset& preset = chain_presets()[n];
  preset_ = n;
  configure(preset.params);
  return &preset;
}

void CompanionChain::set_sample_rate(float sample_rate) noexcept {
  const float rate = chain_rate(sample_rate);
  // Compares the sanitised rate, so an invalid one given to a 48000 Hz chain changes nothing and
  // the signal state runs on.
  if (std::abs(rate - rate_) < 1.0f) return;
  try {
    // The new chain is complete before the old one is touched, which is what lets a failed
    // allocation leave it intact. Only the preset number is carried over, so slots set directly
    // through `configure` give way to that preset.
    CompanionChain rebuilt(rate);
    rebuilt.select_preset(preset_);
    *this = std::move(rebuilt);  // moves buffers, allocates nothing
  } catch (const std::bad_alloc&) {
    // Without memory for the new buffers the chain keeps running as it was.
  }
}

void CompanionChain::reset() noexcept {
  for (Channel& ch : channels_) {
    ch.gate.reset();
    ch.drive.reset();
    ch.exciter.reset(params_[kExciterAmount], params_[kExciterBlend]);
    ch.tone.reset();
    ch.de_esser.reset();
    ch.chorus.reset();
    ch.delay.reset();
  }
  compressor_.reset();
  reverb_.reset();
  limiter_.reset();
}

std::size_t CompanionChain::process(std::span<float> left, std::span<float> right) noexcept {
  // Frames past the shorter channel stay untouched; if either channel is empty the loop does not
  // run and 0 is returned.
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t at = 0; at < n; at += kBlockFrames) {
    const std::size_t m = std::min(kBlockFrames, n - at);
    process_block(left.subspan(at, m), right.subspan(at, m));
  }
  return n;
}

void CompanionChain::process_block(std::span<float> left, std::span<float> right) noexcept {
  const std::array<std::span<float>, 2> io{left, right};
  for (std::size_t c = 0; c < io.size(); ++c) {
    Channel& ch = channels_[c];
    // Done even when the three block stages are off, so whichever runs first gets finite samples.
    for (float& x : io[c]) x = bounded(x);
    if (gate_on_) ch.gate.process(io[c]);
    if (drive_on_) ch.drive.process(io[c]);
    if (exciter_on_)
      ch.exciter.process(io[c], params_[kExciterAmount], params_[kExciterBlend], kExciterShelf);
  }

  Channel& cl = channels_[0];
  Channel& cr = channels_[1];
  for (std::size_t i = 0; i < left.size(); ++i) {
    // Bounds again what the block stages produced, before it enters filters with memory, where a
    // NaN would persist.
    float l = cl.tone.process(bounded(left[i]));
    float r = cr.tone.process(bounded(right[i]));
    // A skipped stage keeps its cleared memory. The flags change only in `configure`, which also
    // resets, so a stage cannot resume with old signal.
    if (de_esser_on_) {
      l = cl.de_esser.process(l);
      r = cr.de_esser.process(r);
    }
    compressor_.process(l, r);
    if (chorus_on_) {
      l = cl.chorus.process(l);
      r = cr.chorus.process(r);
    }
    if (delay_on_) {
      l = cl.delay.process(l, delay_ms_[0]);
      r = cr.delay.process(r, delay_ms_[1]);
    }
    if (reverb_on_) reverb_.process(l, r);
    l *= output_gain_;
    r *= output_gain_;
    // Comes after the output gain, so that a boost is still limited.
    limiter_.process(l, r);
    left[i] = bounded(l);
    right[i] = bounded(r);
  }
}

}  // namespace companion
