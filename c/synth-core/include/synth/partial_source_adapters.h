#pragma once
// The two partial sources of the modular graph: the additive source (up to 64 sine
// partials, each with its own contour envelope) and the spectral-morph source (the same
// partials read from a spectral bank, blended between two neighbouring frames). Both
// keep one phase, contour and gate level per partial; the contour coefficients may come
// from a cache shared by all partials. Construction and note starts run on the voice
// builder or the audio thread; frames allocate nothing.

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "synth/asset_plan.h"
#include "synth/contour_stages.h"
#include "synth/tuning_law.h"
#include "synth/unison_voice.h"

namespace synth {

inline constexpr std::size_t kPartialControlBlock = 14;
inline constexpr std::size_t kAdditiveGlobalControls = 7;
inline constexpr std::size_t kSpectralGlobalControls = 11;
inline constexpr std::size_t kMaximumSourcePartials = 64;

struct PartialState {
  double phase = 0.0;  // cycles
  ContourStages contour;
  bool previous_gate = false;
};

// The contour settings memo and the segment coefficients shared by a node's partials.
struct SharedContourCache {
  SanitizedSettingsMemo memo;
  SegmentCoefficientCache coefficients;
};

enum class SpectralRenderForm : std::uint8_t { LevelPhase = 0, Complex = 1 };

// The state of both partial sources. (The additive instrument's partial bank is a
// different, fixed-size thing.)
struct PartialSourceBank {
  std::vector<PartialState> partials;
  std::optional<SharedContourCache> cache;
  TuningCache tuning;

  // [worker] One state per compiled partial; the count may not exceed the
  // number of 14-control blocks after `global_controls` (a broken invariant, "compiled
  // partial controls match storage layout"). Contour settings from each block; phases
  // 0.
  static PartialSourceBank make(std::size_t partial_count, std::size_t global_controls,
                                float sample_rate, std::span<const float> controls,
                                bool shared_cache);

  // [audio thread] Equal partial counts and the same cache choice, else a broken
  // invariant; then phases, contours, gate levels and the cache are copied.
  void copy_from_checkpoint(const PartialSourceBank& other) noexcept;

  // [audio thread] A note start without an envelope-gate cable: every contour refreshes
  // its settings, drops to 0 when its reset control is set, and enters its delay with
  // the gate counted high.
  void restart_contours(std::span<const float> controls, std::size_t global_controls) noexcept;
  // [audio thread] Every contour idle at level 0, its gate low.
  void silence_contours() noexcept;
};

// The band-limit weight of a partial moving `increment` cycles per sample: 1 up to 0.4,
// 0 from 0.45, a smoothstep between.
double partial_band_weight(double increment) noexcept;

struct AdditiveAdapter {
  PartialSourceBank bank;
  bool gate_connected = false;

  // [worker] Phases (note start phase x ratio) modulo 1.
  AdditiveAdapter(std::size_t partial_count, float sample_rate, std::span<const float> controls,
                  bool shared_cache, bool gate_connected);

  // [audio thread] Needs 7 controls and 5 inputs (frequency, transpose, linear FM,
  // phase modulation, envelope gate), else a broken invariant.
  float process_frame(std::span<const float> inputs, std::span<const float> controls,
                      float sample_rate, bool controls_changed) noexcept;
  void restart_on_note(std::span<const float> controls) noexcept;
  // [audio thread] The note-start phases whatever "Restart phase on note" says; every
  // contour silent.
  void reset(std::span<const float> controls) noexcept;
  void copy_from_checkpoint(const AdditiveAdapter& other) noexcept {
    bank.copy_from_checkpoint(other.bank);
  }
};

struct SpectralAdapter {
  PartialSourceBank bank;
  // The prepared bank, shared by every voice: per frame and partial its ratio, level,
  // phase and phasor.
  std::shared_ptr<const PreparedSpectralBank> frames;
  SpectralRenderForm form = SpectralRenderForm::LevelPhase;
  bool gate_connected = false;
  bool pending = true;  // a note-start phase waits for the first frame's morph
  float note_start_phase = 0.0f;

  // [worker] The bank must have at least one frame and at least as many
  // partials as the node, else a broken invariant.
  SpectralAdapter(std::size_t partial_count, float sample_rate, std::span<const float> controls,
                  bool shared_cache, bool gate_connected,
                  std::shared_ptr<const PreparedSpectralBank> bank_frames,
                  SpectralRenderForm render_form);

