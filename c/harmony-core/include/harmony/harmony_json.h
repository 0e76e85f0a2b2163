#pragma once
// JSON forms of the scale and chord records that harmony voices carry: pitch
// classes by name ("C", "Cs", … "B"), a Scale {"tonic", "kind"} with the kind
// externally tagged ("major", or {"custom": [0, 4, 7]}), a ChordSymbol {"name",
// "root", "quality", "intervals", "bass"} and a ChordRegion {"span", "chord"}.
// Records also read from arrays of their values in field order. [any thread]

#include <expected>

#include "base/json.h"
#include "harmony/chord_symbol.h"
#include "harmony/scale.h"

namespace harmony {

base::json::Value pitch_class_to_json(PitchClass p);
base::json::Value scale_to_json(const Scale& scale);
base::json::Value chord_symbol_to_json(const ChordSymbol& chord);
base::json::Value chord_region_to_json(const ChordRegion& region);

// The name, or {"name": null}.
std::expected<PitchClass, base::json::JsonError> pitch_class_from_json(
    const base::json::Value& value);
// Both keys required, no others; a custom list must be non-empty within 0..=11
// ("custom intervals must be in 0..=11").
std::expected<Scale, base::json::JsonError> scale_from_json(const base::json::Value& value);
// Other keys are skipped; a missing or null bass is none. Intervals are i8.
std::expected<ChordSymbol, base::json::JsonError> chord_symbol_from_json(
    const base::json::Value& value);
// Both keys required, no others.
std::expected<ChordRegion, base::json::JsonError> chord_region_from_json(
    const base::json::Value& value);

}  // namespace harmony
