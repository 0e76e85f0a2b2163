#pragma once
// The sampler instrument: one shared stereo sample played chromatically. Each voice
// reads the sample at a speed set by the note's distance from the root key, once to its
// end or looping over a region, under an amplitude envelope scaled by velocity squared;
// the model sums its voices and scales the sum by a smoothed output level.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "synth/instrument.h"
#include "synth/instrument_controls.h"
#include "synth/prepared_sample.h"
#include "synth/pooled_model.h"

namespace synth {

class SamplerVoice {
 public:
  // [any thread] Idle on its root key. `settings` are sanitized for the sample.
  SamplerVoice(float rate, std::shared_ptr<const SampleData> sample,
               const SamplerSettings& settings) noexcept;

  // [audio thread] New settings: envelope coefficients again and the step for the
  // present pitch, so a sounding voice follows a retune at once.
  void take_settings(const SamplerSettings& settings) noexcept;
  // [audio thread] A voice taken over while sounding attacks from its present level.
  void start(std::uint8_t note, float detune_cents, float velocity) noexcept;
  void release() noexcept;
  void begin_stop() noexcept { stopping_ = true; }
  void reset() noexcept;
  // [audio thread] Adds min(left, right) frames into both buffers.
  void render_add(std::span<float> left, std::span<float> right) noexcept;

  bool sounding() const noexcept { return stage_ != 0; }
  bool key_gated() const noexcept { return stage_ >= 1 && stage_ <= 3; }
  std::uint8_t stage() const noexcept { return stage_; }
  double position() const noexcept { return position_; }
  double step() const noexcept { return step_; }
  float amplitude() const noexcept { return amplitude_; }
  float level() const noexcept { return level_; }
  bool ended() const noexcept { return ended_; }

 private:
  void coefficients() noexcept;
  void retune() noexcept;
  void clear() noexcept;

  double ratio_;
  double position_ = 0.0;
  double step_ = 1.0;
  std::shared_ptr<const SampleData> sample_;
  float rate_;
  float attack_ms_ = 5.0f, decay_ms_ = 150.0f, sustain_ = 0.7f, release_ms_ = 250.0f;
  float level_ = 0.0f;
  float attack_coeff_ = 1.0f, decay_coeff_ = 1.0f, release_coeff_ = 1.0f;
  std::uint8_t stage_ = 0;
  float pitch_ = 60.0f;
  float amplitude_ = 0.0f;
  float stop_fade_ = 1.0f;
  float stop_coeff_;
  SamplerSettings settings_;
  bool ended_ = false;
  bool stopping_ = false;
};

class SamplerInstrument final : public PooledModel<SamplerVoice> {
 public:
  // A non-finite rate plays at 48000 Hz, one below 8000 at 8000; polyphony 0 gives 16
  // voices, more than 64 gives 64. `sample` must hold at least one frame. [any thread]
  SamplerInstrument(float sample_rate, std::uint64_t polyphony,
                    std::shared_ptr<const SampleData> sample, const SamplerSettings& settings);

  void stop_all() override;
  void apply_spec(const InstrumentSpec& spec) override;
  void render(std::span<float> left, std::span<float> right) override;
  void reset() override;

  const SamplerSettings& settings() const noexcept { return settings_; }

 private:
  std::shared_ptr<const SampleData> sample_;
  SamplerSettings settings_;
};

}  // namespace synth
