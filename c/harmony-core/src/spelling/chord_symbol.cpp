/*
 * Parses chord text into a ChordSymbol and writes chord names anew in a key, with or without
 * transposition. Parsing tries a short list of common spellings first and falls back to the chord
 * dictionary, whose wider range of chords is then reduced to one of the SymbolQuality values.
 * Respelling parses the text for its root, bass and quality but keeps the suffix as typed, so the
 * user's notation survives while the note names change. Keys affect the spelling step and not the
 * parsing.
 */
#include "harmony/chord_symbol.h"

#include <algorithm>
#include <array>

#include "harmony/chord_dictionary.h"
#include "harmony/note_name.h"
#include "harmony/note_text.h"

namespace harmony {

namespace {

using Q = SymbolQuality;

struct QuickSpelling {
  std::string_view text;  // lower-case ASCII where letters
  SymbolQuality quality;
};

// Compared with a suffix that has already been lowered, so an entry with an ASCII capital could
// not match. The empty text makes a bare root a major chord.
constexpr QuickSpelling kQuickSpellings[] = {
    {"", Q::Major},
    {"maj", Q::Major},
    {"major", Q::Major},
    {"m", Q::Minor},
    {"min", Q::Minor},
    {"minor", Q::Minor},
    {"7", Q::Dominant7},
    {"dom7", Q::Dominant7},
    {"maj7", Q::Major7},
    {"ma7", Q::Major7},
    {"major7", Q::Major7},
    {"\u03947", Q::Major7},
    {"\u25B37", Q::Major7},
    {"m7", Q::Minor7},
    {"min7", Q::Minor7},
    {"minor7", Q::Minor7},
    {"mmaj7", Q::MinorMajor7},
    {"minmaj7", Q::MinorMajor7},
    {"minmajor7", Q::MinorMajor7},
    {"m\u03947", Q::MinorMajor7},
    {"m\u25B37", Q::MinorMajor7},
    {"m7b5", Q::HalfDiminished},
    {"\u00F8", Q::HalfDiminished},
    {"\u00F87", Q::HalfDiminished},
    {"halfdim", Q::HalfDiminished},
    {"half-dim", Q::HalfDiminished},
    {"dim7", Q::Diminished7},
    {"\u00B07", Q::Diminished7},
    {"dim", Q::Diminished},
    {"\u00B0", Q::Diminished},
    {"aug", Q::Augmented},
    {"+", Q::Augmented},
    {"sus2", Q::Sus2},
    {"sus4", Q::Sus4},
    {"sus", Q::Sus4},
    {"7sus4", Q::Dominant7Sus4},
    {"7sus", Q::Dominant7Sus4},
    {"sus7", Q::Dominant7Sus4},
    {"add9", Q::Add9},
    {"6", Q::Six},
    {"m6", Q::MinorSix},
    {"min6", Q::MinorSix},
    {"minor6", Q::MinorSix},
    {"9", Q::Nine},
    {"maj9", Q::Major9},
    {"ma9", Q::Major9},
    {"major9", Q::Major9},
    {"m9", Q::Minor9},
    {"min9", Q::Minor9},
    {"minor9", Q::Minor9},
    {"11", Q::Eleven},
    {"13", Q::Thirteen},
};

// Changes the bytes of A to Z alone, so the multi-byte signs in the table still compare equal.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::optional<SymbolQuality> quick_quality(std::string_view suffix) {
  // These four must be tested before lowering, which would turn "M7" into "m7" and make a major
  // seventh minor. Other capital-M suffixes such as "M13" find no entry here and are left to the
  // dictionary's case-sensitive aliases.
  if (suffix == "M") return Q::Major;
  if (suffix == "M6") return Q::Six;
  if (suffix == "M7") return Q::Major7;
  if (suffix == "M9") return Q::Major9;
  const std::string lower = ascii_lower(suffix);
  for (const QuickSpelling& s : kQuickSpellings) {
    if (s.text == lower) return s.quality;
  }
  return std::nullopt;
}

// Any failure gives nullopt rather than an error, because parse_chord_symbol then tries the
// dictionary and reports that parser's error.
std::optional<ChordSymbol> quick_parse(std::string_view text) {
  std::string_view rest = trim_white_space(text);
  PitchClass bass = kNoPitchClass;
  // Whatever follows the first slash must be a bass note. "C6/9" therefore leaves here without a
  // result and is recognised by the dictionary instead.
  if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
    const std::string_view after = trim_white_space(rest.substr(slash + 1));
    if (after.empty()) return std::nullopt;
    const auto b = parse_note_name(after);
    if (!b) return std::nullopt;
    bass = *b;
    rest = trim_white_space(rest.substr(0, slash));
  }
  const auto split = split_chord_root(rest);
  if (!split) return std::nullopt;
  const auto root = parse_note_name(split->root);
  if (!root) return std::nullopt;
  const auto quality = quick_quality(trim_white_space(split->rest));
  if (!quality) return std::nullopt;

  ChordSymbol chord;
  chord.name = std::string(sharp_note_name(*root)) + std::string(symbol_quality_suffix(*quality));
  if (bass != kNoPitchClass) chord.name += "/" + std::string(sharp_note_name(bass));
  const auto intervals = symbol_quality_intervals(*quality);
  chord.intervals.assign(intervals.begin(), intervals.end());
  chord.root = *root;
  chord.bass = bass;
  chord.quality = *quality;
  return chord;
}

