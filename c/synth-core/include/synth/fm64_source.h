#pragma once
// The binary64 side of the modular oscillators: the tuning law in binary64 with a one-entry
// cache of its exponential, and the binary64 FM operator source that either runs a plain
// sine phase accumulator or drives the reconstructed phase-source runtime. Built with the
// voice's node states; frames and checkpoint copies run on the voice's audio thread and
// allocate nothing.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "dsp/memory/shared.h"
#include "synth/phase_reconstruction/source/runtime.h"

namespace synth {

// Inputs: note frequency Hz, transpose semitones, linear FM Hz. Parameters: "Frequency
// ratio", "Transpose" (semitones), "Fine tune" (cents). Fewer than three of either abort.
struct Tuning64 {
  std::uint64_t octave_bits = ~std::uint64_t{0};  // no value seen yet
  double factor = 0.0;                            // 2^octaves
  // The fine tune, transpose input and transpose (widened) the octaves were last taken
  // from, bit for bit; none before the first frame.
  std::array<std::uint64_t, 3> offset_bits{};
  bool offsets_seen = false;

  // [audio thread] fma(ratio x frequency, 2^x, linear FM) with x = clamp(fine / 100 +
  // (transpose input + transpose), +-192) / 12; 2^x is computed again only when x's bits
  // change, and x itself only when the three offsets' bits change. All three take their
  // operands widened to binary64.
  double frequency(std::span<const double> inputs, std::span<const double> parameters) noexcept;
  double frequency_wide(std::span<const double> inputs, std::span<const float> parameters) noexcept;
  double frequency_binary32(std::span<const float> inputs,
                            std::span<const float> parameters) noexcept;
};

// 0: a plain binary64 sine accumulator; 1: the reconstructed native FM source.
enum class Fm64Law : std::uint8_t { PlainSine = 0, NativeFm = 1 };

class Fm64Source {
 public:
  // [worker] The rate as an oscillator node takes it (48000 when not finite, else
  // 8000..1536000 Hz); a non-finite start phase counts as 0, otherwise it is wrapped into
  // [0, 1). The native law needs the plan ("prepared native FM reconstruction plan") and
  // takes one reference to it; any other law byte aborts.
  Fm64Source(float sample_rate, double start_phase, std::uint8_t law,
             const dsp::SharedBacking<SourcePlan>* plan);

  // [audio thread] Inputs: frequency, transpose, linear FM, phase modulation. Parameters:
  // the three tuning parameters, "Level", "Phase modulation index" (at least 5). The
  // frequency (440 when not finite) is bounded to +-0.45 x rate; the plain law returns
  // level x sin(pm + 2 pi phase) of the phase before it advances.
  double process_frame(std::span<const double> inputs, std::span<const double> parameters) noexcept;
  // [audio thread] The same law on both sides ("checkpoint program binds native FM source
  // law"); the runtime's state is copied into this one's, the plan reference stays.
  void copy_from_checkpoint(const Fm64Source& other) noexcept;
  // [audio thread] The phase restarts at `start_phase` wrapped into [0, 1) (0 when not
  // finite); the native source restarts its runtime there.
  void restart(double start_phase) noexcept;

  Fm64Law law() const noexcept { return runtime_ ? Fm64Law::NativeFm : Fm64Law::PlainSine; }
  double phase() const noexcept { return phase_; }
  float sample_rate() const noexcept { return sample_rate_; }
  const Tuning64& tuning() const noexcept { return tuning_; }
  const SourceRuntime* runtime() const noexcept { return runtime_.get(); }

 private:
  double phase_ = 0.0;
  // The plain law's phase step f / rate for the bounded frequency whose bits are kept
  // here: a held pitch does not divide again.
  double increment_ = 0.0;
  std::uint64_t increment_frequency_bits_ = 0;
  bool increment_seen_ = false;
  std::unique_ptr<SourceRuntime> runtime_;
  Tuning64 tuning_;
  float sample_rate_ = 48000.0f;
  // The bounded frequency, a function of the frequency, transpose and linear FM inputs,
  // the ratio, transpose and fine tune (bits, in that order) and the rate alone, kept with
  // them: a held note with held tuning answers without tuning again. The rate changes only
  // in a checkpoint copy, which carries these along.
  std::array<std::uint64_t, 6> bounded_operands_{};
  bool bounded_seen_ = false;
  double bounded_frequency_ = 0.0;
};

// The names the modular runtime knows these by.
using Tuning64Node = Tuning64;
using NativeFmNode = Fm64Source;

}  // namespace synth
