/*
 * Maps target notes, scales, correction values and formant settings to and from JSON. Most types
 * are described by a field table shared by reading and writing, and the nested ones refer to each
 * other's codecs: a region holds rules, and rules hold a scale, a range and a list of note
 * policies. Shapes that do not fit one key per member, such as the scale kind and the pitch range,
 * have functions of their own. The tables for correction values are generated from the parameters'
 * own field list. Absent keys keep the starting value handed to the record reader, so that value
 * decides the defaults.
 */
#include "ludmark/domain/target_json.h"

#include <array>
#include <string_view>
#include <utility>

namespace ludmark {
namespace json = base::json;
using json::field;
using json::Presence;

namespace {

// The position is the pitch class number in both directions, so C is 0 and B is 11.
constexpr std::string_view kPitchClasses[] = {"C",  "Cs", "D",  "Ds", "E",  "F",
                                              "Fs", "G",  "Gs", "A",  "As", "B"};
constexpr std::string_view kScaleKinds[] = {
    "chromatic", "major",  "minor",      "harmonic-minor", "melodic-minor",    "dorian",
    "phrygian",  "lydian", "mixolydian", "locrian",        "major-pentatonic", "minor-pentatonic",
    "blues",     "custom"};
// The position of "custom" in the list above. The assertion ties this one entry to the enum; the
// names before it are cast by position as well and must be kept in enum order by hand.
constexpr std::size_t kCustom = 13;
static_assert(static_cast<std::size_t>(harmony::ScaleKind::Custom) == kCustom);
constexpr std::string_view kPolicies[] = {"inherit", "allow", "forbid", "bypass"};
using PolicyCodec = json::NameCodec<harmony::NoteRule, kPolicies>;

// The kind and, for a custom kind, its interval set.
std::expected<void, JsonError> read_kind(const Value& v, harmony::Scale& scale) {
  // Two shapes are understood: a bare name such as "major", and an object that carries a payload,
  // such as {"custom": [0, 4, 7]}.
  auto variant = json::read_tagged_variant(v, kScaleKinds);
  if (!variant) return std::unexpected(std::move(variant.error()));
  if (variant->index != kCustom) {
    // A kind other than custom takes no data, but an explicit null payload is tolerated, so
    // {"major": null} reads like "major".
    if (variant->payload != nullptr && !variant->payload->is_null())
      return std::unexpected(json::invalid_type(*variant->payload, "unit variant"));
    scale.kind = static_cast<harmony::ScaleKind>(variant->index);
    // Clears the intervals so that the mask is only ever set together with the custom kind.
    scale.custom_mask = 0;
    return {};
  }
  // The bare string "custom" ends up here, since it names the kind without giving its intervals.
  if (variant->payload == nullptr)
    return std::unexpected(json::invalid_type(v, "newtype variant ScaleKind::Custom"));
  // Read as wide signed integers so that values such as -1 or 300 reach from_custom_intervals and
  // are judged there, not by the integer reader.
  auto intervals = json::read_list<std::int64_t>(*variant->payload, json::read<std::int64_t>);
  if (!intervals) return std::unexpected(std::move(intervals.error()));
  auto custom = harmony::Scale::from_custom_intervals(scale.tonic, *intervals);
  if (!custom) return std::unexpected(json::custom_error(*variant->payload, custom.error().value));
  // Only the kind and the mask are copied back. The tonic stays under the control of its own
  // field, whichever of the two keys comes first.
  scale.kind = custom->kind;
  scale.custom_mask = custom->custom_mask;
  return {};
}

void write_kind(Writer& w, const harmony::Scale& scale) {
  const auto kind = static_cast<std::size_t>(scale.kind);
  if (kind != kCustom) {
    w.string(kScaleKinds[kind]);
    return;
  }
  w.begin_object();
  w.key("custom");
  w.begin_array();
  // Bit i stands for interval i. A mask of 145 has bits 0, 4 and 7 set and is written as [0, 4,
  // 7], so intervals come out in ascending order whatever order they were read in.
  for (int i = 0; i < 12; ++i)
    if (scale.custom_mask & (1u << i)) w.integer(i);
  w.end_array();
  w.end_object();
}

using harmony::Scale;
// The "kind" entry is spelled out by hand because it fills two members, the kind and the custom
// mask, which a single member pointer cannot express.
constexpr json::Field<Scale> kScaleFields[] = {
    field<&Scale::tonic, PitchClassCodec>("tonic"),
    {"kind", Presence::Required, false, read_kind, write_kind},
};
constexpr json::RecordTable<Scale> kScale{"Scale", kScaleFields, json::UnknownFields::Refuse};

// The array must have exactly twelve entries, one policy name for each slot, and reading stops at
// the first one that fails.
struct NotesCodec {
  static std::expected<std::array<harmony::NoteRule, 12>, JsonError> read(const Value& v) {
    auto a = json::read_fixed_array(v, 12);
    if (!a) return std::unexpected(std::move(a.error()));
    std::array<harmony::NoteRule, 12> notes{};
    for (std::size_t i = 0; i < 12; ++i) BASE_JSON_READ(notes[i], PolicyCodec::read(a->get()[i]));
    return notes;
  }
  static void write(Writer& w, const std::array<harmony::NoteRule, 12>& notes) {
    w.begin_array();
    for (harmony::NoteRule n : notes) PolicyCodec::write(w, n);
    w.end_array();
  }
};

using harmony::TargetRules;
// All keys are optional, and TargetRulesCodec::read supplies the values that stand in for absent
// ones.
constexpr json::Field<TargetRules> kRulesFields[] = {
    field<&TargetRules::scale, ScaleCodec>("scale", Presence::Default),
    field<&TargetRules::range, PitchRangeCodec>("range", Presence::Default),
    field<&TargetRules::notes, NotesCodec>("notes", Presence::Default),
    field<&TargetRules::max_shift_semitones>("max_shift_semitones", Presence::Default),
};
constexpr json::RecordTable<TargetRules> kRules{"TargetRules", kRulesFields,
                                                json::UnknownFields::Refuse, true, 0};

using harmony::TargetRegion;
// Unlike the rules inside it, a region has no fallbacks: both ends and the rules must be present,
// though the rules may themselves leave keys out.
constexpr json::Field<TargetRegion> kRegionFields[] = {
    field<&TargetRegion::start>("start"),
    field<&TargetRegion::end>("end"),
    field<&TargetRegion::rules, TargetRulesCodec>("rules"),
};
constexpr json::RecordTable<TargetRegion> kRegion{"TargetRegion", kRegionFields,
                                                  json::UnknownFields::Refuse};

// The correction values come from the parameters' own field table, so their keys
// and order live in one place.
using pitch::CorrectionParams;
using pitch::kCorrectionFields;
using pitch::ParameterPatch;

// The index is a template argument, so the lambdas capture nothing and each entry gets its own
// pair of functions bound to one parameter.
template <std::size_t I>
json::Field<CorrectionParams> params_field() {
  return {kCorrectionFields[I].name, Presence::Default, false,
          [](const Value& v, CorrectionParams& p) -> std::expected<void, JsonError> {
            BASE_JSON_READ(p.*kCorrectionFields[I].value, json::read<float>(v));
            return {};
          },
          [](Writer& w, const CorrectionParams& p) { w.f32(p.*kCorrectionFields[I].value); }};
}

// Like params_field, but each value is optional. The last lambda reports whether the value is set,
// and the write lambda dereferences it, so it may run only after that test says yes. A value of 0
// that was set is thus kept apart from one that was never set.
template <std::size_t I>
json::Field<ParameterPatch> patch_field() {
  return {kCorrectionFields[I].name,
          Presence::Default,
          true,
          [](const Value& v, ParameterPatch& p) -> std::expected<void, JsonError> {
            BASE_JSON_READ(p.*kCorrectionFields[I].patch, json::read<float>(v));
            return {};
          },
          [](Writer& w, const ParameterPatch& p) { w.f32(*(p.*kCorrectionFields[I].patch)); },
          [](const ParameterPatch& p) { return (p.*kCorrectionFields[I].patch).has_value(); }};
}

// Expands to one entry for each index in ascending order, which carries the order of
// kCorrectionFields over to the written keys.
template <std::size_t... I>
std::array<json::Field<CorrectionParams>, sizeof...(I)> params_fields(std::index_sequence<I...>) {
  return {params_field<I>()...};
}
template <std::size_t... I>
std::array<json::Field<ParameterPatch>, sizeof...(I)> patch_fields(std::index_sequence<I...>) {
  return {patch_field<I>()...};
}

// Built on the first call and shared afterwards. The table is made from fields, so fields has to
// be initialised first and is static too, to last as long as the table.
const json::RecordTable<CorrectionParams>& params_table() {
  static const auto fields = params_fields(std::make_index_sequence<kCorrectionFields.size()>());
  static const json::RecordTable<CorrectionParams> table{"CorrectionParams", fields,
                                                         json::UnknownFields::Refuse, true, 0};
  return table;
}

// Has the same keys and the same lifetime arrangement as params_table, but here an absent key
// means "not set" and not "use the default".
const json::RecordTable<ParameterPatch>& patch_table() {
  static const auto fields = patch_fields(std::make_index_sequence<kCorrectionFields.size()>());
  static const json::RecordTable<ParameterPatch> table{"ParameterPatch", fields,
                                                       json::UnknownFields::Refuse, true, 0};
  return table;
}

using fx::FormantSettings;
// The fallback for "preserve" is chosen in FormantSettingsCodec::read, not in this table.
constexpr json::Field<FormantSettings> kFormantFields[] = {
    field<&FormantSettings::shift_semitones>("shift_semitones", Presence::Default),
    field<&FormantSettings::preserve>("preserve", Presence::Default),
    field<&FormantSettings::pitch_envelope_shift_semitones>("pitch_envelope_shift_semitones",
                                                            Presence::Default),
};
constexpr json::RecordTable<FormantSettings> kFormant{"FormantSettings", kFormantFields,
                                                      json::UnknownFields::Refuse, true, 0};

}  // namespace

std::expected<harmony::PitchClass, JsonError> PitchClassCodec::read(const Value& v) {
  auto index = json::read_unit_variant(v, kPitchClasses);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<harmony::PitchClass>(*index);
}
void PitchClassCodec::write(Writer& w, harmony::PitchClass p) {
  // The remainder keeps the index inside the table, so a value of 14 is written as "D".
  w.string(kPitchClasses[p % 12]);
}

std::expected<Scale, JsonError> ScaleCodec::read(const Value& v) {
  return json::read_record(v, kScale);
}
void ScaleCodec::write(Writer& w, const Scale& scale) {
  json::write_record(w, scale, kScale);
}

// Stored as [lowest, highest]. Both ends are read as bytes before PitchRange::create judges them
// together, so a value that is not a byte fails with the integer reader's error.
std::expected<harmony::PitchRange, JsonError> PitchRangeCodec::read(const Value& v) {
  auto a = json::read_fixed_array(v, 2);
  if (!a) return std::unexpected(std::move(a.error()));
  std::uint8_t ends[2] = {0, 0};
  for (std::size_t i = 0; i < 2; ++i)
    BASE_JSON_READ(ends[i], json::read<std::uint8_t>(a->get()[i]));
  auto range = harmony::PitchRange::create(ends[0], ends[1]);
  if (!range) {
    // A note out of range keeps its kind in the text; the order fault is the bare rule.
    const harmony::HarmonyError& e = range.error();
    return std::unexpected(json::custom_error(
        v, e.kind == harmony::HarmonyErrorKind::InvalidPitch ? harmony::error_text(e) : e.value));
  }
  return *range;
}
void PitchRangeCodec::write(Writer& w, const harmony::PitchRange& range) {
  w.begin_array();
  w.integer(range.lowest);
  w.integer(range.highest);
  w.end_array();
}

// Passes explicit defaults, so an empty object yields TargetRules::defaults() and a partial one
// changes only the keys it names.
std::expected<TargetRules, JsonError> TargetRulesCodec::read(const Value& v) {
  return json::read_record(v, kRules, TargetRules::defaults());
}
void TargetRulesCodec::write(Writer& w, const TargetRules& rules) {
  json::write_record(w, rules, kRules);
}

std::expected<TargetRegion, JsonError> TargetRegionCodec::read(const Value& v) {
  return json::read_record(v, kRegion);
}
void TargetRegionCodec::write(Writer& w, const TargetRegion& region) {
  json::write_record(w, region, kRegion);
}

std::expected<CorrectionParams, JsonError> CorrectionParamsCodec::read(const Value& v) {
  return json::read_record(v, params_table());
}
void CorrectionParamsCodec::write(Writer& w, const CorrectionParams& params) {
  json::write_record(w, params, params_table());
}

// An empty object is a valid patch that sets nothing.
std::expected<ParameterPatch, JsonError> ParameterPatchCodec::read(const Value& v) {
  return json::read_record(v, patch_table());
}
void ParameterPatchCodec::write(Writer& w, const ParameterPatch& patch) {
  json::write_record(w, patch, patch_table());
}

std::expected<FormantSettings, JsonError> FormantSettingsCodec::read(const Value& v) {
  FormantSettings defaults;
  // Set before reading so that a file without "preserve" gets 1.0, the same value Project::create
  // gives a new project.
  defaults.preserve = 1.0f;
  return json::read_record(v, kFormant, defaults);
}
void FormantSettingsCodec::write(Writer& w, const FormantSettings& settings) {
  json::write_record(w, settings, kFormant);
}

}  // namespace ludmark
