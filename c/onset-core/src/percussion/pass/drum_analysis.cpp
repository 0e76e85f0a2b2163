#include "onset/drum_analysis.h"

#include <algorithm>
#include <cmath>

#include "onset/drum_tempo.h"
#include "onset/onset_events.h"
#include "onset/percussion_spectrum.h"
#include "resample/convert.h"

namespace onset {

std::string_view error_text(DrumAnalysisError error) noexcept {
  switch (error) {
    case DrumAnalysisError::zero_sample_rate:
      return "sample rate must be greater than zero";
    case DrumAnalysisError::shorter_than_one_frame:
      return "audio is shorter than one drum analysis frame";
    case DrumAnalysisError::rate_conversion_failed:
      return "audio could not be converted to the analysis rate";
  }
  return "drum analysis failed";
}

float drum_level_gain(std::span<const float> mono) {
  float peak = 0.0f;
  for (float v : mono) peak = std::max(peak, std::fabs(v));  // a NaN never wins the max
  return peak > 0.002f && peak < 0.65f ? 0.85f / peak : 1.0f;
}

void normalize_drum_level(std::span<float> mono) {
  const float gain = drum_level_gain(mono);
  if (gain == 1.0f) return;
  for (float& v : mono) v = std::clamp(v * gain, -1.0f, 1.0f);
}

std::expected<DrumAnalysis, DrumAnalysisError> analyze_drums(const pcm::AudioBuffer& audio,
                                                             float sensitivity) {
  if (audio.sample_rate == 0) return std::unexpected(DrumAnalysisError::zero_sample_rate);
  pcm::AudioBuffer mono = audio.to_mono();
  const std::size_t input_samples = mono.samples.size();
  if (mono.sample_rate != kDrumAnalysisRate) {
    auto converted = resample::convert_rate(mono, kDrumAnalysisRate);
    if (!converted) return std::unexpected(DrumAnalysisError::rate_conversion_failed);
    mono = std::move(*converted);
  }
  std::vector<float>& x = mono.samples;
  if (input_samples < kPercussionFrameSize || x.size() < kPercussionFrameSize)
    return std::unexpected(DrumAnalysisError::shorter_than_one_frame);
  constexpr std::uint32_t rate = kDrumAnalysisRate;

  normalize_drum_level(x);
  const float sigma = std::isfinite(sensitivity) ? std::clamp(sensitivity, 0.0f, 1.0f) : 0.62f;

  DrumAnalysis result;
  {
    // The first frame has nothing before it to rise from, so a hit on the very first
    // sample would only be seen by the frames after it, in its own decay. One frame of
    // silence before the audio gives every hit the attack it makes after silence; the
    // lead is a whole number of hops, so the frames of the audio itself are unchanged.
    std::vector<float> led(kPercussionFrameSize + x.size(), 0.0f);
    std::copy(x.begin(), x.end(), led.begin() + kPercussionFrameSize);
    const std::vector<PercussionFrame> frames = compute_percussion_frames(led, rate);
    result.events = detect_drum_hits(led, frames, rate, sigma, kPercussionFrameSize);
  }
  if (const auto tempo = drum_pass_tempo(x, rate, result.events)) {
    result.tempo_found = true;
    result.tempo_bpm = *tempo;
  }
  result.duration_ms = static_cast<std::uint64_t>(static_cast<double>(input_samples) /
                                                  static_cast<double>(audio.sample_rate) * 1000.0);
  return result;
}

}  // namespace onset
