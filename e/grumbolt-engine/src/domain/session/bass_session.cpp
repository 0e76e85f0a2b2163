/*
 * Answers timing questions about a session and turns it into an export document. tempo_bpm
 * supplies the tempo, with its fallback, for the timeline length, the bar position and the export.
 * from_session walks the notes once and files each one three ways: as plain timing, as a tab event
 * in a string lane, and as a full stem note.
 */
#include "grumbolt/domain/session/bass_session.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/saturate.h"
#include "base/tempo_range.h"
#include "grumbolt/domain/harmony/chord_lane.h"

namespace grumbolt {
namespace {

ExportTiming timing(const EditorNote& note) noexcept {
  // A note that does not end after its start counts as 1 ms, so durations stay positive.
  const std::uint64_t length = note.endMs > note.startMs ? note.endMs - note.startMs : 1;
  return {static_cast<double>(note.startMs) / 1000.0, static_cast<double>(length) / 1000.0,
          static_cast<std::uint8_t>(std::clamp(note.pitch, 0, 127)),
          std::min<std::uint8_t>(note.velocity, 127)};
}

// Only the upper end is limited; the caller passes a value of at least 1.
std::int32_t saturate_i32(std::int64_t v) noexcept {
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(v, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

float BassSession::tempo_bpm() const noexcept {
  // A tempo at or below the lowest a score takes is no tempo.
  return tempo && std::isfinite(*tempo) &&
                 *tempo > static_cast<float>(base::kScoreTempoRange.lowest)
             ? *tempo
             : static_cast<float>(base::kDefaultTempoBpm);
}

std::uint64_t BassSession::timeline_end_ms() const noexcept {
  const std::uint64_t audio_ms = audio ? audio->lengthMs : 0;
  std::uint64_t end = audio_ms;
  for (const EditorNote& n : notes) end = std::max(end, n.endMs);
  for (const ChordRegion& c : chords) end = std::max(end, c.endMs);
  std::uint64_t floor = 1000;
  // Without audio the timeline shows at least eight four-beat bars: at tempo 60 a bar is 4000 ms,
  // giving 32000. Fast tempos fall back to 16000.
  if (audio_ms == 0) {
    const auto bar = base::saturating_round<std::uint64_t>(240000.0 / tempo_bpm());
    floor = std::max(base::saturating_mul(bar, std::uint64_t{8}), std::uint64_t{16000});
  }
  return std::max(end, floor);
}

const EditorNote* note_at_time(const BassSession& session, std::uint64_t time_ms) noexcept {
  // Searched from the back, so of overlapping notes the later one in the list wins. The end is
  // exclusive, and the pointer refers into session.notes.
  for (auto it = session.notes.rbegin(); it != session.notes.rend(); ++it) {
    if (it->startMs <= time_ms && time_ms < it->endMs) return &*it;
  }
  return nullptr;
}

BarBeat bar_beat_position(const BassSession& session, std::uint64_t time_ms) noexcept {
  const double beat_ms = 60000.0 / session.tempo_bpm();
  // Counts quarter-beats from zero. At tempo 120 a beat is 500 ms, so 2625 ms is 21: bar 21 / 16 +
  // 1 = 2, beat 5 % 4 + 1 = 2, part 21 % 4 + 1 = 2.
  const std::int64_t s =
      std::max<std::int64_t>(base::saturating_floor<std::int64_t>(time_ms / beat_ms * 4.0), 0);
  return {saturate_i32(s / 16 + 1), static_cast<std::int32_t>((s / 4) % 4 + 1),
          static_cast<std::int32_t>(s % 4 + 1)};
}

BassExportDocument BassExportDocument::from_session(const BassSession& session) {
  BassExportDocument doc;
  doc.title = session.title;
  doc.tuningLabel = std::string(session.tuning.export_label());
  doc.chords = session.chords;
  doc.metadata = session.metadata;
  doc.tempo = session.tempo_bpm();
  doc.key = analyze_harmony(session.chords, session.key);

  // One lane per string, sized before the loop indexes into it.
  doc.lanes.resize(session.tuning.string_count());
  ExportStem stem{.id = "bass-main", .name = "bass", .tuningLabel = doc.tuningLabel, .notes = {}};
  doc.notes.reserve(session.notes.size());
  stem.notes.reserve(session.notes.size());
  for (std::size_t k = 0; k < session.notes.size(); ++k) {
    const EditorNote& n = session.notes[k];
    const ExportTiming t = timing(n);
    doc.notes.push_back(t);
    // The index k finds the same note in doc.notes and in the stem, as both are filled in step.
    const TabEvent event{.kind = 1,
                         .index = k,
                         .start_s = t.start_s,
                         .duration_s = t.duration_s,
                         .pitch = t.pitch,
                         .velocity = t.velocity,
                         .fret = n.fret};
    // A string beyond the tuning goes to the last lane, while the stem below keeps the number it
    // had.
    doc.lanes[std::min(n.string, doc.lanes.size() - 1)].push_back(event);
    std::optional<std::string> technique;
    // Normal is exported as no technique at all.
    if (n.technique != NoteTechnique::Normal) technique = std::string(technique_text(n.technique));
    // The stem takes the note's own milliseconds and pitch, not the clamped values in t.
    stem.notes.push_back({.string = n.string,
                          .id = n.id,
                          .technique = std::move(technique),
                          .sourceStem = n.sourceStem,
                          .bendCents = n.bendCents,
                          .startMs = n.startMs,
                          .endMs = n.endMs,
                          .pitch = n.pitch,
                          .confidence = n.confidence,
                          .fret = n.fret,
                          .velocity = n.velocity});
  }
  doc.stems.push_back(std::move(stem));
  return doc;
}

}  // namespace grumbolt
