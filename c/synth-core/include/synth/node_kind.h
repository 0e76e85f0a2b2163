#pragma once
// The modular node kinds and their port catalogs. Cables and the patch compiler address
// ports by their index in these catalogs; the catalogs also say what an input reads when
// nothing is connected.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "synth/lfo_shape.h"
#include "synth/parameter_spec.h"

namespace synth {

// The node kinds by their catalog codes.
enum class NodeKindCode : std::uint8_t {
  Performance = 0,
  Oscillator = 1,
  SyncOscillator = 2,
  MultiWaveOscillator = 3,
  Wavefolder = 4,
  CombResonator = 5,
  Unison = 6,
  FmOperator = 7,
  Additive = 8,
  Wavetable = 9,
  Lfo = 10,
  Envelope = 11,
  Filter = 12,
  StateVariableFilter = 13,
  LadderFilter = 14,
  FilterBank = 15,
  Mixer = 16,
  Vca = 17,
  Math = 18,
  Noise = 19,
  ColoredNoise = 20,
  PhysicalNoise = 21,
  SampleHold = 22,
  SampleHoldBank = 23,
  TriggerDelay = 24,
  Slew = 25,
  StepSequencer = 26,
  MusicalClock = 27,
  SequentialSwitch = 28,
  ControlSequencer = 29,
  UnitDelay = 30,
  Constant = 31,
  Output = 32,
  ContourEnvelope = 33,
  FunctionGenerator = 34,
  SpectralMorph = 35,
  SamplePlayer = 36,
  Granular = 37,
};

inline constexpr std::size_t kNodeKindCount = 38;

// Class of the signal a port carries.
enum class PortSignal : std::uint8_t {
  Audio = 0,
  Frequency = 1,  // Hz
  Semitones = 2,
  Cents = 3,
  Decibels = 4,
  Gate = 5,      // gates, triggers, edges and 0/1 flags
  Unipolar = 6,  // 0..1
  Bipolar = 7,   // -1..1
  Scalar = 8,    // unbounded control values
  Milliseconds = 9,
  RatePerSecond = 10,
  DbPerOctave = 11,
  Q = 12,
};

// What an unconnected input reads.
enum class PortFallback : std::uint8_t {
  None = 0,           // 0, or the node's own default behaviour its text states
  NoteFrequency = 1,  // the voice's note frequency with pitch bend
  NoteGate = 2,       // the voice's note gate
  One = 3,            // 1
  Input = 4,          // the input at `fallback_input`
};

// One catalog row. For inputs `description` says what the port reads unconnected, then
// (after "; ") how a connected value is used; for outputs what the value is.
struct PortSpec {
  std::string_view name;  // snake_case, unique within its catalog
  std::string_view description;
  PortSignal signal = PortSignal::Audio;
  PortFallback unconnected = PortFallback::None;  // 0 in output rows
  std::uint8_t fallback_input = 0;                // only with `Input`
};

// The kind fields stored in 8 bits, besides the counts and `Waveform` and `SlewMode`.
enum class CombMode : std::uint8_t { Feedback = 0, DecayPositive = 1, DecayNegative = 2 };
enum class FilterMode : std::uint8_t { Lowpass = 0, Bandpass = 1, Highpass = 2 };
enum class MathOperation : std::uint8_t {
  Add = 0,
  Subtract = 1,
  Multiply = 2,
  Minimum = 3,
  Maximum = 4,
  Absolute = 5,
  Clamp = 6,
};
enum class FunctionMode : std::uint8_t { OneShot = 0, Gated = 1 };
enum class MorphInterpolation : std::uint8_t { Polar = 0, Cartesian = 1 };

// A node kind with its fields: the 8-bit field is the count or mode (lanes, channels,
// steps, oscillators, partials, segments, grains; the waveform, shape, operation or mode
// of the one-field kinds); the 16-bit field the comb resonator's minimum frequency (Hz),
// the unison's waveform, the function generator's mode and the spectral morph's
// interpolation; the 32-bit field an asset identity (wavetable, spectrum or sample bank).
struct NodeKind {
  NodeKindCode code = NodeKindCode::Performance;
  std::uint8_t size = 0;
  std::uint16_t extra = 0;
  std::uint32_t asset = 0;

  // The ordered catalogs. A sized kind whose size byte is outside its range gets an
  // empty catalog. Pure lookups into static tables. [any thread]
  std::span<const PortSpec> input_ports() const noexcept;
  std::span<const PortSpec> output_ports() const noexcept;

  // The kind's parameter rows in parameter-index order (empty for a count outside its
  // range). Constant data. [any thread]
  std::span<const ParameterSpec> parameter_specs() const noexcept;
  // The index of the first row with `key`, or nothing. Sized kinds compute it without a
  // scan. [any thread]
  std::optional<std::size_t> parameter_spec(ParameterKey key) const noexcept;

  friend bool operator==(const NodeKind&, const NodeKind&) = default;
};

std::string_view name_of(NodeKindCode code) noexcept;
// The diagnostic form: the kind's name, and its fields as a record for kinds that have
// them. Allocates.
std::string to_string(const NodeKind& kind);

}  // namespace synth
