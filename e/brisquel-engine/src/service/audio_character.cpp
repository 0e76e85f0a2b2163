// How noise-like a take is: the median spectral flatness of its sounding blocks
// and how often its level jumps.

#include <algorithm>
#include <cmath>

#include "brisquel/service/transcription_finish.h"
#include "fft/hann.h"
#include "spectrum/total_order.h"

namespace brisquel {

// Empty audio gives the default result. Only whole blocks are measured, and a shorter remainder
// counts neither in the levels nor in the duration.
AudioCharacter audio_character(const pcm::AudioBuffer& audio) {
  AudioCharacter out;
  const std::uint64_t c = audio.channels();
  const std::uint64_t frames = audio.frames();
  if (c == 0 || frames == 0 || audio.sample_rate == 0) return out;
  const std::uint64_t blocks = frames / kCharacterBlockFrames;
  const std::uint64_t per_channel = audio.samples.size() / c;
  // Planar audio stores each channel in one stretch, interleaved audio stores frame by frame; the
  // lambda hides the difference from the downmix below.
  const auto sample = [&](std::uint64_t frame, std::uint64_t k) {
    return audio.planar ? audio.samples[k * per_channel + frame] : audio.samples[frame * c + k];
  };

  std::vector<float> block(kCharacterBlockFrames);
  std::vector<float> flatness;
  std::uint64_t onsets = 0;
  std::optional<double> prev_rms;
  for (std::uint64_t b = 0; b < blocks; ++b) {
    double energy = 0.0;
    for (std::uint64_t i = 0; i < kCharacterBlockFrames; ++i) {
      const std::uint64_t f = b * kCharacterBlockFrames + i;
      float sum = 0.0f;
      for (std::uint64_t k = 0; k < c; ++k) sum += sample(f, k);
      block[i] = sum / static_cast<float>(c);
      energy += static_cast<double>(block[i]) * block[i];
    }
    const double level = std::sqrt(energy / static_cast<double>(kCharacterBlockFrames));
    // Quiet blocks add no flatness and no onset but still become prev_rms. A block at 0.00005
    // followed by one at 0.2 therefore counts as an onset, while the first block never does.
    if (level >= 1e-4) {
      const std::vector<float> mags = fft::hann_magnitudes(block, kCharacterBlockFrames);
      // Bin 0 is the constant offset, not sound, so it is left out.
      flatness.push_back(fft::spectral_flatness(std::span(mags).subspan(1)));
      if (prev_rms && level > 2.0 * *prev_rms) ++onsets;
    }
    prev_rms = level;
  }
  if (!flatness.empty()) {
    // Plain < on floats is no valid sort order once a NaN appears. With an even count the upper
    // middle value is taken, index 2 of 4.
    std::sort(flatness.begin(), flatness.end(),
              [](float a, float b) { return spectrum::total_order_less(a, b); });
    out.median_flatness = flatness[flatness.size() / 2];
  }
  const double seconds = static_cast<double>(blocks * kCharacterBlockFrames) / audio.sample_rate;
  out.onset_rate = seconds > 0.0 ? static_cast<double>(onsets) / seconds : 0.0;
  return out;
}

}  // namespace brisquel