  // [audio thread] Needs 11 controls and 6 inputs (the additive five and the morph
  // position), else a broken invariant.
  float process_frame(std::span<const float> inputs, std::span<const float> controls,
                      float sample_rate, bool controls_changed) noexcept;
  void restart_on_note(std::span<const float> controls) noexcept;
  // [audio thread] A restart at "Note start phase" requested whatever "Restart phase on
  // note" says; every contour silent.
  void reset(std::span<const float> controls) noexcept;
  void copy_from_checkpoint(const SpectralAdapter& other) noexcept;

  // The position the last frame read (0..1), for the morph's observers and tests.
  double position = 0.0;
};

// The unison node's controls: the global block (at least 11 controls) and six per
// oscillator from control 11 on, defaults where the storage has none.
struct UnisonControlsReader {
  static UnisonControls read(std::span<const float> controls) noexcept;
  // Fills min((controls - 11) / 6, 16) records; the rest keep (1, 0, 1, 0, 0, 0).
  static std::array<UnisonOscillatorControls, kMaxUnisonOscillators> read_oscillators(
      std::span<const float> controls) noexcept;
  // The first of those records, as many as `out` holds or the storage has; returns how
  // many were filled (a voice reads only as many as it has oscillators, defaults after).
  static std::size_t read_oscillators_into(std::span<const float> controls,
                                           std::span<UnisonOscillatorControls> out) noexcept;
};

struct UnisonAdapter {
  UnisonVoice voice;
  TuningCache tuning;
  // The per-oscillator controls of the frame being rendered, read from the node's controls.
  std::array<UnisonOscillatorControls, kMaxUnisonOscillators> frame_oscillators{};
  // How many records of frame_oscillators came from the controls, and whether they hold
  // the controls as they are now. False until the first frame reads them and whenever
  // the controls were written where no frame reports it (forget_controls).
  std::size_t read_oscillators = 0;
  bool oscillators_current = false;
  // The six inputs of the last frame, bit for bit. While oscillators_current holds, the
  // voice took what follows from them and the controls as they are.
  std::array<float, 6> frame_inputs{};
  // The voice's own controls of the last frame (the node's, with the detune and spread
  // offsets added), while oscillators_current holds.
  UnisonControls frame_controls{};
  // Whether a cable or route of the program reads the per-oscillator outputs. While none
  // does, the binary64 frame widens only the two sums into the graph's lanes: the others
  // stay in frame_outputs, the last frame's outputs, and lanes_behind says so (a probe
  // reads them there). Every frame that writes all the lanes clears it.
  bool oscillator_outputs_used = true;
  bool lanes_behind = false;
  std::array<float, kMaxUnisonOscillators + 2> frame_outputs{};

  UnisonAdapter(float sample_rate, Waveform waveform, std::size_t count) noexcept
      : voice(sample_rate, waveform, count) {}

  // [audio thread] Inputs: frequency, transpose, linear FM, pulse width, detune offset,
  // spread offset (6 at least); 11 controls at least; outputs left, right and one per
  // oscillator (count + 2 exactly). Else a broken invariant. With `controls_changed`
  // false the controls must be the last frame's: the oscillators' records are kept, and
  // with the inputs also the last frame's the voice keeps its tuning.
  void process_frame(std::span<const float> inputs, std::span<const float> controls,
                     std::span<float> outputs, bool controls_changed = true) noexcept;
  // [audio thread] The next frame reads the oscillators' records again.
  void forget_controls() noexcept { oscillators_current = false; }
  // [audio thread] At a note start with "Restart phase on note" set.
  void restart_phases(std::span<const float> controls) noexcept;

 private:
  // Whether inputs i and i + 1 have the bits of the last frame's: one comparison of eight
  // bytes.
  bool same_inputs_from(std::span<const float> inputs, std::size_t i) const noexcept {
    return std::memcmp(&inputs[i], &frame_inputs[i], 2 * sizeof(float)) == 0;
  }
  // [audio thread] process_frame of a frame whose inputs or controls may differ from the
  // last frame's: the voice is tuned again from what changed.
  void tune_frame(std::span<const float> inputs, std::span<const float> controls,
                  std::span<float> outputs, bool controls_changed) noexcept;
};

}  // namespace synth
