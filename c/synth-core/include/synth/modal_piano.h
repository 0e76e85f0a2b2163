#pragma once
// The synthesized piano voice used when no validated sample bank is available: each note
// is up to 20 stretched partials, each sounded by two slightly detuned strings that decay
// in two stages and are cut by the damper. Retuning derives every coefficient from the
// note and the piano controls so that rendering only rotates phasors.

#include <array>
#include <cstdint>
#include <memory>

#include "synth/instrument_controls.h"

namespace synth {

// Already sanitized by the piano model; only tone, decay_scale, spread, damper_ms and
// tuning_cents enter the coefficients.
struct PianoControls {
  float tone = 0.62f;
  float body = 0.52f;
  float decay_scale = 0.68f;
  float spread = 0.72f;
  float damper_ms = 650.0f;
  float tuning_cents = 0.0f;
  float level = 0.9f;
};

struct ModalPartial {
  // Per-frame rotation of each string, (sin w, cos w).
  double a_sin = 0.0, a_cos = 1.0;
  double b_sin = 0.0, b_cos = 1.0;
  // Per-frame decay factors.
  float prompt = 0.0f;
  float aftersound = 0.0f;
  float damper = 0.0f;
  // Render state of the two strings (real and imaginary parts), cleared on silence.
  std::array<double, 4> state{};
};

struct ModalPianoVoice {
  static constexpr int kPartials = 20;

  std::array<ModalPartial, kPartials> partials{};
  int partial_count = 0;
  float sample_rate = 48000.0f;
  PianoControls controls;
  std::uint8_t note = 60;
  float pitch_offset = 0.0f;  // cents
  float velocity = 0.0f;
  float tone_coeff = 0.5f;
  float gain_left = 1.0f;
  float gain_right = 1.0f;
  float coeff_420 = 0.0f;     // one-pole filter at 420 Hz
  float coeff_75 = 0.0f;      // one-pole filter at 75 Hz
  float coeff_smooth = 0.0f;  // 1.4 ms smoother

  ModalPianoVoice(float sample_rate, const PianoControls& controls) noexcept;

  // Derives every partial coefficient again for the current note, offset, velocity and
  // controls: at every note start, and for sounding voices when the controls change.
  void retune() noexcept;
};

// A piano voice and its 3 ms release smoother (value 1, target 0).
struct PianoVoice {
  std::unique_ptr<ModalPianoVoice> modal;
  OnePoleSmoother level;

  // The sample rate is the piano model's, already guarded.
  static PianoVoice create(float sample_rate, const PianoControls& controls);
};

}  // namespace synth
