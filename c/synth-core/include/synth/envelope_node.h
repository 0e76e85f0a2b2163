#pragma once
// The modular Envelope node's per-voice state: one ADSR law in the form the compiled
// program fixed for the node (binary64 with a compensated level, or binary32), the last
// gate level and the controls the law was last configured with. Frames and checkpoint
// copies run on the voice's audio thread and allocate nothing.

#include <span>

#include "synth/adsr_law.h"

namespace synth {

class EnvelopeAdapter {
 public:
  // [worker] Parameters: attack ms, decay ms, sustain, release ms (at least four);
  // the binary64 form runs at the rate raised to at least 8000 Hz (48000 when not
  // finite), the binary32 form likewise. Idle, gate low.
  EnvelopeAdapter(float sample_rate, std::span<const float> parameters, bool binary64) noexcept;

  // [audio thread] Reconfigures the law only when the first four parameters differ bit
  // for bit from the last ones; level and stage stay.
  void update_controls(std::span<const float> parameters) noexcept;

  // [audio thread] Gate high at 0.5 and above (NaN low): a rise enters the attack from
  // the current level, a fall releases a running envelope. Returns the level times the
  // fifth parameter ("Level").
  float process_frame(float gate, std::span<const float> parameters,
                      bool parameters_changed) noexcept;

  // [audio thread] The whole envelope state of a twin of the same form ("checkpoint
  // envelope law is bound by its Program").
  void copy_from_checkpoint(const EnvelopeAdapter& other) noexcept;

  // [audio thread] A note start without a gate cable: the attack begins from the current
  // level with the gate counted as high.
  void note_start() noexcept;
  // [audio thread] Idle at level 0 with the gate low.
  void reset() noexcept;

  const AdsrLaw& law() const noexcept { return law_; }
  bool gate() const noexcept { return gate_; }

 private:
  AdsrLaw law_;
  bool gate_ = false;
  AdsrControls last_{};
};

}  // namespace synth
