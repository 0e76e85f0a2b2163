#pragma once
// The piano voice: a note played from recorded sample layers, or, when no validated
// sample bank is available, a synthesized modal body: up to 20 stretched partials, each
// sounded by two slightly detuned strings (unit phasors panned apart) that decay in two
// stages and are cut by the damper, with a filtered noise burst for the hammer.
// Retuning derives every coefficient from the note and the piano controls so that
// rendering only rotates phasors.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "synth/instrument_controls.h"
#include "synth/prepared_sample.h"

namespace synth {

// The body reads the piano's sanitized settings; only brightness, decay_length, spread,
// release_ms and fine_tune_cents enter the partial coefficients.

struct ModalPartial {
  // Per-frame rotation of each string, (sin w, cos w).
  double a_sin = 0.0, a_cos = 1.0;
  double b_sin = 0.0, b_cos = 1.0;
  // Per-frame decay factors.
  float prompt = 0.0f;
  float aftersound = 0.0f;
  float damper = 0.0f;
  // The two strings' unit phasors: (cos, sin) of string A, then of string B.
  std::array<double, 4> state{};
  // Render levels: the smoothed level and the two decaying parts it follows.
  float level = 0.0f;
  float excitation = 0.0f;  // decays at `prompt` while held
  float amplitude = 0.0f;   // decays at `aftersound` while held
};

// The hammer's noise burst: band-passed white noise under a sine window.
struct HammerBurst {
  float velocity = 0.0f;
  float gain = 0.0f;
  std::uint32_t position = 0;
  std::uint32_t length = 0;
  std::uint32_t noise = 1;
  float lowpass1 = 0.0f;
  float lowpass2 = 0.0f;
  float highpass = 0.0f;
  float lowpass_coeff = 0.0f;
  float highpass_coeff = 0.0f;

  bool running() const noexcept { return position < length; }
};

// max(sin(pi (position + 0.5) / length), 0)^1.6.
float hammer_window(std::uint32_t position, std::uint32_t length) noexcept;

struct ModalPianoVoice {
  static constexpr int kPartials = 20;

  std::array<ModalPartial, kPartials> partials{};
  int partial_count = 0;
  float sample_rate = 48000.0f;
  PianoSettings controls;
  std::uint8_t note = 60;
  float pitch_offset = 0.0f;  // cents
  float velocity = 0.0f;
  float tone_coeff = 0.5f;
  float gain_left = 1.0f;
  float gain_right = 1.0f;
  float coeff_420 = 0.0f;     // one-pole filter at 420 Hz
  float coeff_75 = 0.0f;      // one-pole filter at 75 Hz
  float coeff_smooth = 0.0f;  // 1.4 ms smoother

  // Render state: the output smoother follows the tone filter, the partial levels the
  // 1.4 ms smoother; the burst is band-limited by the 420 Hz and 75 Hz filters.
  std::array<float, 2> out{};
  HammerBurst burst;
  bool active = false;
  bool damped = false;
  std::uint32_t strike_count = 0;

  ModalPianoVoice(float sample_rate, const PianoSettings& controls) noexcept;

  // Derives every partial coefficient again for the current note, offset, velocity and
  // controls: at every note start, and for sounding voices when the controls change.
  void retune() noexcept;

  // [audio thread] One stereo frame of a sounding body. When the burst has ended and
  // every level and output is below 0.00001 the body deactivates (its render state
  // cleared) and the frame is 0.
  std::array<float, 2> render_frame() noexcept;
  // Clears the flags, partial count, levels, outputs and burst.
  void clear_render_state() noexcept;
};

// One multisample of a piano bank: plays at its own pitch on `root_key`.
struct PianoLayer {
  std::shared_ptr<const SampleData> sample;
  float tune_cents = 0.0f;
  float gain = 1.0f;  // linear
  std::uint8_t root_key = 60;
};

// Velocity-layered multisamples: entry note x 128 + velocity step of the zone map names
// the layer that plays.
struct PianoBank {
  static constexpr std::size_t kZoneEntries = 16384;
  std::shared_ptr<const std::vector<PianoLayer>> layers;
  std::shared_ptr<const std::vector<std::uint16_t>> zone_map;

