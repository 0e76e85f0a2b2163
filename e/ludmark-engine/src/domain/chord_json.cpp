/*
 * Converts chord symbols and the sample regions they cover to and from JSON through record tables.
 * A region's table reaches the chord's through ChordSymbolCodec. The bass is the special case: it
 * may be absent, so reading starts from a chord already set to no bass.
 */
#include "ludmark/domain/chord_json.h"

#include <string_view>

#include "ludmark/domain/sample_span_json.h"
#include "ludmark/domain/target_json.h"

namespace ludmark {
namespace json = base::json;
using json::field;
using json::Presence;

namespace {

// Position ties a name to its SymbolQuality value, so the order must follow the enum: "Major" is
// index 0, "Sus2" index 10.
constexpr std::string_view kQualities[] = {
    "Major",       "Minor",      "Dominant7", "Major7", "Minor7", "MinorMajor7",   "HalfDiminished",
    "Diminished7", "Diminished", "Augmented", "Sus2",   "Sus4",   "Dominant7Sus4", "Add9",
    "Six",         "MinorSix",   "Nine",      "Major9", "Minor9", "Eleven",        "Thirteen"};
// Catches a missing or extra name, but not two that are swapped.
static_assert(std::size(kQualities) == harmony::kSymbolQualityCount);
using QualityNames = json::NameCodec<harmony::SymbolQuality, kQualities>;

using harmony::ChordSymbol;

// A slash bass, or none (kNoPitchClass) for an absent or null key.
std::expected<void, JsonError> read_bass(const Value& v, ChordSymbol& chord) {
  BASE_JSON_READ(chord.bass, PitchClassCodec::read(v));
  return {};
}
// No bass is written as null, so kNoPitchClass never reaches PitchClassCodec.
void write_bass(Writer& w, const ChordSymbol& chord) {
  if (chord.bass == harmony::kNoPitchClass) {
    w.null();
  } else {
    PitchClassCodec::write(w, chord.bass);
  }
}

// The bass row is spelled out because it has its own read and write functions; Presence::Default
// lets the key be absent.
constexpr json::Field<ChordSymbol> kChordFields[] = {
    field<&ChordSymbol::name>("name"),
    field<&ChordSymbol::root, PitchClassCodec>("root"),
    field<&ChordSymbol::quality, ChordQualityCodec>("quality"),
    field<&ChordSymbol::intervals, json::ListCodec<json::Codec<std::int8_t>>>("intervals"),
    {"bass", Presence::Default, true, read_bass, write_bass},
};
// Names no policy for unknown keys, unlike the region table, so the RecordTable default applies.
constexpr json::RecordTable<ChordSymbol> kChord{"ChordSymbol", kChordFields};

using harmony::ChordRegion;
constexpr json::Field<ChordRegion> kRegionFields[] = {
    field<&ChordRegion::span, SampleSpanCodec>("span"),
    field<&ChordRegion::chord, ChordSymbolCodec>("chord"),
};
constexpr json::RecordTable<ChordRegion> kRegion{"ChordRegion", kRegionFields,
                                                 json::UnknownFields::Refuse};

}  // namespace

std::expected<harmony::SymbolQuality, JsonError> ChordQualityCodec::read(const Value& v) {
  return QualityNames::read(v);
}
void ChordQualityCodec::write(Writer& w, harmony::SymbolQuality quality) {
  QualityNames::write(w, quality);
}

// The bass is set before the table runs, since an absent key leaves the starting value in place.
std::expected<ChordSymbol, JsonError> ChordSymbolCodec::read(const Value& v) {
  ChordSymbol chord;
  chord.bass = harmony::kNoPitchClass;
  return json::read_record(v, kChord, std::move(chord));
}
void ChordSymbolCodec::write(Writer& w, const ChordSymbol& chord) {
  json::write_record(w, chord, kChord);
}

// Starts from no bass as well, so the region's chord holds that value before its own key is read.
std::expected<ChordRegion, JsonError> ChordRegionCodec::read(const Value& v) {
  ChordRegion region;
  region.chord.bass = harmony::kNoPitchClass;
  return json::read_record(v, kRegion, std::move(region));
}
void ChordRegionCodec::write(Writer& w, const ChordRegion& region) {
  json::write_record(w, region, kRegion);
}

}  // namespace ludmark
