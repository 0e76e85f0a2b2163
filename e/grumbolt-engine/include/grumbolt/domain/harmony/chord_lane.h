#pragma once
// Chord texts read back from the session, the key estimated from the chord regions,
// and the CHORD lane of the timeline: merged blocks labelled with chord symbols
// (optionally transposed) or with scale degrees against the key. [any thread]

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "grumbolt/domain/harmony/chord_region.h"

namespace grumbolt {

// A letter A..G (either case) with one of "", "#", "b", "x", "##", "bb" or the sharp
// and flat signs (once or twice); the pitch class 0..11, so "Cb" is 11.
std::optional<std::uint8_t> parse_note_name(std::string_view text);

// A root as the lane writes it: "C#", "Db", ... and the capital letters as they are,
// the sharp and flat signs written "#" and "b"; any other note name as its sharp name.
std::optional<std::string> spell_root(std::string_view text);

struct ParsedChord {
  struct Bass {
    std::uint8_t pitch_class = 0;
    std::string spelling;
    bool operator==(const Bass&) const = default;
  };
  std::uint8_t root = 0;
  std::string root_spelling;
  std::string quality;  // "" for major, "m" for minor, otherwise as written
  std::optional<Bass> bass;

  bool operator==(const ParsedChord&) const = default;
};

// A chord text ("Eb/G", "C:min", "Am7"); none for "", "N" and "N.C." and for a text
// without a readable root.
std::optional<ParsedChord> parse_chord_text(std::string_view text);

// The given key when its mode is not "unknown" and its tonic is a note name; else the
// key whose scale fits the readable chords best (confidence 0); none without any.
std::optional<KeySignature> analyze_harmony(std::span<const ChordRegion> regions,
                                            const std::optional<KeySignature>& given);

struct ChordLaneItem {
  std::string label;        // what the lane shows
  std::string degree_text;  // the degree label with a known key, else the chord symbol
  std::uint64_t startMs = 0;
  std::uint64_t endMs = 0;
  bool current = false;  // the playhead lies inside

  bool operator==(const ChordLaneItem&) const = default;
};

// The lane's blocks up to limit_ms; neighbours with the same label less than 80 ms
// apart merge. `transpose` (semitones) moves the symbols, never the degrees.
std::vector<ChordLaneItem> build_chord_lane(std::span<const ChordRegion> regions,
                                            std::uint64_t limit_ms, float transpose,
                                            const std::optional<KeySignature>& given,
                                            bool show_degrees, std::uint64_t playhead_ms);

// "G maj", "F# min" (transposed by `transpose` semitones); empty for no key, an
// unreadable tonic or another mode.
std::string key_label(const std::optional<KeySignature>& key, float transpose);

}  // namespace grumbolt
