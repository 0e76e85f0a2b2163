#include "onset/drum_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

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

namespace {

// The band-limited signal between two samples is read with a Hann-windowed sinc of
// this many samples on each side, at these fractions of a sample from the sample.
constexpr int kTruePeakTaps = 16;
constexpr std::array<double, 3> kTruePeakFractions = {0.25, 0.5, 0.75};
// Between samples the signal rises at most about 3 dB above them (a tone at a quarter
// of the rate, sampled 45 degrees off its crests, reads 0.71 of its crest): only the
// samples from this share of the sample peak up are read around.
constexpr float kTruePeakReach = 0.7f;

double windowed_sinc(double t) {
  if (std::fabs(t) >= kTruePeakTaps) return 0.0;
  const double window = 0.5 * (1.0 + std::cos(std::numbers::pi * t / kTruePeakTaps));
  return t == 0.0 ? 1.0 : window * std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
}

// The signal at `at + fraction` (fraction in -1..1), NaN samples read as silence.
double between_samples(std::span<const float> x, std::size_t at, double fraction) {
  double sum = 0.0;
  const auto centre = static_cast<std::ptrdiff_t>(at);
  for (std::ptrdiff_t k = centre - kTruePeakTaps; k <= centre + kTruePeakTaps; ++k) {
    if (k < 0 || k >= static_cast<std::ptrdiff_t>(x.size()) || std::isnan(x[k])) continue;
    sum += x[k] * windowed_sinc(static_cast<double>(centre - k) + fraction);
  }
  return sum;
}

}  // namespace

float true_peak(std::span<const float> mono) {
  float peak = 0.0f;
  for (float v : mono) peak = std::max(peak, std::fabs(v));  // a NaN never wins the max
  const float reach = kTruePeakReach * peak;
  float highest = peak;
  for (std::size_t i = 0; i < mono.size(); ++i) {
    if (!(std::fabs(mono[i]) >= reach)) continue;
    for (const double f : kTruePeakFractions)
      for (const double side : {-1.0, 1.0})
        highest =
            std::max(highest, static_cast<float>(std::fabs(between_samples(mono, i, side * f))));
  }
  return highest;
}

float drum_level_gain(std::span<const float> mono) {
  const float peak = true_peak(mono);
  return peak > kLeastDrumLevel ? kDrumAnalysisPeak / peak : 1.0f;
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
