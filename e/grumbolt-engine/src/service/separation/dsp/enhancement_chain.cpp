/*
 * Runs bass audio through a noise gate, a compressor, a drive stage and an equaliser, each fed
 * with the previous one's output. enhance_bass_audio conforms the input to mono first and keeps
 * all four results, not just the last. Each stage works on its own interleaved copy, so its input
 * stays as it was, and returns an empty or rateless buffer unprocessed. Processed samples are
 * clamped to -1..1 between stages.
 */
#include "grumbolt/service/separation/dsp/enhancement_chain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "base/saturate.h"
#include "codec/conform.h"
#include "fx/biquad.h"
#include "fx/compressor.h"
#include "fx/drive_stage.h"
#include "fx/noise_gate.h"

namespace grumbolt {

namespace {

void clamp_samples(std::span<float> samples) noexcept {
  for (float& x : samples) x = std::clamp(x, -1.0f, 1.0f);
}

// Runs `process` over each channel of an interleaved buffer gathered into its
// own list, writing the results back clamped.
template <typename ChannelProcess>
void per_channel(pcm::AudioBuffer& buffer, ChannelProcess process) {
  const std::uint64_t channels = buffer.channels();
  const std::uint64_t frames = buffer.frames();
  std::vector<float> channel(frames);
  for (std::uint64_t c = 0; c < channels; ++c) {
    for (std::uint64_t i = 0; i < frames; ++i) channel[i] = buffer.samples[i * channels + c];
    // The callback sees one channel's samples side by side, so a filter inside it does not take a
    // neighbouring channel's sample for the previous one.
    process(std::span<float>(channel));
    for (std::uint64_t i = 0; i < frames; ++i)
      buffer.samples[i * channels + c] = std::clamp(channel[i], -1.0f, 1.0f);
  }
}

// Drive and equaliser leave buffers without a whole frame alone.
bool has_frames(const pcm::AudioBuffer& b) noexcept {
  return b.sample_rate != 0 && b.channels() != 0 && b.samples.size() >= b.channels();
}

}  // namespace

// Picks the nearest entry without interpolating, and needs ascending order. With 11 entries, q =
// 0.2 gives index 2. A NaN q reads as 0, the smallest entry.
float percentile_of_sorted(std::span<const float> sorted, double q) noexcept {
  if (sorted.empty()) return 0.0f;
  const double clamped = std::isnan(q) ? 0.0 : std::clamp(q, 0.0, 1.0);
  const auto index =
      base::saturating_round<std::size_t>(clamped * static_cast<double>(sorted.size() - 1));
  return sorted[std::min(index, sorted.size() - 1)];
}

// Measures the RMS level of 50 ms windows and derives a threshold in dB from the quiet and loud
// ends of their distribution. With nothing to measure it returns -90, well below the -48 to -28
// that a measured take can give.
float estimate_gate_threshold(const pcm::AudioBuffer& audio) {
  const std::uint64_t channels = audio.channels();
  const std::uint64_t frames = audio.frames();
  if (audio.sample_rate == 0 || channels == 0 || frames == 0) return -90.0f;
  const pcm::AudioBuffer interleaved = audio.to_interleaved();
  // At 48000 Hz this is 2400 frames. The minimum of 1 matters at tiny rates, where a window of 0
  // would keep the loop below from advancing.
  const std::uint64_t window =
      std::max<std::uint64_t>(base::saturating_round<std::uint64_t>(audio.sample_rate * 0.05), 1);
  std::vector<float> levels;
  levels.reserve(frames / window + 1);
  for (std::uint64_t start = 0; start < frames; start += window) {
    const std::uint64_t end = std::min(start + window, frames);
    double squares = 0.0;
    for (std::uint64_t i = start * channels; i < end * channels; ++i) {
      const double x = interleaved.samples[i];
      squares += x * x;
    }
    // Divides by the samples really in the window, since the last one may be shorter.
    const auto rms =
        static_cast<float>(std::sqrt(squares / static_cast<double>((end - start) * channels)));
    // Windows with NaN or infinite levels are dropped; a NaN would also break the ordering that
    // the sort relies on.
    if (std::isfinite(rms)) levels.push_back(rms);
  }
  if (levels.empty()) return -90.0f;
  std::stable_sort(levels.begin(), levels.end());
  const float p20 = percentile_of_sorted(levels, 0.2);
  const float p98 = percentile_of_sorted(levels, 0.98);
  // The threshold sits at four times the quiet level but no higher than 8% of the loud one, so a
  // noisy take cannot lift it far into the playing. With p20 = 0.005 and p98 = 0.5 this is
  // min(0.02, 0.04) = 0.02, about -34 dB.
  const float level = std::min(std::max(4.0f * p20, 0.004f), std::max(0.08f * p98, 0.004f));
  // A level of 0.1 would be -20 dB and is held at -28. The 0.004 floor is about -48 dB and keeps
  // log10 away from zero.
  return std::clamp(20.0f * std::log10(std::max(level, 0.004f)), -48.0f, -28.0f);
}

pcm::AudioBuffer gate_bass_stage(const pcm::AudioBuffer& audio) {
  pcm::AudioBuffer out = audio.to_interleaved();
  if (out.sample_rate == 0 || out.samples.empty()) return out;
  const auto rate = static_cast<float>(out.sample_rate);
  fx::NoiseGate gate(rate);
  fx::GateSettings settings{estimate_gate_threshold(out), 6.0f, 1.0f, 55.0f, 90.0f, 120.0f, 18.0f};
  gate.configure(settings);
  // Settle the detector and gain on 90 ms of silence, so the take starts closed.
  std::vector<float> silence(
      std::max<std::uint64_t>(base::saturating_round<std::uint64_t>(rate * 0.09), 1), 0.0f);
  gate.process(silence);
  gate.process(out.samples);
  clamp_samples(out.samples);
  return out;
}

pcm::AudioBuffer compress_bass_stage(const pcm::AudioBuffer& audio) {
  pcm::AudioBuffer out = audio.to_interleaved();
  const std::uint64_t channels = out.channels();
  if (channels == 0 || out.sample_rate == 0 || out.samples.empty()) return out;
  const auto rate = static_cast<float>(out.sample_rate);
  fx::CompressorSettings settings{-18.0f, 3.0f, 40.0f, 160.0f, 0.0f, 7.0f};
  auto made = fx::Compressor::with_rms_window(rate, settings);
  if (!made) return out;  // no window memory: the take goes on uncompressed
  // Mono is handled apart because the linked call below needs a second sample in each frame.
  if (channels == 1) {
    for (float& x : out.samples) x = std::clamp(made->process_mono(x), -1.0f, 1.0f);
    return out;
  }
  // Channels beyond the linked pair each get a leveller of their own.
  std::vector<fx::Compressor> others;
  for (std::uint64_t c = 2; c < channels; ++c) {
    auto extra = fx::Compressor::with_rms_window(rate, settings);
    // If one extra leveller cannot be made, the whole take goes on uncompressed, not with some
    // channels levelled and others not.
    if (!extra) return audio.to_interleaved();
    others.push_back(std::move(*extra));
  }
  const std::uint64_t frames = out.frames();
  for (std::uint64_t i = 0; i < frames; ++i) {
    float* frame = out.samples.data() + i * channels;
    // The first two channels pass through one compressor together; channel 2 then uses others[0],
    // channel 3 others[1], and so on.
    made->process_linked(frame[0], frame[1]);
    for (std::uint64_t c = 2; c < channels; ++c) frame[c] = others[c - 2].process_mono(frame[c]);
    for (std::uint64_t c = 0; c < channels; ++c) frame[c] = std::clamp(frame[c], -1.0f, 1.0f);
  }
  return out;
}

pcm::AudioBuffer shape_bass_stage(const pcm::AudioBuffer& audio) {
  pcm::AudioBuffer out = audio.to_interleaved();
  if (!has_frames(out)) return out;
  const auto rate = static_cast<float>(out.sample_rate);
  per_channel(out, [&](std::span<float> channel) {
    fx::DriveSettings settings{4.0f, 0.0f, 0.5f, 2400.0f, 12.0f, 1.0f, 0.0f, 750.0f, 1, 2};
    fx::DriveStage stage(rate, settings);
    // Blocks keep the oversampler's scratch small on long takes.
    constexpr std::size_t kBlock = 4096;
    // The stage is prepared for the largest block before any processing. A channel of 10000
    // samples then runs as 4096, 4096 and 1808, with the stage's state carried across the cuts.
    stage.prepare(kBlock);
    for (std::size_t at = 0; at < channel.size(); at += kBlock)
      stage.process(channel.subspan(at, std::min(kBlock, channel.size() - at)));
  });
  return out;
}

pcm::AudioBuffer equalise_bass_stage(const pcm::AudioBuffer& audio) {
  pcm::AudioBuffer out = audio.to_interleaved();
  if (!has_frames(out)) return out;
  const auto rate = static_cast<float>(out.sample_rate);
  per_channel(out, [&](std::span<float> channel) {
    // The filter remembers earlier samples, so it is built inside the callback and each channel
    // starts with a fresh one.
    fx::Biquad band = fx::Biquad::peaking(800.0f, 6.0f, rate, 0.7f);
    for (float& x : channel) x = band.process(x);
  });
  return out;
}

std::expected<EnhancedBass, std::string> enhance_bass_audio(const pcm::AudioBuffer& audio) {
  // This is the one step that reports an error. The later stages return a buffer in every case, if
  // need be an unprocessed copy.
  auto mono = codec::conform_audio(audio, codec::AudioConformSpec{pcm::ChannelLayout::mono()});
  if (!mono) return std::unexpected(resample::error_text(mono.error()));
  EnhancedBass stages;
  stages.gated = gate_bass_stage(*mono);
  stages.compressed = compress_bass_stage(stages.gated);
  stages.shaped = shape_bass_stage(stages.compressed);
  stages.equalised = equalise_bass_stage(stages.shaped);
  return stages;
}

}  // namespace grumbolt
