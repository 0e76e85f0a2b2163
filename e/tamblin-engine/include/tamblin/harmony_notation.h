#pragma once
// What the user reads of the session's chords and key: chord labels as names
// (transposed and spelled in the key) or as scale degrees, the key label, the
// key's scale notes, a key estimated from the chords, and a label's pitch classes.
// Pure functions over the records. [any thread]

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/language.h"
#include "harmony/german_names.h"
#include "harmony/spelling_key.h"
#include "tamblin/chord_timeline_event.h"
#include "tamblin/key_signature.h"

namespace tamblin {

// Pitch class 0..11 of a note name: "C", "C#", "Cs", "Db", "B#", "Cb", "E♭" …, case
// sensitive, white space around it ignored; nothing otherwise.
std::optional<std::uint8_t> note_pitch_class(std::string_view text);
// The sharp name ("A#" for "Bb") of a note name, or nothing.
std::optional<std::string> canonical_note_name(std::string_view text);
// The sharp name of the note moved by `semitones`; the text unchanged when it is
// not a note name.
std::string transpose_note_name(std::string_view text, int semitones);
// The quality text to show: trimmed; empty when it mentions "unknown".
std::string clean_quality(std::string_view quality);
// The short quality of degree labels and the key estimate: "m", "dim", "aug", the
// quality itself, or "(7)" for a quality that starts with a digit.
std::string quality_class(std::string_view quality);

// The chord name transposed by `semitones` and, with a key, spelled in it; empty
// when the event has no parts.
std::string chord_absolute_label(const ChordTimelineEvent& event, int semitones,
                                 const std::optional<harmony::SpellingKey>& key);
// "6m", "5(7)", "1m7/3": the stored degree when usable, else computed from the key;
// empty without either.
std::string chord_degree_label(const ChordTimelineEvent& event,
                               const std::optional<KeySignature>& key);

// The key as a spelling key moved by `semitones`; nothing when its mode or tonic is
// not usable.
std::optional<harmony::SpellingKey> key_spelling(const KeySignature& key, int semitones);
// "F min", "Eb Maj"; empty without a usable key. The shift is rounded to semitones.
std::string key_label(const std::optional<KeySignature>& key, float pitch_shift);
// The same in a language's words: "{tonic}" in the major or minor pattern becomes the
// spelled tonic in the language's note letters ("{tonic}-Dur" gives "C-Dur", and in
// German letters "H-Dur" for B major).
std::string key_label(const std::optional<KeySignature>& key, float pitch_shift,
                      std::string_view major_pattern, std::string_view minor_pattern,
                      harmony::NoteNaming naming = harmony::NoteNaming::English);
// The seven scale notes joined by two blanks ("C  D  E  F  G  A  B").
std::optional<std::string> key_scale_notes(const KeySignature& key, float pitch_shift);
// The best fitting of the 24 major and minor keys (confidence 0.0), or nothing.
std::optional<KeySignature> estimate_key_from_chords(std::span<const ChordTimelineEvent> events);
// Bit n set for every pitch class n of the chord (tones and bass); 0 when the label
// is not a chord.
std::uint16_t chord_pitch_class_mask(std::string_view label);

// The note letters a language's readers use: German letters in German, English ones in
// the other languages.
harmony::NoteNaming note_naming(base::Language language) noexcept;

// The shift in whole semitones: rounded half away from zero, NaN 0, saturated to 32 bits.
int rounded_semitones(float pitch_shift) noexcept;

}  // namespace tamblin
