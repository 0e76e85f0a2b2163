/*
 * Holds the table of chord qualities by suffix and parses chord text against it. Parsing cleans
 * the text, splits off the root, takes a bass from behind the last slash, maps the remaining
 * suffix to its dictionary form and looks up the row. The row supplies the intervals, and the
 * chord's name is rebuilt from the dictionary form rather than from what was typed. Suffix
 * matching is exact and case-sensitive throughout, since "M7" and "m7" are different chords.
 */
#include "harmony/chord_dictionary.h"

#include <array>
#include <initializer_list>

#include "harmony/note_name.h"
#include "harmony/note_text.h"

namespace harmony {

namespace {

// One chord quality. The arrays have a fixed size so the table can be a compile-time constant, and
// just the first count and essential_count elements carry data; the rest are zero, which would
// otherwise read as the root.
struct Entry {
  std::string_view suffix;
  // Semitones above the root. Extensions keep their octave, so the ninth in "9" is 14 while the
  // second in "sus2" is 2.
  std::array<std::uint8_t, 7> intervals;
  std::uint8_t count;
  std::array<std::uint8_t, 5> essential;
  std::uint8_t essential_count;
  ChordCategory category;
};

// `essential` empty: the essential tones are all the chord tones.
constexpr Entry entry(std::string_view suffix, std::initializer_list<std::uint8_t> intervals,
                      std::initializer_list<std::uint8_t> essential, std::uint8_t category) {
  Entry e{suffix, {}, static_cast<std::uint8_t>(intervals.size()),
          {},     0,  static_cast<ChordCategory>(category)};
  std::size_t i = 0;
  // More than seven intervals, or more than five essential tones, would index past the array. In
  // the constexpr table that fails to compile.
  for (std::uint8_t v : intervals) e.intervals[i++] = v;
  // Row "m" passes no essential tones and so keeps 0, 3, 7. Row "7" passes 0, 4, 10 and thereby
  // leaves out the fifth. A row with more than five tones must therefore list its essential ones.
  const auto& kept = essential.size() == 0 ? intervals : essential;
  e.essential_count = static_cast<std::uint8_t>(kept.size());
  i = 0;
  for (std::uint8_t v : kept) e.essential[i++] = v;
  return e;
}

// The position of a row is its identity: lookups return it and parsed chords store it, so
// inserting or reordering rows changes the numbers callers see. Suffixes should be unique because
// the search stops at the first match. If kChordDictionaryRows exceeds the number of entries, the
// remaining rows are silently filled with empty ones.
constexpr std::array<Entry, kChordDictionaryRows> kDictionary = {
    entry("", {0, 4, 7}, {}, 0),
    entry("m", {0, 3, 7}, {}, 0),
    entry("5", {0, 7}, {}, 0),
    entry("dim", {0, 3, 6}, {}, 0),
    entry("aug", {0, 4, 8}, {}, 0),
    entry("6", {0, 4, 7, 9}, {0, 4, 9}, 2),
    entry("m6", {0, 3, 7, 9}, {0, 3, 9}, 2),
    entry("6/9", {0, 4, 7, 9, 14}, {0, 4, 9, 14}, 2),
    entry("m6/9", {0, 3, 7, 9, 14}, {0, 3, 9, 14}, 2),
    entry("add9", {0, 4, 7, 14}, {}, 2),
    entry("madd9", {0, 3, 7, 14}, {}, 2),
    entry("add11", {0, 4, 7, 17}, {}, 2),
    entry("madd11", {0, 3, 7, 17}, {}, 2),
    entry("add#11", {0, 4, 7, 18}, {}, 4),
    entry("addb9", {0, 4, 7, 13}, {}, 4),
    entry("7", {0, 4, 7, 10}, {0, 4, 10}, 1),
    entry("maj7", {0, 4, 7, 11}, {0, 4, 11}, 1),
    entry("m7", {0, 3, 7, 10}, {0, 3, 10}, 1),
    entry("mMaj7", {0, 3, 7, 11}, {0, 3, 11}, 1),
    entry("m7b5", {0, 3, 6, 10}, {}, 1),
    entry("dim7", {0, 3, 6, 9}, {}, 1),
    entry("9", {0, 4, 7, 10, 14}, {0, 4, 10, 14}, 2),
    entry("maj9", {0, 4, 7, 11, 14}, {0, 4, 11, 14}, 2),
    entry("m9", {0, 3, 7, 10, 14}, {0, 3, 10, 14}, 2),
    entry("mMaj9", {0, 3, 7, 11, 14}, {0, 3, 11, 14}, 2),
    entry("11", {0, 4, 7, 10, 14, 17}, {0, 4, 10, 17}, 2),
    entry("m11", {0, 3, 7, 10, 14, 17}, {0, 3, 10, 17}, 2),
    entry("maj11", {0, 4, 7, 11, 14, 17}, {0, 4, 11, 17}, 2),
    entry("13", {0, 4, 7, 10, 14, 17, 21}, {0, 4, 10, 21}, 2),
    entry("maj13", {0, 4, 7, 11, 14, 21}, {0, 4, 11, 21}, 2),
    entry("m13", {0, 3, 7, 10, 14, 17, 21}, {0, 3, 10, 21}, 2),
    entry("mMaj13", {0, 3, 7, 11, 14, 21}, {0, 3, 11, 21}, 2),
    entry("sus2", {0, 2, 7}, {}, 3),
    entry("sus4", {0, 5, 7}, {}, 3),
    entry("7sus2", {0, 2, 7, 10}, {0, 2, 10}, 3),
    entry("7sus4", {0, 5, 7, 10}, {0, 5, 10}, 3),
    entry("9sus4", {0, 5, 7, 10, 14}, {0, 5, 10, 14}, 3),
    entry("13sus4", {0, 5, 7, 10, 14, 21}, {0, 5, 10, 21}, 3),
    entry("sus2add6", {0, 2, 7, 9}, {}, 3),
    entry("7b5", {0, 4, 6, 10}, {}, 4),
    entry("7#5", {0, 4, 8, 10}, {}, 4),
    entry("7b9", {0, 4, 7, 10, 13}, {0, 4, 10, 13}, 4),
    entry("7#9", {0, 4, 7, 10, 15}, {0, 4, 10, 15}, 4),
    entry("7#11", {0, 4, 7, 10, 18}, {0, 4, 10, 18}, 4),
    entry("7b13", {0, 4, 7, 10, 20}, {0, 4, 10, 20}, 4),
    entry("7add11", {0, 4, 7, 10, 17}, {0, 4, 10, 17}, 4),
    entry("7b9#11", {0, 4, 7, 10, 13, 18}, {0, 4, 10, 13, 18}, 4),
    entry("7b9b13", {0, 4, 7, 10, 13, 20}, {0, 4, 10, 13, 20}, 4),
    entry("7#9b13", {0, 4, 7, 10, 15, 20}, {0, 4, 10, 15, 20}, 4),
    entry("7b9sus4", {0, 5, 7, 10, 13}, {0, 5, 10, 13}, 3),
    entry("9#5", {0, 4, 8, 10, 14}, {}, 4),
    entry("9b5", {0, 4, 6, 10, 14}, {}, 4),
    entry("9#11", {0, 4, 7, 10, 14, 18}, {0, 4, 10, 14, 18}, 4),
    entry("13b9", {0, 4, 7, 10, 13, 21}, {0, 4, 10, 13, 21}, 4),
    entry("13#9", {0, 4, 7, 10, 15, 21}, {0, 4, 10, 15, 21}, 4),
    entry("13#11", {0, 4, 7, 10, 14, 18, 21}, {0, 4, 10, 18, 21}, 4),
    entry("maj7#5", {0, 4, 8, 11}, {}, 4),
    entry("maj7b5", {0, 4, 6, 11}, {}, 4),
    entry("maj7#11", {0, 4, 7, 11, 18}, {0, 4, 11, 18}, 4),
    entry("maj9#11", {0, 4, 7, 11, 14, 18}, {0, 4, 11, 14, 18}, 4),
    entry("maj13#11", {0, 4, 7, 11, 14, 18, 21}, {0, 4, 11, 18, 21}, 4),
    entry("m7add11", {0, 3, 7, 10, 17}, {0, 3, 10, 17}, 2),
    entry("m7b9", {0, 3, 7, 10, 13}, {0, 3, 10, 13}, 4),
    entry("m9b5", {0, 3, 6, 10, 14}, {}, 4),
    entry("m11b5", {0, 3, 6, 10, 14, 17}, {0, 3, 6, 10, 17}, 4),
    entry("mb6", {0, 3, 7, 8}, {0, 3, 8}, 4),
    entry("m#5", {0, 3, 8}, {}, 4),
    entry("m7b6", {0, 3, 7, 10, 20}, {0, 3, 10, 20}, 4),
    entry("m9b6", {0, 3, 7, 10, 14, 20}, {0, 3, 10, 14, 20}, 4),
    entry("mMaj11", {0, 3, 7, 11, 14, 17}, {0, 3, 11, 17}, 2),
    entry("7#9#5", {0, 4, 8, 10, 15}, {}, 4),
    entry("7#9b5", {0, 4, 6, 10, 15}, {}, 4),
    entry("7#9#11", {0, 4, 7, 10, 15, 18}, {0, 4, 10, 15, 18}, 4),
    entry("7b9b5", {0, 4, 6, 10, 13}, {}, 4),
    entry("7b9#5", {0, 4, 8, 10, 13}, {}, 4),
    entry("7b9#9", {0, 4, 7, 10, 13, 15}, {0, 4, 10, 13, 15}, 4),
    entry("7alt", {0, 4, 6, 8, 10, 13, 15}, {0, 4, 10, 13, 15}, 4),
    entry("7susadd3", {0, 4, 5, 7, 10}, {0, 4, 5, 10}, 3),
    entry("7b13sus4", {0, 5, 7, 10, 20}, {0, 5, 10, 20}, 3),
    entry("maj7#9", {0, 4, 7, 11, 15}, {0, 4, 11, 15}, 4),
    entry("7add13", {0, 4, 7, 10, 21}, {0, 4, 10, 21}, 2),
};

// Typed spelling -> dictionary suffix, matched on the whole suffix, case-sensitively.
constexpr std::array<std::pair<std::string_view, std::string_view>, 57> kAlternatives = {{
    {"-", "m"},
    {"M", ""},
    {"^", "maj7"},
    {"h", "m7b5"},
    {"2", "sus2"},
    {"o", "dim"},
    {"+", "aug"},
    {"M6", "6"},
    {"M7", "maj7"},
    {"^7", "maj7"},
    {"-7", "m7"},
    {"M9", "maj9"},
    {"^9", "maj9"},
    {"-6", "m6"},
    {"69", "6/9"},
    {"-9", "m9"},
    {"h7", "m7b5"},
    {"\u00F8", "m7b5"},
    {"h9", "m9b5"},
    {"o7", "dim7"},
    {"\u00B0", "dim"},
    {"maj", ""},
    {"min", "m"},
    {"\u03947", "maj7"},
    {"-^7", "mMaj7"},
    {"M13", "maj13"},
    {"^13", "maj13"},
    {"-69", "m6/9"},
    {"-^9", "mMaj9"},
    {"-11", "m11"},
    {"-b6", "mb6"},
    {"-#5", "m#5"},
    {"sus", "sus4"},
    {"\u00F87", "m7b5"},
    {"\u00B07", "dim7"},
    {"\u25B37", "maj7"},
    {"min7", "m7"},
    {"^7#5", "maj7#5"},
    {"-7b5", "m7b5"},
    {"7sus", "7sus4"},
    {"9sus", "9sus4"},
    {"major", ""},
    {"minor", "m"},
    {"mmaj7", "mMaj7"},
    {"min^7", "mMaj7"},
    {"^7#11", "maj7#11"},
    {"^9#11", "maj9#11"},
    {"min13", "m13"},
    {"13sus", "13sus4"},
    {"min^11", "mMaj11"},
    {"min^13", "mMaj13"},
    {"min7b6", "m7b6"},
    {"min9b6", "m9b6"},
    {"7b9sus", "7b9sus4"},
    {"majadd4", "add11"},
    {"minadd4", "madd11"},
    {"7b13sus", "7b13sus4"},
}};

// Aliases are resolved in one step and not followed further, so each right-hand side must itself
// be a dictionary suffix. "-7" becomes "m7", while "m7" is no alias and comes back as it is. The
// result views either the static table or the argument, so the argument must outlive it.
std::string_view dictionary_spelling(std::string_view suffix) {
  for (const auto& [typed, canonical] : kAlternatives)
    if (typed == suffix) return canonical;
  return suffix;
}

// Lets grouped alterations match the plain suffixes: "C7(b9, #11)" becomes "C7b9#11". Working byte
// by byte does not harm UTF-8, because multi-byte sequences contain no ASCII bytes.
std::string without_dropped_characters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '(' && c != ')' && c != ',' && c != ' ') out.push_back(c);
  }
  return out;
}

}  // namespace

