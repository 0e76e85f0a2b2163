#pragma once
// JSON forms of the contour records, as the project document, the plug-in state
// and the render-cache keys store them: objects with the fields in declaration
// order, absent optionals and non-finite floats as null. Readers also take the
// positional (array) form of tracks, frames and points, skip unknown keys and
// refuse repeated ones. [any thread]

#include <expected>

#include "base/json.h"
#include "pitch/contour/contour_thresholds.h"
#include "pitch/contour/pitch_track.h"
#include "pitch/contour/source_pitch_curve.h"

namespace pitch {

base::json::Value pitch_detector_to_json(PitchDetector detector);  // "swift-f0-v030" or "yin"
base::json::Value pitch_frame_to_json(const PitchFrame& frame);
base::json::Value pitch_track_to_json(const PitchTrack& track);
base::json::Value pitch_point_to_json(const PitchPoint& point);
base::json::Value source_pitch_curve_to_json(const SourcePitchCurve& curve);
base::json::Value contour_thresholds_to_json(const ContourThresholds& thresholds);

// A number that reads as a positive finite 32-bit float, else "pitch must be
// finite and positive".
std::expected<PitchHz, base::json::JsonError> pitch_hz_from_json(const base::json::Value& value);
// The id text, or the unit-variant object {"yin": null}.
std::expected<PitchDetector, base::json::JsonError> pitch_detector_from_json(
    const base::json::Value& value);
std::expected<PitchFrame, base::json::JsonError> pitch_frame_from_json(
    const base::json::Value& value);
std::expected<PitchTrack, base::json::JsonError> pitch_track_from_json(
    const base::json::Value& value);
std::expected<PitchPoint, base::json::JsonError> pitch_point_from_json(
    const base::json::Value& value);
// Points out of order or past the extent: the curve check's text.
std::expected<SourcePitchCurve, base::json::JsonError> source_pitch_curve_from_json(
    const base::json::Value& value);
std::expected<ContourThresholds, base::json::JsonError> contour_thresholds_from_json(
    const base::json::Value& value);

}  // namespace pitch
