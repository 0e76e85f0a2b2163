#pragma once
// The preview player of the transcription plug-ins: turns a note sequence into
// note events block by block on the audio thread, following the host while its
// transport runs and running its own looping clock while it is stopped, plus a
// small auditioner that plays single notes for a given number of milliseconds.
// Everything runs on the audio thread with exclusive access; nothing allocates
// or locks. [audio thread]

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "vst3/transport.h"

namespace vst3 {

struct SequenceNote {
  double start = 0.0;  // beats
  double end = 0.0;    // beats
  std::uint8_t channel = 0;
  std::uint8_t pitch = 0;
  std::uint8_t velocity = 100;  // 7-bit
};

// Published by the engine as a whole and read-only while the player holds it.
struct PreviewSequence {
  std::vector<SequenceNote> notes;  // ascending by start (binary-searched)
  std::uint64_t revision = 0;       // changes whenever the content changes
  double origin = 0.0;              // host position, beats, of sequence beat 0
  double length = 0.0;              // beats; <= 0: nothing to preview on the player's own clock
  double tempo = 120.0;             // BPM of the player's own clock

  // The sequence a builder publishes: tempo 20..300 (120 when not finite); notes
  // with a negative or non-finite start or a non-finite end removed; channel and
  // pitch masked, velocity 0 -> 1 and above 127 -> 127, an end at most 0.01 beats
  // after the start moved to start + 0.0625; notes ordered by start (total order),
  // channel, pitch; length the largest end; origin `offset` when finite, at least
  // 0, else 0. [any thread, allocates]
  static PreviewSequence build(std::uint64_t generation, double offset, double tempo,
                               std::vector<SequenceNote> notes);
};

struct AuditionRequest {
  std::uint16_t duration_ms = 0;  // clamped to 30..2000
  std::uint8_t channel = 0;
  std::uint8_t pitch = 0;
  std::uint8_t velocity = 100;  // 7-bit
};

// Plays single requested notes, each for its own length. [audio thread]
class AuditionState {
 public:
  static constexpr std::size_t kVoices = 32;
  static constexpr std::size_t kQueue = 32;

  // Queues a request for the next block; false (request dropped) when 32 are queued.
  bool queue(const AuditionRequest& request) noexcept;
  // Ends voices that run out in this block, then starts the queued requests.
  // `sample_rate` is the sanitised one.
  void process(std::uint32_t block_length, std::uint32_t sample_rate, EventSink& events) noexcept;
  // A note-off at offset 0 for every sounding voice; the queue is emptied.
  void flush(EventSink& events) noexcept;

  std::size_t queued() const noexcept { return queued_; }
  std::size_t active_voices() const noexcept;

 private:
  struct Voice {
    bool active = false;
    std::uint32_t remaining = 0;  // samples
    std::uint8_t channel = 0;
    std::uint8_t pitch = 0;
  };
  std::array<Voice, kVoices> voices_{};
  std::array<AuditionRequest, kQueue> requests_{};
  std::size_t queued_ = 0;
};

// The snapshot the editor shows.
struct PlayerStatus {
  std::optional<double> playhead;  // beats from the sequence origin
  std::size_t active_slots = 0;
  std::uint64_t sequence_revision = 0;
  bool host_playing = false;
  bool preview_active = false;
};

class PreviewPlayer {
 public:
  static constexpr std::size_t kSlots = 64;

  PreviewPlayer() noexcept;  // empty sequence, loop on, preview off

  // Renders one block; returns the number of events written (at most events.size();
  // events beyond it are dropped, the bookkeeping still happens). `output_wanted`:
  // synthesizer on, MIDI output on, or has_content(). [audio thread]
  std::size_t process(std::uint32_t block_length, const TransportSnapshot& transport,
                      bool output_wanted, bool bypass, std::span<HostMidiEvent> events) noexcept;
  // Flushes the auditioner and ends every sounding note at offset 0 after the
  // `written` events already in `events`; returns the new count. [audio thread]
  std::size_t all_notes_off(std::span<HostMidiEvent> events, std::size_t written) noexcept;

  // Preview on, an audition queued or sounding. [audio thread]
  bool has_content() const noexcept;
  PlayerStatus status() const noexcept;  // [audio thread]

  // Engine-side controls. [audio thread, between blocks]
  // The sequence must stay alive and unchanged while the player holds it;
  // nullptr returns to the empty sequence. The player sees a new one by its revision.
  void set_sequence(const PreviewSequence* sequence) noexcept;
  void set_preview_active(bool on) noexcept { preview_active_ = on; }
  void set_loop(bool on) noexcept { loop_ = on; }
  void set_preview_clock(double beats) noexcept { preview_clock_ = beats; }
  double preview_clock() const noexcept { return preview_clock_; }
  bool preview_active() const noexcept { return preview_active_; }
  AuditionState& audition() noexcept { return audition_; }

 private:
  struct Slot {
    bool active = false;
    double end = 0.0;
    std::uint8_t channel = 0;
    std::uint8_t pitch = 0;
  };
  struct Window {
    double start;
    double end;
  };

  void end_all_slots(EventSink& events, std::int32_t offset) noexcept;
  // Plays the beats [window_start, window_end) of the sequence onto the block's
  // samples first_offset .. first_offset + frame_count - 1. [audio thread]
  void render(double window_start, double window_end, std::int64_t first_offset,
              std::int64_t frame_count, EventSink& events) noexcept;
  void give_slot(const SequenceNote& note, std::int32_t offset, EventSink& events) noexcept;
  Slot* find_active(std::uint8_t channel, std::uint8_t pitch) noexcept;
  // The block's beat windows: the first, the part after the loop point when the block
  // wraps, and the sample the second starts at (the block length without one).
  struct BlockWindows {
    std::optional<Window> first;
    std::optional<Window> second;
    std::int64_t split = 0;
  };
  // Steps of process. [audio thread]
  BlockWindows host_windows(const TransportSnapshot& t, std::uint32_t block_length) noexcept;
  BlockWindows preview_windows(const TransportSnapshot& t, std::uint32_t block_length) noexcept;
  void follow_stopped_cursor(const TransportSnapshot& t) noexcept;

  std::array<Slot, kSlots> slots_{};
  bool last_window_valid_ = false;
  double last_window_end_ = 0.0;
  std::optional<double> playhead_;
  std::optional<double> synced_position_;
  const PreviewSequence* sequence_;
  std::uint64_t last_revision_ = 0;
  double preview_clock_ = 0.0;
  bool was_playing_ = false;
  bool preview_active_ = false;
  bool loop_ = true;
  bool host_playing_ = false;
  AuditionState audition_;
};

}  // namespace vst3