  // At least one layer, a full zone map naming only existing layers, and every layer's
  // sample with frames and a rate: a bank that breaks these would read out of bounds or
  // never end, so the piano plays modal strings instead.
  bool valid() const noexcept;
};

enum class PianoVoiceKind : std::uint8_t {
  Idle = 0,
  Attack = 1,
  Decay = 2,
  Sustain = 3,
  Release = 4,
  Modal = 5,
};

// One slot of the piano's pool: a sampled voice (its stage is `kind`) or a modal body.
struct PianoVoice {
  PianoVoiceKind kind = PianoVoiceKind::Idle;
  // The sampled engine: the bank, the layer the zone map chose, the envelope.
  std::shared_ptr<const PianoBank> bank;
  std::uint16_t layer = 0;
  PianoSettings settings;
  float output_rate = 48000.0f;
  float attack_ms = 0.5f;
  float decay_ms = 1.0f;
  float sustain = 1.0f;
  float release_ms = 650.0f;
  double increment = 1.0;  // source frames per output frame
  double position = 0.0;
  std::uint8_t note = 60;
  float detune_cents = 0.0f;
  float velocity_squared = 0.0f;
  float envelope = 0.0f;
  float attack_coeff = 1.0f;
  float decay_coeff = 0.001f;
  float release_coeff = 0.001f;
  std::array<float, 2> tone_state{};  // the low-pass of each channel
  // Stop fade: the frame is scaled by the gain, which then falls by the factor.
  bool fading = false;
  float fade_gain = 1.0f;
  float fade_factor = 1.0f;

  std::unique_ptr<ModalPianoVoice> modal;
  OnePoleSmoother level;

  // The sample rate is the piano model's, already guarded.
  static PianoVoice create(float sample_rate, const PianoSettings& settings);
  // A sampled voice on a valid bank, idle on note 60 of layer 0. [any thread]
  static PianoVoice create_sampled(float sample_rate, std::shared_ptr<const PianoBank> bank,
                                   const PianoSettings& settings);

  bool sounding() const noexcept {
    return kind == PianoVoiceKind::Modal ? (modal && modal->active) : kind != PianoVoiceKind::Idle;
  }
  bool released() const noexcept {
    return kind == PianoVoiceKind::Modal ? (modal && modal->damped)
                                         : kind == PianoVoiceKind::Release;
  }
  // Sounding, not stopping, not released.
  bool key_gated() const noexcept { return sounding() && !fading && !released(); }
  void release() noexcept;

  // [audio thread] The step of a note on a layer with the voice's detune and tunes.
  double sampled_step(std::uint8_t for_note, std::uint16_t for_layer) const noexcept;
  // [audio thread] A stopping voice is cleared first; then the engine starts: the layer
  // of the note and velocity, or a hammer strike on the modal strings.
  void start(std::uint8_t note, float detune_cents, float velocity) noexcept;
  void strike(std::uint8_t note, float detune_cents, float velocity) noexcept;
  // [audio thread] New settings: a sampled voice recomputes its envelope and step, an
  // active modal body is prepared again (its strike energy stays).
  void take_settings(const PianoSettings& s) noexcept;

  // [audio thread] Back to idle: a modal voice clears its body (result 0); a sampled
  // voice goes idle at note 60 and returns its step for layer 0. Either way the stop
  // fade ends.
  double reset() noexcept;

  // [audio thread] Adds min(left, right) frames of the voice into both buffers; stops
  // (leaving the rest untouched) once the voice is idle or its body is silent.
  void render_add(std::span<float> left, std::span<float> right) noexcept;

  // [audio thread] One frame of the sampled voice: the layer read at the playback
  // position (Catmull-Rom), a velocity- and brightness-dependent one-pole low-pass,
  // width, the stage envelope and key-position panning. At the sample's end the voice
  // goes idle at once and the frame is 0.
  std::array<float, 2> render_sampled_frame() noexcept;

 private:
  void sampled_coefficients() noexcept;
};

}  // namespace synth
