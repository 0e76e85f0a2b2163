#pragma once
// JSON forms of a chord progression's records: ChordSymbol {"name", "root",
// "quality", "intervals", "bass"} (keys it does not have are skipped; a missing or
// null bass is none) and ChordRegion {"span", "chord"} (other keys refused). Both
// also read from the array of their values in field order, every value present.
// [any thread]

#include <expected>

#include "base/json.h"
#include "harmony/chord_symbol.h"
#include "harmony/symbol_quality.h"

namespace ludmark {

using base::json::JsonError;
using base::json::Value;
using base::json::Writer;

// The 21 capitalised names ("Major" … "Thirteen"), or {"name": null}.
struct ChordQualityCodec {
  static std::expected<harmony::SymbolQuality, JsonError> read(const Value& v);
  static void write(Writer& w, harmony::SymbolQuality quality);
};

// Intervals are i8 (-128..=127).
struct ChordSymbolCodec {
  static std::expected<harmony::ChordSymbol, JsonError> read(const Value& v);
  static void write(Writer& w, const harmony::ChordSymbol& chord);
};

struct ChordRegionCodec {
  static std::expected<harmony::ChordRegion, JsonError> read(const Value& v);
  static void write(Writer& w, const harmony::ChordRegion& region);
};

}  // namespace ludmark
