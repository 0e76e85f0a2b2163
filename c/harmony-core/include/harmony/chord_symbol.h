#pragma once
// Typed chord names: parsing into a ChordSymbol, and respelling or transposing a
// typed name inside a key while keeping its suffix as the user wrote it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harmony/harmony_error.h"
#include "harmony/pitch_class.h"
#include "harmony/spelling_key.h"
#include "harmony/symbol_quality.h"
#include "pcm/sample_span.h"

namespace harmony {

struct ChordSymbol {
  std::string name;                    // display name, sharp spelling: "A#m7", "C/C"
  std::vector<std::int8_t> intervals;  // semitones from the root (documents may hold negative ones)
  PitchClass root = 0;
  PitchClass bass = kNoPitchClass;  // 12 = no slash bass
  SymbolQuality quality = SymbolQuality::Major;
  bool operator==(const ChordSymbol&) const = default;
};

// One chord of a progression and the source frames in which it holds.
struct ChordRegion {
  pcm::SampleSpan span;
  ChordSymbol chord;
  bool operator==(const ChordRegion&) const = default;
};

// The quick parser of the 21 qualities first; anything it cannot read is decided
// by the general parser (whose name and interval list are kept; the quality is the
// exactly matching set, else inferred from the intervals). [any thread]
std::expected<ChordSymbol, HarmonyError> parse_chord_symbol(std::string_view text);

struct ChordWithTypedSuffix {
  ChordSymbol chord;
  std::string suffix;  // between the root and the slash bass, as typed ("M7", "min7")
};

// [any thread]
std::expected<ChordWithTypedSuffix, HarmonyError> parse_chord_keeping_suffix(std::string_view text);

// The chord transposed by `semitones` and spelled in `key`, with the typed suffix;
// with keep_on_octaves, a whole-octave transposition returns the text unchanged.
// [any thread]
std::expected<std::string, HarmonyError> respell_chord_name(std::string_view text,
                                                            std::int8_t semitones,
                                                            const SpellingKey& key,
                                                            bool keep_on_octaves);

// Respelling without transposition ("G#m7" in E-flat major is "Abm7"). [any thread]
std::expected<std::string, HarmonyError> respell_chord_in_key(std::string_view text,
                                                              const SpellingKey& key);

// Transposition; octaves leave the text as typed. [any thread]
std::expected<std::string, HarmonyError> transpose_chord_name(std::string_view text,
                                                              std::int8_t semitones,
                                                              const SpellingKey& key);

}  // namespace harmony