// Expects the dictionary form. Aliases such as "min7" are not resolved here and give no row; the
// empty suffix finds the major triad in row 0.
std::optional<std::size_t> chord_dictionary_row(std::string_view suffix) noexcept {
  for (std::size_t row = 0; row < kDictionary.size(); ++row) {
    if (kDictionary[row].suffix == suffix) return row;
  }
  return std::nullopt;
}

std::optional<ChordQualityEntry> chord_dictionary_entry(std::size_t row) noexcept {
  if (row >= kDictionary.size()) return std::nullopt;
  const Entry& e = kDictionary[row];
  // The spans point into the static table, so they stay valid after the entry is gone. Their
  // lengths come from the stored counts, which hides the zero padding.
  return ChordQualityEntry{e.suffix, std::span<const std::uint8_t>(e.intervals.data(), e.count),
                           std::span<const std::uint8_t>(e.essential.data(), e.essential_count),
                           e.category};
}

std::optional<std::span<const std::uint8_t>> chord_dictionary_intervals(
    std::string_view suffix) noexcept {
  const auto row = chord_dictionary_row(suffix);
  if (!row) return std::nullopt;
  // The row was just found, so the entry exists. The span outlives the temporary entry because its
  // data is in kDictionary.
  return chord_dictionary_entry(*row)->tones;
}

