/*
 * Parses key names and spells pitch classes so that letters follow the key. The letter of the
 * key's name is the starting point, the interval above the tonic says how many letters to climb,
 * and the remaining difference becomes a sharp or a flat. Diminished chord roots get a special
 * case first, then fall back to the ordinary spelling.
 */
#include "harmony/spelling_key.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "base/invariant.h"
#include "harmony/note_name.h"
#include "harmony/note_text.h"
#include "harmony/scale_mask.h"

namespace harmony {

namespace {

constexpr std::string_view kLetters = "CDEFGAB";
constexpr std::array<int, 7> kNatural = {0, 2, 4, 5, 7, 9, 11};
// Letters to climb from the tonic for each interval in semitones: 6 climbs three letters, a raised
// fourth, while 8 climbs five, a lowered sixth.
constexpr std::array<int, 12> kLetterStep = {0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6};

constexpr std::array<std::string_view, 12> kMajorTonic = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                          "Gb", "G",  "Ab", "A",  "Bb", "B"};
constexpr std::array<std::string_view, 12> kMinorTonic = {"C",  "C#", "D",  "Eb", "E",  "F",
                                                          "F#", "G",  "G#", "A",  "Bb", "B"};
// Spellings kept when parsing, including keys such as Cb that the tonic table would rename to B.
constexpr std::array<std::string_view, 15> kMajorAccepted = {
    "Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#", "C#"};
constexpr std::array<std::string_view, 15> kMinorAccepted = {
    "Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B", "F#", "C#", "G#", "D#", "A#"};
constexpr std::array<std::string_view, 12> kFlatNames = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                         "Gb", "G",  "Ab", "A",  "Bb", "B"};
constexpr std::array<std::string_view, 12> kSharpNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                          "F#", "G",  "G#", "A",  "A#", "B"};

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

int letter_index(std::string_view name) {
  const std::size_t i = name.empty() ? std::string_view::npos : kLetters.find(name.front());
  if (i == std::string_view::npos) {
    // Keys are only made from the tables above, whose names all start with a letter.
    base::fail_invariant("spelling key name does not start with a note letter");
  }
  return static_cast<int>(i);
}

// The difference is modulo 12, so 11 means one semitone below the natural letter. Callers pass 0,
// 1 or 11.
std::string with_accidental(int letter, int difference) {
  std::string out(1, kLetters[static_cast<std::size_t>(letter)]);
  if (difference == 1) out.push_back('#');
  if (difference == 11) out.push_back('b');
  return out;
}

// F major and the minor keys on C, D, F and G have flats in their signature but none in their
// name, so they are listed by tonic.
bool leans_flat(const SpellingKey& key) {
  if (key.name.find('b') != std::string_view::npos) return true;
  if (!key.minor) return key.tonic == 5;
  return key.tonic == 0 || key.tonic == 2 || key.tonic == 5 || key.tonic == 7;
}

bool in_scale(std::uint16_t mask, int interval) {
  return (mask >> interval) & 1u;
}

}  // namespace

SpellingKey SpellingKey::create(PitchClass tonic, bool minor) noexcept {
  const PitchClass t = static_cast<PitchClass>(tonic % 12);
  return {minor ? kMinorTonic[t] : kMajorTonic[t], t, minor};
}

SpellingKey SpellingKey::transposed(std::int8_t semitones) const noexcept {
  // Whole octaves keep the spelling: Cb moved by 12 stays Cb, where create() would give B.
  if (semitones % 12 == 0) return *this;
  return create(transpose_pitch_class(tonic, semitones), minor);
}

std::expected<SpellingKey, HarmonyError> parse_key_name(std::string_view text) {
  const std::string replaced = replace_music_signs(trim_white_space(text));
  std::string_view rest = replaced;
  bool minor = false;
  if (auto stripped = strip_suffix_char(rest, U'-')) {
    rest = *stripped;
    minor = true;
  } else if (auto stripped_m = strip_suffix_char(rest, U'm')) {
    rest = *stripped_m;
    minor = true;
  }
  const auto& accepted = minor ? kMinorAccepted : kMajorAccepted;
  for (std::string_view spelling : accepted) {
    if (ascii_iequals(rest, spelling)) {
      const auto tonic = parse_note_name(spelling);
      // The name views the static table, not the local text, which is gone after the return.
      return SpellingKey{spelling, *tonic, minor};
    }
  }
  // Other valid notes take the default spelling, so D# major becomes Eb.
  const auto tonic = parse_note_name(rest);
  if (!tonic) return std::unexpected(tonic.error());
  return SpellingKey::create(*tonic, minor);
}

// Pitch class 8 in Eb major is 5 above tonic 3, which climbs three letters from E to A; (8 - 9 +
// 12) % 12 = 11 then adds the flat, giving "Ab".
std::string spell_in_key(const SpellingKey& key, PitchClass p) {
  const int pc = p % 12;
  const int i = letter_index(key.name);
  const int interval = (pc - key.tonic % 12 + 12) % 12;
  const int letter = (i + kLetterStep[static_cast<std::size_t>(interval)]) % 7;
  const int d = (pc - kNatural[static_cast<std::size_t>(letter)] + 12) % 12;
  if (d == 0 || d == 1 || d == 11) return with_accidental(letter, d);
  // The letter would need a double accidental here, so a plain name is used: 9 in Gb major is "A"
  // rather than B double flat.
  return std::string(leans_flat(key) ? kFlatNames[static_cast<std::size_t>(pc)]
                                     : kSharpNames[static_cast<std::size_t>(pc)]);
}

std::string spell_chord_root_in_key(const SpellingKey& key, PitchClass p, SymbolQuality quality) {
  if (quality == SymbolQuality::Diminished7 || quality == SymbolQuality::Diminished) {
    const int pc = p % 12;
    const std::uint16_t mask =
        scale_mask(key.minor ? ScaleKind::NaturalMinor : ScaleKind::Major, 0);
    const int interval = (pc - key.tonic % 12 + 12) % 12;
    // A root outside the scale with a scale note one semitone above is spelled from the letter
    // below that note, as a leading tone: C#dim7 in C major, not Db, because D lies above.
    if (!in_scale(mask, interval) && in_scale(mask, (interval + 1) % 12)) {
      const std::string above = spell_in_key(key, static_cast<PitchClass>((pc + 1) % 12));
      const int k = letter_index(above);
      const int previous = (k + 6) % 7;
      const int m = (pc - kNatural[static_cast<std::size_t>(previous)] + 12) % 12;
      if (m == 0 || m == 1 || m == 11) return with_accidental(previous, m);
    }
  }
  return spell_in_key(key, p);
}

std::array<std::uint8_t, 7> mode_scale_steps(std::uint8_t mode) noexcept {
  ScaleKind kind = ScaleKind::Major;
  if (mode == 1) kind = ScaleKind::NaturalMinor;
  if (mode == 2) kind = ScaleKind::Dorian;
  if (mode == 3) kind = ScaleKind::Mixolydian;
  const std::uint16_t mask = scale_mask(kind, 0);
  std::array<std::uint8_t, 7> steps{};
  std::size_t n = 0;
  for (std::uint8_t bit = 0; bit < 12 && n < steps.size(); ++bit) {
    // Bit n of the mask stands for n semitones above the root, so ascending bits give ascending
    // steps.
    if ((mask >> bit) & 1u) steps[n++] = bit;
  }
  return steps;
}

}  // namespace harmony
