/*
 * Maps drum scores to and from JSON through constant field tables, one for each record type. The
 * tables nest: the score's table hands its time signature and its list of hits to their own
 * codecs, which read and write through their own tables. The same table serves both directions, so
 * a field added to it is read and written alike. Failures come back as a JsonError in the
 * std::expected, not as a partly filled score.
 */
#include "onset/drum_score_json.h"

namespace onset {
namespace json = base::json;
using json::field;
using json::JsonError;
using json::Presence;
using json::Value;

namespace {

using PieceCodec = json::NameCodec<DrumPiece, kDrumPieceNames>;
using ArticulationCodec = json::NameCodec<Articulation, kArticulationNames>;
using SourceCodec = json::NameCodec<HitSource, kHitSourceNames>;

// Both values are required whenever a signature is present; only the score's table lets the
// signature as a whole be absent.
constexpr json::Field<TimeSignature> kSignatureFields[] = {
    field<&TimeSignature::numerator>("numerator"),
    field<&TimeSignature::denominator>("denominator"),
};
constexpr json::RecordTable<TimeSignature> kSignature{"TimeSignature", kSignatureFields};

// The array form may stop after the velocity, the last required value.
constexpr json::Field<DrumScoreEvent> kEventFields[] = {
    field<&DrumScoreEvent::id>("id"),
    field<&DrumScoreEvent::timestampMs>("timestampMs"),
    field<&DrumScoreEvent::durationMs>("durationMs", Presence::Default),
    field<&DrumScoreEvent::piece, PieceCodec>("piece"),
    field<&DrumScoreEvent::articulation, ArticulationCodec>("articulation", Presence::Default),
    field<&DrumScoreEvent::velocity>("velocity"),
    field<&DrumScoreEvent::confidence>("confidence", Presence::Default),
    field<&DrumScoreEvent::source, SourceCodec>("source", Presence::Default),
};
// The 6 counts the fields up to and including velocity. In the array form a value is known by its
// position, so moving or inserting a field changes what existing arrays mean, and the count must
// follow velocity.
constexpr json::RecordTable<DrumScoreEvent> kEvent{"DrumScoreEvent", kEventFields,
                                                   json::UnknownFields::Skip, true, 6};

// The array form may stop after the length, the last required value.
constexpr json::Field<DrumScore> kScoreFields[] = {
    field<&DrumScore::title>("title"),
    field<&DrumScore::tempoBpm>("tempoBpm"),
    field<&DrumScore::timeSignature, TimeSignatureCodec>("timeSignature", Presence::Default),
    field<&DrumScore::durationMs>("durationMs"),
    field<&DrumScore::events, json::ListCodec<DrumScoreEventCodec>>("events", Presence::Default),
};
// Here the 4 reaches durationMs, which leaves only the events optional at the end of an array.
constexpr json::RecordTable<DrumScore> kScore{"DrumScore", kScoreFields, json::UnknownFields::Skip,
                                              true, 4};

}  // namespace

std::expected<TimeSignature, JsonError> TimeSignatureCodec::read(const Value& v) {
  return json::read_record(v, kSignature);
}
void TimeSignatureCodec::write(json::Writer& w, const TimeSignature& signature) {
  json::write_record(w, signature, kSignature);
}

std::expected<DrumScoreEvent, JsonError> DrumScoreEventCodec::read(const Value& v) {
  return json::read_record(v, kEvent);
}
void DrumScoreEventCodec::write(json::Writer& w, const DrumScoreEvent& event) {
  json::write_record(w, event, kEvent);
}

std::expected<DrumScore, JsonError> DrumScoreCodec::read(const Value& v) {
  return json::read_record(v, kScore);
}
void DrumScoreCodec::write(json::Writer& w, const DrumScore& score) {
  json::write_record(w, score, kScore);
}

std::expected<std::string, JsonError> drum_score_to_json(const DrumScore& score) {
  return json::try_to_text<DrumScoreCodec>(score);
}

// Neither this function nor the codec's read calls DrumScore::normalize(), so a caller that needs
// sorted hits and clamped values has to call it on the result.
std::expected<DrumScore, JsonError> drum_score_from_json(std::string_view text) {
  return json::from_text<DrumScoreCodec>(text);
}

}  // namespace onset
