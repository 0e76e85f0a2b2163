/*
 * Saves and loads the plugin state as JSON, driven by tables that pair each JSON key with a struct
 * member. Notes, key signature and the state itself use one table for both directions, whereas
 * chords have a codec of their own because they are written with more keys than are read back.
 * Writing first replaces non-finite numbers in a copy; reading returns either a state or an error.
 * The remaining functions supply names for chords, check times against the session limit and
 * interpret free-form technique text.
 */
#include "grumbolt/domain/session/plugin_state_wire.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/ascii.h"
#include "base/json.h"
#include "base/tempo_range.h"
#include "base/utf8.h"
#include "harmony/pitch_class.h"
#include "harmony/symbol_quality.h"
#include "vst3/plugin_defaults.h"

namespace grumbolt {
namespace json = base::json;
using json::field;
using json::Presence;

namespace {

constexpr std::array<std::string_view, 2> kInputModeNames{"audio", "midi"};
// Written by indexing with Tuning::byte(), so the order must follow the tuning values. Reordering
// would give saved states another tuning.
constexpr std::array<std::string_view, 3> kTuningNames{"standard4", "drop-d4", "standard5"};
// Spelling and case are part of the saved format; grid names are capitalised, unlike the other
// lists.
constexpr std::array<std::string_view, 4> kGridNames{"Quarter", "Eighth", "Sixteenth",
                                                     "ThirtySecond"};
constexpr std::array<std::string_view, 6> kTechniqueNames{"normal",   "ghost", "hammer-on",
                                                          "pull-off", "slide", "slap"};
using InputModeCodec = json::NameCodec<BassInputMode, kInputModeNames>;
using GridCodec = json::NameCodec<BassGrid, kGridNames>;
using TechniqueCodec = json::NameCodec<NoteTechnique, kTechniqueNames>;

// Tuning is a class around its Value enum, so reading goes through the enum and then constructs
// the Tuning.
struct TuningCodec {
  static std::expected<Tuning, json::JsonError> read(const json::Value& v) {
    auto value = json::NameCodec<Tuning::Value, kTuningNames>::read(v);
    if (!value) return std::unexpected(std::move(value.error()));
    return Tuning(*value);
  }
  static void write(json::Writer& w, Tuning t) { w.string(kTuningNames[t.byte()]); }
};

using OptionalText = json::OptionalCodec<json::Codec<std::string>>;
using OptionalF32 = json::OptionalCodec<json::Codec<float>>;

// The strings are the saved keys, so renaming one changes the format. Only bendCents and
// sourceStem are marked Presence::Default.
constexpr json::Field<EditorNote> kNoteFields[] = {
    field<&EditorNote::id>("id"),
    field<&EditorNote::startMs>("startMs"),
    field<&EditorNote::endMs>("endMs"),
    field<&EditorNote::pitch>("pitch"),
    field<&EditorNote::velocity>("velocity"),
    field<&EditorNote::confidence>("confidence"),
    field<&EditorNote::string>("string"),
    field<&EditorNote::fret>("fret"),
    field<&EditorNote::bendCents, OptionalF32>("bendCents", Presence::Default),
    field<&EditorNote::technique, TechniqueCodec>("technique"),
    field<&EditorNote::sourceStem, OptionalText>("sourceStem", Presence::Default),
};
constexpr json::RecordTable<EditorNote> kNote{"EditorNote", kNoteFields};
using NoteCodec = json::RecordCodec<EditorNote, kNote>;

constexpr json::Field<KeySignature> kKeyFields[] = {
    field<&KeySignature::tonic>("tonic"),
    field<&KeySignature::mode>("mode"),
    field<&KeySignature::confidence>("confidence"),
};
constexpr json::RecordTable<KeySignature> kKey{"KeySignature", kKeyFields};
using KeyCodec = json::RecordCodec<KeySignature, kKey>;

// A chord region as read: the name under "chordName" or "chord" (not both); the
// writer's "root", "quality" and "bass" are skipped, the chord is rebuilt from its name.
struct ChordRegionWire {
  // Both spellings of the name are optional here, which lets ChordRegionCodec::read tell a doubled
  // name from a missing one.
  std::optional<std::string> chordName;
  std::uint64_t startMs = 0;
  std::uint64_t endMs = 0;
  float confidence = 0.0f;
  std::optional<std::string> degree;
  std::optional<std::string> chord;
};

constexpr std::size_t kRegionValues = 5;  // the positional form; the degree may be left off
// The first five entries match the positional values in order; "chord" comes sixth, outside the
// positional form.
constexpr json::Field<ChordRegionWire> kRegionFields[] = {
    field<&ChordRegionWire::chordName, OptionalText>("chordName", Presence::Default, true),
    field<&ChordRegionWire::startMs>("startMs"),
    field<&ChordRegionWire::endMs>("endMs"),
    field<&ChordRegionWire::confidence>("confidence"),
    field<&ChordRegionWire::degree, OptionalText>("degree", Presence::Default),
    field<&ChordRegionWire::chord, OptionalText>("chord", Presence::Default, true),
};
// The last argument is 4: the five positional values less the degree.
constexpr json::RecordTable<ChordRegionWire> kRegion{
    "ChordRegionWire", kRegionFields, json::UnknownFields::Skip, true, kRegionValues - 1};

struct ChordRegionCodec {
  static std::expected<ChordRegion, json::JsonError> read(const json::Value& v) {
    // Checked ahead of read_record, so an array of six or more values fails with this message.
    if (v.is_array() && v.as_array().size() > kRegionValues) {
      return std::unexpected(json::custom_error(v, "too many values for ChordRegionWire"));
    }
    auto wire = json::read_record(v, kRegion);
    if (!wire) return std::unexpected(std::move(wire.error()));
    if (wire->chordName && wire->chord) {
      return std::unexpected(json::custom_error(v, "duplicate field `chordName`"));
    }
    // Binds to the member inside wire without copying; wire outlives every use of it.
    const std::optional<std::string>& name = wire->chordName ? wire->chordName : wire->chord;
    if (!name) return std::unexpected(json::custom_error(v, "missing field `chordName`"));
    ChordRegion region;
    // An unreadable name ("N", blanks) is a region without a chord, not an error.
    if (auto chord = harmony::parse_chord_symbol(base::trim_ascii_space(*name))) {
      region.chord = std::move(*chord);
    }
    // The degree is taken over as stored, not worked out again from the chord.
    region.degree = std::move(wire->degree);
    region.startMs = wire->startMs;
    region.endMs = wire->endMs;
    // Brings the confidence into 0..1 on reading: 1.7 becomes 1. The writer does not clamp.
    region.confidence = std::clamp(wire->confidence, 0.0f, 1.0f);
    return region;
  }

