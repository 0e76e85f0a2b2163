/*
 * Turns written chord text into pitch classes, estimates a key from timed chords and builds the
 * labelled items of the lane. parse_chord_text splits the text, using parse_note_name for the
 * pitch and spell_root for the spelling. analyze_harmony weighs the parsed chords by length and
 * confidence into 24 key scores, and build_chord_lane takes that key's tonic before it clips,
 * labels and joins the regions. Shifts and differences pass through mod12, so they may go negative
 * on the way. Nothing is kept between calls.
 */
#include "grumbolt/domain/harmony/chord_lane.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "base/ascii.h"
#include "base/saturate.h"
#include "harmony/degree_label.h"
#include "harmony/pitch_class.h"

namespace grumbolt {
namespace {

constexpr std::string_view kSharp = "\u266F";
constexpr std::string_view kFlat = "\u266D";

int mod12(std::int64_t v) noexcept {
  // The remainder keeps the sign of v: -1 stays -1, and adding 12 gives 11. The second % brings
  // values that were not negative back under 12. The 64-bit parameter lets callers add a saturated
  // 32-bit shift without overflow.
  return static_cast<int>(((v % 12) + 12) % 12);
}

// "C" ... "B", sharps only; the pitch class is taken mod 12.
std::string_view sharp_name(std::int64_t pitch_class) noexcept {
  return harmony::sharp_note_name(static_cast<harmony::PitchClass>(mod12(pitch_class)));
}

std::optional<int> letter_class(char c) noexcept {
  switch (base::ascii_lower(c)) {
    case 'c':
      return 0;
    case 'd':
      return 2;
    case 'e':
      return 4;
    case 'f':
      return 5;
    case 'g':
      return 7;
    case 'a':
      return 9;
    case 'b':
      return 11;
    default:
      return std::nullopt;
  }
}

std::optional<int> accidental(std::string_view rest) noexcept {
  struct Entry {
    std::string_view text;
    int shift;
  };
  static constexpr std::array<Entry, 10> kAccidentals = {{
      {"", 0},
      {"#", 1},
      {"b", -1},
      {"x", 2},
      {"##", 2},
      {"bb", -2},
      {"\u266F", 1},
      {"\u266D", -1},
      {"\u266F\u266F", 2},
      {"\u266D\u266D", -2},
  }};
  for (const Entry& e : kAccidentals) {
    // The whole rest must match, so "###" or "b5" gives nothing instead of a partly read
    // accidental.
    if (e.text == rest) return e.shift;
  }
  return std::nullopt;
}

// The length of the root text at the start of `text`: the letter and every directly
// following "#", "b", sharp sign or flat sign.
std::size_t root_length(std::string_view text) noexcept {
  // The caller has checked that the text starts with a letter, so counting begins after it. A "b"
  // there always belongs to the root: "Bb7" gives 2 and "Bbb" gives 3.
  std::size_t n = 1;
  while (n < text.size()) {
    const std::string_view rest = text.substr(n);
    if (rest.front() == '#' || rest.front() == 'b') {
      n += 1;
    } else if (rest.starts_with(kSharp) || rest.starts_with(kFlat)) {
      // Both signs take three bytes in UTF-8, so one size serves either.
      n += kSharp.size();
    } else {
      break;
    }
  }
  return n;
}

std::string spelling_or_sharp(std::string_view text, int pitch_class) {
  if (auto s = spell_root(text)) return std::move(*s);
  return std::string(sharp_name(pitch_class));
}

// Scores of the key (B = chord root above the tonic) for a chord, by key mode.
double major_key_weight(int b, bool minor_chord, bool diminished) noexcept {
  static constexpr std::array<double, 12> kMajorChord = {4.0, 0.2, 2.0, 0.2, 2.0, 4.0,
                                                         0.2, 4.0, 0.2, 2.0, 0.2, 2.0};
  static constexpr std::array<double, 12> kMinorChord = {2.0, 0.2, 3.5, 0.2, 3.5, 2.0,
                                                         0.2, 2.0, 0.2, 3.5, 0.2, 2.0};
  // The chord a semitone under the tonic is settled before the tables: in C major, B diminished
  // gets 3.5 and any other B chord 2.0.
  if (b == 11) return diminished ? 3.5 : 2.0;
  // b must lie in 0..11. In C major a G major chord has b = 7 and weighs 4.0, an A minor chord has
  // b = 9 and weighs 3.5.
  return minor_chord ? kMinorChord[b] : kMajorChord[b];
}

// The fifth degree counts in both forms, the major one more: in A minor, E major weighs 3.0 and E
// minor 2.0.
double minor_key_weight(int b, bool minor_chord) noexcept {
  static constexpr std::array<double, 12> kMajorChord = {2.0, 0.2, 2.0, 3.5, 0.2, 2.0,
                                                         0.2, 3.0, 3.5, 0.2, 3.5, 0.2};
  static constexpr std::array<double, 12> kMinorChord = {4.0, 0.2, 2.0, 2.0, 0.2, 4.0,
                                                         0.2, 2.0, 2.0, 0.2, 2.0, 0.2};
  return minor_chord ? kMinorChord[b] : kMajorChord[b];
}

std::int32_t semitone_shift(float transpose) noexcept {
  return base::saturating_round<std::int32_t>(transpose);
}

std::string degree_suffix(const std::string& quality) {
  const std::string q = base::ascii_lower(quality);
  // Only a bare "m", a "min" prefix or a dash is shortened here: "min9" becomes "m", while "m9"
  // falls through and is returned as written.
  const bool minor = (q == "m" || q.starts_with("min") || q.find('-') != std::string::npos) &&
                     !q.starts_with("maj");
  if (minor) return q == "m7" || q == "min7" ? "m7" : "m";
  if (q.find("dim") != std::string::npos) return "dim";
  if (q.find("aug") != std::string::npos) return "aug";
  if (q.empty()) return "";
  // The parentheses keep a figure such as "7" apart from the degree name it is appended to.
  if (q.front() >= '0' && q.front() <= '9') return "(" + quality + ")";
  return quality;
}

std::string_view degree_name(int interval) noexcept {
  return harmony::degree_name(interval, false);
}

}  // namespace

std::optional<std::uint8_t> parse_note_name(std::string_view text) {
  const std::string_view t = base::trim_ascii_space(text);
  if (t.empty()) return std::nullopt;
  const auto letter = letter_class(t.front());
  if (!letter) return std::nullopt;
  const auto shift = accidental(t.substr(1));
  if (!shift) return std::nullopt;
  // The sum can leave the octave on either side: "Cb" is 0 - 1 and wraps to 11, "B#" is 11 + 1 and
  // wraps to 0.
  return static_cast<std::uint8_t>(mod12(*letter + *shift));
}

std::optional<std::string> spell_root(std::string_view text) {
  std::string t(text);
  // A single Unicode sign is rewritten in ASCII because the list below holds only ASCII names. The
  // size check fits the flat too, as both signs are equally long.
  if (t.size() == 1 + kSharp.size() && letter_class(t.front())) {
    const std::string_view sign = std::string_view(t).substr(1);
    if (sign == kSharp) t = std::string(1, t.front()) + "#";
    if (sign == kFlat) t = std::string(1, t.front()) + "b";
  }
  static constexpr std::array<std::string_view, 17> kKept = {"C#", "Db", "D#", "Eb", "F#", "Gb",
                                                             "G#", "Ab", "A#", "Bb", "A",  "B",
                                                             "C",  "D",  "E",  "F",  "G"};
  // The match is case-sensitive and keeps common flats as written. Other readable names fall to
  // the sharp spelling, so "Cb" becomes "B".
  if (std::ranges::find(kKept, std::string_view(t)) != kKept.end()) return t;
  if (const auto pc = parse_note_name(t)) return std::string(sharp_name(*pc));
  return std::nullopt;
}

std::optional<ParsedChord> parse_chord_text(std::string_view text) {
  const std::string_view t = base::trim_ascii_space(text);
  if (t.empty() || t == "N" || t == "n" || base::ascii_iequals(t, "n.c.")) return std::nullopt;
  const std::size_t slash = t.find('/');
  const std::string_view chord = base::trim_ascii_space(t.substr(0, slash));
  if (chord.empty() || !letter_class(chord.front())) return std::nullopt;
  const std::size_t n = root_length(chord);
  const std::string_view root_text = chord.substr(0, n);
  const auto root = parse_note_name(root_text);
  if (!root) return std::nullopt;

  ParsedChord out;
  out.root = *root;
  out.root_spelling = spelling_or_sharp(root_text, *root);
  if (slash != std::string_view::npos) {
    const std::string_view bass_text = base::trim_ascii_space(t.substr(slash + 1));
    // A bass that does not read is dropped and the chord survives: "C6/9" gives root C, quality
    // "6" and no bass.
    if (const auto bass = parse_note_name(bass_text)) {
      out.bass = ParsedChord::Bass{*bass, spelling_or_sharp(bass_text, *bass)};
    }
  }
  // Leading colons are removed so that "C:min" and "Cm" both end with quality "m". A plain major
  // chord has an empty quality.
  std::string_view quality = base::trim_ascii_space(chord.substr(n));
  while (quality.starts_with(':')) quality.remove_prefix(1);
  if (base::ascii_iequals(quality, "maj") || base::ascii_iequals(quality, "major")) {
    out.quality = "";
  } else if (base::ascii_iequals(quality, "min") || base::ascii_iequals(quality, "minor")) {
    out.quality = "m";
  } else {
    out.quality = std::string(quality);
  }
  return out;
}

std::optional<KeySignature> analyze_harmony(std::span<const ChordRegion> regions,
                                            const std::optional<KeySignature>& given) {
  // A given key wins only with a known mode and a readable tonic; otherwise the chords decide.
  if (given && !base::ascii_iequals(given->mode, "unknown") && parse_note_name(given->tonic)) {
    return given;
  }
  // Indices 0..11 are the major keys by tonic, 12..23 the minor ones.
  std::array<double, 24> scores{};
  for (const ChordRegion& region : regions) {
    const auto chord = parse_chord_text(region.text());
    if (!chord) continue;
    // A region counts as at least 250 ms, which also covers one that ends before it starts. With
    // the confidence floor of 0.2, a weak, short chord still adds a little.
    const double length = static_cast<double>(
        std::max<std::uint64_t>(base::saturating_sub(region.endMs, region.startMs), 250));
    const double weight = std::max(static_cast<double>(region.confidence), 0.2) * length / 1000.0;
    // "dim" contains an "m", so diminished chords use the minor tables too.
    const bool minor =
        chord->quality.find('m') != std::string::npos && !chord->quality.starts_with("maj");
    const bool diminished = chord->quality.find("dim") != std::string::npos;
    for (int k = 0; k < 12; ++k) {
      const int b = mod12(chord->root - k);
      scores[static_cast<std::size_t>(k)] += weight * major_key_weight(b, minor, diminished);
      scores[static_cast<std::size_t>(12 + k)] += weight * minor_key_weight(b, minor);
    }
  }
  std::size_t best = 0;
  for (std::size_t i = 1; i < scores.size(); ++i) {
    // C and G major for one second each at confidence 1 score 8.0 in both C major and G major, and
    // G major is chosen.
    if (scores[i] >= scores[best]) best = i;  // the later index wins a tie
  }
  // The weights in the tables are above zero, so a best score of zero means that no region gave a
  // chord.
  if (!(scores[best] > 0.0)) return std::nullopt;
  return KeySignature{std::string(sharp_name(static_cast<int>(best % 12))),
                      best < 12 ? "major" : "minor", 0.0f};
}

std::vector<ChordLaneItem> build_chord_lane(std::span<const ChordRegion> regions,
                                            std::uint64_t limit_ms, float transpose,
                                            const std::optional<KeySignature>& given,
                                            bool show_degrees, std::uint64_t playhead_ms) {
  const auto key = analyze_harmony(regions, given);
  // The tonic's pitch class, -1 without a key whose tonic reads.
  int tonic = -1;
  if (key) {
    if (const auto pc = parse_note_name(key->tonic)) tonic = *pc;
  }
  const std::int32_t shift = semitone_shift(transpose);
  std::vector<ChordLaneItem> lane;
  for (const ChordRegion& region : regions) {
    const std::uint64_t start = std::min(limit_ms, region.startMs);
    // An empty region is stretched to 1 ms, 500..500 becoming 500..501, unless the limit cuts it
    // off.
    const std::uint64_t end =
        std::min(limit_ms, std::max(region.endMs, base::saturating_add(start, std::uint64_t{1})));
    // With a limit of 1000, a region starting at 1000 or later ends at 1000 and is skipped here.
    if (region.startMs >= end) continue;
    const auto chord = parse_chord_text(region.text());
    if (!chord) continue;

    // Pitch classes are compared, not spellings, so "C#/Db" shows no bass.
    const bool slash = chord->bass && chord->bass->pitch_class != chord->root;
    // The written spelling holds only while the shift rounds to 0; a moved root is named with
    // sharps.
    std::string symbol = shift == 0
                             ? chord->root_spelling
                             : std::string(sharp_name(mod12(chord->root + std::int64_t{shift})));
    symbol += chord->quality;
    if (slash) {
      symbol += '/';
      symbol +=
          shift == 0
              ? chord->bass->spelling
              : std::string(sharp_name(mod12(chord->bass->pitch_class + std::int64_t{shift})));
    }
    std::string degree;
    if (tonic >= 0) {
      // Degrees use the untransposed root and tonic, since a shift would move both alike.
      degree = degree_name(mod12(chord->root - tonic));
      degree += degree_suffix(chord->quality);
      if (slash) {
        degree += '/';
        degree += degree_name(mod12(chord->bass->pitch_class - tonic));
      }
    }
    std::string label = show_degrees && tonic >= 0 ? degree : symbol;
    std::string degree_text = tonic >= 0 ? degree : symbol;

    // Only the last item is compared, so the regions are expected in time order. An item ending at
    // 1000 absorbs an equal label starting at 1080, but not one at 1081.
    if (!lane.empty() && lane.back().label == label &&
        base::saturating_add(lane.back().endMs, std::uint64_t{80}) >= start) {
      ChordLaneItem& last = lane.back();
      last.endMs = std::max(last.endMs, end);
      // The item may have grown over the playhead, so the flag is worked out again. The end is
      // exclusive, which keeps two adjoining items from both being current.
      last.current = last.startMs <= playhead_ms && playhead_ms < last.endMs;
    } else {
      lane.push_back({std::move(label), std::move(degree_text), start, end,
                      start <= playhead_ms && playhead_ms < end});
    }
  }
  return lane;
}

std::string key_label(const std::optional<KeySignature>& key, float transpose) {
  if (!key) return {};
  const auto tonic = parse_note_name(key->tonic);
  if (!tonic) return {};
  const std::int32_t shift = semitone_shift(transpose);
  const std::string name = shift != 0 ? std::string(sharp_name(mod12(*tonic + std::int64_t{shift})))
                                      : spelling_or_sharp(key->tonic, *tonic);
  const std::string mode = base::ascii_lower(key->mode);
  if (mode == "major") return name + " maj";
  if (mode == "minor") return name + " min";
  // A mode other than major or minor gives no label, even when the tonic reads.
  return {};
}

}  // namespace grumbolt
