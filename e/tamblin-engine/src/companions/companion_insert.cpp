/*
 * Runs a hosted plug-in as a stereo insert, feeding it audio in chunks together with a transport
 * built either from shared atomics or from an offline caller's values. Both entry points bound
 * tempo, speed and rate first, then split the block into scratch-sized pieces for process_chunk.
 * The live path carries a running position from one call to the next, so the plug-in sees
 * continuous time between coarse host updates. The offline path starts afresh from its argument
 * and stores no position. While the shared bypass flag is set, both return with the buffers
 * untouched.
 */
#include "tamblin/companion_insert.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/saturate.h"
#include "companions/transport_rules.h"

namespace tamblin {
namespace {

constexpr double kMinRate = companion::kMinRate;

double rate_of(std::uint32_t sample_rate) noexcept {
  return static_cast<double>(companion::clamp_rate(sample_rate));
}

// Bounds the product, not just its factors: 200 BPM at speed 2.5 would be 500 and comes out as
// 400, and 30 BPM at 0.25 comes out as 10. The lower bound also keeps the division by tempo in
// process away from zero.
double effective_tempo(double base, double speed) noexcept {
  return std::clamp(base * speed, 10.0, 400.0);
}

}  // namespace

CompanionInsert::CompanionInsert(vst3host::SharedPlugin plugin, std::uint32_t sample_rate,
                                 std::shared_ptr<const CompanionBypass> bypassed,
                                 std::shared_ptr<const CompanionTransport> transport)
    : plugin_(std::move(plugin)),
      scratch_left_(kCompanionChunkFrames, 0.0f),
      scratch_right_(kCompanionChunkFrames, 0.0f),
      bypassed_(std::move(bypassed)),
      transport_(std::move(transport)) {
  // The chunk size given here matches the scratch buffers and is the most process_chunk is handed
  // at once. Latency is read afterwards because a plug-in may report another value once it is set
  // up.
  if (sample_rate >= kMinRate) (void)plugin_.prepare(sample_rate, kCompanionChunkFrames);
  (void)plugin_.with_instance(
      [&](vst3host::HostedPlugin& instance) { latency_ = instance.latency_samples(); });
}

// Both spans must have the same length, no longer than the scratch buffers, since first(c) is
// undefined beyond their size. The two callers ensure this by cutting chunks with std::min.
void CompanionInsert::process_chunk(std::span<float> left, std::span<float> right, double rate,
                                    double tempo, std::int64_t samples, double quarters,
                                    bool playing) noexcept {
  const std::size_t c = left.size();
  vst3host::HostTransport context;
  context.sample_rate = rate;
  context.tempo = tempo;
  context.position_samples = samples;
  context.position_quarters = quarters;
  context.numerator = 4;
  context.denominator = 4;
  context.playing = playing;
  plugin_.process_stereo(left, right, std::span(scratch_left_).first(c),
                         std::span(scratch_right_).first(c), context);
}

void CompanionInsert::process(std::span<float> left, std::span<float> right,
                              playback::InsertTransport) noexcept {
  // The running position is left as it was during bypass, so on return the jump test below decides
  // whether it still holds.
  if (bypassed_->load(std::memory_order_relaxed)) return;
  const std::size_t n = std::min(left.size(), right.size());
  const double tempo_in = transport_->tempo.load(std::memory_order_relaxed);
  const double speed_in = transport_->speed.load(std::memory_order_relaxed);
  const double position_in = transport_->position.load(std::memory_order_relaxed);
  const std::uint32_t rate_in = transport_->sample_rate.load(std::memory_order_relaxed);
  const bool playing = transport_->playing.load(std::memory_order_relaxed);

  const double speed = companion::speed_factor(speed_in);
  const double base = companion::base_tempo(tempo_in);
  const double tempo = effective_tempo(base, speed);
  const double rate = rate_of(rate_in);
  const double host_pos = std::isfinite(position_in) ? std::max(position_in, 0.0) : 0.0;
  // Quarter notes to samples by way of seconds: 8 quarters at 120 BPM are 4 s, or 192000 samples
  // at 48 kHz. Saturation covers positions too large for the integer.
  const auto host_samples = base::saturating_round<std::int64_t>(60.0 * host_pos / tempo * rate);
  if (n == 0) return;

  for (std::size_t offset = 0; offset < n;) {
    const std::size_t c = std::min(scratch_left_.size(), n - offset);
    // host_pos is the same for the whole block, so just its first chunk can re-anchor; later ones
    // find last_host_pos_ equal to it and continue from the stored positions.
    double quarters = host_pos;
    std::int64_t samples = host_samples;
    if (playing) {
      // A host position that did not move since the last chunk never re-anchors the
      // plug-in; one that jumped by more than a quarter note does.
      const bool resync = !was_playing_ || (std::abs(host_pos - next_music_pos_) > 0.25 &&
                                            std::abs(host_pos - last_host_pos_) > 0.000001);
      if (!resync) {
        quarters = next_music_pos_;
        samples = next_sample_pos_;
      }
      was_playing_ = true;
      last_host_pos_ = host_pos;
      // The tempo already includes the speed factor. At 120 BPM and 48 kHz a chunk of 480 frames
      // advances 0.02 quarters.
      next_music_pos_ =
          quarters + static_cast<double>(c) * (tempo / 60.0) / std::max(rate, kMinRate);
      next_sample_pos_ = samples + static_cast<std::int64_t>(c);
    } else {
      // Clearing the flag makes the next playing chunk start from the host position, however small
      // the move.
      was_playing_ = false;
      next_music_pos_ = host_pos;
      last_host_pos_ = host_pos;
      next_sample_pos_ = host_samples;
    }
    process_chunk(left.subspan(offset, c), right.subspan(offset, c), rate, tempo, samples, quarters,
                  playing);
    offset += c;
  }
}

void CompanionInsert::process_offline(std::span<float> left, std::span<float> right,
                                      OfflineTransport transport) noexcept {
  if (bypassed_->load(std::memory_order_relaxed)) return;
  const std::size_t n = std::min(left.size(), right.size());
  const double rate = rate_of(transport.sample_rate);
  const double speed = companion::speed_factor(transport.speed);
  const double tempo_in = transport_->tempo.load(std::memory_order_relaxed);
  const double base = companion::capped_base_tempo(tempo_in);
  const double tempo = effective_tempo(base, speed);
  const double beats_per_second = base / 60.0;
  // This position counts source frames, unlike the live one, which counts quarter notes.
  double position = std::isfinite(transport.position) ? std::max(transport.position, 0.0) : 0.0;
  if (n == 0) return;

  for (std::size_t offset = 0; offset < n;) {
    const std::size_t c = std::min(scratch_left_.size(), n - offset);
    // Uses the unscaled base tempo because position itself advances by c * speed. At base 120,
    // speed 2 and 48 kHz, 480 frames move position by 960, which is 0.04 quarters, the same as 480
    // frames at 240 BPM.
    const double quarters = position / rate * beats_per_second;
    const auto samples = base::saturating_round<std::int64_t>(position);
    process_chunk(left.subspan(offset, c), right.subspan(offset, c), rate, tempo, samples, quarters,
                  transport.playing);
    if (transport.playing) position += static_cast<double>(c) * speed;
    offset += c;
  }
}

// The stored positions may stay stale: with was_playing_ false, the next playing chunk overwrites
// them before they are read.
void CompanionInsert::reset() noexcept {
  was_playing_ = false;
  plugin_.reset();
}

}  // namespace tamblin
