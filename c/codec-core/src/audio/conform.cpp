/*
 * Copies or remixes the buffer to the wanted layout, then resamples, then normalises; the peak is
 * measured last because both earlier steps can change it.
 */
#include "codec/conform.h"

#include <cmath>

#include "resample/convert.h"

namespace codec {

std::expected<pcm::AudioBuffer, resample::ResampleError> conform_audio(
    const pcm::AudioBuffer& buffer, const AudioConformSpec& spec) {
  pcm::AudioBuffer out;
  if (!spec.layout || *spec.layout == buffer.layout) {
    out = buffer;
  } else if (spec.layout->is_mono()) {
    out = buffer.to_mono();
  } else if (spec.layout->is_stereo()) {
    out = buffer.to_stereo();
  } else {
    return std::unexpected(resample::ResampleError::unsupported_channel_layout(
        "Only Mono and Stereo target channels are supported"));
  }

  if (spec.resample && out.sample_rate != spec.sample_rate) {
    auto converted = resample::resample_to_rate(out, spec.sample_rate);
    if (!converted) return std::unexpected(converted.error());
    out = std::move(*converted);
  }

  if (spec.normalize_peak) {
    float peak = 0.0f;
    for (float s : out.samples) peak = std::max(peak, std::fabs(s));
    // Near-silence is left alone rather than amplified enormously, and an infinite peak would give
    // scale 0 and turn infinities into NaN. A peak of 0.5 gives scale 2, so -0.25 becomes -0.5.
    if (std::isfinite(peak) && peak > 0.00001f && std::fabs(peak - 1.0f) > 1.1920929e-7f) {
      const float scale = 1.0f / peak;
      for (float& s : out.samples) s *= scale;
    }
  }
  return out;
}

}  // namespace codec
