/*
 * Decides whether a buffer is silent by the standard deviation of each channel around its own
 * mean, so a constant offset counts as silence. One channel at 0.0005 or more makes the whole
 * buffer audible.
 */
#include "brisquel/infra/audio/silence.h"

#include <cmath>
#include <vector>

namespace brisquel {

bool is_silent(const pcm::AudioBuffer& audio) {
  const std::uint64_t channels = audio.channels();
  // Past this check there is at least one full frame, so the divisions by frames are valid.
  if (channels == 0 || audio.samples.size() < channels) return true;
  const std::uint64_t frames = audio.samples.size() / channels;
  auto at = [&](std::uint64_t c, std::uint64_t f) {
    return static_cast<double>(audio.planar ? audio.samples[c * frames + f]
                                            : audio.samples[f * channels + c]);
  };
  double largest = 0.0;
  for (std::uint64_t c = 0; c < channels; ++c) {
    double sum = 0.0;
    for (std::uint64_t f = 0; f < frames; ++f) sum += at(c, f);
    const double mean = sum / static_cast<double>(frames);
    double squares = 0.0;
    for (std::uint64_t f = 0; f < frames; ++f) {
      const double d = at(c, f) - mean;
      squares += d * d;
    }
    largest = std::max(largest, std::sqrt(squares / static_cast<double>(frames)));
  }
  return !(largest >= 0.0005);
}

}  // namespace brisquel
