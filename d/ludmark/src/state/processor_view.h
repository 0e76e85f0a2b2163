#pragma once
// What the editor reads of the pitch processor's view of one moment: the processor's
// flags, numbers and texts, and, with a project loaded, the engine's project
// snapshot and the current clip's canvas view. The processor builds it under its
// lock; the editor turns it into one EditorSnapshot per frame without the lock.
//
// [any thread] Plain data with shared read-only handles.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ludmark/domain/identifiers.h"
#include "ludmark/domain/project/session.h"
#include "ludmark/service/render/contour.h"

namespace ludmark::editor {

// The analysis worker's progress while it is busy.
struct JobProgressReading {
  bool fraction_known = false;
  float fraction = 0.0f;   // 0..1
  double seconds = 0.0;    // since the job started
  std::uint8_t stage = 0;  // 0..4
};

struct PlaybackRegion {
  bool set = false;
  double start = 0.0;  // seconds
  double end = 0.0;
  bool operator==(const PlaybackRegion&) const = default;
};

// The loaded engine: its project snapshot, the lead track and clip, and the clip's view.
struct EngineView {
  ProjectSnapshot snapshot;
  TrackId lead_track;
  ClipId lead_clip;
  AssetId vocal_asset;
  std::shared_ptr<const ClipView> clip;  // null until the clip has been analysed
  bool use_yin = false;                  // the last re-detection's choice
  bool neural_available = false;
};

struct ProcessorView {
  std::optional<std::uint64_t> quillet_preset;
  PlaybackRegion playback_region;
  std::string title = "Vocal Session";
  std::string status = "VST3 Ready";
  std::optional<EngineView> engine;
  std::optional<std::string> job_status;
  std::optional<std::string> notice;
  std::optional<JobProgressReading> progress;
  std::uint64_t change_count = 0;
  double capture_seconds = 0.0;
  double capture_frames = 0.0;
  float capture_level = 0.0f;
  float output_gain = 1.0f;
  double origin_beats = 0.0;
  double tempo_bpm = 120.0;
  double playhead_seconds = 0.0;
  std::uint16_t time_signature_denominator = 4;
  std::uint16_t time_signature_numerator = 4;
  float output_peak_left = 0.0f;
  float output_peak_right = 0.0f;
  std::uint32_t sample_rate = 48000;
  bool capturing = false;
  bool compare_original = false;
  bool bypass = false;
  bool quillet_enabled = false;
  bool host_playing = false;
  bool playing = false;
  bool loop_enabled = false;
  bool can_rerun_host_import = false;
  bool captured_take = false;  // a recorded take waits to be analysed
};

}  // namespace ludmark::editor
