#pragma once
// What the pitch plug-in's editor, engine and audio thread share: the
// lock-free record of playback settings and meters, the slot through which
// finished renders reach the audio thread, and the editor's playback commands
// with the two bounded queues between them.

#include <atomic>
#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "base/poison_mutex.h"
#include "pcm/audio_buffer.h"
#include "sync/mpmc_queue.h"

namespace ludmark {

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(std::atomic<double>::is_always_lock_free);
static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

// One playback buffer, immutable once published; shared by the engine that made
// it and the audio thread that plays it.
using SharedBuffer = std::shared_ptr<const pcm::AudioBuffer>;

// Every field is one word read and written without a lock (relaxed atomics):
// nothing here is read together with another field as one value.
struct PluginShared {
  // The rate cell is shared with the processor, which owns the host's rate.
  explicit PluginShared(std::uint32_t rate);

  std::shared_ptr<std::atomic<std::uint32_t>> sample_rate;  // Hz, as the host set it
  // Bit 0: companion chain on; value >> 1: 0 = no preset, k = preset k - 1.
  std::atomic<std::uint64_t> dsp_selection{0};
  std::atomic<double> origin_beats{0.0};  // quarter notes where the recording starts; 0 unknown
  std::atomic<double> locked_tempo{std::numeric_limits<double>::quiet_NaN()};  // BPM or NaN
  std::atomic<double> position{0.0};      // seconds inside the recording
  std::atomic<double> host_tempo{120.0};  // BPM of the last block
  std::atomic<float> output_gain{1.0f};   // linear, 0..2 effective
  std::atomic<float> peak_left{0.0f};     // last block, capped at 1.5
  std::atomic<float> peak_right{0.0f};
  // numerator << 16 | denominator; read and written only through the accessors.
  std::atomic<std::uint32_t> time_signature{(4u << 16) | 4u};
  std::atomic<bool> compare_original{false};
  std::atomic<bool> bypass{false};
  std::atomic<bool> has_edits{false};
  std::atomic<bool> loop{false};
  std::atomic<bool> host_playing{false};
  std::atomic<bool> preview_playing{false};

  // The host rate clamped to 8000..384000 Hz. [any thread]
  std::uint32_t output_rate() const noexcept;
  // The host's time signature as the last block saw it. [any thread]
  void set_time_signature(std::uint16_t numerator, std::uint16_t denominator) noexcept;
  std::uint16_t time_signature_numerator() const noexcept;
  std::uint16_t time_signature_denominator() const noexcept;
};

// The original and corrected renders waiting for the audio thread; a null
// member means "keep what plays now".
struct PlaybackPair {
  SharedBuffer original;
  SharedBuffer corrected;
};

class RenderHandoff {
 public:
  // Stores a pair for the next block. A pair already waiting keeps each member
  // for which a null is given; the others are replaced. On a poisoned lock
  // nothing is stored and both arguments are released. [worker, ui thread]
  void publish(SharedBuffer original, SharedBuffer corrected);
  // Drops a waiting pair without delivering it. [worker, ui thread]
  void clear();
  // The waiting pair, taken out; nothing when none waits or when the lock is
  // held elsewhere or poisoned. Never waits, allocates or frees. [audio thread]
  std::optional<PlaybackPair> try_take() noexcept;

 private:
  friend struct RenderHandoffProbe;  // lets tests poison the lock
  base::PoisonMutex mutex_;
  std::optional<PlaybackPair> pending_;  // guarded by mutex_
};

// An editor command to the audio thread: a tag and up to two 64-bit words.
struct PlaybackCommand {
  enum class Tag : std::uint8_t {
    ClearLoop = 0,
    SetLoop = 1,
    Stop = 2,
    SetPlaying = 3,
    TogglePlaying = 4,
    Seek = 5,
    SeekAndToggle = 6,
    Audition = 8,
  };
  Tag tag = Tag::Stop;
  std::uint64_t a = 0;
  std::uint64_t b = 0;

  static PlaybackCommand clear_loop() noexcept { return {Tag::ClearLoop, 0, 0}; }
  static PlaybackCommand set_loop(double start, double end) noexcept {
    return {Tag::SetLoop, std::bit_cast<std::uint64_t>(start), std::bit_cast<std::uint64_t>(end)};
  }
  static PlaybackCommand stop() noexcept { return {Tag::Stop, 0, 0}; }
  static PlaybackCommand set_playing(bool playing) noexcept {
    return {Tag::SetPlaying, playing ? 1u : 0u, 0};
  }
  static PlaybackCommand toggle_playing() noexcept { return {Tag::TogglePlaying, 0, 0}; }
  static PlaybackCommand seek(double seconds) noexcept {
    return {Tag::Seek, std::bit_cast<std::uint64_t>(seconds), 0};
  }
  static PlaybackCommand seek_and_toggle(double seconds) noexcept {
    return {Tag::SeekAndToggle, std::bit_cast<std::uint64_t>(seconds), 0};
  }
  // MIDI note and the reference pitch of A4 in Hz.
  static PlaybackCommand audition(float note, float reference) noexcept {
    return {Tag::Audition, std::bit_cast<std::uint32_t>(note),
            std::bit_cast<std::uint32_t>(reference)};
  }

  double first_seconds() const noexcept { return std::bit_cast<double>(a); }
  double second_seconds() const noexcept { return std::bit_cast<double>(b); }
  float first_float() const noexcept { return std::bit_cast<float>(static_cast<std::uint32_t>(a)); }
  float second_float() const noexcept {
    return std::bit_cast<float>(static_cast<std::uint32_t>(b));
  }
};

using CommandQueue = channel::MpmcQueue<PlaybackCommand>;
using RetireQueue = channel::MpmcQueue<SharedBuffer>;
inline constexpr std::uint64_t kCommandQueueCapacity = 64;
inline constexpr std::uint64_t kRetireQueueCapacity = 32;

// The command queue (editor to audio thread) and the retire queue (audio
// thread to the render worker, which frees the buffers), made together.
struct PlaybackQueues {
  std::shared_ptr<CommandQueue> commands;
  std::shared_ptr<RetireQueue> retire;
  static PlaybackQueues create();  // allocates [any thread] but the audio thread
};

}  // namespace ludmark
