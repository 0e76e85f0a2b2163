// MIDI capture ring, event list and note pairing.

#include "vst3/midi_capture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <span>

#include "base/saturate.h"
#include "vst3/transport.h"

namespace vst3 {
namespace {

// A key whose integer order is the IEEE total order of doubles.
std::int64_t total_order_key(double v) noexcept {
  // Negative doubles grow in magnitude as their bits grow, so all bits but the sign are flipped to
  // reverse their order. This places -0.0 (key -1) just before 0.0 (key 0) and gives even NaN a
  // fixed place, which the sort in finish needs.
  const auto bits = std::bit_cast<std::int64_t>(v);
  return bits < 0 ? bits ^ INT64_MAX : bits;
}

constexpr double kMinNoteBeats = 0.0625;
constexpr double kMaxNoteBeats = 32.0;
constexpr double kHeldNoteMinBeats = 0.25;  // a note still held at the end of the take
constexpr std::uint64_t kMinNoteMs = 40;

}  // namespace

MidiCapture::MidiCapture() = default;

void MidiCapture::arm(std::uint32_t sample_rate, double tempo, std::uint16_t numerator,
                      std::uint16_t denominator) noexcept {
  // Recording is switched off before the reset and on again as the last step. The release store at
  // the end pairs with the acquire loads in the recording methods, so a call that sees armed_ set
  // there also sees the cleared values.
  armed_.store(false, std::memory_order_release);
  ring_.discard();
  latched_.store(false, std::memory_order_release);
  synced_.store(false, std::memory_order_relaxed);
  sample_rate_.store(TransportSnapshot::sanitized_sample_rate(sample_rate), std::memory_order_relaxed);
  origin_.store(0.0, std::memory_order_relaxed);
  position_.store(0.0, std::memory_order_relaxed);
  tempo_.store(TransportSnapshot::sanitized_tempo(tempo), std::memory_order_relaxed);
  numerator_.store(numerator == 0 ? 1 : std::min<std::uint16_t>(numerator, 16),
                   std::memory_order_relaxed);
  denominator_.store(denominator <= 1 ? 1 : denominator, std::memory_order_relaxed);
  elapsed_.store(0, std::memory_order_relaxed);
  note_ons_.store(0, std::memory_order_relaxed);
  armed_.store(true, std::memory_order_release);
}

void MidiCapture::disarm() noexcept {
  armed_.store(false, std::memory_order_release);
}

// Fixes the take's clock, tempo and metre. Callers reach it only after latched_.exchange returned
// false, so just the first playing block or first event of a take sets them, and later tempo
// changes leave them alone.
void MidiCapture::latch(const TransportSnapshot& t, bool synced, double origin) noexcept {
  synced_.store(synced, std::memory_order_relaxed);
  sample_rate_.store(t.sample_rate, std::memory_order_relaxed);
  origin_.store(origin, std::memory_order_relaxed);
  tempo_.store(t.tempo, std::memory_order_relaxed);
  numerator_.store(t.numerator, std::memory_order_relaxed);
  denominator_.store(t.denominator, std::memory_order_relaxed);
}

void MidiCapture::update_transport(const TransportSnapshot& transport) noexcept {
  if (!armed_.load(std::memory_order_acquire)) return;
  const TransportSnapshot t = transport.sanitized();
  if (t.playing && t.position_valid) {
    // Positions before timeline 0 count as 0, as they do in record_event and advance, so that
    // origin and event beats agree.
    const double position = std::max(t.position, 0.0);
    if (!latched_.exchange(true, std::memory_order_acq_rel)) latch(t, true, position);
    position_.store(position, std::memory_order_relaxed);
  }
}

void MidiCapture::record_event(bool note_on, std::uint8_t channel, std::uint8_t pitch,
                               std::uint8_t velocity, std::int32_t offset,
                               const TransportSnapshot& transport) noexcept {
  if (!armed_.load(std::memory_order_acquire)) return;
  const TransportSnapshot t = transport.sanitized();
  // A negative offset counts as the start of the block. At 1/24000 beat per sample, offset 240 in
  // a block at beat 8 gives beat 8.01.
  const double at = static_cast<double>(std::max(offset, 0));
  const double beats_per_sample = t.beats_per_sample();
  double beat;
  if (t.playing && t.position_valid) {
    const double position = std::max(t.position, 0.0);
    beat = at * beats_per_sample + position;
    if (!latched_.exchange(true, std::memory_order_acq_rel)) latch(t, true, position);
  } else {
    // On its own clock the take is measured from its first event.
    beat = (at + static_cast<double>(elapsed_.load(std::memory_order_relaxed))) * beats_per_sample;
    if (!latched_.exchange(true, std::memory_order_acq_rel)) latch(t, false, beat);
  }

  // MIDI treats a note-on with velocity 0 as a note-off, so it is stored as one and is not counted
  // in note_ons_.
  const bool on = note_on && velocity != 0;
  CapturedEvent event{beat, static_cast<std::uint8_t>(channel & 0x0F),
                      static_cast<std::uint8_t>(pitch & 0x7F),
                      std::min<std::uint8_t>(velocity, 127), on};
  if (!ring_.push(std::move(event))) return;  // a full ring drops the event
  if (on) note_ons_.fetch_add(1, std::memory_order_relaxed);
}

void MidiCapture::advance(std::uint32_t block_length, const TransportSnapshot& transport) noexcept {
  if (block_length == 0 || !armed_.load(std::memory_order_acquire)) return;
  const TransportSnapshot t = transport.sanitized();
  const double beats_per_sample = t.beats_per_sample();
  if (synced_.load(std::memory_order_relaxed) && t.playing && t.position_valid) {
    // position_ is moved to the end of the block, because finish uses it as the end of notes still
    // held.
    position_.store(double(block_length) * beats_per_sample + std::max(t.position, 0.0),
                    std::memory_order_relaxed);
  } else {
    // fetch_add answers the count before this block, so block_length is added again for the
    // block's end: 1024 samples before and a block of 512 give 1536. Events of a block must be
    // recorded before this call, as their offsets are added to the old count.
    const std::uint64_t before = elapsed_.fetch_add(block_length, std::memory_order_relaxed);
    position_.store(static_cast<double>(block_length + before) * beats_per_sample,
                    std::memory_order_relaxed);
  }
}

void CapturedEventList::drain_from(MidiCapture& capture) {
  if (!active) return;
  // The count is taken once, so events pushed during the drain stay in the ring for the next call.
  const std::uint64_t available = capture.ring_.size();
  if (available == 0) return;
  const std::uint64_t room = events.size() < kMaxEvents ? kMaxEvents - events.size() : 0;
  const std::uint64_t take = std::min(available, room);
  const std::size_t old_size = events.size();
  events.resize(old_size + take);
  const std::size_t got =
      capture.ring_.pop_slice(std::span<CapturedEvent>(events).subspan(old_size));
  events.resize(old_size + got);
  // Beyond the list's limit the events are consumed and thrown away.
  capture.ring_.discard(available - got);
}

CapturedMidi MidiCapture::finish(CapturedEventList& list) {
  // Disarming comes first so that later calls add nothing, and the drain must precede clearing
  // list.active, because an inactive list takes no events.
  armed_.store(false, std::memory_order_release);
  list.drain_from(*this);
  list.active = false;
  const bool synced = synced_.load(std::memory_order_relaxed);
  const double origin = origin_.load(std::memory_order_relaxed);
  const double final_position = position_.load(std::memory_order_relaxed);
  CapturedMidi out;
  out.tempo = tempo_.load(std::memory_order_relaxed);
  out.numerator = numerator_.load(std::memory_order_relaxed);
  out.denominator = denominator_.load(std::memory_order_relaxed);
  // Note starts are measured from origin in both modes; a take on its own clock has no place on
  // the host timeline and reports 0.
  out.origin = synced ? origin : 0.0;
  const std::vector<CapturedEvent> events = std::move(list.events);
  list.events = {};

  const double tempo = TransportSnapshot::sanitized_tempo(out.tempo);
  struct Open {
    double beat;
    std::uint8_t channel, pitch, velocity;
  };
  std::vector<Open> open;
  auto close = [&](const Open& n, double e, double minimum) {
    const double s = n.beat;
    const double from_origin = s - origin;
    // An event earlier than the origin, as after a jump back, starts at 0. The duration below
    // still uses the unclamped start, so the note keeps its length.
    const double start = from_origin > 0.0 ? from_origin : 0.0;
    // An end that is NaN or too early is moved to the minimum length: a note begun at beat 4.0 and
    // ended at 2.0 after a jump back ends at 4.0625.
    const double end = (std::isnan(e) || e < s + minimum) ? s + minimum : e;
    double duration = end - s;
    if (!(duration >= kMinNoteBeats)) duration = kMinNoteBeats;
    if (duration > kMaxNoteBeats) duration = kMaxNoteBeats;
    CapturedNote note;
    note.start = start;
    note.duration = duration;
    note.start_ms = base::saturating_round<std::uint64_t>(start * 60000.0 / tempo);
    // Milliseconds have their own floor: at tempo 120 the shortest note of 0.0625 beats rounds to
    // 31 ms and is raised to 40, while its beat duration stays as it is.
    note.duration_ms =
        std::max(base::saturating_round<std::uint64_t>(duration * 60000.0 / tempo), kMinNoteMs);
    note.channel = n.channel;
    note.pitch = n.pitch;
    note.velocity = std::clamp<std::uint8_t>(n.velocity, 1, 127);
    out.notes.push_back(note);
  };
  auto close_first = [&](const CapturedEvent& e) {
    for (std::size_t i = 0; i < open.size(); ++i) {
      if (open[i].channel == e.channel && open[i].pitch == e.pitch) {
        close(open[i], e.position, kMinNoteBeats);
        // The last entry fills the gap, so order in open is not kept. That does no harm, since
        // each note-on first closes its key and so at most one entry exists per channel and pitch.
        open[i] = open.back();
        open.pop_back();
        return;
      }
    }
  };
  for (const CapturedEvent& e : events) {
    close_first(e);  // a repeated note-on ends the held one; a note-off ends it
    if (e.note_on) {
      open.push_back(Open{e.position, e.channel, e.pitch, std::max<std::uint8_t>(e.velocity, 1)});
    }
  }
  for (const Open& n : open) close(n, final_position, kHeldNoteMinBeats);

  // Notes were added in the order they ended, so they are sorted by start, then pitch; equal ones
  // keep their order of ending.
  std::stable_sort(out.notes.begin(), out.notes.end(),
                   [](const CapturedNote& a, const CapturedNote& b) {
                     const auto ka = total_order_key(a.start), kb = total_order_key(b.start);
                     if (ka != kb) return ka < kb;
                     return a.pitch < b.pitch;
                   });
  return out;
}

}  // namespace vst3
