/*
 * Measures audio buffers for level displays and checks: peaks of the channel average, maxima over
 * groups of values, differences between channels, and a few small extraction helpers. block_peaks
 * calls downmix_peak once per block, and chunk_maxima can condense such a list further. Ranges are
 * half-open in frames and are cut to the whole frames present, so a range past the end gives zero
 * or an empty list.
 */
#include "brisquel/infra/audio/levels.h"

#include <algorithm>
#include <cmath>

namespace brisquel {

namespace {

// A NaN or infinite level counts as 0, so one bad sample cannot decide a peak.
float limited(double level) {
  if (!std::isfinite(level)) return 0.0f;
  return static_cast<float>(std::min(std::abs(level), 1.0));
}

// Keeps the larger value; a NaN running value gives way to the next number.
float larger(float running, float v) {
  if (std::isnan(running)) return v;
  return v > running ? v : running;
}

}  // namespace

// Channels are averaged before the absolute value is taken, so opposite signals cancel: 0.8 and
// -0.8 give 0, while 0.8 and 0.4 give 0.6. Planar buffers hold one channel after another,
// interleaved ones one frame after another.
float downmix_peak(const pcm::AudioBuffer& buffer, std::uint64_t first, std::uint64_t end) {
  const std::uint64_t c = buffer.channels();
  if (c == 0) return 0.0f;
  const std::span<const float> s = buffer.samples;
  float peak = 0.0f;
  if (c == 1) {
    end = std::min<std::uint64_t>(end, s.size());
    for (std::uint64_t i = first; i < end; ++i) peak = std::max(peak, limited(s[i]));
    return peak;
  }
  if (buffer.planar) {
    const std::uint64_t per_channel = s.size() / c;
    end = std::min(end, per_channel);
    for (std::uint64_t i = first; i < end; ++i) {
      double sum = 0.0;
      for (std::uint64_t k = 0; k < c; ++k) sum += s[k * per_channel + i];
      peak = std::max(peak, limited(sum / static_cast<double>(c)));
    }
    return peak;
  }
  end = std::min<std::uint64_t>(end, s.size() / c);
  for (std::uint64_t i = first; i < end; ++i) {
    double sum = 0.0;
    for (std::uint64_t k = 0; k < c; ++k) sum += s[i * c + k];
    peak = std::max(peak, limited(sum / static_cast<double>(c)));
  }
  return peak;
}

std::vector<float> block_peaks(const pcm::AudioBuffer& buffer) {
  const std::uint64_t frames = buffer.frames();
  std::vector<float> out;
  // Rounded up, because a last block shorter than kPeakBlockFrames still gets its own peak.
  out.reserve((frames + kPeakBlockFrames - 1) / kPeakBlockFrames);
  for (std::uint64_t a = 0; a < frames; a += kPeakBlockFrames)
    out.push_back(downmix_peak(buffer, a, std::min(a + kPeakBlockFrames, frames)));
  return out;
}

// A chunk of 0 is treated as 1, which keeps the loop advancing. Five values in chunks of 2 give
// three results, the last from a single value. A chunk gives NaN only if it holds nothing else.
std::vector<float> chunk_maxima(std::span<const float> values, std::size_t chunk) {
  chunk = std::max<std::size_t>(chunk, 1);
  std::vector<float> out;
  out.reserve((values.size() + chunk - 1) / chunk);
  for (std::size_t a = 0; a < values.size(); a += chunk) {
    const std::size_t b = std::min(a + chunk, values.size());
    float m = values[a];
    for (std::size_t i = a + 1; i < b; ++i) m = larger(m, values[i]);
    out.push_back(m);
  }
  return out;
}

// A plain sum, not an average. A frame cut off by the end of the data adds up the samples it has,
// and one past the end gives 0.
float frame_channel_sum(std::span<const float> interleaved, std::uint64_t frame,
                        std::uint64_t channels) {
  float sum = 0.0f;
  const std::uint64_t base = frame * channels;
  for (std::uint64_t k = 0; k < channels && base + k < interleaved.size(); ++k)
    sum += interleaved[base + k];
  return sum;
}

std::vector<float> channel_samples(std::span<const float> interleaved, std::uint64_t channel,
                                   std::uint64_t channels, std::uint64_t first, std::uint64_t end) {
  std::vector<float> out;
  if (channels == 0 || channel >= channels) return out;
  end = std::min<std::uint64_t>(end, interleaved.size() / channels);
  // The test keeps the unsigned difference from wrapping to a huge size when first lies beyond
  // end.
  if (first < end) out.reserve(end - first);
  for (std::uint64_t f = first; f < end; ++f) out.push_back(interleaved[f * channels + channel]);
  return out;
}

// The largest standard deviation across the channels of one frame. Stereo samples 0.5 and 0.1 have
// a mean of 0.3 and a spread of 0.2; equal channels, like mono, give 0.
float channel_spread(const pcm::AudioBuffer& buffer, std::uint64_t first, std::uint64_t end) {
  const std::uint64_t c = buffer.channels();
  if (c < 2) return 0.0f;
  const std::span<const float> s = buffer.samples;
  const std::uint64_t per_channel = s.size() / c;
  end = std::min(end, per_channel);
  const auto at = [&](std::uint64_t frame, std::uint64_t k) {
    return buffer.planar ? s[k * per_channel + frame] : s[frame * c + k];
  };
  float widest = 0.0f;
  for (std::uint64_t f = first; f < end; ++f) {
    double mean = 0.0;
    for (std::uint64_t k = 0; k < c; ++k) mean += at(f, k);
    mean /= static_cast<double>(c);
    double var = 0.0;
    for (std::uint64_t k = 0; k < c; ++k) {
      const double d = at(f, k) - mean;
      var += d * d;
    }
    widest = larger(widest, static_cast<float>(std::sqrt(var / static_cast<double>(c))));
  }
  return widest;
}

std::string hex_prefix(std::span<const std::uint8_t> bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const std::size_t n = std::min(count, bytes.size());
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return out;
}

}  // namespace brisquel
