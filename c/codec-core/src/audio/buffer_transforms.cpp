#include "codec/buffer_transforms.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fx/phase_vocoder.h"

namespace codec {

namespace {

constexpr std::uint64_t kFftSize = 2048;

std::vector<float> vocode(const std::vector<float>& channel, float rate, float ratio) {
  fx::PhaseVocoder vocoder(rate, kFftSize);
  vocoder.set_ratio(ratio);
  const auto by_ratio = static_cast<std::uint64_t>(std::floor(2048.0 / (2.0 * ratio)));
  vocoder.set_analysis_hop(std::max<std::uint64_t>(1, std::min<std::uint64_t>(512, by_ratio)));
  std::vector<float> out = vocoder.push(channel);
  auto tail = vocoder.finish();
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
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
  for (auto& channel : channels) {
    channel = vocode(channel, static_cast<float>(interleaved.sample_rate), ratio);
    if (keep_length) channel = to_length(channel, input_frames);
    frames = std::max(frames, channel.size());
  }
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

std::expected<pcm::AudioBuffer, AudioDecodeError> time_stretch_buffer(const pcm::AudioBuffer& buffer,
                                                                      float ratio) {
  const float r = std::isfinite(ratio) ? std::clamp(ratio, 0.25f, 4.0f) : 1.0f;
  return transform(buffer, r, false);
}

}  // namespace codec
