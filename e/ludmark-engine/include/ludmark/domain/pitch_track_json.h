#pragma once
// JSON forms of the analysed pitch contour as the project document, the plug-in
// state and the render-cache keys store them. Objects carry every key in
// declaration order (absent optionals and non-finite floats as null); readers also
// take the positional array form (every position present, optionals may be null),
// skip keys the record does not have and refuse repeated ones. The same bytes go
// into a string or a digest (base::json::to_text / to_digest). [any thread]

#include <expected>

#include "base/json.h"
#include "pitch/contour/contour_thresholds.h"
#include "pitch/contour/pitch_track.h"
#include "pitch/contour/source_pitch_curve.h"

namespace ludmark {

using base::json::JsonError;
using base::json::Value;
using base::json::Writer;

// A 32-bit number that is finite and above zero, else "pitch must be finite and
// positive" (a number beyond the 32-bit range included).
struct PitchHzCodec {
  static std::expected<pitch::PitchHz, JsonError> read(const Value& v);
  static void write(Writer& w, pitch::PitchHz hz) { w.f32(hz.hz()); }
};

// "swift-f0-v030" or "yin", or {"yin": null}.
struct PitchDetectorCodec {
  static std::expected<pitch::PitchDetector, JsonError> read(const Value& v);
  static void write(Writer& w, pitch::PitchDetector detector);
};

// {"analysis_position", "source_position", "raw_pitch_hz" (optional f64),
// "raw_confidence", "confidence", "pitch" (optional), "level_dbfs"}.
struct PitchFrameCodec {
  static std::expected<pitch::PitchFrame, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::PitchFrame& frame);
};

// {"detector", "source_rate" (nonzero u32), "analysis_rate" (nonzero u32),
// "source_frames", "analysis_hop", "frames"}.
struct PitchTrackCodec {
  static std::expected<pitch::PitchTrack, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::PitchTrack& track);
};

// {"position", "pitch" (optional)}.
struct PitchPointCodec {
  static std::expected<pitch::PitchPoint, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::PitchPoint& point);
};

// {"rate", "frames", "points"}, object form only; points out of order or past the
// extent fail with the curve check's text.
struct SourcePitchCurveCodec {
  static std::expected<pitch::SourcePitchCurve, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::SourcePitchCurve& curve);
};

// {"min_hz", "max_hz", "confidence_threshold", "min_level_dbfs",
// "repair_isolated_errors"}, object form only, every key required.
struct ContourThresholdsCodec {
  static std::expected<pitch::ContourThresholds, JsonError> read(const Value& v);
  static void write(Writer& w, const pitch::ContourThresholds& thresholds);
};

}  // namespace ludmark
