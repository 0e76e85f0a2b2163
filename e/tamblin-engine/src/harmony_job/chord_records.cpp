/*
 * Turns the recognizer's numeric chords and keys into the text records of the result. Two
 * numberings of chord quality meet here: the recognizer's code, which indexes the suffix and
 * interval table, and the speller's number, which labels carry and spelling callbacks receive. An
 * event is first checked and labelled, then its alternatives, degree and plain fields are filled
 * in. Values outside the tables give an empty string or no record instead of an error, and callers
 * drop such entries.
 */
#include <array>

#include "harmony/chord_type.h"
#include "tamblin/harmony_job.h"
#include "tamblin/harmony_notation.h"

namespace tamblin {

namespace {

constexpr std::array<std::string_view, 12> kPitchClassNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                               "F#", "G",  "G#", "A",  "A#", "B"};

// Intervals are semitones, so 14 is a ninth, an octave plus 2. Only the first `count` entries are
// chord tones; the zeros after them are filler that would otherwise read as extra roots.
struct QualityRow {
  std::array<std::uint8_t, 7> intervals;
  std::uint8_t count;
  std::string_view suffix;
};

// Recognizer quality codes 0..20: chord tones above the root and the suffix.
constexpr std::array<QualityRow, 21> kQualities = {{
    {{0, 4, 7}, 3, ""},
    {{0, 3, 7}, 3, "m"},
    {{0, 3, 6}, 3, "dim"},
    {{0, 3, 6, 9}, 4, "dim7"},
    {{0, 3, 6, 10}, 4, "m7b5"},
    {{0, 4, 8}, 3, "aug"},
    {{0, 2, 7}, 3, "sus2"},
    {{0, 5, 7}, 3, "sus4"},
    {{0, 5, 7, 10}, 4, "7sus4"},
    {{0, 4, 7, 10}, 4, "7"},
    {{0, 4, 7, 11}, 4, "maj7"},
    {{0, 3, 7, 10}, 4, "m7"},
    {{0, 3, 7, 11}, 4, "mMaj7"},
    {{0, 4, 7, 14}, 4, "add9"},
    {{0, 4, 7, 9}, 4, "6"},
    {{0, 3, 7, 9}, 4, "m6"},
    {{0, 4, 7, 10, 14}, 5, "9"},
    {{0, 4, 7, 11, 14}, 5, "maj9"},
    {{0, 3, 7, 10, 14}, 5, "m9"},
    {{0, 4, 7, 10, 14, 17}, 6, "11"},
    {{0, 4, 7, 10, 14, 17, 21}, 7, "13"},
}};

// Recognizer codes 2..12 as the speller numbers them; the rest unchanged.
constexpr std::array<std::uint8_t, 22> kSpellerOfCode = {0, 1, 8,  7,  6,  9,  10, 11, 12, 2,  3,
                                                         4, 5, 13, 14, 15, 16, 17, 18, 19, 20, 21};

// Inverse of kSpellerOfCode by linear search. Each number occurs once in that table, so the first
// match is the only one: speller number 2 gives code 9, the "7" row. A number not in the table
// gives kNoChordQuality.
std::uint8_t code_of_speller(std::uint8_t speller) noexcept {
  for (std::uint8_t code = 0; code < kSpellerOfCode.size(); ++code)
    if (kSpellerOfCode[code] == speller) return code;
  return kNoChordQuality;
}

// Root and quality must already be in range, as quality indexes the table unchecked; chord_label
// tests both first. Root 9, quality 1, bass 0 gives "Am/C", while bass 9 gives just "Am".
std::string plain_symbol(std::uint8_t root, std::uint8_t quality, std::uint8_t bass) {
  std::string text(pitch_class_name(root));
  text += kQualities[quality].suffix;
  if (bass != kNoBass && bass < 12 && bass != root) {
    text += '/';
    text += pitch_class_name(bass);
  }
  return text;
}

}  // namespace

std::string_view pitch_class_name(std::uint8_t index) noexcept {
  return index < 12 ? kPitchClassNames[index] : std::string_view{};
}

std::string_view key_mode_name(std::uint8_t mode) noexcept {
  switch (mode) {
    case 0:
      return "major";
    case 1:
      return "minor";
    default:
      return "unknown";
  }
}

std::string_view quality_suffix(std::uint8_t quality) noexcept {
  return quality < kQualities.size() ? kQualities[quality].suffix : std::string_view{};
}

std::uint8_t speller_quality(std::uint8_t quality) noexcept {
  return quality < kSpellerOfCode.size() ? kSpellerOfCode[quality] : quality;
}