// Looks for a quality with exactly these intervals, in the same order, and otherwise picks the
// nearest family from a few telling tones. The tests run from specific to general, so their order
// matters.
SymbolQuality quality_of_intervals(const std::vector<std::uint8_t>& intervals) {
  for (std::size_t q = 0; q < kSymbolQualityCount; ++q) {
    const auto set = symbol_quality_intervals(static_cast<SymbolQuality>(q));
    if (std::equal(set.begin(), set.end(), intervals.begin(), intervals.end())) {
      return static_cast<SymbolQuality>(q);
    }
  }
  const auto has = [&](std::uint8_t i) {
    return std::find(intervals.begin(), intervals.end(), i) != intervals.end();
  };
  // Must precede the plain minor seventh test: the tones 0, 3, 6, 10, 14 of "m9b5" satisfy both.
  if (has(3) && has(6) && has(10)) return Q::HalfDiminished;
  if (has(3) && has(11)) return Q::MinorMajor7;
  if (has(3) && has(10)) return Q::Minor7;
  if (has(3)) return Q::Minor;
  if (has(11)) return Q::Major7;
  // The missing third separates suspended chords from "7susadd3", whose 0, 4, 5, 7, 10 falls
  // through to Dominant7.
  if (has(5) && has(10) && !has(4)) return Q::Dominant7Sus4;
  if (has(10)) return Q::Dominant7;
  // Reached by chords with neither a minor third nor a seventh, such as "add11" with 0, 4, 7, 17.
  return Q::Major;
}

}  // namespace

std::expected<ChordSymbol, HarmonyError> parse_chord_symbol(std::string_view text) {
  if (auto quick = quick_parse(text)) return std::move(*quick);
  auto general = parse_general_chord_symbol(text);
  if (!general) return std::unexpected(std::move(general.error()));
  ChordSymbol chord;
  // The quality may be an approximation, but the intervals copied below stay the full set from the
  // dictionary.
  chord.quality = quality_of_intervals(general->intervals);
  chord.name = std::move(general->name);
  chord.intervals.assign(general->intervals.begin(), general->intervals.end());
  chord.root = general->root;
  chord.bass = general->bass;
  return chord;
}

// Parses the chord and then splits the text a second time, because the parsed name holds the
// normalised suffix. For "A-7" the chord is named "Am7" while the suffix returned is "-7". Music
// signs in the suffix come back as '#' and 'b'.
std::expected<ChordWithTypedSuffix, HarmonyError> parse_chord_keeping_suffix(
    std::string_view text) {
  const std::string replaced = replace_music_signs(text);
  auto chord = parse_chord_symbol(replaced);
  if (!chord) return std::unexpected(std::move(chord.error()));
  std::string_view head = replaced;
  // The slash is cut off just when the parser found a bass. Without this test "C6/9" would lose
  // its "/9"; with a bass, the last slash is the right one, as in "C6/9/E".
  if (chord->bass != kNoPitchClass) {
    if (const std::size_t slash = head.rfind('/'); slash != std::string_view::npos) {
      head = head.substr(0, slash);
    }
  }
  const auto split = split_chord_root(head);
  if (!split) return std::unexpected(split.error());
  // The suffix is copied into its own string because replaced is destroyed on return.
  return ChordWithTypedSuffix{std::move(*chord), std::string(split->rest)};
}

std::expected<std::string, HarmonyError> respell_chord_name(std::string_view text,
                                                            std::int8_t semitones,
                                                            const SpellingKey& key,
                                                            bool keep_on_octaves) {
  auto parsed = parse_chord_keeping_suffix(text);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  // Comes after parsing, so text that is no chord is an error even for shifts of 0, 12 or -12. For
  // a valid chord the original text is returned untouched, signs and spacing included.
  if (keep_on_octaves && semitones % 12 == 0) return std::string(text);
  const ChordSymbol& chord = parsed->chord;
  const PitchClass root = transpose_pitch_class(chord.root, semitones);
  const std::string root_text = spell_chord_root_in_key(key, root, chord.quality);
  std::string result = root_text + parsed->suffix;
  if (chord.bass != kNoPitchClass) {
    const PitchClass bass = transpose_pitch_class(chord.bass, semitones);
    result += '/';
    // A bass equal to the root reuses the root's text, since the two spelling functions could
    // otherwise give one pitch two names in the same chord.
    result += bass == root ? root_text : spell_in_key(key, bass);
  }
  return result;
}

std::expected<std::string, HarmonyError> respell_chord_in_key(std::string_view text,
                                                              const SpellingKey& key) {
  // With false, the zero shift does not return early and the names are still spelled for the key.
  return respell_chord_name(text, 0, key, false);
}

std::expected<std::string, HarmonyError> transpose_chord_name(std::string_view text,
                                                              std::int8_t semitones,
                                                              const SpellingKey& key) {
  // With true, a shift by whole octaves keeps the typed spelling even if the key would prefer
  // another.
  return respell_chord_name(text, semitones, key, true);
}

}  // namespace harmony
