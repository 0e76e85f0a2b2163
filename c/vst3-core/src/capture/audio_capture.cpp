// Audio capture ring and take.

#include "vst3/audio_capture.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>

#include "base/saturate.h"
#include "vst3/transport.h"

namespace vst3 {

namespace {

// The stored form of input sample j: the channel mean (or left alone), 0 for
// a non-finite value, clamped to -4..4.
float clean_sample(bool stereo, std::span<const float> left, std::span<const float> right,
                   std::uint64_t j) noexcept {
  float s = stereo ? (left[j] + right[j]) * 0.5f : left[j];
  if (!std::isfinite(s)) s = 0.0f;
  return std::clamp(s, -4.0f, 4.0f);
}

}  // namespace

AudioCapture::AudioCapture() = default;

void AudioCapture::arm(std::uint32_t sample_rate, double tempo, std::uint16_t numerator,
                       std::uint16_t denominator) noexcept {
  armed_.store(false, std::memory_order_release);
  ring_.discard();
  latched_.store(false, std::memory_order_release);
  sample_rate_.store(TransportSnapshot::sanitized_sample_rate(sample_rate),
                     std::memory_order_relaxed);
  origin_.store(0.0, std::memory_order_relaxed);
  lead_frames_.store(0, std::memory_order_relaxed);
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
  const std::uint64_t n = std::min<std::uint64_t>(left.size(), block_length);
  // A take is placed on the host timeline by its origin, and every later step
  // (note times, host-synced playback of the corrected take) relies on sample 0
  // being at that origin. Audio that arrives while the host is stopped has no
  // place on the timeline, so it is not part of the take: the take begins with
  // the first block in which the host plays, and that block's position is the
  // origin. The input meter still follows such blocks, so that the level can
  // be checked before playing.
  if (!t.playing) {
    const bool stereo = !right.empty() && right.size() >= n;
    float block_peak = 0.0f;
    for (std::uint64_t j = 0; j < n; ++j) {
      block_peak = std::max(block_peak, std::fabs(clean_sample(stereo, left, right, j)));
    }
    update_peak(block_peak);
    return;
  }
  place_take(t);

  // The room is exact or larger by what the consumer takes meanwhile, so all of
  // the first k samples fit; the rest of the block is dropped.
  const std::uint64_t waiting = ring_.size();
  const std::uint64_t free = waiting >= RING_CAP ? 0 : RING_CAP - waiting;
  const std::uint64_t k = std::min(free, n);
  const bool stereo = !right.empty() && right.size() >= k;

  float block_peak = 0.0f;
  std::uint64_t stored = 0;
  float chunk[256];
  while (stored < k) {
    const std::uint64_t m = std::min<std::uint64_t>(k - stored, std::size(chunk));
    for (std::uint64_t i = 0; i < m; ++i) {
      const std::uint64_t j = stored + i;
      const float s = clean_sample(stereo, left, right, j);
      chunk[i] = s;
      block_peak = std::max(block_peak, std::fabs(s));
    }
    const std::size_t pushed = ring_.push_slice(std::span<float>(chunk, m));
    stored += pushed;
    if (pushed < m) break;
  }
  written_.fetch_add(stored, std::memory_order_relaxed);
  if (stored < n) dropped_.fetch_add(n - stored, std::memory_order_relaxed);

  update_peak(block_peak);
}

void AudioCapture::place_take(const TransportSnapshot& t) noexcept {
  if (!latched_.exchange(true, std::memory_order_acq_rel)) {
    sample_rate_.store(t.sample_rate, std::memory_order_relaxed);
    tempo_.store(t.tempo, std::memory_order_relaxed);
    numerator_.store(t.numerator, std::memory_order_relaxed);
    denominator_.store(t.denominator, std::memory_order_relaxed);
    const double origin = t.position_valid ? t.exact_position() : 0.0;
    place_at(origin, 0, t.beats_per_sample());
    first_position_ = t.position;
    first_origin_ = origin;
    first_position_valid_ = t.position_valid;
    placing_ = true;
    placed_by_samples_ = false;
  } else if (placing_ && t.position_valid &&
             (!first_position_valid_ || t.position != first_position_)) {
    // Pre-roll and latency blocks play before the transport moves, at one
    // position, at none, or at 0 where the host's time is still negative;
    // only the first moving position tells where the stored frames sit. A
    // first block that claimed a later place than that is corrected; one
    // that agrees, or a jump forward (the host's own), is kept.
    const double beats = t.beats_per_sample();
    const double implied =
        t.exact_position() - static_cast<double>(written_.load(std::memory_order_relaxed)) * beats;
    if (!first_position_valid_ || implied < first_origin_ - 2.0 * beats) {
      place_at(t.exact_position(), written_.load(std::memory_order_relaxed), beats);
    }
    placing_ = false;
  }
  if (!placed_by_samples_ && t.position_valid && t.position_from_samples()) {
    // The first block whose place the sample clock confirms sets the take to the
    // frame: pre-roll blocks carry only the host's rounded beats (Ardour's, in
    // ticks, one frame off at times). Only a placement within that rounding is
    // corrected; one the rules above chose farther away stands.
    placed_by_samples_ = true;
    const double beats = t.beats_per_sample();
    const std::uint64_t before = written_.load(std::memory_order_relaxed);
    const double placed = origin_.load(std::memory_order_relaxed) -
                          static_cast<double>(lead_frames_.load(std::memory_order_relaxed)) * beats;
    const double implied = t.exact_position() - static_cast<double>(before) * beats;
    if (std::fabs(implied - placed) <= kHostPositionRounding)
      place_at(t.exact_position(), before, beats);
  }
}

void AudioCapture::place_at(double position, std::uint64_t frames_before,
                            double beats_per_sample) noexcept {
  const double origin = position - static_cast<double>(frames_before) * beats_per_sample;
  if (origin >= 0.0) {
    origin_.store(origin, std::memory_order_relaxed);
    lead_frames_.store(0, std::memory_order_relaxed);
    return;
  }
  // The take began before timeline 0: its first frames have no place there.
  origin_.store(0.0, std::memory_order_relaxed);
  lead_frames_.store(base::saturating_round<std::uint64_t>(-origin / beats_per_sample),
                     std::memory_order_relaxed);
}

void AudioCapture::update_peak(float block_peak) noexcept {
  const float decayed = 0.85f * peak_.load(std::memory_order_relaxed);
  peak_.store(std::isnan(decayed) ? block_peak : std::max(block_peak, decayed),
              std::memory_order_relaxed);
}

void CaptureTake::drain_from(AudioCapture& capture) {
  if (!active) return;
  const std::uint64_t available = capture.ring_.size();
  if (available == 0) return;
  const std::uint64_t rate = TransportSnapshot::sanitized_sample_rate(
      capture.sample_rate_.load(std::memory_order_relaxed));
  const std::uint64_t cap = rate * AudioCapture::kTakeSeconds;
  const std::uint64_t room = samples.size() < cap ? cap - samples.size() : 0;
  const std::uint64_t take = std::min(available, room);
  const std::size_t old_size = samples.size();
  samples.resize(old_size + take);
  const std::size_t got = capture.ring_.pop_slice(std::span<float>(samples).subspan(old_size));
  samples.resize(old_size + got);
  // Beyond three minutes the samples are consumed and thrown away.
  capture.ring_.discard(available - got);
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
  const std::uint64_t lead =
      std::min<std::uint64_t>(lead_frames_.load(std::memory_order_relaxed), out.samples.size());
  out.samples.erase(out.samples.begin(), out.samples.begin() + static_cast<std::ptrdiff_t>(lead));
  return out;
}

double AudioCapture::captured_seconds() const noexcept {
  const std::uint32_t rate = sample_rate_.load(std::memory_order_relaxed);
  return static_cast<double>(written_.load(std::memory_order_relaxed)) /
         static_cast<double>(std::max<std::uint32_t>(rate, 1));
}

}  // namespace vst3