// Fails with the error of the root split or root name, or with an unsupported quality when no row
// matches. A slash part that is not a note name is no error in itself; it stays in the suffix and
// has to match there.
std::expected<GeneralChordSymbol, HarmonyError> parse_general_chord_symbol(std::string_view text) {
  // Kept in a named string because the pieces taken from it below may be views into it. Signs are
  // replaced before the suffix is matched, since the dictionary spells alterations with '#' and
  // 'b'.
  const std::string cleaned =
      without_dropped_characters(replace_music_signs(trim_white_space(text)));
  const auto split = split_chord_root(cleaned);
  if (!split) return std::unexpected(split.error());
  const auto root = parse_note_name(split->root);
  if (!root) return std::unexpected(root.error());

  std::string_view suffix = split->rest;
  PitchClass bass = kNoPitchClass;
  // The last slash is used because suffixes can contain one. "C6/9/E" splits into suffix "6/9" and
  // bass E, while in "C6/9" the text after the slash is no note name and the suffix stays whole.
  if (const std::size_t slash = suffix.rfind('/'); slash != std::string_view::npos) {
    if (const auto b = parse_note_name(suffix.substr(slash + 1))) {
      bass = *b;
      suffix = suffix.substr(0, slash);
    }
  }
  const std::string_view canonical = dictionary_spelling(suffix);
  const auto row = chord_dictionary_row(canonical);
  // The message carries the suffix as typed, after cleaning and without the bass.
  if (!row) return std::unexpected(HarmonyError::unsupported_chord_quality(std::string(suffix)));
  const std::span<const std::uint8_t> intervals = chord_dictionary_entry(*row)->tones;

  GeneralChordSymbol chord;
  // Built from the dictionary form, so different spellings of a chord share one name: "A-7" and
  // "Amin7" both become "Am7". Root and bass are named with sharps whatever was typed.
  chord.name = std::string(sharp_note_name(*root)) + std::string(canonical);
  if (bass != kNoPitchClass) chord.name += "/" + std::string(sharp_note_name(bass));
  chord.intervals.assign(intervals.begin(), intervals.end());
  chord.root = *root;
  chord.bass = bass;
  // The cast keeps the row intact as long as the table has no more than 256 rows.
  chord.row = static_cast<std::uint8_t>(*row);
  return chord;
}

}  // namespace harmony
