#pragma once
// JSON forms of the correction target records: pitch classes by name ("C", "Cs",
// … "B"), Scale {"tonic", "kind"} with the kind externally tagged ("major", or
// {"custom": [0, 4, 7]}), TargetRules, TargetRegion, CorrectionParams,
// ParameterPatch and FormantSettings. Every one of these records refuses keys it
// does not have and also reads from an array of its values in field order (the
// records with defaults take them for missing trailing values). [any thread]

#include <expected>

#include "base/json.h"
#include "fx/formant/settings.h"
#include "harmony/pitch_class.h"
#include "harmony/scale.h"
#include "harmony/target_rules.h"
#include "pitch/correction/correction_params.h"

namespace ludmark {

using base::json::JsonError;
using base::json::Value;
using base::json::Writer;

// The name, or {"name": null}.
struct PitchClassCodec {
  static std::expected<harmony::PitchClass, JsonError> read(const Value& v);
  static void write(Writer& w, harmony::PitchClass p);
};

// Both keys required; a custom list must be non-empty within 0..=11 ("custom
// intervals must be in 0..=11") and is written as its ascending set.
struct ScaleCodec {
  static std::expected<harmony::Scale, JsonError> read(const Value& v);
  static void write(Writer& w, const harmony::Scale& scale);
};

// [low, high] of u8: 128..=255 "invalid pitch: MIDI note must be in 0..=127",
// low above high "pitch range must be ordered".
struct PitchRangeCodec {
  static std::expected<harmony::PitchRange, JsonError> read(const Value& v);
  static void write(Writer& w, const harmony::PitchRange& range);
};

// Every key optional with the defaults of TargetRules::defaults(); "notes" holds
// exactly 12 policies ("inherit", "allow", "forbid", "bypass").
struct TargetRulesCodec {
  static std::expected<harmony::TargetRules, JsonError> read(const Value& v);
  static void write(Writer& w, const harmony::TargetRules& rules);
};

// {"start", "end", "rules"}, all required; the span is checked by the resolver.
struct TargetRegionCodec {
  static std::expected<harmony::TargetRegion, JsonError> read(const Value& v);
  static void write(Writer& w, const harmony::TargetRegion& region);
};

// The eighteen values, each optional with its default; ranges are not checked here.
struct CorrectionParamsCodec {
  static std::expected<pitch::CorrectionParams, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::CorrectionParams& params);
};

// The same keys, each absent or null for "not set"; only set values are written.
struct ParameterPatchCodec {
  static std::expected<pitch::ParameterPatch, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::ParameterPatch& patch);
};

// {"shift_semitones", "preserve", "pitch_envelope_shift_semitones"}, each optional
// (0, 1.0, 0); the limits are the formant stage's.
struct FormantSettingsCodec {
  static std::expected<fx::FormantSettings, JsonError> read(const Value& v);
  static void write(Writer& w, const fx::FormantSettings& settings);
};

}  // namespace ludmark
