// Chord and key labels of the session's harmony records.

#include <algorithm>
#include <array>
#include <string>

#include "base/saturate.h"
#include "harmony/chord_symbol.h"
#include "harmony/degree_label.h"
#include "harmony/german_names.h"
#include "harmony/note_name.h"
#include "harmony/note_text.h"
#include "harmony/pitch_class.h"
#include "tamblin/harmony_notation.h"
#include "text_util.h"

namespace tamblin {
namespace {

// Both signs are three bytes long, which chord_parts relies on when it cuts them off by a fixed
// length.
constexpr std::string_view kSharpSignUtf8 = "\xE2\x99\xAF";
constexpr std::string_view kFlatSignUtf8 = "\xE2\x99\xAD";

// The remainder keeps the sign of v in C++, hence the second step: -3 becomes 9. The wide argument
// lets callers add a shift without overflowing int.
int euclid12(long long v) {
  return static_cast<int>(((v % 12) + 12) % 12);
}

bool mentions_unknown(std::string_view text) {
  return ascii_lower(text).find("unknown") != std::string::npos;
}

// "unknown" counts anywhere in the name, while the short forms must be the whole trimmed text,
// since a chord name may well contain an n.
bool is_no_chord_name(std::string_view name) {
  const std::string l = ascii_lower(harmony::trim_white_space(name));
  return l.find("unknown") != std::string::npos || l == "n" || l == "nc" || l == "n.c.";
}

bool is_minor_mode(std::string_view mode) {
  return ascii_iequals(mode, "minor");
}

// fit(degree, class, mode) of the key estimate.
float key_fit(std::string_view degree, std::string_view cls, bool minor_mode) {
  if (!degree.empty() && (degree.front() == '#' || degree.front() == 'b')) return 0.2f;
  const bool minor_class = !cls.empty() && cls.front() == 'm';
  if (!minor_mode) {
    if ((degree == "1" || degree == "4" || degree == "5") && !minor_class) return 4.0f;
    if ((degree == "2" || degree == "3" || degree == "6") && minor_class) return 3.5f;
    if (degree == "7" && cls.find("dim") != std::string_view::npos) return 3.5f;
    return 2.0f;
  }
  if ((degree == "1" || degree == "4") && minor_class) return 4.0f;
  if ((degree == "3" || degree == "6" || degree == "7") && !minor_class) return 3.5f;
  if (degree == "5" && !minor_class) return 3.0f;
  return 2.0f;
}

// The larger of x and a floor, with NaN taking the floor.
float at_least(float x, float floor) {
  return x > floor ? x : floor;
}

}  // namespace

harmony::NoteNaming note_naming(base::Language language) noexcept {
  return language == base::Language::German ? harmony::NoteNaming::German
                                            : harmony::NoteNaming::English;
}

// The guide, its cache test and the key labels all round through here, so they switch semitone at
// the same shift.
int rounded_semitones(float pitch_shift) noexcept {
  return base::saturating_round<int>(pitch_shift);
}

// Names longer than one character must match the table exactly, including case, once music signs
// are replaced. Spellings of one pitch share a class: "B#" is 0, "Cb" is 11. Text with anything
// after the note name gives no result.
std::optional<std::uint8_t> note_pitch_class(std::string_view text) {
  const std::string t = harmony::replace_music_signs(harmony::trim_white_space(text));
  if (t.size() == 1) return harmony::natural_pitch_class(t[0]);
  struct Name {
    std::string_view text;
    std::uint8_t pitch;
  };
  static constexpr Name kTwo[] = {{"B#", 0},  {"C#", 1},  {"Cs", 1},  {"Db", 1}, {"D#", 3},
                                  {"Ds", 3},  {"Eb", 3},  {"Fb", 4},  {"E#", 5}, {"F#", 6},
                                  {"Fs", 6},  {"Gb", 6},  {"G#", 8},  {"Gs", 8}, {"Ab", 8},
                                  {"A#", 10}, {"As", 10}, {"Bb", 10}, {"Cb", 11}};
  for (const Name& n : kTwo) {
    if (n.text == t) return n.pitch;
  }
  return std::nullopt;
}

// Gives one spelling per pitch class, so "Bb" and "A#" come out alike. chord_absolute_label
// depends on this when it compares root and bass as strings.
std::optional<std::string> canonical_note_name(std::string_view text) {
  const auto p = note_pitch_class(text);
  if (!p) return std::nullopt;
  return std::string(harmony::sharp_note_name(*p));
}

std::string transpose_note_name(std::string_view text, int semitones) {
  const auto p = note_pitch_class(text);
  if (!p) return std::string(text);
  // "Bb" up 3 is 10 + 3 = 13, which wraps to class 1.
  return std::string(harmony::sharp_note_name(
      static_cast<harmony::PitchClass>(euclid12(static_cast<long long>(*p) + semitones))));
}

std::string clean_quality(std::string_view quality) {
  const std::string_view t = harmony::trim_white_space(quality);
  if (t.empty() || mentions_unknown(t)) return {};
  return std::string(t);
}

// Prepares a quality for writing straight after a degree digit. Minor is tested first, and
// spellings beginning with "min" or "-" shrink to "m".
std::string quality_class(std::string_view q) {
  const std::string l = ascii_lower(q);
  if (l == "m" || l.starts_with("min") || l.starts_with("-")) return "m";
  if (l.find("dim") != std::string::npos) return "dim";
  if (l.find("aug") != std::string::npos) return "aug";
  if (l.find("maj") != std::string::npos || l.find("sus") != std::string::npos) {
    return std::string(q);
  }
  // Without brackets, quality "7" on degree 5 would read as "57"; this gives "5(7)".
  if (!q.empty() && q.front() >= '0' && q.front() <= '9') return "(" + std::string(q) + ")";
  return std::string(q);
}

// One no-chord field is enough, even if the root field names a note.
bool ChordTimelineEvent::is_no_chord() const {
  if (quality && mentions_unknown(*quality)) return true;
  if (is_no_chord_name(chordName)) return true;
  return sourceChordName && is_no_chord_name(*sourceChordName);
}

// A readable root field takes precedence; otherwise the label text is parsed, the source name
// ahead of chordName. For "F#m7/C#" the text route gives root "F#", quality "m7" and bass "C#".
std::optional<ChordParts> ChordTimelineEvent::chord_parts() const {
  if (root) {
    if (auto r = canonical_note_name(*root)) {
      ChordParts parts{std::move(*r), clean_quality(quality.value_or("")), std::nullopt};
      if (bass) parts.bass = canonical_note_name(*bass);
      return parts;
    }
  }
  const std::string_view label = harmony::trim_white_space(
      sourceChordName ? std::string_view(*sourceChordName) : std::string_view(chordName));
  const std::size_t slash = label.find('/');
  const std::string_view chord = label.substr(0, slash);
  if (chord.empty()) return std::nullopt;
  char first = chord.front();
  if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
  if (first < 'A' || first > 'G') return std::nullopt;
  std::string root_text(1, first);
  std::string_view rest = chord.substr(1);
  // A "b" right after the letter is read as a flat, not as part of the quality: "bb7" gives root
  // "Bb" and quality "7".
  if (!rest.empty() && (rest.front() == '#' || rest.front() == 'b')) {
    root_text += rest.front();
    rest.remove_prefix(1);
  } else if (rest.starts_with(kSharpSignUtf8) || rest.starts_with(kFlatSignUtf8)) {
    root_text += rest.substr(0, 3);
    rest.remove_prefix(3);
  }
  auto r = canonical_note_name(root_text);
  if (!r) return std::nullopt;
  ChordParts parts{std::move(*r), clean_quality(rest), std::nullopt};
  // A bass that cannot be read is dropped and the chord is kept.
  if (slash != std::string_view::npos) parts.bass = canonical_note_name(label.substr(slash + 1));
  return parts;
}

// With a key, roots are spelled to suit it; without one, or when respelling fails, transposition
// gives sharp names. An event without readable parts gives an empty label, which build_guide
// skips.
std::string chord_absolute_label(const ChordTimelineEvent& event, int semitones,
                                 const std::optional<harmony::SpellingKey>& key) {
  const auto parts = event.chord_parts();
  if (!parts) return {};
  const int n = euclid12(semitones);
  if (key) {
    std::string label = parts->root + parts->quality;
    if (parts->bass && *parts->bass != parts->root) label += "/" + *parts->bass;
    // One road for every shift, 0 included: a key change moves the root and bass and
    // spells them in the moved key, and keeps the quality as it is.
    auto spelled = harmony::respell_chord_name(label, static_cast<std::int8_t>(n), *key, false);
    if (spelled) return std::move(*spelled);
  }
  const std::string root = transpose_note_name(parts->root, n);
  std::string label = root + parts->quality;
  if (parts->bass) {
    const std::string bass = transpose_note_name(*parts->bass, n);
    if (bass != root) label += "/" + bass;
  }
  return label;
}

std::string chord_degree_label(const ChordTimelineEvent& event,
                               const std::optional<KeySignature>& key) {
  // The event's own degree wins, even without a key, provided it starts with an accidental or a
  // digit from 1 to 7. Other text falls through to the calculation below.
  if (event.degree) {
    const std::string_view d = harmony::trim_white_space(*event.degree);
    if (!d.empty() && !mentions_unknown(d) &&
        (d.front() == '#' || d.front() == 'b' || (d.front() >= '1' && d.front() <= '7'))) {
      return std::string(d);
    }
  }
  if (!key) return {};
  const auto tonic = note_pitch_class(harmony::trim_white_space(key->tonic));
  if (!tonic) return {};
  const auto parts = event.chord_parts();
  if (!parts) return {};
  const bool minor = is_minor_mode(key->mode);
  const auto root = note_pitch_class(parts->root);
  if (!root) return {};
  // Degrees come from semitone distances to the tonic. For G7/B in C major, the root lies 7 above
  // and the bass 11, giving "5(7)/7".
  const std::string_view degree = harmony::degree_name(*root - *tonic, minor);
  std::string label = std::string(degree) + quality_class(parts->quality);
  if (parts->bass) {
    if (const auto bass = note_pitch_class(*parts->bass)) {
      const std::string_view bass_degree = harmony::degree_name(*bass - *tonic, minor);
      if (bass_degree != degree) label += "/" + std::string(bass_degree);
    }
  }
  return label;
}

// Modes other than major and minor give no spelling, so key_label turns out empty and chord labels
// fall back to sharps.
std::optional<harmony::SpellingKey> key_spelling(const KeySignature& key, int semitones) {
  const bool minor = ascii_iequals(key.mode, "minor");
  if (!minor && !ascii_iequals(key.mode, "major")) return std::nullopt;
  const std::string_view tonic_text = harmony::trim_white_space(key.tonic);
  const auto tonic = note_pitch_class(tonic_text);
  if (!tonic) return std::nullopt;
  const std::string name = std::string(tonic_text) + (minor ? "m" : "");
  // The tonic is parsed as written first, because its pitch class alone can no longer tell Db from
  // C#. The class serves when the name does not parse.
  auto parsed = harmony::parse_key_name(name);
  const harmony::SpellingKey base = parsed ? *parsed : harmony::SpellingKey::create(*tonic, minor);
  // The shift is reduced to 0..11 before narrowing, so -1 becomes 11 and large shifts fit in eight
  // bits.
  return base.transposed(static_cast<std::int8_t>(euclid12(semitones)));
}

std::string key_label(const std::optional<KeySignature>& key, float pitch_shift) {
  return key_label(key, pitch_shift, "{tonic} Maj", "{tonic} min");
}

std::string key_label(const std::optional<KeySignature>& key, float pitch_shift,
                      std::string_view major_pattern, std::string_view minor_pattern,
                      harmony::NoteNaming naming) {
  if (!key) return {};
  const auto k = key_spelling(*key, rounded_semitones(pitch_shift));
  if (!k) return {};
  std::string out(k->minor ? minor_pattern : major_pattern);
  constexpr std::string_view kTonic = "{tonic}";
  // A pattern without the placeholder is returned unchanged, and a repeated placeholder is
  // replaced just once.
  if (const auto at = out.find(kTonic); at != std::string::npos) {
    const std::string tonic = harmony::spell_in_key(*k, k->tonic);
    out.replace(at, kTonic.size(),
                naming == harmony::NoteNaming::German ? harmony::german_key_tonic(tonic) : tonic);
  }
  return out;
}

std::optional<std::string> key_scale_notes(const KeySignature& key, float pitch_shift) {
  const auto k = key_spelling(key, rounded_semitones(pitch_shift));
  if (!k) return std::nullopt;
  std::string out;
  for (std::uint8_t step : harmony::mode_scale_steps(k->minor ? 1 : 0)) {
    if (!out.empty()) out += "  ";
    // Wraps past the octave: tonic 9 with step 4 gives class 1.
    out += harmony::spell_in_key(*k, static_cast<harmony::PitchClass>((k->tonic + step) % 12));
  }
  return out;
}

// Scores 24 candidates, major keys at 0..11 and minor keys at 12..23, by how well each weighted
// chord fits them.
std::optional<KeySignature> estimate_key_from_chords(std::span<const ChordTimelineEvent> events) {
  std::array<float, 24> scores{};
  for (const ChordTimelineEvent& e : events) {
    const auto parts = e.chord_parts();
    if (!parts) continue;
    const auto root = note_pitch_class(parts->root);
    if (!root) continue;
    const float start = e.timestamp;
    const float end = e.endTimestamp ? *e.endTimestamp : start + 0.5f;
    // Longer and surer chords count more, with floors so that short or doubtful ones still have a
    // say. A plain chord of 2 s without a confidence weighs 2 * 0.7 = 1.4 and adds 5.6 to the
    // major key on its root.
    const float weight =
        at_least(end - start, 0.25f) * (e.confidence ? at_least(*e.confidence, 0.2f) : 0.7f);
    const std::string cls = quality_class(parts->quality);
    for (int i = 0; i < 12; ++i) {
      // Distance of the chord root above the candidate tonic: root 7 against tonic 9 is -2, which
      // wraps to 10.
      const int d = euclid12(*root - i);
      scores[i] += weight * key_fit(harmony::degree_name(d, false), cls, false);
      scores[12 + i] += weight * key_fit(harmony::degree_name(d, true), cls, true);
    }
  }
  std::size_t best = 0;
  for (std::size_t i = 1; i < scores.size(); ++i) {
    // On equal scores the later index wins, so a minor key beats a major one with the same total.
    if (scores[i] >= scores[best]) best = i;
  }
  // All scores remain zero when no chord had readable parts; then no key is reported.
  if (!(scores[best] > 0.0f)) return std::nullopt;
  return KeySignature{
      std::string(harmony::sharp_note_name(static_cast<harmony::PitchClass>(best % 12))),
      best < 12 ? "major" : "minor", 0.0f};
}

// Bit p stands for pitch class p: a C major triad sets bits 0, 4 and 7, which is 145. An
// unreadable label gives 0.
std::uint16_t chord_pitch_class_mask(std::string_view label) {
  const auto chord = harmony::parse_chord_symbol(label);
  if (!chord) return 0;
  std::uint16_t mask = 0;
  for (std::int8_t interval : chord->intervals) {
    mask = static_cast<std::uint16_t>(
        mask | (1u << harmony::transpose_pitch_class(chord->root, interval)));
  }
  // A bass value of 12 or more names no pitch class and adds no bit. A slash bass foreign to the
  // chord does add one, so the mask tells such chords apart.
  if (chord->bass < 12) mask = static_cast<std::uint16_t>(mask | (1u << chord->bass));
  return mask;
}

}  // namespace tamblin