// Takes the speller's number, not the recognizer's code, and maps it back because
// harmony::ChordType is cast from the code.
std::optional<std::string> spell_chord(std::uint8_t root, std::uint8_t speller, std::uint8_t bass) {
  const std::uint8_t code = code_of_speller(speller);
  if (code >= kNoChordQuality || root >= 12) return std::nullopt;
  return harmony::chord_type_label(root, static_cast<harmony::ChordType>(code), bass);
}

std::optional<ChordLabel> chord_label(std::uint8_t root, std::uint8_t quality, std::uint8_t bass,
                                      const ChordSpeller& speller) {
  // The only guard before kQualities is indexed, so kNoChordQuality must not exceed that table's
  // size.
  if (quality >= kNoChordQuality || root >= 12) return std::nullopt;
  ChordLabel label;
  const QualityRow& row = kQualities[quality];
  label.tones.assign(row.intervals.begin(), row.intervals.begin() + row.count);
  label.root = root;
  label.bass = bass;
  label.speller_quality = speller_quality(quality);
  std::optional<std::string> spelled;
  // The callback gets the speller's number: quality 2 (dim) reaches it as 8.
  if (speller) spelled = speller(root, label.speller_quality, bass);
  // No callback, no answer and an empty answer all fall back to the plain symbol, so a label
  // returned from here has text.
  label.text =
      spelled && !spelled->empty() ? std::move(*spelled) : plain_symbol(root, quality, bass);
  return label;
}

// An empty string means there is no chord; alternative_record relies on this to reject a
// candidate.
std::string chord_name(std::uint8_t root, std::uint8_t quality, std::uint8_t bass,
                       const ChordSpeller& speller) {
  auto label = chord_label(root, quality, bass, speller);
  return label ? std::move(label->text) : std::string();
}

// The label keeps only the speller's number, so the code is recovered from it to look up the
// suffix. A temporary event with just the name, root, quality and bass is then enough for
// chord_degree_label, whose empty answer becomes nullopt.
std::optional<std::string> chord_degree(const ChordLabel& chord, const tonality::KeyEstimate& key) {
  const std::uint8_t code = code_of_speller(chord.speller_quality);
  if (code >= kNoChordQuality || key.mode == tonality::KeyMode::None) return std::nullopt;
  ChordTimelineEvent event;
  event.chordName = chord.text;
  event.root = std::string(pitch_class_name(chord.root));
  event.quality = std::string(quality_suffix(code));
  if (chord.bass != kNoBass) event.bass = std::string(pitch_class_name(chord.bass));
  std::string degree = chord_degree_label(event, key_signature_record(key));
  if (degree.empty()) return std::nullopt;
  return degree;
}

KeySignature key_signature_record(const tonality::KeyEstimate& key) {
  return KeySignature{std::string(pitch_class_name(key.tonic)),
                      std::string(key_mode_name(static_cast<std::uint8_t>(key.mode))),
                      key.confidence};
}

// Alternatives are named without a bass, so they never show a slash.
std::optional<ChordAlternative> alternative_record(const tonality::ChordCandidate& alternative) {
  const auto quality = static_cast<std::uint8_t>(alternative.chord_type);
  std::string name = chord_name(alternative.root, quality, kNoBass);
  if (name.empty()) return std::nullopt;
  return ChordAlternative{std::move(name), std::string(pitch_class_name(alternative.root)),
                          std::string(quality_suffix(quality)), std::nullopt,
                          alternative.confidence};
}

// Gives nothing for a "no chord" event or a root outside 0..11; analyze_harmony leaves such events
// out of the timeline.
std::optional<ChordTimelineEvent> timeline_event_record(
    const tonality::ChordEvent& event, const std::optional<tonality::KeyEstimate>& key) {
  const auto quality = static_cast<std::uint8_t>(event.chord_type);
  if (quality >= kNoChordQuality) return std::nullopt;
  auto label = chord_label(event.root, quality, event.bass);
  if (!label || label->text.empty()) return std::nullopt;
  ChordTimelineEvent out;
  // Copied rather than moved, because chord_degree reads the label's text again below.
  out.chordName = label->text;
  // An alternative that cannot be named is skipped without rejecting the event.
  for (const auto& alternative : event.alternatives)
    if (auto record = alternative_record(alternative))
      out.alternatives.push_back(std::move(*record));
  std::optional<std::string> degree;
  if (key && key->mode != tonality::KeyMode::None) degree = chord_degree(*label, *key);
  // The degree worked out from the key wins; the event's own degree stands in when there is no key
  // or no degree came out.
  out.degree = degree ? degree : event.degree;
  out.root = std::string(pitch_class_name(event.root));
  out.quality = std::string(quality_suffix(quality));
  // Recorded even when it equals the root, although the plain symbol then shows no slash.
  if (event.bass != kNoBass) out.bass = std::string(pitch_class_name(event.bass));
  out.timestamp = event.start;
  out.endTimestamp = event.end;
  out.confidence = event.confidence;
  return out;
}

}  // namespace tamblin
