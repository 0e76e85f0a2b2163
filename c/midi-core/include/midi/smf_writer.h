#pragma once
// Standard MIDI File export: a format 1 file whose first track holds the tempo map
// and time signatures and whose other tracks hold one note track each. Everything
// is checked before the first byte is written.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "midi/smf_reader.h"
#include "midi/tempo_map.h"

namespace midi {

struct SmfExportHeader {
  std::uint64_t end_tick = 0;     // every event lies at or before it; every track ends there
  std::uint32_t base_micros = 0;  // per quarter, used when the tempo list is empty
  std::uint16_t ppq = 0;          // 1..=32767
};

struct ExportTrack {
  std::string name;
  std::vector<SmfNote> notes;
  std::optional<std::uint8_t> program;
  std::uint8_t channel = 0;  // 0..15
};

struct TimeSignature {
  std::uint8_t beats = 4;
  std::uint8_t unit = 4;
};

// The tempo list (first element at tick 0 when present) and the signature at tick 0.
struct ExportTempos {
  std::vector<Tempo> tempos;
  std::optional<TimeSignature> opening;
};

struct SmfExportError {
  enum class Kind { Invalid, SizeBounds, Encoding };
  Kind kind = Kind::Invalid;
  std::string message;  // the failed check, or the chunk writer's reason
  friend bool operator==(const SmfExportError&, const SmfExportError&) = default;
};

std::string error_text(const SmfExportError& error);

// One controller change of an export: the track it belongs to (its index among the
// note tracks), its tick, controller number and value.
struct SmfControl {
  std::uint64_t track = 0;
  std::uint64_t tick = 0;
  std::uint8_t controller = 0;
  std::uint8_t value = 0;
};

// The checks every writer makes of its header, note tracks and controls, in this
// order, stopping at the first failure: PPQ 1..=32767 and tempo 1..=0xFFFFFF; 1..=128
// tracks, an end tick below 2^32 and at most 262,144 controls; per track, notes
// (counted over all tracks) and name length; channel and program; every note; then
// every control.
std::expected<void, SmfExportError> validate_smf_input(const SmfExportHeader& header,
                                                       std::span<const ExportTrack> tracks,
                                                       std::span<const SmfControl> controls);

enum class TrackEventKind : std::uint8_t {
  NoteOff,
  NoteOn,
  ProgramChange,
  TrackName,
  Text,
  SetTempo,
  TimeSignature,
  EndOfTrack,
  ControlChange,
  PitchBend,
  Marker,
  KeySignature,
};

// One event of a track under construction with its delta time. Note events: key
// and velocity in data1/data2; Program Change: program in data1; Time Signature:
// numerator and log2 of the denominator in data1/data2; Control Change: controller and
// value in data1/data2; Pitch Bend: the low and high seven bits in data1/data2; Key
// Signature: sharps (negative for flats, as a byte) and 1 for minor in data1/data2;
// Track Name, Text and Marker: `text`
// (the bytes must outlive the encoding).
struct TrackEvent {
  std::uint32_t delta = 0;
  TrackEventKind kind = TrackEventKind::EndOfTrack;
  std::uint8_t channel = 0;
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
  std::uint32_t micros = 0;
  std::string_view text;
  friend bool operator==(const TrackEvent&, const TrackEvent&) = default;
};

using TrackEvents = std::vector<TrackEvent>;

// The file's bytes, or the first failed check.
std::expected<std::vector<std::uint8_t>, SmfExportError> encode_smf(
    const SmfExportHeader& header, std::span<const ExportTrack> tracks, const ExportTempos& tempos,
    std::span<const Meter> meter_changes);

// Track 1: its name "Tempo", the tempos and the time signatures. Both builders
// take input that passed encode_smf's checks (every tick at most the end tick).
TrackEvents build_tempo_track(const SmfExportHeader& header, const ExportTempos& tempos,
                              std::span<const Meter> meter_changes);
// One note track: at one tick every Note Off comes before every Note On.
TrackEvents build_note_track(const SmfExportHeader& header, const ExportTrack& track);

// Appends `event` at `tick` after an event at `previous`; deltas beyond the largest
// four-byte quantity are bridged with empty Text events. A tick at or above 2^32,
// the end tick every writer allows, is refused (SizeBounds) and nothing appended:
// a track needs at most 16 bridging events in all, where a tick near 2^64 would
// ask for 2^36 of them.
[[nodiscard]] std::expected<void, SmfExportError> push_track_event(TrackEvents& track,
                                                                   std::uint64_t previous,
                                                                   std::uint64_t tick,
                                                                   TrackEvent event);

// The chunk writer: header and track chunks, running status within each track.
std::expected<std::vector<std::uint8_t>, std::string> write_smf_chunks(
    std::uint16_t format, std::uint16_t division, std::span<const TrackEvents> tracks);

}  // namespace midi
