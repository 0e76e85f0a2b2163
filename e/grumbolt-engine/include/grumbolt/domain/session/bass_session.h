#pragma once
// BassSession: the editable record behind the bass editor, its timeline queries, and
// the export document every exporter reads (notes in seconds, one tab lane per
// string, one stem, the key estimated when none is usable). [ui thread]

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "grumbolt/domain/harmony/chord_region.h"
#include "grumbolt/domain/note/editor_note.h"
#include "grumbolt/domain/note/note_edits.h"
#include "grumbolt/domain/tuning/tuning.h"

namespace grumbolt {

// The source audio attached to a session; the domain needs only its length.
struct AudioClip {
  std::uint64_t lengthMs = 0;
  bool operator==(const AudioClip&) const = default;
};

struct BassSession {
  std::string title;
  std::vector<ChordRegion> chords;
  std::vector<EditorNote> notes;  // list order, not necessarily sorted
  std::optional<AudioClip> audio;
  std::optional<KeySignature> key;
  std::optional<float> tempo;  // BPM
  std::map<std::string, std::string> metadata;
  Tuning tuning = Tuning::Standard4;
  BassGrid grid = BassGrid::Sixteenth;

  bool has_audio() const noexcept { return audio.has_value(); }
  bool has_content() const noexcept { return audio.has_value() || !notes.empty(); }
  // The stored tempo when finite and above 20, else 120.
  float tempo_bpm() const noexcept;
  // max(clip length, last note end, last chord end), at least eight 4/4 bars (and at
  // least 16 s) without a clip, at least 1 s with one.
  std::uint64_t timeline_end_ms() const noexcept;

  bool operator==(const BassSession&) const = default;
};

// The latest-listed note with startMs <= time_ms < endMs; none when none covers it.
const EditorNote* note_at_time(const BassSession& session, std::uint64_t time_ms) noexcept;

// Bar, beat and sixteenth (each from 1, 4/4) of a time at the session tempo.
struct BarBeat {
  std::int32_t bar = 1;
  std::int32_t beat = 1;
  std::int32_t sixteenth = 1;
  bool operator==(const BarBeat&) const = default;
};
BarBeat bar_beat_position(const BassSession& session, std::uint64_t time_ms) noexcept;

// A note in seconds: duration (endMs - startMs, or 1 ms) / 1000, pitch 0..127,
// velocity at most 127.
struct ExportTiming {
  double start_s = 0.0;
  double duration_s = 0.0;
  std::uint8_t pitch = 0;
  std::uint8_t velocity = 0;
  bool operator==(const ExportTiming&) const = default;
};

// One note of a tab lane; `index` is the note's place in the session list.
struct TabEvent {
  std::uint8_t kind = 1;  // always a note
  std::size_t index = 0;
  double start_s = 0.0;
  double duration_s = 0.0;
  std::uint8_t pitch = 0;
  std::uint8_t velocity = 0;
  std::uint8_t fret = 0;
  bool operator==(const TabEvent&) const = default;
};

struct ExportNote {
  std::optional<std::size_t> string;
  std::string id;
  std::optional<std::string> technique;  // none for a normal note
  std::optional<std::string> sourceStem;
  std::optional<float> bendCents;
  std::uint64_t startMs = 0;
  std::uint64_t endMs = 0;
  std::int32_t pitch = 0;
  float confidence = 0.0f;
  std::optional<std::uint8_t> fret;
  std::uint8_t velocity = 0;
  bool operator==(const ExportNote&) const = default;
};

struct ExportStem {
  std::string id;    // "bass-main"
  std::string name;  // "bass"
  std::string tuningLabel;
  std::vector<ExportNote> notes;
  bool operator==(const ExportStem&) const = default;
};

struct BassExportDocument {
  std::string title;
  std::string tuningLabel;
  std::vector<ChordRegion> chords;
  std::vector<ExportTiming> notes;           // session order
  std::vector<std::vector<TabEvent>> lanes;  // one per string
  std::vector<ExportStem> stems;             // exactly one
  std::optional<KeySignature> key;
  std::map<std::string, std::string> metadata;
  float tempo = 120.0f;

  static BassExportDocument from_session(const BassSession& session);
  bool operator==(const BassExportDocument&) const = default;
};

}  // namespace grumbolt
