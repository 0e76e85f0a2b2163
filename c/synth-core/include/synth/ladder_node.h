#pragma once
// The ladder filter as a modular node: the node's parameters, its modulation inputs and
// the voice's note become the filter's settings once per frame; one sample runs through
// the filter and the slope-blended main output and the seven response taps are published,
// all scaled by the output gain.

#include <cstdint>
#include <span>

#include "filter/ladder_filter.h"

namespace synth {

// Parameter order: cutoff (Hz), resonance, key tracking around MIDI 60, input drive (dB),
// stage saturation, low-frequency compensation, output tap slope (dB/octave), output gain
// (dB). Inputs: audio, cutoff_offset, resonance_offset, drive_offset. Outputs: audio,
// lowpass_6, lowpass_12, lowpass_18, lowpass_24, highpass_24, bandpass_12, bandpass_24.
inline constexpr std::size_t kLadderNodeParameters = 8;
inline constexpr std::size_t kLadderNodeInputs = 4;
inline constexpr std::size_t kLadderNodeOutputs = 8;

struct LadderNodeState {
  explicit LadderNodeState(float sample_rate,
                           filter::LadderMode taps = filter::LadderMode::Lowpass) noexcept
      : filter(sample_rate), tap_set(taps) {}

  filter::LadderFilter filter;
  // The pitch factor and the linear gain are computed again only when their argument
  // changes (bitwise), so a static patch costs only the filter.
  float cached_pitch = 0.0f;  // semitones
  float cached_factor = 1.0f;
  float cached_gain_db = 0.0f;
  float cached_gain = 1.0f;
  filter::LadderMode tap_set;  // the tap group the slope blend reads, fixed at build
};

// The ladder node of binary64 graphs: the same settings and taps from binary64 controls,
// inputs and note, the pitch factor, the output gain and the slope blend cached on their
// arguments' bits.
struct PreciseLadderAdapter {
  explicit PreciseLadderAdapter(double sample_rate,
                                filter::LadderMode taps = filter::LadderMode::Lowpass) noexcept
      : filter(static_cast<float>(sample_rate)), tap_set(taps) {}

  filter::LadderFilter filter;
  std::uint64_t pitch_bits = ~std::uint64_t{0};  // no pitch seen yet
  double factor = 1.0;
  std::uint64_t gain_bits = ~std::uint64_t{0};
  double gain = 1.0;
  filter::LadderMode tap_set;
  // The slope blend for the slope (bits) and the tap set it was taken with.
  bool blend_seen = false;
  filter::LadderMode blend_tap_set = filter::LadderMode::Lowpass;
  std::uint64_t slope_bits = 0;
  filter::LadderSlopeBlend blend;

  // One frame. Fewer controls, inputs or output slots than the catalog's is a broken
  // invariant. [audio thread]
  void process_frame(std::span<const double> controls, std::span<const double> inputs, double note,
                     std::span<double> outputs) noexcept;
  // process_frame of adapters[i] for i < count, each with its own bits, the filters'
  // solves in lockstep. The adapters must be distinct. [audio thread]
  static void process_frames(PreciseLadderAdapter* const adapters[],
                             const std::span<const double> controls[],
                             const std::span<const double> inputs[], const double notes[],
                             const std::span<double> outputs[], std::size_t count) noexcept;
  // process_frames with the eight outputs each also disciplined as a node frame's end
  // (finite values clamped to the output limit, the others 0). [audio thread]
  static void process_frames_disciplined(PreciseLadderAdapter* const adapters[],
                                         const std::span<const double> controls[],
                                         const std::span<const double> inputs[],
                                         const double notes[], const std::span<double> outputs[],
                                         std::size_t count) noexcept;

 private:
  // The frame's settings from the controls, the inputs and the note. [audio thread]
  void apply(std::span<const double> controls, std::span<const double> inputs,
             double note) noexcept;
  // The main output and the taps, scaled by the output gain, and disciplined where asked.
  // [audio thread]
  template <bool Disciplined>
  void publish(const filter::LadderOutputsPrecise& taps, std::span<const double> controls,
               std::span<double> outputs) noexcept;
  template <bool Disciplined>
  static void frames(PreciseLadderAdapter* const adapters[],
                     const std::span<const double> controls[],
                     const std::span<const double> inputs[], const double notes[],
                     const std::span<double> outputs[], std::size_t count) noexcept;
};

struct LadderFilterNode {
  // One frame. Fewer parameters, inputs or output slots than the catalog's is a broken
  // invariant. [audio thread]
  static void process_frame(LadderNodeState& state, std::span<const float> parameters,
                            std::span<const float> inputs, float note,
                            std::span<float> outputs) noexcept;
};

}  // namespace synth
