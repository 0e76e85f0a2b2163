#include "brisquel/domain/score_json.h"

#include <cmath>
#include <limits>

#include "brisquel/domain/score_rules.h"

namespace brisquel {
namespace json = base::json;
using json::field;
using json::JsonError;
using json::ListCodec;
using json::OptionalCodec;
using json::Presence;
using json::Value;

namespace {

constexpr json::Field<PitchPoint> kPointFields[] = {
    field<&PitchPoint::timeS>("timeS"),
    field<&PitchPoint::semitones, SemitonesCodec>("semitones"),
};
constexpr json::RecordTable<PitchPoint> kPoint{"PitchPoint", kPointFields};

constexpr json::Field<MidiNote> kNoteFields[] = {
    field<&MidiNote::id>("id"),
    field<&MidiNote::midiPitch>("midiPitch"),
    field<&MidiNote::velocity>("velocity"),
    field<&MidiNote::startS>("startS"),
    field<&MidiNote::endS>("endS"),
    field<&MidiNote::bend, ListCodec<PitchPointCodec>>("bend"),
};
constexpr json::RecordTable<MidiNote> kNote{"MidiNote", kNoteFields};

// No tempo is written as null, and null or an absent key read as no tempo.
constexpr json::Field<SingleTrackScore> kScoreFields[] = {
    field<&SingleTrackScore::sourceDurationS>("sourceDurationS"),
    field<&SingleTrackScore::tempoBpm, OptionalCodec<json::Codec<double>>>("tempoBpm",
                                                                           Presence::Default, true),
    field<&SingleTrackScore::notes, ListCodec<MidiNoteCodec>>("notes"),
    field<&SingleTrackScore::transcriptionVersion>("transcriptionVersion"),
    field<&SingleTrackScore::sourceFingerprint>("sourceFingerprint"),
};
constexpr json::RecordTable<SingleTrackScore> kScore{"SingleTrackScore", kScoreFields};

// The smallest magnitude that rounds beyond the largest float (half an ulp above it;
// the tie rounds to the even neighbour, which is infinity).
constexpr double kFloatOverflow = 0x1.ffffffp127;

}  // namespace

std::expected<float, JsonError> SemitonesCodec::read(const Value& v) {
  auto d = json::read<double>(v);
  if (!d) return std::unexpected(std::move(d.error()));
  // Converting a double outside the float range is undefined, so the two cases
  // beyond it are spelled out.
  const double magnitude = std::fabs(*d);
  if (magnitude > std::numeric_limits<float>::max()) {
    const float edge = magnitude >= kFloatOverflow ? std::numeric_limits<float>::infinity()
                                                   : std::numeric_limits<float>::max();
    return std::signbit(*d) ? -edge : edge;
  }
  return static_cast<float>(*d);
}

std::expected<PitchPoint, JsonError> PitchPointCodec::read(const Value& v) {
  return json::read_record(v, kPoint);
}
void PitchPointCodec::write(json::Writer& w, const PitchPoint& p) {
  json::write_record(w, p, kPoint);
}

std::expected<MidiNote, JsonError> MidiNoteCodec::read(const Value& v) {
  return json::read_record(v, kNote);
}
void MidiNoteCodec::write(json::Writer& w, const MidiNote& n) {
  json::write_record(w, n, kNote);
}

std::expected<SingleTrackScore, JsonError> SingleTrackScoreCodec::read(const Value& v) {
  return json::read_record(v, kScore);
}
void SingleTrackScoreCodec::write(json::Writer& w, const SingleTrackScore& s) {
  json::write_record(w, s, kScore);
}

std::string score_to_json(const SingleTrackScore& score) {
  return json::to_text<SingleTrackScoreCodec>(score);
}

std::expected<SingleTrackScore, JsonError> score_from_json(std::string_view text) {
  auto v = json::parse(text, json::ParseOptions{kScoreJsonMaxDepth});
  if (!v) return std::unexpected(std::move(v.error()));
  return SingleTrackScoreCodec::read(*v);
}

namespace {

// Generous bounds of the records' compact texts: the keys and punctuation, 32
// characters for any double (the longest shortest forms, such as
// -2.2250738585072014e-308, take 24), 24 for a float, 20 for an id, and the comma
// before the next record.
constexpr std::size_t kNoteTextBound = 60 + 20 + 3 + 3 + 32 + 32 + 1;
constexpr std::size_t kPointTextBound = 23 + 32 + 24 + 1;
constexpr std::size_t kScoreTextBound = 100 + 32 + 32;

// At least the length of the score's compact text (a string's character may take six
// bytes as \u00XX), so that most scores need no trial write.
std::size_t score_text_bound(const SingleTrackScore& score) {
  std::size_t bound =
      kScoreTextBound + 6 * (score.transcriptionVersion.size() + score.sourceFingerprint.size());
  for (const MidiNote& n : score.notes) bound += kNoteTextBound + kPointTextBound * n.bend.size();
  return bound;
}

}  // namespace

std::optional<std::string> score_refusal(const SingleTrackScore& score) {
  if (auto text = score_limit_violation(score)) return std::string(*text);
  if (score_text_bound(score) > kMaxScoreJsonBytes &&
      score_to_json(score).size() > kMaxScoreJsonBytes)
    return std::string("The melody is too large to be saved with the project.");
  return std::nullopt;
}

}  // namespace brisquel
