#pragma once
// One voice of the FM model: four sine operators that phase-modulate each other along one
// of six fixed routings, each with its own envelope, a feedback path on the fourth
// operator and a short fade used when the model stops all voices. Touched only by the
// rendering thread; nothing here allocates.

#include <array>
#include <cstdint>
#include <span>

#include "synth/adsr_law.h"
#include "synth/instrument_controls.h"

namespace synth {

class FmVoice {
 public:
  // An idle voice with default operators and algorithm 0. A non-finite rate becomes
  // 48000 Hz, a rate below 8000 Hz becomes 8000.
  explicit FmVoice(float sample_rate) noexcept;

  // Takes an already sanitized record: routing, feedback, operator tones and envelope
  // coefficients. Levels, stages and phases stay.
  void apply_params(const FmParams& params) noexcept;
  // The model's parameter change: as apply_params, then a voice that no longer has a
  // sounding carrier falls silent, and the operator tones follow the current pitch and
  // velocity.
  void take_params(const FmParams& params) noexcept;
  // Silent, phases 0, pitch 60, velocity 0, tones computed for them.
  void restore() noexcept;

  // Starts a note (a non-finite offset or velocity counts as 0).
  void start(std::uint8_t note, float cents, float velocity) noexcept;
  // Every operator envelope that is sounding enters its release.
  void release() noexcept;
  // The quick fade the model starts on every sounding voice when it stops all voices.
  void begin_stop_fade() noexcept;

  // Adds the voice into both buffers for min(left, right) frames.
  void render(std::span<float> left, std::span<float> right) noexcept;

  // Some carrier's envelope is not idle.
  bool is_active() const noexcept;
  // The voice pool's view: sounding, and still held by a carrier before its release.
  bool sounding() const noexcept { return is_active(); }
  bool key_gated() const noexcept;

  double phase_increment(int op) const noexcept { return increment_[op]; }
  double phase(int op) const noexcept { return phase_[op]; }
  float operator_gain(int op) const noexcept { return gain_[op]; }
  float envelope_level(int op) const noexcept;
  AdsrStage envelope_stage(int op) const noexcept { return envelope_[op].stage(); }
  bool stop_fade_running() const noexcept { return fading_; }

 private:
  void reset() noexcept;
  void tune() noexcept;
  void set_level(int op, float level) noexcept;

  float rate_;
  float fade_decay_;
  std::array<AdsrLaw, 4> envelope_;
  std::array<double, 4> phase_{};
  std::array<double, 4> increment_{};
  std::array<float, 4> gain_{};
  std::array<float, 4> ratio_{};
  std::array<float, 4> detune_{};
  std::array<float, 4> level_{};
  std::array<float, 4> sensitivity_{};
  std::array<std::uint8_t, 4> routing_{};
  std::array<bool, 4> carrier_{};
  float carrier_gain_ = 1.0f;
  float feedback_ = 0.0f;
  float history_[2] = {0.0f, 0.0f};  // newest first
  float position_ = 60.0f;
  float velocity_ = 0.0f;
  float velocity_squared_ = 0.0f;
  bool fading_ = false;
  float fade_gain_ = 1.0f;
};

}  // namespace synth
