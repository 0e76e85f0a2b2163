#pragma once
// PluginStateWire: the bass plug-in's whole editable session as one compact JSON
// document (settings, title, tuning, tempo, key, chord regions, notes), and the small
// vocabulary functions used with it. The reader skips unknown keys and refuses
// duplicates, missing keys, other spellings, out-of-range integers and trailing
// characters; a refused document changes nothing. [ui thread]

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_error.h"
#include "grumbolt/domain/harmony/chord_region.h"
#include "grumbolt/domain/note/editor_note.h"
#include "grumbolt/domain/note/note_edits.h"
#include "grumbolt/domain/tuning/tuning.h"
#include "vst3/plugin_defaults.h"

namespace base::json {
class Value;
}

namespace grumbolt {

// Where captured notes come from.
enum class BassInputMode : std::uint8_t { Audio = 0, Midi = 1 };

struct PluginStateWire {
  BassInputMode inputMode = BassInputMode::Audio;
  bool midiOutEnabled = false;
  bool synthEnabled = false;
  bool audioThruEnabled = false;
  float synthLevel = vst3::kDefaultSynthLevel;  // 0..1
  double originBeats = 0.0;                     // session origin on the host timeline
  std::string title;
  Tuning tuning = Tuning::Standard4;
  float tempoBpm = 120.0f;
  BassGrid quantizeGrid = BassGrid::Sixteenth;
  std::optional<KeySignature> keySignature;
  std::vector<ChordRegion> chords;
  std::vector<EditorNote> notes;

  bool operator==(const PluginStateWire&) const = default;
};

// The compact JSON of the state. Values the reader would refuse once written as null
// are repaired first, as a restore repairs them: a non-finite synth level becomes
// 0.78, tempo 120, origin 0 and every non-finite confidence 0, so every written state
// reads back.
std::string write_plugin_state_json(const PluginStateWire& state);

// The state of a JSON payload (object or positional form), or the reader's error text.
std::expected<PluginStateWire, std::string> read_plugin_state_json(std::string_view bytes);
// The same reader over an already parsed payload, as the state blob's decoder.
std::expected<PluginStateWire, base::json::JsonError> read_plugin_state_value(
    const base::json::Value& value);

// The latest time, ms, a note's or chord's end may reach: the MIDI export writes it
// at every tempo up to 300 BPM (2^32 - 1 ticks at 480 a quarter).
inline constexpr std::uint64_t kLatestSessionMs = 1'789'569'706;

// "A note ends after the latest time a MIDI file can hold." (or "A chord ...") when a
// note (end at least start + 1) or chord ends after kLatestSessionMs; else nothing.
std::optional<std::string_view> session_time_violation(const std::vector<EditorNote>& notes,
                                                       const std::vector<ChordRegion>& chords);

// "C", "C#", ... "B" for 0..11 (taken mod 12).
std::string_view pitch_class_name(std::uint8_t pitch_class) noexcept;
// "" (major), "m", "7", "maj7", ... "13" for the 21 quality codes; "" beyond.
std::string_view chord_quality_suffix(std::uint8_t quality) noexcept;

// endMs - startMs, at least 1 (0 and inverted notes report 1).
std::uint64_t duration_ms(const EditorNote& note) noexcept;

// A technique word read leniently (trimmed, any ASCII case): "h"/"hammer"/"hammer-on",
// "p"/"pull"/"pull-off", "/"/"slide", "s"/"pop"/"slap", "dead"/"ghost"/"muted";
// anything else, or no text, is normal.
NoteTechnique parse_technique_text(std::optional<std::string_view> text);

}  // namespace grumbolt
