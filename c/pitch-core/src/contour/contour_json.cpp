/*
 * Converts the pitch contour records to and from JSON. The writers build objects key by key,
 * nesting the frame and point writers inside those for tracks and curves; the readers open a value
 * against a record shape and then read its fields by name. Pitches and detector names go through
 * shared readers, so the same checks apply wherever they occur. A curve is rebuilt through its own
 * factory, which lets the curve's rules refuse a stored document.
 */
#include "pitch/contour/contour_json.h"

#include <cmath>
#include <string_view>

#include "record_fields.h"

namespace pitch {
namespace json = base::json;
using records::read_field_list;
using records::read_nonzero_rate;

namespace {

// The order matters: pitch_detector_from_json turns the index in this list into the enumerator.
// The names must also agree with what detector_id writes, or a saved track could not be read back.
constexpr std::string_view kDetectorIds[] = {"swift-f0-v030", "yin"};

// These names must match the strings used in both the writer and the reader of the record; a
// rename has to reach all three places.
constexpr std::string_view kFrameFields[] = {"analysis_position", "source_position", "raw_pitch_hz",
                                             "raw_confidence",    "confidence",      "pitch",
                                             "level_dbfs"};
constexpr json::RecordShape kFrameShape{"PitchFrame", kFrameFields, json::UnknownFields::Skip,
                                        true};

constexpr std::string_view kTrackFields[] = {"detector",      "source_rate",  "analysis_rate",
                                             "source_frames", "analysis_hop", "frames"};
constexpr json::RecordShape kTrackShape{"PitchTrack", kTrackFields, json::UnknownFields::Skip,
                                        true};

constexpr std::string_view kPointFields[] = {"position", "pitch"};
constexpr json::RecordShape kPointShape{"PitchPoint", kPointFields, json::UnknownFields::Skip,
                                        true};

constexpr std::string_view kCurveFields[] = {"rate", "frames", "points"};
// Sets no policy for unknown keys, so RecordShape's defaults apply here and to the thresholds,
// whereas frames, tracks and points ask for unknown keys to be skipped.
constexpr json::RecordShape kCurveShape{"SourcePitchCurve", kCurveFields};

constexpr std::string_view kThresholdFields[] = {"min_hz", "max_hz", "confidence_threshold",
                                                 "min_level_dbfs", "repair_isolated_errors"};
constexpr json::RecordShape kThresholdShape{"ContourThresholds", kThresholdFields};

// An absent pitch is written as null, so the key is present in the output either way.
json::Value optional_pitch(const std::optional<PitchHz>& pitch) {
  return pitch ? json::Value(pitch->hz()) : json::Value();
}

// A missing key and an explicit null both mean no pitch. A value that is present must pass
// pitch_hz_from_json, so a 0 is an error and not another way to write an unvoiced point.
std::expected<std::optional<PitchHz>, json::JsonError> read_optional_pitch(
    const json::RecordReader& reader) {
  const json::Value* v = reader.find("pitch");
  if (v == nullptr || v->is_null()) return std::optional<PitchHz>{};
  auto hz = pitch_hz_from_json(*v);
  if (!hz) return std::unexpected(std::move(hz.error()));
  return std::optional<PitchHz>(*hz);
}

}  // namespace

json::Value pitch_detector_to_json(PitchDetector detector) {
  return json::Value(detector_id(detector));
}

// The raw detector values are stored beside the derived ones, so an unvoiced frame can have a null
// pitch and still keep its raw_pitch_hz.
json::Value pitch_frame_to_json(const PitchFrame& f) {
  json::Value v = json::Value::object();
  v.set("analysis_position", f.analysis_position)
      .set("source_position", f.source_position)
      .set("raw_pitch_hz", json::Value::optional(f.raw_pitch_hz))
      .set("raw_confidence", f.raw_confidence)
      .set("confidence", f.confidence)
      .set("pitch", optional_pitch(f.pitch))
      .set("level_dbfs", f.level_dbfs);
  return v;
}

json::Value pitch_track_to_json(const PitchTrack& t) {
  json::Value frames = json::Value::array();
  // Reserved up front because a track holds one entry per analysis frame.
  frames.as_array().reserve(t.frames.size());
  for (const PitchFrame& f : t.frames) frames.push(pitch_frame_to_json(f));
  json::Value v = json::Value::object();
  v.set("detector", pitch_detector_to_json(t.detector))
      .set("source_rate", t.source_rate)
      .set("analysis_rate", t.analysis_rate)
      .set("source_frames", t.source_frames)
      .set("analysis_hop", t.analysis_hop)
      .set("frames", std::move(frames));
  return v;
}

json::Value pitch_point_to_json(const PitchPoint& p) {
  json::Value v = json::Value::object();
  v.set("position", p.position).set("pitch", optional_pitch(p.pitch));
  return v;
}

// Writes the rate and length along with the points, since the reader needs all three to rebuild
// the curve.
json::Value source_pitch_curve_to_json(const SourcePitchCurve& curve) {
  json::Value points = json::Value::array();
  for (const PitchPoint& p : curve.points()) points.push(pitch_point_to_json(p));
  json::Value v = json::Value::object();
  v.set("rate", curve.rate()).set("frames", curve.frames()).set("points", std::move(points));
  return v;
}

json::Value contour_thresholds_to_json(const ContourThresholds& t) {
  json::Value v = json::Value::object();
  v.set("min_hz", t.min_hz)
      .set("max_hz", t.max_hz)
      .set("confidence_threshold", t.confidence_threshold)
      .set("min_level_dbfs", t.min_level_dbfs)
      .set("repair_isolated_errors", t.repair_isolated_errors);
  return v;
}

// Reads a float first, then lets PitchHz::from_hz decide: a number such as -3 parses but is
// refused with the text below, attached to the offending value.
std::expected<PitchHz, json::JsonError> pitch_hz_from_json(const json::Value& value) {
  auto hz = json::read<float>(value);
  if (!hz) return std::unexpected(std::move(hz.error()));
  const auto pitch = PitchHz::from_hz(*hz);
  if (!pitch)
    return std::unexpected(json::custom_error(value, "pitch must be finite and positive"));
  return *pitch;
}

std::expected<PitchDetector, json::JsonError> pitch_detector_from_json(const json::Value& value) {
  auto index = json::read_unit_variant(value, kDetectorIds);
  if (!index) return std::unexpected(std::move(index.error()));
  // With two names in the list, an index other than 0 can only be 1. A third detector needs a case
  // here as well as a name in kDetectorIds, or it would be read as Yin.
  return *index == 0 ? PitchDetector::SwiftF0 : PitchDetector::Yin;
}

std::expected<PitchFrame, json::JsonError> pitch_frame_from_json(const json::Value& value) {
  auto reader = json::RecordReader::open(value, kFrameShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  PitchFrame f;
  BASE_JSON_READ(f.analysis_position, reader->get<std::uint64_t>("analysis_position"));
  BASE_JSON_READ(f.source_position, reader->get<std::uint64_t>("source_position"));
  // Read as a plain optional double, without the positivity check that the pitch field gets from
  // read_optional_pitch.
  BASE_JSON_READ(f.raw_pitch_hz, reader->get_optional<double>("raw_pitch_hz"));
  BASE_JSON_READ(f.raw_confidence, reader->get<float>("raw_confidence"));
  BASE_JSON_READ(f.confidence, reader->get<float>("confidence"));
  BASE_JSON_READ(f.pitch, read_optional_pitch(*reader));
  BASE_JSON_READ(f.level_dbfs, reader->get<float>("level_dbfs"));
  return f;
}

std::expected<PitchTrack, json::JsonError> pitch_track_from_json(const json::Value& value) {
  auto reader = json::RecordReader::open(value, kTrackShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  PitchTrack t;
  // Fetched as a JSON value and not through get, because the detector has its own reader for its
  // names.
  auto detector = reader->required("detector");
  if (!detector) return std::unexpected(std::move(detector.error()));
  BASE_JSON_READ(t.detector, pitch_detector_from_json(detector->get()));
  // Both rates go through the nonzero reader, unlike the plain integers below.
  BASE_JSON_READ(t.source_rate, read_nonzero_rate(*reader, "source_rate"));
  BASE_JSON_READ(t.analysis_rate, read_nonzero_rate(*reader, "analysis_rate"));
  BASE_JSON_READ(t.source_frames, reader->get<std::uint64_t>("source_frames"));
  BASE_JSON_READ(t.analysis_hop, reader->get<std::uint32_t>("analysis_hop"));
  // Each element is read by pitch_frame_from_json, so a frame inside a track follows the same
  // rules as one read alone.
  BASE_JSON_READ(t.frames, read_field_list<PitchFrame>(*reader, "frames", pitch_frame_from_json));
  return t;
}

std::expected<PitchPoint, json::JsonError> pitch_point_from_json(const json::Value& value) {
  auto reader = json::RecordReader::open(value, kPointShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  PitchPoint p;
  BASE_JSON_READ(p.position, reader->get<std::uint64_t>("position"));
  BASE_JSON_READ(p.pitch, read_optional_pitch(*reader));
  return p;
}

std::expected<SourcePitchCurve, json::JsonError> source_pitch_curve_from_json(
    const json::Value& value) {
  auto reader = json::RecordReader::open(value, kCurveShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  // Collected in locals first, because a curve is made in one step from all its parts.
  std::uint32_t rate = 0;
  std::uint64_t frames = 0;
  std::vector<PitchPoint> points;
  BASE_JSON_READ(rate, reader->get<std::uint32_t>("rate"));
  BASE_JSON_READ(frames, reader->get<std::uint64_t>("frames"));
  BASE_JSON_READ(points, read_field_list<PitchPoint>(*reader, "points", pitch_point_from_json));
  // The factory checks the parts together, which the field readers cannot do one at a time. Its
  // error text becomes the reading error, attached to the whole curve object and not to a single
  // point.
  auto curve = SourcePitchCurve::create(std::move(points), rate, frames);
  if (!curve) return std::unexpected(json::custom_error(value, error_text(curve.error())));
  return std::move(*curve);
}

std::expected<ContourThresholds, json::JsonError> contour_thresholds_from_json(
    const json::Value& value) {
  auto reader = json::RecordReader::open(value, kThresholdShape);
  if (!reader) return std::unexpected(std::move(reader.error()));
  // The values are taken as read: neither their ranges nor the order of min_hz and max_hz is
  // checked here.
  ContourThresholds t;
  BASE_JSON_READ(t.min_hz, reader->get<float>("min_hz"));
  BASE_JSON_READ(t.max_hz, reader->get<float>("max_hz"));
  BASE_JSON_READ(t.confidence_threshold, reader->get<float>("confidence_threshold"));
  BASE_JSON_READ(t.min_level_dbfs, reader->get<float>("min_level_dbfs"));
  BASE_JSON_READ(t.repair_isolated_errors, reader->get<bool>("repair_isolated_errors"));
  return t;
}

}  // namespace pitch
