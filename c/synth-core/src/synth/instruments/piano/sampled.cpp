#include <algorithm>
#include <cmath>

#include "synth/modal_piano.h"

namespace synth {

// The sampled frame as the piano model needs it now; the prepared sample reading of the
// sampler replaces the plain linear read when it lands.
std::array<float, 2> PianoVoice::render_sampled_frame() noexcept {
  if (layer_count == 0 || !layers[0].sample) {
    kind = PianoVoiceKind::Idle;
    return {0.0f, 0.0f};
  }
  const PianoSample& sample = *layers[0].sample;
  const std::size_t frames = std::min(sample.left.size(), sample.right.size());
  if (!(position >= 0.0) || position + 1.0 >= static_cast<double>(frames)) {
    kind = PianoVoiceKind::Idle;
    return {0.0f, 0.0f};
  }
  const std::size_t at = static_cast<std::size_t>(position);
  const float f = static_cast<float>(position - static_cast<double>(at));
  float l = sample.left[at] + (sample.left[at + 1] - sample.left[at]) * f;
  float r = sample.right[at] + (sample.right[at + 1] - sample.right[at]) * f;
  position += increment;

  const float open = std::clamp((velocity * 0.28f + 0.72f) * brightness, 0.0f, 1.0f);
  const float pole = std::exp(-6.2831855f * (open * 18000.0f + 1200.0f) / output_rate);
  tone_state[0] = l + (tone_state[0] - l) * pole;
  tone_state[1] = r + (tone_state[1] - r) * pole;
  l = tone_state[0];
  r = tone_state[1];

  switch (kind) {
    case PianoVoiceKind::Attack:
      envelope += (1.3f - envelope) * attack_coeff;
      if (envelope >= 1.0f) {
        envelope = 1.0f;
        kind = PianoVoiceKind::Decay;
      }
      break;
    case PianoVoiceKind::Decay:
      envelope += (sustain - 0.001f - envelope) * decay_coeff;
      if (envelope <= sustain) {
        envelope = sustain;
        kind = PianoVoiceKind::Sustain;
      }
      break;
    case PianoVoiceKind::Release:
      envelope += (-0.0001f - envelope) * release_coeff;
      if (envelope <= 0.0001f) {
        kind = PianoVoiceKind::Idle;
        return {0.0f, 0.0f};
      }
      break;
    default:
      break;
  }
  const float pan =
      std::clamp((static_cast<float>(note) - 64.0f) / 64.0f * 0.28f * width, -1.0f, 1.0f);
  return {l * envelope * (1.0f - pan), r * envelope * (1.0f + pan)};
}

}  // namespace synth
