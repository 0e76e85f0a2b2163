/*
 * Converts pitch tracks, curves and contour thresholds to and from JSON. Most codecs pass a record
 * table to read_record and write_record, and the track and curve tables reach their frames and
 * points through list codecs. SourcePitchCurve takes a longer way: its parts are decoded into a
 * plain struct, then handed to the curve's own create function, which may refuse them.
 * PitchHzCodec checks pitches in the same spirit, so a number that is no valid pitch becomes a
 * JsonError at the value where it was found.
 */
#include "ludmark/domain/pitch_track_json.h"

#include <string_view>

namespace ludmark {
namespace json = base::json;
using json::field;
using json::ListCodec;
using json::NonZeroCodec;
using json::OptionalCodec;
using json::Presence;

namespace {

// NameCodec gets only the enum type and this array, so the order of the names is what ties them to
// the detectors. Reordering them would change the meaning of stored tracks.
constexpr std::string_view kDetectorIds[] = {"swift-f0-v030", "yin"};
using DetectorNames = json::NameCodec<pitch::PitchDetector, kDetectorIds>;

using pitch::PitchFrame;
// The raw pitch is a plain double while pitch goes through PitchHzCodec, so a raw value of 0 can
// be kept where a pitch of 0 is refused. Both may be missing.
constexpr json::Field<PitchFrame> kFrameFields[] = {
    field<&PitchFrame::analysis_position>("analysis_position"),
    field<&PitchFrame::source_position>("source_position"),
    field<&PitchFrame::raw_pitch_hz, OptionalCodec<json::Codec<double>>>("raw_pitch_hz",
                                                                         Presence::Default),
    field<&PitchFrame::raw_confidence>("raw_confidence"),
    field<&PitchFrame::confidence>("confidence"),
    field<&PitchFrame::pitch, OptionalCodec<PitchHzCodec>>("pitch", Presence::Default),
    field<&PitchFrame::level_dbfs>("level_dbfs"),
};
constexpr json::RecordTable<PitchFrame> kFrame{"PitchFrame", kFrameFields};

using pitch::PitchTrack;
// Both rates must be non-zero, so a track with either rate at 0 fails to read.
constexpr json::Field<PitchTrack> kTrackFields[] = {
    field<&PitchTrack::detector, PitchDetectorCodec>("detector"),
    field<&PitchTrack::source_rate, NonZeroCodec<std::uint32_t>>("source_rate"),
    field<&PitchTrack::analysis_rate, NonZeroCodec<std::uint32_t>>("analysis_rate"),
    field<&PitchTrack::source_frames>("source_frames"),
    field<&PitchTrack::analysis_hop>("analysis_hop"),
    field<&PitchTrack::frames, ListCodec<PitchFrameCodec>>("frames"),
};
constexpr json::RecordTable<PitchTrack> kTrack{"PitchTrack", kTrackFields};

using pitch::PitchPoint;
// A point without a pitch is valid and keeps its position. The same codec serves the source_curve
// of a Note and the points of a SourcePitchCurve.
constexpr json::Field<PitchPoint> kPointFields[] = {
    field<&PitchPoint::position>("position"),
    field<&PitchPoint::pitch, OptionalCodec<PitchHzCodec>>("pitch", Presence::Default),
};
constexpr json::RecordTable<PitchPoint> kPoint{"PitchPoint", kPointFields};

// The curve's parts as read, before its check.
struct CurveParts {
  // The rate uses a plain codec, so a 0 passes the table and is left for SourcePitchCurve::create
  // to judge.
  std::uint32_t rate = 0;
  std::uint64_t frames = 0;
  std::vector<PitchPoint> points;
};
// Only the read uses this table. SourcePitchCurveCodec::write spells out the same three keys by
// hand, so a key changed here must be changed there too.
constexpr json::Field<CurveParts> kCurveFields[] = {
    field<&CurveParts::rate>("rate"),
    field<&CurveParts::frames>("frames"),
    field<&CurveParts::points, ListCodec<PitchPointCodec>>("points"),
};
constexpr json::RecordTable<CurveParts> kCurve{"SourcePitchCurve", kCurveFields,
                                               json::UnknownFields::Skip, false};

using pitch::ContourThresholds;
constexpr json::Field<ContourThresholds> kThresholdFields[] = {
    field<&ContourThresholds::min_hz>("min_hz"),
    field<&ContourThresholds::max_hz>("max_hz"),
    field<&ContourThresholds::confidence_threshold>("confidence_threshold"),
    field<&ContourThresholds::min_level_dbfs>("min_level_dbfs"),
    field<&ContourThresholds::repair_isolated_errors>("repair_isolated_errors"),
};
constexpr json::RecordTable<ContourThresholds> kThresholds{"ContourThresholds", kThresholdFields,
                                                           json::UnknownFields::Skip, false};

}  // namespace

std::expected<pitch::PitchHz, JsonError> PitchHzCodec::read(const Value& v) {
  // The number is read as a float first and checked second: 440 becomes a pitch, while 0 or -5
  // decodes as a number and then fails in from_hz.
  auto hz = json::read<float>(v);
  if (!hz) return std::unexpected(std::move(hz.error()));
  const auto pitch = pitch::PitchHz::from_hz(*hz);
  if (!pitch) return std::unexpected(json::custom_error(v, "pitch must be finite and positive"));
  return *pitch;
}

std::expected<pitch::PitchDetector, JsonError> PitchDetectorCodec::read(const Value& v) {
  return DetectorNames::read(v);
}
void PitchDetectorCodec::write(Writer& w, pitch::PitchDetector detector) {
  DetectorNames::write(w, detector);
}

std::expected<PitchFrame, JsonError> PitchFrameCodec::read(const Value& v) {
  return json::read_record(v, kFrame);
}
void PitchFrameCodec::write(Writer& w, const PitchFrame& frame) {
  json::write_record(w, frame, kFrame);
}

std::expected<PitchTrack, JsonError> PitchTrackCodec::read(const Value& v) {
  return json::read_record(v, kTrack);
}
void PitchTrackCodec::write(Writer& w, const PitchTrack& track) {
  json::write_record(w, track, kTrack);
}

std::expected<PitchPoint, JsonError> PitchPointCodec::read(const Value& v) {
  return json::read_record(v, kPoint);
}
void PitchPointCodec::write(Writer& w, const PitchPoint& point) {
  json::write_record(w, point, kPoint);
}

std::expected<pitch::SourcePitchCurve, JsonError> SourcePitchCurveCodec::read(const Value& v) {
  auto parts = json::read_record(v, kCurve);
  if (!parts) return std::unexpected(std::move(parts.error()));
  // The points are moved out of the parts, which must not be used for them afterwards. The rate
  // and frame count are plain integers and are copied.
  auto curve =
      pitch::SourcePitchCurve::create(std::move(parts->points), parts->rate, parts->frames);
  // The curve's own reason for refusing is attached to the whole curve value, since the check
  // covers the parts together and not one key.
  if (!curve) return std::unexpected(json::custom_error(v, pitch::error_text(curve.error())));
  return std::move(*curve);
}
// Written key by key because kCurve describes CurveParts, not the curve, whose values are reached
// through accessors. This avoids copying the points into a CurveParts just to write them.
void SourcePitchCurveCodec::write(Writer& w, const pitch::SourcePitchCurve& curve) {
  w.begin_object();
  w.key("rate");
  w.integer(curve.rate());
  w.key("frames");
  w.integer(curve.frames());
  w.key("points");
  ListCodec<PitchPointCodec>::write(w, curve.points());
  w.end_object();
}

std::expected<ContourThresholds, JsonError> ContourThresholdsCodec::read(const Value& v) {
  return json::read_record(v, kThresholds);
}
void ContourThresholdsCodec::write(Writer& w, const ContourThresholds& thresholds) {
  json::write_record(w, thresholds, kThresholds);
}

}  // namespace ludmark
