/*
 * Turns note tracks, a tempo map and meter changes into the bytes of a format 1 Standard MIDI
 * File. encode_smf drives the work: it checks the input, builds one tempo track and then one event
 * list per note track, and hands the lists to write_smf_chunks. The builders sort by absolute tick
 * and turn ticks into deltas through push_track_event, and encode_track then turns events into
 * bytes. The builders drop the result of push_track_event, so the tick checks have to run before
 * them.
 */
#include "midi/smf_writer.h"

#include <algorithm>
#include <bit>

#include "midi/smf_chunks.h"

namespace midi {

namespace {

constexpr std::uint32_t kMaxDelta = 0x0FFFFFFF;  // the largest four-byte quantity
constexpr std::size_t kMaxNoteTracks = 128;
// Counts the notes of all tracks together, and stays far below the 31 index bits that
// build_note_track has for a note.
constexpr std::size_t kMaxNotes = 262'144;
constexpr std::size_t kMaxControls = 262'144;
constexpr std::size_t kMaxNameBytes = 1'024;
constexpr std::uint8_t kClocksPerClick = 24;
constexpr std::uint8_t kThirtySecondsPerQuarter = 8;

// A power of two has one bit set, so clearing its lowest set bit leaves zero: 8 & 7 is 0, while 6
// & 5 is 4.
bool is_power_of_two_unit(std::uint8_t unit) {
  return unit != 0 && (unit & (unit - 1)) == 0;
}

// The unit must be nonzero, since zero would give 8 here. A time signature event stores its
// denominator as this exponent, so a unit of 8 becomes 3.
std::uint8_t log2_unit(std::uint8_t unit) {
  return static_cast<std::uint8_t>(std::countr_zero(unit));
}

std::unexpected<SmfExportError> invalid(const char* message) {
  return std::unexpected(SmfExportError{SmfExportError::Kind::Invalid, message});
}
std::unexpected<SmfExportError> too_large() {
  return std::unexpected(SmfExportError{SmfExportError::Kind::SizeBounds, {}});
}

// Returns nullopt when the input can be written, otherwise the first failure found. The order of
// the checks decides which error a caller sees when several apply.
std::optional<std::unexpected<SmfExportError>> check(const SmfExportHeader& header,
                                                     std::span<const ExportTrack> tracks,
                                                     const ExportTempos& tempos,
                                                     std::span<const Meter> meter_changes) {
  std::uint64_t previous = 0;
  for (const Meter& m : meter_changes) {
    // Because previous starts at 0, a change at tick 0 is refused too: the meter at the start
    // comes from tempos.opening instead. Equal ticks are refused as well.
    if (m.tick <= previous || m.tick > header.end_tick) {
      return invalid("meter changes must follow the opening in tick order within the file");
    }
    if (m.beats < 1 || !is_power_of_two_unit(m.unit))
      return invalid("unrepresentable time signature");
    previous = m.tick;
  }
  // The control span is empty because encode_smf takes no controls.
  if (auto valid = validate_smf_input(header, tracks, {}); !valid)
    return std::unexpected(valid.error());
  for (std::size_t i = 0; i < tempos.tempos.size(); ++i) {
    const Tempo& t = tempos.tempos[i];
    // The tempo event has three data bytes for this value, so 0xFFFFFF is the largest that fits.
    if (t.micros < 1 || t.micros > 0xFFFFFF) return invalid("tempo outside 1..=0xffffff");
    if (t.tick > header.end_tick) return invalid("a tempo change lies past the end of the file");
    if (i > 0 && t.tick <= tempos.tempos[i - 1].tick)
      return invalid("a tempo map is not in tick order");
  }
  // build_tempo_track writes the front tempo at delta 0 without looking at its tick, so any other
  // tick would be lost.
  if (!tempos.tempos.empty() && tempos.tempos.front().tick != 0) {
    return invalid("a tempo map opens at the first tick");
  }
  return std::nullopt;
}

// Gives an event with delta, channel, data bytes and micros at zero and no text; callers fill in
// what their kind needs.
TrackEvent meta(TrackEventKind kind) {
  return TrackEvent{0, kind, 0, 0, 0, 0, {}};
}

// Most significant byte first, as SMF stores its fixed-width numbers.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}

// The caller writes the delta first; this adds the 0xFF marker, the type, the length as a
// variable-length quantity and the data.
void put_meta(std::vector<std::uint8_t>& out, std::uint8_t type,
              std::span<const std::uint8_t> data) {
  out.push_back(0xFF);
  out.push_back(type);
  append_varlen(out, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

// Appends the bytes of one track body, without the chunk header. Events are written in the order
// given, and an End of Track must already be among them.
void encode_track(std::vector<std::uint8_t>& out, const TrackEvents& events) {
  std::uint8_t running = 0;  // status of the previous channel message; 0 after a meta event
  auto channel_message = [&](std::uint8_t status, std::initializer_list<std::uint8_t> data) {
    // Running status: a message with the same status byte as the one before leaves it out. Two
    // Note Ons in a row on channel 0 write 0x90 once, but a Note Off between them makes each write
    // its own status.
    if (status != running) out.push_back(status);
    running = status;
    out.insert(out.end(), data);
  };
  for (const TrackEvent& e : events) {
    append_varlen(out, e.delta);
    // The channel shares the status byte with the message kind, so it must stay within the low
    // four bits.
    const auto channel = static_cast<std::uint8_t>(e.channel & 0x0Fu);
    switch (e.kind) {
      case TrackEventKind::NoteOff:
        channel_message(0x80 | channel, {static_cast<std::uint8_t>(e.data1 & 0x7F),
                                         static_cast<std::uint8_t>(e.data2 & 0x7F)});
        break;
      case TrackEventKind::NoteOn:
        channel_message(0x90 | channel, {static_cast<std::uint8_t>(e.data1 & 0x7F),
                                         static_cast<std::uint8_t>(e.data2 & 0x7F)});
        break;
      case TrackEventKind::ProgramChange:
        channel_message(0xC0 | channel, {static_cast<std::uint8_t>(e.data1 & 0x7F)});
        break;
      case TrackEventKind::TrackName:
      case TrackEventKind::Text:
      case TrackEventKind::Marker: {
        const auto* p = reinterpret_cast<const std::uint8_t*>(e.text.data());
        const std::uint8_t type = e.kind == TrackEventKind::TrackName ? 0x03
                                  : e.kind == TrackEventKind::Marker  ? 0x06
                                                                      : 0x01;
        put_meta(out, type, {p, e.text.size()});
        // A meta event cancels running status, so the next channel message has to repeat its
        // status byte. The other meta cases reset it for the same reason.
        running = 0;
        break;
      }
      case TrackEventKind::SetTempo: {
        // The low 24 bits, high byte first: 500,000 becomes 07 A1 20.
        const std::uint8_t data[] = {static_cast<std::uint8_t>(e.micros >> 16),
                                     static_cast<std::uint8_t>(e.micros >> 8),
                                     static_cast<std::uint8_t>(e.micros)};
        put_meta(out, 0x51, data);
        running = 0;
        break;
      }
      case TrackEventKind::TimeSignature: {
        // data2 already holds the exponent of the unit, not the unit itself; 6/8 arrives as 6 and
        // 3.
        const std::uint8_t data[] = {e.data1, e.data2, kClocksPerClick, kThirtySecondsPerQuarter};
        put_meta(out, 0x58, data);
        running = 0;
        break;
      }
      case TrackEventKind::KeySignature: {
        const std::uint8_t data[] = {e.data1, e.data2};
        put_meta(out, 0x59, data);
        running = 0;
        break;
      }
      case TrackEventKind::EndOfTrack:
        put_meta(out, 0x2F, {});
        running = 0;
        break;
      case TrackEventKind::ControlChange:
        channel_message(0xB0 | channel, {static_cast<std::uint8_t>(e.data1 & 0x7F),
                                         static_cast<std::uint8_t>(e.data2 & 0x7F)});
        break;
      case TrackEventKind::PitchBend:
        // MIDI sends the low seven bits of a bend first, so data1 has to hold those and data2 the
        // high seven.
        channel_message(0xE0 | channel, {static_cast<std::uint8_t>(e.data1 & 0x7F),
                                         static_cast<std::uint8_t>(e.data2 & 0x7F)});
        break;
    }
  }
}

}  // namespace

std::string error_text(const SmfExportError& error) {
  switch (error.kind) {
    case SmfExportError::Kind::Invalid:
      return "invalid SMF export: " + error.message;
    case SmfExportError::Kind::SizeBounds:
      return "SMF export exceeds its supported size bounds";
    case SmfExportError::Kind::Encoding:
      return "SMF encoding failed: " + error.message;
  }
  // Reached only by a kind outside the enumerators above.
  return {};
}

// Checks the limits that the event builders rely on. It stops at the first failure, and SizeBounds
// errors carry no message.
std::expected<void, SmfExportError> validate_smf_input(const SmfExportHeader& header,
                                                       std::span<const ExportTrack> tracks,
                                                       std::span<const SmfControl> controls) {
  // The cast turns 32,768 and above negative, so one comparison refuses both zero and values with
  // the top bit set. That bit would mark the division field as SMPTE time instead of ticks per
  // quarter.
  if (static_cast<std::int16_t>(header.ppq) < 1 || header.base_micros < 1 ||
      header.base_micros > 0xFFFFFF) {
    return invalid("tempo or PPQ outside SMF bounds");
  }
  // An empty track list is also reported as a size error. Keeping end_tick below 2^32 bounds the
  // note and control ticks as well, since they are compared with it below.
  if (tracks.empty() || tracks.size() > kMaxNoteTracks || header.end_tick >= (1ull << 32) ||
      controls.size() > kMaxControls) {
    return too_large();
  }
  std::size_t total = 0;
  for (const ExportTrack& t : tracks) {
    total += t.notes.size();
    // The total is tested after each track, before that track's notes are walked.
    if (total > kMaxNotes || t.name.size() > kMaxNameBytes) return too_large();
    if (t.channel > 15 || (t.program && *t.program >= 128)) {
      return invalid("channel or program outside MIDI bounds");
    }
    for (const SmfNote& n : t.notes) {
      // A note must last at least one tick: Note Offs sort before Note Ons at the same tick, so a
      // zero-length note would end before it began. Velocity 0 is refused because MIDI reads such
      // a Note On as a Note Off.
      if (!(n.start < n.end) || n.end > header.end_tick || n.key >= 128 || n.velocity < 1 ||
          n.velocity > 127) {
        return invalid("invalid note pitch, velocity or tick interval");
      }
    }
  }
  for (const SmfControl& c : controls) {
    // c.track is an index into tracks, not a MIDI channel.
    if (c.track >= tracks.size() || c.tick > header.end_tick || c.controller >= 128 ||
        c.value >= 128) {
      return invalid("invalid control track, tick, controller or value");
    }
  }
  return {};
}

// Appends event at an absolute tick, given the tick of the event before it. The caller has to pass
// that tick and then move previous forward itself. A tick of 2^32 or more is refused with nothing
// appended.
std::expected<void, SmfExportError> push_track_event(TrackEvents& track, std::uint64_t previous,
                                                     std::uint64_t tick, TrackEvent event) {
  if (tick >= (1ull << 32)) return too_large();
  // A tick at or before previous gives delta 0 rather than wrapping around.
  std::uint64_t delta = tick > previous ? tick - previous : 0;
  // Longer gaps are bridged with empty text events. A gap of 300,000,000 becomes one filler of
  // 268,435,455 and a final delta of 31,564,545; a gap of exactly kMaxDelta needs none.
  while (delta > kMaxDelta) {
    TrackEvent text = meta(TrackEventKind::Text);
    text.delta = kMaxDelta;
    track.push_back(text);
    delta -= kMaxDelta;
  }
  event.delta = static_cast<std::uint32_t>(delta);
  track.push_back(event);
  return {};
}

// Puts the name, first tempo and opening meter at tick 0, then merges later tempo and meter
// changes by tick and closes at end_tick.
TrackEvents build_tempo_track(const SmfExportHeader& header, const ExportTempos& tempos,
                              std::span<const Meter> meter_changes) {
  TrackEvents track;
  track.reserve(4 + tempos.tempos.size() + meter_changes.size());
  TrackEvent name = meta(TrackEventKind::TrackName);
  name.text = "Tempo";
  track.push_back(name);
  TrackEvent first = meta(TrackEventKind::SetTempo);
  first.micros = tempos.tempos.empty() ? header.base_micros : tempos.tempos.front().micros;
  track.push_back(first);
  // An opening meter that cannot be represented is left out, not reported as an error.
  if (tempos.opening && tempos.opening->beats >= 1 && is_power_of_two_unit(tempos.opening->unit)) {
    TrackEvent signature = meta(TrackEventKind::TimeSignature);
    signature.data1 = tempos.opening->beats;
    signature.data2 = log2_unit(tempos.opening->unit);
    track.push_back(signature);
  }
  struct Timed {
    std::uint64_t tick;
    TrackEvent event;
  };
  std::vector<Timed> later;
  later.reserve(tempos.tempos.size() + meter_changes.size());
  // Starts at 1 because the front tempo is already written. Tempos are collected before meters,
  // and the stable sort keeps that order at equal ticks.
  for (std::size_t i = 1; i < tempos.tempos.size(); ++i) {
    TrackEvent e = meta(TrackEventKind::SetTempo);
    e.micros = tempos.tempos[i].micros;
    later.push_back({tempos.tempos[i].tick, e});
  }
  for (const Meter& m : meter_changes) {
    TrackEvent e = meta(TrackEventKind::TimeSignature);
    e.data1 = m.beats;
    e.data2 = is_power_of_two_unit(m.unit) ? log2_unit(m.unit) : 0;
    later.push_back({m.tick, e});
  }
  // At one tick tempo changes come before time signatures.
  std::stable_sort(later.begin(), later.end(),
                   [](const Timed& a, const Timed& b) { return a.tick < b.tick; });
  std::uint64_t previous = 0;
  for (const Timed& t : later) {
    // check() bounded every tick by the end tick, below 2^32.
    (void)push_track_event(track, previous, t.tick, t.event);
    previous = t.tick;
  }
  (void)push_track_event(track, previous, header.end_tick, meta(TrackEventKind::EndOfTrack));
  return track;
}

// Splits each note into an on and an off event, sorts them and writes them after the name and
// optional program. Notes {0, 480} and {480, 960} come out as on 0, off 0, on 1, off 1.
TrackEvents build_note_track(const SmfExportHeader& header, const ExportTrack& track) {
  // One compact key per event: at one tick every Note Off (top bit clear) sorts before
  // every Note On, and the note index keeps the given order within each group. The
  // keys are unique; a merge sort runs fastest over notes given nearly in order.
  struct Key {
    std::uint64_t tick;
    std::uint32_t order;  // bit 31: Note On; bits 0..30: the note's index
  };
  constexpr std::uint32_t kNoteOn = 1u << 31;
  std::vector<Key> keys;
  keys.reserve(2 * track.notes.size());
  // The index must stay below 2^31, or it would run into the Note On bit; kMaxNotes ensures that
  // for checked input.
  for (std::uint32_t i = 0; i < track.notes.size(); ++i) {
    keys.push_back({track.notes[i].start, kNoteOn | i});
    keys.push_back({track.notes[i].end, i});
  }
  std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  TrackEvents events;
  events.reserve(3 + keys.size());
  TrackEvent name = meta(TrackEventKind::TrackName);
  name.text = track.name;
  events.push_back(name);
  if (track.program) {
    events.push_back(
        TrackEvent{0, TrackEventKind::ProgramChange, track.channel, *track.program, 0, 0, {}});
  }
  std::uint64_t previous = 0;
  for (const Key& k : keys) {
    const SmfNote& n = track.notes[k.order & ~kNoteOn];
    const bool on = (k.order & kNoteOn) != 0;
    // Note ticks were checked against the end tick, below 2^32.
    (void)push_track_event(events, previous, k.tick,
                           TrackEvent{0,
                                      on ? TrackEventKind::NoteOn : TrackEventKind::NoteOff,
                                      track.channel,
                                      n.key,
                                      on ? n.velocity : std::uint8_t{0},
                                      0,
                                      {}});
    previous = k.tick;
  }
  (void)push_track_event(events, previous, header.end_tick, meta(TrackEventKind::EndOfTrack));
  return events;
}

// Writes the header chunk and one track chunk per event list. The format and division go out as
// given, without a check.
std::expected<std::vector<std::uint8_t>, std::string> write_smf_chunks(
    std::uint16_t format, std::uint16_t division, std::span<const TrackEvents> tracks) {
  if (tracks.size() > 0xFFFF) return std::unexpected("track count exceeds 16 bit range");
  // Only a reservation: 14 header bytes, 8 per track header and a guess of 4 per event. Longer
  // events still fit, since the vector grows.
  std::size_t estimate = 14;
  for (const TrackEvents& t : tracks) estimate += 8 + 4 * t.size();
  std::vector<std::uint8_t> out;
  out.reserve(estimate);
  out.insert(out.end(), {'M', 'T', 'h', 'd'});
  put32(out, 6);
  put16(out, format);
  put16(out, static_cast<std::uint16_t>(tracks.size()));
  put16(out, division);
  for (const TrackEvents& t : tracks) {
    // The four zeros hold the place of the length, which is known only once the body is encoded.
    out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
    const std::size_t body = out.size();
    encode_track(out, t);
    const std::uint64_t length = out.size() - body;
    if (length > 0xFFFFFFFFull) return std::unexpected("midi chunk size exceeds 32 bit range");
    // Fills in the length, high byte first, in the four bytes just before the body.
    for (int i = 0; i < 4; ++i)
      out[body - 4 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  }
  return out;
}

// The tempo track goes first, so the file holds one track more than the caller passed.
std::expected<std::vector<std::uint8_t>, SmfExportError> encode_smf(
    const SmfExportHeader& header, std::span<const ExportTrack> tracks, const ExportTempos& tempos,
    std::span<const Meter> meter_changes) {
  if (auto failure = check(header, tracks, tempos, meter_changes)) return *failure;
  std::vector<TrackEvents> events;
  events.reserve(1 + tracks.size());
  events.push_back(build_tempo_track(header, tempos, meter_changes));
  for (const ExportTrack& t : tracks) events.push_back(build_note_track(header, t));
  auto bytes = write_smf_chunks(1, header.ppq, events);
  // The chunk writer reports plain text, which is wrapped here so that callers see one error type.
  if (!bytes) return std::unexpected(SmfExportError{SmfExportError::Kind::Encoding, bytes.error()});
  return std::move(*bytes);
}

}  // namespace midi
