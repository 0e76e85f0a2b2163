// Audio capture ring and take.

#include "vst3/audio_capture.h"

#include <algorithm>
#include <cmath>

#include "vst3/transport.h"

namespace vst3 {

AudioCapture::AudioCapture() : samples_(new float[RING_CAP]()) {}

void AudioCapture::arm(std::uint32_t sample_rate, double tempo, std::uint16_t numerator,
                       std::uint16_t denominator) noexcept {
  armed_.store(false, std::memory_order_release);
  read_.store(write_.load(std::memory_order_acquire), std::memory_order_release);
  latched_.store(false, std::memory_order_release);
  sample_rate_.store(TransportSnapshot::sanitized_sample_rate(sample_rate), std::memory_order_relaxed);
  origin_.store(0.0, std::memory_order_relaxed);
  tempo_.store(TransportSnapshot::sanitized_tempo(tempo), std::memory_order_relaxed);
  numerator_.store(numerator == 0 ? 1 : std::min<std::uint16_t>(numerator, 16),
                   std::memory_order_relaxed);
  // Until the first block replaces it with the sanitised host value, a
  // denominator is kept as given except 0 and 1.
  denominator_.store(denominator <= 1 ? 1 : denominator, std::memory_order_relaxed);
  written_.store(0, std::memory_order_relaxed);
  dropped_.store(0, std::memory_order_relaxed);
  peak_.store(0.0f, std::memory_order_relaxed);
  armed_.store(true, std::memory_order_release);
}

void AudioCapture::disarm() noexcept {
  armed_.store(false, std::memory_order_release);
}

void AudioCapture::write_block(std::span<const float> left, std::span<const float> right,
                               std::uint32_t block_length,
                               const TransportSnapshot& transport) noexcept {
  if (block_length == 0 || left.empty() || !armed_.load(std::memory_order_acquire)) return;
  const TransportSnapshot t = transport.sanitized();
  if (!latched_.exchange(true, std::memory_order_acq_rel)) {
    sample_rate_.store(t.sample_rate, std::memory_order_relaxed);
    tempo_.store(t.tempo, std::memory_order_relaxed);
    numerator_.store(t.numerator, std::memory_order_relaxed);
    denominator_.store(t.denominator, std::memory_order_relaxed);
    origin_.store(t.playing && t.position_valid ? std::max(t.position, 0.0) : 0.0,
                  std::memory_order_relaxed);
  }

  const std::uint64_t n = std::min<std::uint64_t>(left.size(), block_length);
  const std::uint64_t write = write_.load(std::memory_order_relaxed);
  const std::uint64_t used = write - read_.load(std::memory_order_acquire);
  const std::uint64_t free = used >= RING_CAP ? 0 : RING_CAP - used;
  const std::uint64_t k = std::min(free, n);

  float block_peak = 0.0f;
  if (used < RING_CAP) {
    const bool stereo = !right.empty() && right.size() >= k;
    float* ring = samples_.get();
    for (std::uint64_t i = 0; i < k; ++i) {
      float s = stereo ? (left[i] + right[i]) * 0.5f : left[i];
      if (!std::isfinite(s)) s = 0.0f;
      s = std::clamp(s, -4.0f, 4.0f);
      ring[(write + i) & kIndexMask] = s;
      block_peak = std::max(block_peak, std::fabs(s));
    }
    write_.store(write + k, std::memory_order_release);
    written_.fetch_add(k, std::memory_order_relaxed);
  }
  if (free < n) dropped_.fetch_add(n - k, std::memory_order_relaxed);

  const float decayed = 0.85f * peak_.load(std::memory_order_relaxed);
  peak_.store(std::isnan(decayed) ? block_peak : std::max(block_peak, decayed),
              std::memory_order_relaxed);
}

void CaptureTake::drain_from(AudioCapture& capture) {
  if (!active) return;
  const std::uint64_t read = capture.read_.load(std::memory_order_relaxed);
  const std::uint64_t write = capture.write_.load(std::memory_order_acquire);
  const std::uint64_t available = std::min<std::uint64_t>(write - read, AudioCapture::RING_CAP);
  if (available == 0) return;
  const std::uint64_t rate =
      TransportSnapshot::sanitized_sample_rate(capture.sample_rate_.load(std::memory_order_relaxed));
  const std::uint64_t cap = rate * AudioCapture::kTakeSeconds;
  const std::uint64_t room = samples.size() < cap ? cap - samples.size() : 0;
  const std::uint64_t take = std::min(available, room);
  const float* ring = capture.samples_.get();
  samples.reserve(samples.size() + take);
  for (std::uint64_t i = 0; i < take; ++i) {
    samples.push_back(ring[(read + i) & AudioCapture::kIndexMask]);
  }
  capture.read_.store(read + available, std::memory_order_release);
}

CapturedAudio AudioCapture::finish(CaptureTake& take) {
  armed_.store(false, std::memory_order_release);
  CapturedAudio out;
  out.sample_rate = sample_rate_.load(std::memory_order_relaxed);
  out.origin = origin_.load(std::memory_order_relaxed);
  out.tempo = tempo_.load(std::memory_order_relaxed);
  out.numerator = numerator_.load(std::memory_order_relaxed);
  out.denominator = denominator_.load(std::memory_order_relaxed);
  take.drain_from(*this);
  take.active = false;
  out.samples = std::move(take.samples);
  take.samples = {};
  return out;
}

double AudioCapture::captured_seconds() const noexcept {
  const std::uint32_t rate = sample_rate_.load(std::memory_order_relaxed);
  return static_cast<double>(written_.load(std::memory_order_relaxed)) /
         static_cast<double>(std::max<std::uint32_t>(rate, 1));
}

}  // namespace vst3