  // Writes every key each time, with null for a part the region lacks. Root, quality and bass
  // serve other readers of the JSON, since read rebuilds the chord from "chordName" alone.
  static void write(json::Writer& w, const ChordRegion& r) {
    const auto name_or_null = [&](bool present, std::uint8_t pitch_class) {
      if (present) {
        w.string(pitch_class_name(pitch_class));
      } else {
        w.null();
      }
    };
    w.begin_object();
    w.key("chordName");
    w.string(r.text());
    w.key("root");
    // The 0 is only a filler for a region without a chord: name_or_null ignores it when the first
    // argument is false.
    name_or_null(r.chord.has_value(), r.chord ? r.chord->root : 0);
    w.key("quality");
    if (r.chord) {
      w.string(chord_quality_suffix(static_cast<std::uint8_t>(r.chord->quality)));
    } else {
      w.null();
    }
    w.key("bass");
    // A bass at or above kNoPitchClass means the chord names no bass. Without this test
    // pitch_class_name would wrap the value and write a real note name.
    name_or_null(r.chord && r.chord->bass < harmony::kNoPitchClass, r.chord ? r.chord->bass : 0);
    w.key("degree");
    OptionalText::write(w, r.degree);
    w.key("startMs");
    w.unsigned_integer(r.startMs);
    w.key("endMs");
    w.unsigned_integer(r.endMs);
    w.key("confidence");
    w.f32(r.confidence);
    w.end_object();
  }
};

// Only keySignature is marked Presence::Default here. Chords go through ChordRegionCodec, so its
// checks and clamping apply to each entry of the list.
constexpr json::Field<PluginStateWire> kStateFields[] = {
    field<&PluginStateWire::inputMode, InputModeCodec>("inputMode"),
    field<&PluginStateWire::midiOutEnabled>("midiOutEnabled"),
    field<&PluginStateWire::synthEnabled>("synthEnabled"),
    field<&PluginStateWire::audioThruEnabled>("audioThruEnabled"),
    field<&PluginStateWire::synthLevel>("synthLevel"),
    field<&PluginStateWire::originBeats>("originBeats"),
    field<&PluginStateWire::title>("title"),
    field<&PluginStateWire::tuning, TuningCodec>("tuning"),
    field<&PluginStateWire::tempoBpm>("tempoBpm"),
    field<&PluginStateWire::quantizeGrid, GridCodec>("quantizeGrid"),
    field<&PluginStateWire::keySignature, json::OptionalCodec<KeyCodec>>("keySignature",
                                                                         Presence::Default, true),
    field<&PluginStateWire::chords, json::ListCodec<ChordRegionCodec>>("chords"),
    field<&PluginStateWire::notes, json::ListCodec<NoteCodec>>("notes"),
};
constexpr json::RecordTable<PluginStateWire> kState{"PluginStateWire", kStateFields};
using StateCodec = json::RecordCodec<PluginStateWire, kState>;

// JSON has no notation for NaN or infinity, so such values need a finite replacement before they
// are written.
float finite_or(float v, float fallback) noexcept {
  return std::isfinite(v) ? v : fallback;
}

}  // namespace

std::string write_plugin_state_json(const PluginStateWire& state) {
  // Works on a copy, so the caller's state keeps its values.
  PluginStateWire w = state;
  w.synthLevel = finite_or(w.synthLevel, vst3::kDefaultSynthLevel);
  w.tempoBpm = finite_or(w.tempoBpm, static_cast<float>(base::kDefaultTempoBpm));
  if (!std::isfinite(w.originBeats)) w.originBeats = 0.0;
  // Tested first because a state may have no key signature, and then there is no confidence to
  // replace.
  if (w.keySignature) w.keySignature->confidence = finite_or(w.keySignature->confidence, 0.0f);
  for (ChordRegion& r : w.chords) r.confidence = finite_or(r.confidence, 0.0f);
  for (EditorNote& n : w.notes) n.confidence = finite_or(n.confidence, 0.0f);
  return json::to_text<StateCodec>(w);
}

std::expected<PluginStateWire, std::string> read_plugin_state_json(std::string_view bytes) {
  auto state = json::from_text<StateCodec>(bytes);
  // Flattens the error to text; read_plugin_state_value keeps the JsonError for callers that want
  // it.
  if (!state) return std::unexpected(state.error().text());
  return std::move(*state);
}

// For a value that is already parsed, perhaps as part of a larger document; it goes through the
// same StateCodec as the text form.
std::expected<PluginStateWire, json::JsonError> read_plugin_state_value(const json::Value& value) {
  return StateCodec::read(value);
}

// Wraps past 11, so 14 gives the name of 2. A caller with a "no pitch class" value has to test for
// it beforehand.
std::string_view pitch_class_name(std::uint8_t pitch_class) noexcept {
  return harmony::sharp_note_name(static_cast<harmony::PitchClass>(pitch_class % 12));
}

std::string_view chord_quality_suffix(std::uint8_t quality) noexcept {
  // Compared before the cast, so a number with no matching quality never reaches
  // symbol_quality_suffix.
  if (quality >= harmony::kSymbolQualityCount) return "";
  return harmony::symbol_quality_suffix(static_cast<harmony::SymbolQuality>(quality));
}

// Returns the message for the first problem found, notes before chords, or nullopt when all times
// fit.
std::optional<std::string_view> session_time_violation(const std::vector<EditorNote>& notes,
                                                       const std::vector<ChordRegion>& chords) {
  const auto late = [](std::uint64_t start, std::uint64_t end) {
    // An end may fall exactly on the limit but a start may not. The start is tested as well
    // because a reversed region could have a late start and an early end.
    return start >= kLatestSessionMs || end > kLatestSessionMs;
  };
  for (const EditorNote& n : notes)
    if (late(n.startMs, n.endMs)) return "A note ends after the latest time a MIDI file can hold.";
  for (const ChordRegion& c : chords)
    if (late(c.startMs, c.endMs)) return "A chord ends after the latest time a MIDI file can hold.";
  return std::nullopt;
}

// Same rule as the export timing: a start and end both at 100 give 1, never 0 or a wrapped
// difference.
std::uint64_t duration_ms(const EditorNote& note) noexcept {
  return note.endMs > note.startMs ? note.endMs - note.startMs : 1;
}

// More lenient than TechniqueCodec: it trims, ignores ASCII case and takes short forms, so "
// Hammer " gives HammerOn. Missing or unknown text gives Normal instead of an error.
NoteTechnique parse_technique_text(std::optional<std::string_view> text) {
  if (!text) return NoteTechnique::Normal;
  const std::string t = base::ascii_lower(base::trim_white_space(*text));
  if (t == "h" || t == "hammer" || t == "hammer-on") return NoteTechnique::HammerOn;
  if (t == "p" || t == "pull" || t == "pull-off") return NoteTechnique::PullOff;
  if (t == "/" || t == "slide") return NoteTechnique::Slide;
  // A lone "s" means slap; the short form of slide is "/".
  if (t == "s" || t == "pop" || t == "slap") return NoteTechnique::Slap;
  if (t == "dead" || t == "ghost" || t == "muted") return NoteTechnique::Ghost;
  return NoteTechnique::Normal;
}

}  // namespace grumbolt
