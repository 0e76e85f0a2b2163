#include "codec/buffer_transforms.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "fx/phase_vocoder.h"

namespace codec {

namespace {

constexpr std::uint64_t kFftSize = 2048;

// All channels in one vocoder: they turn together, so the image stays as it was.
std::vector<std::vector<float>> vocode(const std::vector<std::vector<float>>& channels, float rate,
                                       float ratio) {
  fx::PhaseVocoder vocoder(rate, kFftSize, channels.size());
  vocoder.set_ratio(ratio);
  const auto by_ratio = static_cast<std::uint64_t>(std::floor(2048.0 / (2.0 * ratio)));
  vocoder.set_analysis_hop(std::max<std::uint64_t>(1, std::min<std::uint64_t>(512, by_ratio)));
  // A channel one sample short is padded for the vocoder and cut back after it.
  std::size_t longest = 0;
  for (const auto& channel : channels) longest = std::max(longest, channel.size());
  std::vector<std::vector<float>> padded(channels);
  for (auto& channel : padded) channel.resize(longest, 0.0f);
  std::vector<std::span<const float>> spans(padded.begin(), padded.end());
  std::vector<std::vector<float>> out = vocoder.push_channels(spans);
  auto tail = vocoder.finish_channels();
  for (std::size_t c = 0; c < out.size(); ++c) {
    out[c].insert(out[c].end(), tail[c].begin(), tail[c].end());
    const double own = std::round(static_cast<double>(channels[c].size()) * ratio);
    if (own >= 0.0 && own < static_cast<double>(out[c].size()))
      out[c].resize(static_cast<std::size_t>(own));
  }
  return out;
}

// Sum over channels of x² for every frame [0, f), as prefix sums (channels may
// differ in length by one sample).
std::vector<double> energy_prefix(const std::vector<std::vector<float>>& channels,
                                  std::size_t frames) {
  std::vector<double> prefix(frames + 1, 0.0);
  for (std::size_t f = 0; f < frames; ++f) {
    double e = 0.0;
    for (const auto& c : channels)
      if (f < c.size()) e += static_cast<double>(c[f]) * c[f];
    prefix[f + 1] = prefix[f] + e;
  }
  return prefix;
}

// The vocoder's overlap-add is exact for steady tones, but the frames of
// noise-like sound drift apart in phase from region to region and then add up
// partly cancelled: pink noise comes out 0.9 to 1.3 dB quiet at ratios 0.85 to
// 2. The output is therefore brought back to the level of
// the input it came from: one gain for all channels, the root of the ratio of
// the mean squares of a quarter second of input and of the output it maps to,
// measured every 50 ms (held to 0.5..2) and interpolated in between. Short
// windows keep a quiet passage next to a loud one at its own level.
// `duration_ratio` maps output time to input time (1 after a pitch shift).
void restore_level(const std::vector<std::vector<float>>& input, std::size_t input_frames,
                   std::vector<std::vector<float>>& output, std::size_t output_frames,
                   double duration_ratio, std::uint32_t rate) {
  if (input_frames == 0 || output_frames == 0) return;
  const std::vector<double> in = energy_prefix(input, input_frames);
  const std::vector<double> out = energy_prefix(output, output_frames);
  const auto mean = [](const std::vector<double>& prefix, double a, double b) {
    const double last = static_cast<double>(prefix.size() - 1);
    const auto lo = static_cast<std::size_t>(std::clamp(std::floor(a), 0.0, last));
    const auto hi = static_cast<std::size_t>(std::clamp(std::ceil(b), 0.0, last));
    return hi > lo ? (prefix[hi] - prefix[lo]) / static_cast<double>(hi - lo) : 0.0;
  };
  const std::size_t step = std::max<std::size_t>(1, rate / 20);
  const double half = static_cast<double>(rate) / 8.0;
  std::vector<double> gains;
  for (std::size_t t = 0; t < output_frames + step; t += step) {
    const double centre = static_cast<double>(t);
    const double e_out = mean(out, centre - half, centre + half);
    const double e_in =
        mean(in, (centre - half) / duration_ratio, (centre + half) / duration_ratio);
    gains.push_back(e_out > 1e-12 && e_in > 1e-12 ? std::clamp(std::sqrt(e_in / e_out), 0.5, 2.0)
                                                  : 1.0);
  }
  for (auto& channel : output)
    for (std::size_t f = 0; f < channel.size(); ++f) {
      const std::size_t p = f / step;
      const double u = static_cast<double>(f % step) / static_cast<double>(step);
      const double g = gains[p] + (gains[p + 1] - gains[p]) * u;
      channel[f] = static_cast<float>(channel[f] * g);
    }
}

// Back to `length` samples with the endpoints mapped onto each other.
std::vector<float> to_length(const std::vector<float>& processed, std::size_t length) {
  const std::size_t m = processed.size();
  if (m == 0 || m == length) return processed;
  if (length == 1) return {processed.front()};
  const double step = static_cast<double>(m - 1) / static_cast<double>(length - 1);
  return fx::resample_linear(processed, step, m - 1, 0, length);
}

std::expected<pcm::AudioBuffer, AudioDecodeError> transform(const pcm::AudioBuffer& buffer,
                                                            float ratio, bool keep_length) {
  const pcm::AudioBuffer interleaved = buffer.to_interleaved();
  const std::uint64_t n = interleaved.channels();
  if (n == 0 || interleaved.sample_rate == 0)
    return std::unexpected(AudioDecodeError::unsupported_channel_layout(
        "audio buffer must have channels and sample rate"));
  std::vector<std::vector<float>> channels(n);
  for (std::size_t i = 0; i < interleaved.samples.size(); ++i)
    channels[i % n].push_back(interleaved.samples[i]);
  const std::size_t input_frames = interleaved.samples.size() / n;

  std::size_t frames = 0;
  std::vector<std::vector<float>> processed =
      vocode(channels, static_cast<float>(interleaved.sample_rate), ratio);
  for (auto& channel : processed) {
    if (keep_length) channel = to_length(channel, input_frames);
    frames = std::max(frames, channel.size());
  }
  restore_level(channels, input_frames, processed, frames, keep_length ? 1.0 : ratio,
                interleaved.sample_rate);
  channels = std::move(processed);
  std::vector<float> out(frames * n);
  for (std::size_t f = 0; f < frames; ++f)
    for (std::uint64_t c = 0; c < n; ++c) {
      const float s = f < channels[c].size() ? channels[c][f] : 0.0f;
      out[f * n + c] = std::clamp(s, -1.0f, 1.0f);
    }
  return pcm::AudioBuffer(interleaved.layout, std::move(out), interleaved.sample_rate, false);
}

}  // namespace

std::expected<pcm::AudioBuffer, AudioDecodeError> pitch_shift_buffer(const pcm::AudioBuffer& buffer,
                                                                     float semitones) {
  float r = std::isfinite(semitones) ? std::exp2(semitones / 12.0f) : 1.0f;
  r = std::isfinite(r) ? std::clamp(r, 0.25f, 4.0f) : 1.0f;
  return transform(buffer, r, true);
}

std::expected<pcm::AudioBuffer, AudioDecodeError> time_stretch_buffer(
    const pcm::AudioBuffer& buffer, float ratio) {
  const float r = std::isfinite(ratio) ? std::clamp(ratio, 0.25f, 4.0f) : 1.0f;
  return transform(buffer, r, false);
}

}  // namespace codec
