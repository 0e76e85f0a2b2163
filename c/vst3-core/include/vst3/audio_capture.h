#pragma once
// Recording of the host track's audio for analysis: the audio thread writes
// mono blocks into a fixed 2^20-sample ring without waiting or allocating; one
// consumer thread drains the ring into a growing take of up to three minutes and
// finally collects it with the musical context of the take (host start position,
// tempo, time signature, sample rate). Also a decaying input peak and counters
// of captured and dropped samples.
//
// Threads: exactly one audio thread calls write_block; exactly one consumer
// (worker or UI thread) calls arm, disarm, drain and finish.

#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "sync/spsc_ring.h"
#include "vst3/transport.h"

namespace vst3 {

class AudioCapture;

// The consumer's growing take.
struct CaptureTake {
  std::vector<float> samples;
  bool active = false;  // set by the engine when it starts a capture

  // Moves what the ring holds into the take, up to sample rate x 180 samples;
  // samples beyond that are consumed and thrown away. [consumer]
  void drain_from(AudioCapture& capture);
};

struct CapturedAudio {
  std::vector<float> samples;  // mono
  std::uint32_t sample_rate = 48000;
  double origin = 0.0;  // host position, beats, of the take's first sample (0 when unknown)
  double tempo = 120.0;
  std::uint16_t numerator = 4;
  std::uint16_t denominator = 4;
};

class AudioCapture {
 public:
  static constexpr std::size_t RING_CAP = 1'048'576;  // samples, a power of two
  static constexpr std::uint64_t kTakeSeconds = 180;

  AudioCapture();  // allocates and zeroes the ring once (4 MiB)

  // Starts a take: discards what an earlier take left in the ring, stores the
  // given context (clamped) until the first block replaces it. [consumer]
  void arm(std::uint32_t sample_rate, double tempo, std::uint16_t numerator,
           std::uint16_t denominator) noexcept;
  // Stops accepting blocks without collecting the take. [consumer]
  void disarm() noexcept;
  bool armed() const noexcept { return armed_.load(std::memory_order_acquire); }

  // Stores one block: (left + right) / 2 when `right` holds enough samples, else
  // left; non-finite samples become 0, all are clamped to -4..4. A full ring
  // drops the rest of the block and counts it. An empty `right` means mono.
  // Blocks while the host is stopped only move the peak (not stored, not
  // counted); the first block in which the host plays latches the
  // context and, from its position to the sample (`exact_position`), the origin. A host may play
  // pre-roll or latency blocks before its transport moves that stand at one position, carry none,
  // or say 0 while its time is still negative: the first block whose position moves then places the
  // take when it puts the frames stored before it earlier than the first block claimed, and frames
  // that fall before timeline 0 leave the take. [audio thread]
  void write_block(std::span<const float> left, std::span<const float> right,
                   std::uint32_t block_length, const TransportSnapshot& transport) noexcept;

  // Disarms, drains once more and hands the take's samples over with the
  // context; the take is left inactive and empty. [consumer]
  CapturedAudio finish(CaptureTake& take);

  float peak() const noexcept { return peak_.load(std::memory_order_relaxed); }  // [any thread]
  double captured_seconds() const noexcept;  // written / sample rate [any thread]
  std::uint64_t written() const noexcept { return written_.load(std::memory_order_relaxed); }
  std::uint64_t dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

 private:
  friend struct CaptureTake;

  void update_peak(float block_peak) noexcept;  // decays by 0.85 per block [audio thread]
  // Latches the take's context on its first playing block and places the take on the
  // timeline from that block and the ones after it. [audio thread]
  void place_take(const TransportSnapshot& t) noexcept;
  // Sets the origin of a take whose frame `frames_before` sits at `position`
  // (beats); a take that begins before 0 gets origin 0 and lead frames.
  // [audio thread]
  void place_at(double position, std::uint64_t frames_before, double beats_per_sample) noexcept;

  channel::SpscRing<float> ring_{RING_CAP};  // the audio thread writes, the consumer reads
  std::atomic<double> origin_{0.0};
  // Frames at the take's start that lie before timeline 0; finish drops them.
  std::atomic<std::uint64_t> lead_frames_{0};
  std::atomic<double> tempo_{120.0};
  std::atomic<std::uint64_t> written_{0};
  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<std::uint32_t> sample_rate_{48000};
  std::atomic<float> peak_{0.0f};
  std::atomic<std::uint16_t> numerator_{4};
  std::atomic<std::uint16_t> denominator_{4};
  std::atomic<bool> armed_{false};
  std::atomic<bool> latched_{false};
  // Placement state of the audio thread while the take's first blocks have
  // not yet shown a moving position.
  double first_position_ = 0.0;  // as the host gave it: pre-roll blocks repeat it
  double first_origin_ = 0.0;    // where the first block placed the take (beats)
  bool first_position_valid_ = false;
  bool placing_ = false;
  bool placed_by_samples_ = false;  // a block's sample position has placed the take
};

}  // namespace vst3
