#pragma once
// The pitch editor's optional stereo vocal effect: gate, drive, exciter, tone
// EQ, de-esser, compressor, chorus, delay, reverb, output gain and limiter,
// set from a `ChainParams` or one of the factory presets.

#include <array>
#include <cstddef>
#include <span>

#include "companion/chain_params.h"
#include "fx/biquad.h"
#include "fx/dattorro_reverb.h"
#include "fx/de_esser.h"
#include "fx/delay_line.h"
#include "fx/drive_stage.h"
#include "fx/exciter.h"
#include "fx/limiter.h"
#include "fx/modulation_engine.h"
#include "fx/noise_gate.h"
#include "fx/peak_compressor.h"
#include "fx/tone_equalizer.h"

namespace companion {

// One channel's tone EQ at `sample_rate`: high-pass, low-pass, low shelf, bell
// and high shelf, each clamped to the chain's ranges, memories cleared. [any thread]
std::array<fx::Biquad, 5> design_tone_eq(float sample_rate, const ChainParams& params) noexcept;

class CompanionChain {
 public:
  // Frames the block stages see at once; every buffer is sized for it.
  static constexpr std::size_t kBlockFrames = 1024;

  // Builds every stage at `sample_rate` (8000 .. 384000 Hz, anything else counts
  // as 48000), prepared for blocks of `kBlockFrames`, then applies preset 0.
  // Allocates. [any thread] but the audio thread
  explicit CompanionChain(float sample_rate);

  // Stores `params`, sets every stage from them and resets the chain. [audio thread]
  void configure(const ChainParams& params) noexcept;
  // Preset `n` configured and remembered; null, with nothing changed, for n >= 17.
  // [audio thread]
  const ChainPreset* select_preset(std::size_t n) noexcept;
  // Rebuilds the chain at a rate (sanitised as in the constructor) that differs
  // by 1 Hz or more, with the remembered preset applied again. Allocates when it
  // rebuilds; should memory run out, the chain stays as it was. [any thread] but the audio thread
  void set_sample_rate(float sample_rate) noexcept;
  // Clears every stage's signal state; the settings stay. [audio thread]
  void reset() noexcept;
  // Processes the common length of both channels in place and returns it.
  // Non-finite input samples count as 0, the others are limited to -4 .. 4.
  // [audio thread]
  std::size_t process(std::span<float> left, std::span<float> right) noexcept;

  float sample_rate() const noexcept { return rate_; }
  const ChainParams& params() const noexcept { return params_; }
  std::size_t preset_index() const noexcept { return preset_; }

 private:
  // The stages one channel owns.
  struct Channel {
    explicit Channel(float rate);
    fx::NoiseGate gate;
    fx::DriveStage drive;
    fx::Exciter exciter;
    fx::BiquadCascade tone;
    fx::DeEsser de_esser;
    fx::ModulationEngine chorus;
    fx::DelayLine delay;
  };

  void process_block(std::span<float> left, std::span<float> right) noexcept;

  float rate_;
  ChainParams params_;
  std::size_t preset_ = 0;
  std::array<Channel, 2> channels_;
  fx::PeakCompressor compressor_;
  fx::DattorroReverb reverb_;
  fx::PeakLimiter limiter_;

  // Derived by `configure`.
  bool gate_on_ = false, drive_on_ = false, exciter_on_ = false, de_esser_on_ = false;
  bool chorus_on_ = false, delay_on_ = false, reverb_on_ = false;
  std::array<float, 2> delay_ms_{};
  float output_gain_ = 1.0f;  // linear
};

}  // namespace companion
