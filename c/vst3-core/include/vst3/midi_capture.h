#pragma once
// Recording of the notes the host sends: the audio thread stamps every note
// event with a musical position in beats and puts it into a fixed 4096-event
// ring; one consumer drains the ring into a list of at most 32,768 events and,
// when the take ends, pairs them into notes with start, duration and velocity in
// beats and milliseconds. A take follows the host's musical position when the
// host gives a running one, else it counts its own samples.
//
// Threads: one audio thread calls update_transport, record_event and advance (in
// that order per block); one consumer calls arm, disarm, drain and finish.

#include <atomic>
#include <cstdint>
#include <vector>

#include "sync/spsc_ring.h"
#include "vst3/transport.h"

namespace vst3 {

class MidiCapture;

struct CapturedEvent {
  double position = 0.0;      // beats
  std::uint8_t channel = 0;   // low 4 bits
  std::uint8_t pitch = 0;     // low 7 bits
  std::uint8_t velocity = 0;  // 0..127
  bool note_on = false;
};
static_assert(sizeof(CapturedEvent) == 16);

// The consumer's event list.
struct CapturedEventList {
  static constexpr std::size_t kMaxEvents = 32'768;
  std::vector<CapturedEvent> events;
  bool active = false;  // set by the engine when it starts a capture

  // Moves what the ring holds into the list; events beyond 32,768 are consumed
  // and thrown away. [consumer]
  void drain_from(MidiCapture& capture);
};

struct CapturedNote {
  double start = 0.0;     // beats from the take's origin
  double duration = 0.0;  // beats, 0.0625..32
  std::uint64_t start_ms = 0;
  std::uint64_t duration_ms = 0;  // at least 40
  std::uint8_t channel = 0;
  std::uint8_t pitch = 0;
  std::uint8_t velocity = 1;  // 1..127
};

struct CapturedMidi {
  std::vector<CapturedNote> notes;  // by start, then pitch
  double origin = 0.0;  // host beat of the take's start when it followed the host, else 0
  double tempo = 120.0;
  std::uint16_t numerator = 4;
  std::uint16_t denominator = 4;
};

class MidiCapture {
 public:
  static constexpr std::size_t MIDI_RING_CAP = 4096;  // events, a power of two

  MidiCapture();  // allocates and zeroes the ring once

  // Starts a take (discards what an earlier take left in the ring). [consumer]
  void arm(std::uint32_t sample_rate, double tempo, std::uint16_t numerator,
           std::uint16_t denominator) noexcept;
  void disarm() noexcept;  // [consumer]
  bool armed() const noexcept { return armed_.load(std::memory_order_acquire); }

  // Once per block, before the block's events: latches the take to the host's
  // running position. [audio thread]
  void update_transport(const TransportSnapshot& transport) noexcept;
  // One incoming note event at `offset` samples into the block; `velocity` is
  // 7-bit (a note-on with 0 is stored as a note-off). A full ring drops it.
  // [audio thread]
  void record_event(bool note_on, std::uint8_t channel, std::uint8_t pitch, std::uint8_t velocity,
                    std::int32_t offset, const TransportSnapshot& transport) noexcept;
  // Once per block, after its events: moves the take's position to the block end.
  // [audio thread]
  void advance(std::uint32_t block_length, const TransportSnapshot& transport) noexcept;

  // Disarms, drains once more and pairs the events into notes; the list is left
  // inactive and empty. [consumer]
  CapturedMidi finish(CapturedEventList& list);

  std::uint64_t note_on_count() const noexcept { return note_ons_.load(std::memory_order_relaxed); }

 private:
  friend struct CapturedEventList;

  void latch(const TransportSnapshot& t, bool synced, double origin) noexcept;

  channel::SpscRing<CapturedEvent> ring_{MIDI_RING_CAP};  // audio thread in, consumer out
  std::atomic<double> origin_{0.0};
  std::atomic<double> position_{0.0};
  std::atomic<double> tempo_{120.0};
  std::atomic<std::uint64_t> elapsed_{0};
  std::atomic<std::uint64_t> note_ons_{0};
  std::atomic<std::uint32_t> sample_rate_{48000};
  std::atomic<std::uint16_t> numerator_{4};
  std::atomic<std::uint16_t> denominator_{4};
  std::atomic<bool> armed_{false};
  std::atomic<bool> latched_{false};
  std::atomic<bool> synced_{false};
};

}  // namespace vst3
