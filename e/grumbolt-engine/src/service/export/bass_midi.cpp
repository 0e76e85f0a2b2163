/*
 * Converts between an export document and Standard MIDI Files. On the way out, bass_midi_bytes
 * builds a conductor track plus a bass track when there are notes, and export_bass_midi passes the
 * finished bytes to publish_export. On the way in, import_bass_midi parses a file, chooses which
 * tracks to keep, turns ticks into seconds through the file's tempo map and gives a time-ordered
 * line to build_editor_notes. Both directions share one size limit and report failure as a message
 * in std::expected.
 */
#include "grumbolt/service/export/bass_midi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string_view>

#include "base/ascii.h"
#include "base/read_file.h"
#include "base/saturate.h"
#include "base/tempo_range.h"
#include "grumbolt/domain/note/note_edits.h"
#include "grumbolt/domain/note/note_time.h"
#include "grumbolt/domain/session/file_title.h"
#include "grumbolt/domain/session/plugin_state_wire.h"
#include "grumbolt/service/export/key_signature_midi.h"
#include "grumbolt/service/export/publish_export.h"
#include "grumbolt/service/transcribe/postprocess/editor_notes.h"
#include "midi/smf_reader.h"
#include "midi/smf_writer.h"

namespace grumbolt {

namespace {

constexpr double kTicksPerQuarter = 480.0;
constexpr std::uint8_t kBassProgram = 33;  // zero-based: Electric Bass (finger)
// 2^28 - 1, the largest number that four bytes of seven bits each can hold in a MIDI
// variable-length quantity.
constexpr std::uint64_t kLargestMarkerTick = 268'435'455;
constexpr std::uint64_t kLargestMidiFile = 33'554'432;

// Covers the General MIDI bass family, 32 to 39 zero-based. A track that carries no program does
// not count as bass.
bool bass_program(const midi::ImportedTrack& t) noexcept {
  return t.program && *t.program >= 32 && *t.program <= 39;
}

midi::TrackEvent meta(midi::TrackEventKind kind, std::string_view text = {}) {
  midi::TrackEvent e;
  e.kind = kind;
  e.text = text;
  return e;
}

// Milliseconds to quarters to ticks: at 120 BPM, 500 ms is 0.5 * 120 / 60 = 1 quarter, so tick
// 480. The result saturates instead of wrapping.
std::uint64_t ms_to_tick(std::uint64_t ms, double tempo) noexcept {
  return base::saturating_round<std::uint64_t>(static_cast<double>(ms) / 1000.0 * tempo / 60.0 *
                                               kTicksPerQuarter);
}

struct NoteTicks {
  std::uint64_t start = 0, end = 0;
  std::uint8_t pitch = 0, velocity = 1;
};

struct TickedEvent {
  std::uint64_t tick = 0;
  bool on = false;
  std::uint8_t pitch = 0, velocity = 0;
};

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> bass_midi_bytes(
    const BassExportDocument& document, float tempo_bpm) {
  // A tempo that is NaN, infinite, zero or negative takes the default instead of being clamped,
  // because it says nothing about the speed that was meant.
  const double tempo = std::isfinite(tempo_bpm) && tempo_bpm > 0.0f
                           ? base::kScoreTempoRange.clamp(static_cast<double>(tempo_bpm))
                           : base::kDefaultTempoBpm;
  const std::string_view trimmed = base::trim_ascii_space(document.title);
  const std::string_view title = trimmed.empty() ? std::string_view("Grumbolt") : trimmed;

  midi::TrackEvents conductor;
  conductor.push_back(meta(midi::TrackEventKind::TrackName, title));
  midi::TrackEvent tempo_event = meta(midi::TrackEventKind::SetTempo);
  // The tempo event has room for 24 bits of microseconds per quarter, and the mask keeps the value
  // inside them. 120 BPM gives 500,000; tempos above about 3.58 BPM fit without losing bits.
  tempo_event.micros = static_cast<std::uint32_t>(
      base::saturating_round<std::uint32_t>(60'000'000.0 / tempo) & 0xFFFFFFu);
  conductor.push_back(tempo_event);
  midi::TrackEvent meter = meta(midi::TrackEventKind::TimeSignature);
  meter.data1 = 4;
  // The denominator is stored as a power of two, so 4 and 2 mean 4/4.
  meter.data2 = 2;
  conductor.push_back(meter);
  if (const auto key = key_signature_to_midi(document.key)) {
    midi::TrackEvent k = meta(midi::TrackEventKind::KeySignature);
    // Flats are negative, and the cast keeps their two's complement byte as the format wants it:
    // -3 is written as 0xFD.
    k.data1 = static_cast<std::uint8_t>(key->sharps);
    k.data2 = key->minor ? 1 : 0;
    conductor.push_back(k);
  }
  std::vector<std::pair<std::uint64_t, std::string_view>> markers;
  // A region labelled N gets no marker, so nothing in the file shows where the chord before it
  // ended.
  for (const ChordRegion& r : document.chords)
    if (r.text() != "N")
      markers.emplace_back(std::min(ms_to_tick(r.startMs, tempo), kLargestMarkerTick), r.text());
  // Each marker is written as a distance from the one before, so ticks must not go backwards. The
  // stable sort keeps document order for equal ticks, for instance when several were cut to the
  // limit.
  std::ranges::stable_sort(markers, {}, &std::pair<std::uint64_t, std::string_view>::first);
  std::uint64_t previous = 0;
  for (const auto& [tick, label] : markers) {
    // Marker ticks are limited to one four-byte delta: the push cannot fail.
    (void)midi::push_track_event(conductor, previous, tick,
                                 meta(midi::TrackEventKind::Marker, label));
    previous = tick;
  }
  conductor.push_back(meta(midi::TrackEventKind::EndOfTrack));

  std::vector<midi::TrackEvents> tracks{std::move(conductor)};
  // Without notes the file has the conductor track alone and is still written.
  if (!document.notes.empty()) {
    std::vector<NoteTicks> notes;
    notes.reserve(document.notes.size());
    for (const ExportTiming& n : document.notes) {
      const std::uint64_t start_ms = seconds_to_ms(n.start_s);
      const std::uint64_t end_ms = base::saturating_add(start_ms, seconds_to_ms(n.duration_s));
      const std::uint64_t start = ms_to_tick(start_ms, tempo);
      // The end is converted from its absolute time, not from the duration, so a note that ends
      // where the next begins lands on the same tick. Rounding can also collapse a short note: at
      // 60 BPM, 1 ms from time 0 is 0.48 ticks, which rounds to 0 and is raised to 1.
      const std::uint64_t end = std::max(ms_to_tick(end_ms, tempo), start + 1);
      // The pitch cap also keeps the value a valid index into the 128 slots of latest below.
      // Velocity starts at 1 because a NoteOn with velocity 0 is read as a NoteOff.
      notes.push_back({start, end, std::min<std::uint8_t>(n.pitch, 127),
                       std::clamp<std::uint8_t>(n.velocity, 1, 127)});
    }
    std::ranges::stable_sort(notes, {}, &NoteTicks::start);
    // A repeated pitch cannot sound twice on one channel: the earlier note
    // stops where the next one starts, and lasts at least one tick.
    // Only the latest earlier note of a pitch can still reach past a start:
    // every one before it was already cut at that latest note's start.
    std::array<std::optional<std::size_t>, 128> latest;
    for (std::size_t i = 0; i < notes.size(); ++i) {
      // With one pitch at 0 to 960 and again at 480, the first note is cut to end at 480. If both
      // start at 480, the first ends at 481 and overlaps the second by that one tick.
      if (const auto j = latest[notes[i].pitch]; j && notes[*j].end > notes[i].start)
        notes[*j].end = std::max(notes[i].start, notes[*j].start + 1);
      latest[notes[i].pitch] = i;
    }

    std::vector<TickedEvent> events;
    events.reserve(2 * notes.size());
    for (const NoteTicks& n : notes) {
      events.push_back({n.start, true, n.pitch, n.velocity});
      events.push_back({n.end, false, n.pitch, 0});
    }
    // On a shared tick the NoteOff goes first; otherwise the end of one note would silence a
    // repeat of the same pitch that starts there.
    std::ranges::stable_sort(events, [](const TickedEvent& a, const TickedEvent& b) {
      return a.tick != b.tick ? a.tick < b.tick : (!a.on && b.on);
    });

    midi::TrackEvents bass;
    bass.push_back(meta(midi::TrackEventKind::TrackName, "Bass"));
    midi::TrackEvent program = meta(midi::TrackEventKind::ProgramChange);
    program.data1 = kBassProgram;
    bass.push_back(program);
    std::uint64_t at = 0;
    for (const TickedEvent& e : events) {
      midi::TrackEvent note =
          meta(e.on ? midi::TrackEventKind::NoteOn : midi::TrackEventKind::NoteOff);
      note.data1 = e.pitch;
      note.data2 = e.velocity;
      // A note days away (a restored or imported time) would otherwise be bridged
      // with filler events beyond any file size.
      if (auto pushed = midi::push_track_event(bass, at, e.tick, note); !pushed)
        return std::unexpected(midi::error_text(pushed.error()));
      at = e.tick;
    }
    bass.push_back(meta(midi::TrackEventKind::EndOfTrack));
    tracks.push_back(std::move(bass));
  }
  // Format 1, with the same 480 ticks per quarter as kTicksPerQuarter; changing one without the
  // other would alter the speed of the whole file.
  auto bytes = midi::write_smf_chunks(1, 480, tracks);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  // What this product writes, it can import again.
  if (bytes->size() > kLargestMidiFile)
    return std::unexpected(std::string("MIDI file would be larger than 32 MiB."));
  return std::move(*bytes);
}

std::expected<void, std::string> export_bass_midi(const BassExportDocument& document,
                                                  const std::filesystem::path& destination,
                                                  float tempo_bpm) {
  // The bytes are complete before the destination is touched, so a failed build leaves an existing
  // file as it was.
  const auto bytes = bass_midi_bytes(document, tempo_bpm);
  if (!bytes) return std::unexpected(bytes.error());
  return publish_export(destination, std::as_bytes(std::span(*bytes)));
}

std::expected<ImportedBassMidi, std::string> import_bass_midi(const std::filesystem::path& path,
                                                              Tuning tuning) {
  auto bytes = base::read_regular_file_bytes(path, kLargestMidiFile);
  if (!bytes) {
    if (bytes.error().kind == base::ReadFileError::Kind::TooLarge)
      return std::unexpected(std::string("MIDI file is larger than 32 MiB."));
    return std::unexpected(bytes.error().message());
  }
  auto file = midi::parse_smf(
      std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (!file) return std::unexpected(file.error());

  const auto points = file->tempo_map.tempo_points();
  // Only the reported tempo comes from the first tempo point; note times below use the whole map.
  // 500,000 microseconds gives 120 BPM, and a value of zero is raised to 1 to avoid dividing by
  // it.
  const double tempo =
      points.empty() ? 120.0 : 60'000'000.0 / std::max<double>(points.front().micros, 1.0);
  const auto playable = [](const midi::ImportedTrack& t) { return !t.drum && !t.notes.empty(); };
  const bool has_bass = std::ranges::any_of(
      file->tracks, [&](const midi::ImportedTrack& t) { return playable(t) && bass_program(t); });

  std::vector<TranscribedNote> line;
  for (const midi::ImportedTrack& t : file->tracks) {
    // If at least one playable track has a bass program, all such tracks are merged and the rest
    // skipped. A file with piano and two bass tracks yields both basses; one with piano and
    // strings yields whichever comes first.
    if (!playable(t) || (has_bass && !bass_program(t))) continue;
    for (const midi::SmfNote& n : t.notes) {
      // Notes without length are dropped before the minimum below could make them audible.
      if (n.end <= n.start) continue;
      const double start = file->tempo_map.seconds_at_tick(n.start);
      const double end = file->tempo_map.seconds_at_tick(n.end);
      const std::uint64_t start_ms = seconds_to_ms(start);
      // Short notes are stretched to 40 ms, so one of 10 ms becomes 0.04 s. Start and duration
      // both pass through whole milliseconds before going back to seconds.
      const std::uint64_t duration_ms = seconds_to_ms(std::max(end - start, 0.04));
      line.push_back({static_cast<double>(start_ms) / 1000.0,
                      static_cast<double>(duration_ms) / 1000.0, std::min<std::uint8_t>(n.key, 127),
                      std::min<std::uint8_t>(n.velocity, 127)});
    }
    if (!has_bass) break;  // without bass programs only the first melodic track
  }
  if (line.empty())
    return std::unexpected(std::string("No playable bass notes found in the MIDI file."));
  // Notes of several tracks are fingered in time order.
  std::ranges::stable_sort(line, {}, &TranscribedNote::start);
  auto notes = build_editor_notes(line, tuning);
  // A slow tempo map takes a short file's ticks days away.
  if (auto late = session_time_violation(notes, {})) return std::unexpected(std::string(*late));
  sort_notes(notes);

  // The clamp affects only the tempo handed to the caller. The notes are already in seconds, so a
  // file at 300 BPM keeps its timing and reports 240.
  return ImportedBassMidi{file_title(path, "Imported Bass MIDI"), std::move(notes),
                          static_cast<float>(std::clamp(tempo, 40.0, 240.0))};
}

}  // namespace grumbolt
