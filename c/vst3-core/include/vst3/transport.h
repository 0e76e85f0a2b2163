#pragma once
// The per-block view of the host transport and the note event that the
// processor helpers (preview player, audio and MIDI capture) read and write.
// Everything here is pure and allocation-free. [audio thread]

#include <cstddef>
#include <cstdint>
#include <span>

namespace vst3 {

// The sample rates a suite plug-in runs at, in Hz, both ends included: what its
// setupProcessing accepts and what its processors clamp to.
inline constexpr std::uint32_t kLowestSampleRate = 8000;
inline constexpr std::uint32_t kHighestSampleRate = 384000;

// How far, in quarter notes, a host's musical position may lie from the one its
// sample position gives and still be that position rounded: hosts round the
// musical position (Ardour 7 to 1/1920 of a quarter note, 12.5 samples at 120 BPM
// and 48 kHz), while the sample position is exact.
inline constexpr double kHostPositionRounding = 1.0 / 480.0;

// The host transport as a plug-in shell copies it at the start of a block.
struct TransportSnapshot {
  double tempo = 120.0;               // beats per minute
  double position = 0.0;              // host musical position at the block start, quarter notes
  std::uint32_t sample_rate = 48000;  // Hz
  std::uint16_t numerator = 4;        // time signature
  std::uint16_t denominator = 4;
  bool playing = false;                // host transport running
  bool position_valid = false;         // the host supplied a musical position
  bool sample_position_valid = false;  // the host supplied a non-negative project time
  std::int64_t sample_position = 0;    // project time in samples; meaningful when valid

  // The snapshot made safe to compute with: sample rate kLowestSampleRate ..
  // kHighestSampleRate; tempo 20..300 BPM (120 when not finite); a non-finite
  // position becomes 0 and invalid; numerator 1..16; a denominator other than 2, 4,
  // 8, 16 becomes 4.
  TransportSnapshot sanitized() const noexcept;
  // The two clamps of `sanitized`, shared with the capture rings.
  static std::uint32_t sanitized_sample_rate(std::uint32_t rate) noexcept;
  static double sanitized_tempo(double tempo) noexcept;
  // tempo / 60 / sample rate; meaningful on a sanitised snapshot.
  double beats_per_sample() const noexcept { return tempo / 60.0 / sample_rate; }
  // The musical position to the sample: the sample position at the block's tempo
  // when the host's own position lies within kHostPositionRounding of it (a tempo
  // that has held since timeline 0, rounded by the host); otherwise the host's
  // own position. Anything that places audio on the timeline by beats reads this,
  // so that a take and its playback line up to the sample. Meaningful on a
  // sanitised snapshot whose position is valid.
  double exact_position() const noexcept;
  // Whether `exact_position` is the sample position's (the host's own position
  // lies within kHostPositionRounding of it).
  bool position_from_samples() const noexcept;
};

// One note event inside a block.
struct HostMidiEvent {
  std::int32_t offset = 0;   // sample offset inside the block, never negative when produced here
  float velocity = 0.0f;     // 0..1; 0 for every note-off produced here
  std::uint8_t channel = 0;  // low 4 bits
  std::uint8_t pitch = 0;    // low 7 bits
  bool note_on = false;

  // Velocity for recording: 0 for a note-off; a note-on gives
  // round(clamp(velocity, 0, 1) x 127) limited to 1..127 (never 0).
  std::uint8_t velocity_7bit() const noexcept;

  friend bool operator==(const HostMidiEvent&, const HostMidiEvent&) = default;
};

// The playing velocity of a stored 7-bit value: clamp(v, 1, 127) / 127.
float velocity_from_7bit(std::uint8_t v) noexcept;

// A note-on / note-off with a negative offset raised to 0 and channel and pitch
// masked; note-offs carry velocity 0.
HostMidiEvent make_note_on(std::int32_t offset, std::uint8_t channel, std::uint8_t pitch,
                           float velocity) noexcept;
HostMidiEvent make_note_off(std::int32_t offset, std::uint8_t channel, std::uint8_t pitch) noexcept;
// A note-on from a 7-bit velocity: 0 plays as 1, above 127 as 127, stored as v / 127.
HostMidiEvent make_note_on_7bit(std::int32_t offset, std::uint8_t channel, std::uint8_t pitch,
                                std::uint8_t velocity) noexcept;

// Beats per sample and the sample rate of a snapshot, both clamped as `sanitized`
// clamps them, so a raw host snapshot is safe here too.
struct BeatRate {
  double beats_per_sample = 0.0;
  double sample_rate = 0.0;
};
BeatRate beats_per_sample(const TransportSnapshot& snapshot) noexcept;

// Stable insertion sort by offset, then note-off before note-on, then channel,
// then pitch. [audio thread]
void sort_block_events(std::span<HostMidiEvent> events) noexcept;

// Writes events into a fixed buffer and drops those beyond its capacity; the
// callers keep their bookkeeping either way. [audio thread]
class EventSink {
 public:
  EventSink(std::span<HostMidiEvent> buffer, std::size_t written = 0) noexcept
      : buffer_(buffer), count_(written < buffer.size() ? written : buffer.size()) {}
  void push(const HostMidiEvent& e) noexcept {
    if (count_ < buffer_.size()) buffer_[count_++] = e;
  }
  std::size_t count() const noexcept { return count_; }
  std::span<HostMidiEvent> written() const noexcept { return buffer_.first(count_); }

 private:
  std::span<HostMidiEvent> buffer_;
  std::size_t count_;
};

}  // namespace vst3
