#pragma once
// The pieces of a clip's canvas view that stand on their own: the analysed or
// corrected contour thinned to about 1400 points in render seconds and MIDI
// pitch, note level envelopes, warp handles, the median of a drawn curve and the
// clip's drawn duration. Pure functions. [any thread]

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ludmark/service/render/gain.h"
#include "ludmark/service/render/plan.h"
#include "pitch/contour/pitch_track.h"
#include "pitch/correction/correction_edits.h"
#include "resample/time_map.h"

namespace ludmark {

// One frame of a contour: whether it is voiced, its pitch and its source frame.
struct ContourFrame {
  bool voiced = false;
  float pitch_hz = 0.0f;
  std::uint64_t source_frame = 0;
};

struct ContourView {
  std::uint32_t rate = 0;  // of the source frames
  std::vector<ContourFrame> frames;

  // One frame per pitch-track frame, voiced where the track has a pitch.
  static ContourView of(const pitch::PitchTrack& track);
};

struct CurvePoint {
  std::uint32_t voiced = 0;  // 1 or 0
  float midi = 0.0f;
  double time = 0.0;      // render seconds
  float presence = 0.0f;  // 1 for a pitched point, 0 for a gap or unvoiced point
};

// The contour thinned to every d-th frame (d = frames / 1400, at least 1) plus the
// last, with break points at gaps and cuts; frames in `removed` are unvoiced.
std::vector<CurvePoint> display_curve(std::span<const ContourFrame> frames,
                                      std::span<const FrameRange> removed, const VoiceSpanMap& map,
                                      double a4);

// One entry of a clip's level list: mean absolute level and absolute peak.
struct LevelEntry {
  float level = 0.0f;
  float peak = 0.0f;
};

// Levels over `frames` source frames, one entry per equal share.
struct LevelFrames {
  std::uint64_t frames = 0;
  std::vector<LevelEntry> entries;
};

struct NoteEnvelope {
  float overall = 0.0f;       // 0.1..=1
  std::vector<float> shape;   // 24 measured values, or the 4 default ones
};

// The note's level against `reference`; the default envelope, from `note_level`,
// without levels or when the note lies past them.
NoteEnvelope note_envelope(std::uint64_t start, std::uint64_t end, float note_level,
                           const LevelFrames& levels, float reference);

struct WarpHandle {
  std::uint32_t number = 0;  // from 1 at the second marker
  double source_seconds = 0.0;
  double render_seconds = 0.0;
};

// Every marker but the first and the last, for maps of more than two markers.
std::vector<WarpHandle> warp_handles(std::span<const resample::WarpMarker> markers,
                                     std::uint32_t clip_rate, double clip_start_seconds);

// The upper median of the points' cent offsets; 0 without points.
float median_offset(std::span<const pitch::DrawnPoint> points);

// The upper median MIDI pitch of the contour's voiced frames in [start, end),
// using only frames strictly after start + 1 and before end - 2 when there are at
// least 3 such; nothing without voiced frames.
std::optional<float> measured_pitch(std::span<const ContourFrame> frames, std::uint64_t start,
                                    std::uint64_t end, double a4);

// The drawn length of a clip: the extent's end in seconds, at least 0.25 s.
double clip_view_duration(std::uint64_t extent_end, std::uint32_t project_rate);

}  // namespace ludmark
