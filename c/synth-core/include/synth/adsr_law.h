#pragma once
// The attack-decay-sustain-release envelope of voices and modular Envelope nodes.
// Each segment's one-pole coefficient is chosen so that it reaches its goal after
// exactly the authored time. Two precisions: binary64 with compensated level
// updates, binary32 with plain ones; which one is fixed at creation.

#include <array>
#include <cstddef>
#include <cstdint>
#include <variant>

namespace synth {

enum class AdsrStage : std::uint8_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

// attack ms, decay ms, sustain level 0..1, release ms.
using AdsrControls = std::array<float, 4>;

// Non-finite controls take their defaults (5, 150, 0.7, 250), then are clamped to
// 0.5..20000, 1..20000, 0..1, 2..30000.
AdsrControls sanitize_adsr_controls(AdsrControls controls) noexcept;

struct AdsrLaw64 {
  double sample_rate = 48000.0;
  AdsrControls controls{};
  double level = 0.0;
  double compensation = 0.0;
  std::array<double, 4> coefficients{};  // attack, decay, sustain, release
  AdsrStage stage = AdsrStage::Idle;
};

struct AdsrLaw32 {
  float sample_rate = 48000.0f;
  AdsrControls controls{};
  float level = 0.0f;
  std::array<float, 3> coefficients{};  // attack, decay (also sustain), release
  AdsrStage stage = AdsrStage::Idle;
};

struct AdsrLaw {
  std::variant<AdsrLaw64, AdsrLaw32> law;

  // [any thread] An idle law. The sample rate is raised to at least 8000 Hz
  // (non-finite -> 48000); `controls` are sanitized in place.
  AdsrLaw(float sample_rate, AdsrControls& controls, bool binary64) noexcept;

  // [audio thread] binary64 only: derives the four coefficients afresh and stores
  // the sanitized controls; level, compensation and stage stay.
  void configure(const AdsrControls& controls) noexcept;
  // [audio thread] Either precision; `controls` are sanitized in place. Level and
  // stage stay.
  void reconfigure(AdsrControls& controls) noexcept;
  // [audio thread] One sample; returns the level clamped to [0, 1].
  float next_level() noexcept;
  // [audio thread] The values of up to `count` successive next_level() calls into
  // `levels`, bit for bit, stopping after the first one that leaves the law idle; returns
  // how many were taken. A sustain whose step leaves the law as it was has settled: the
  // rest of the run takes its value without stepping.
  std::size_t next_levels(float* levels, std::size_t count) noexcept;

  AdsrStage stage() const noexcept {
    return std::visit([](const auto& a) { return a.stage; }, law);
  }
  // Stage entry is the caller's: attack on a rising gate, release on a falling one.
  void set_stage(AdsrStage stage) noexcept;
  bool is_binary64() const noexcept { return law.index() == 0; }
};

}  // namespace synth
