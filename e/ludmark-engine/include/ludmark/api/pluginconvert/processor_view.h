#pragma once
// ProcessorView: the one value the pitch editor draws a frame from, taken under
// the processor mutex by `PluginProcessor::view_snapshot`. It holds copies and
// shared handles only, so the frame is painted without the lock. [ui thread]

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ludmark/api/pluginproc/plugin_processor.h"
#include "ludmark/domain/identifiers.h"
#include "ludmark/domain/project/session.h"
#include "ludmark/service/render/contour.h"
#include "vst3/job_progress.h"
#include "vst3/plugin_defaults.h"

namespace ludmark {

struct ProcessorEngineView {
  ProjectSnapshot snapshot;
  TrackId track;
  ClipId clip;
  AssetId asset;
  std::shared_ptr<const ClipView> contour;
  std::shared_ptr<const std::vector<float>> overview;  // 420 bins of the source
  bool redetect_with_yin = false;
  bool neural_runtime_available = false;
  bool analyzed_with_yin = false;  // the detector that made the loaded analysis
};

struct ProcessorView {
  std::optional<std::uint64_t> quillet_preset;
  PlaybackRegion playback_region;
  std::string title = "Vocal Session";
  std::string status{vst3::kDefaultSnapshotStatus};
  std::optional<ProcessorEngineView> engine;
  std::optional<std::string> job_status;
  std::optional<std::string> notice;
  std::optional<vst3::JobProgressSnapshot> progress;  // only while the worker is busy
  std::uint64_t change_count = 0;
  double capture_seconds = 0.0;
  double capture_frames = 0.0;  // of the take being recorded; 0 when none records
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
  // The next analysis runs the neural detector (its runtime and model are at
  // hand); otherwise it runs YIN.
  bool next_analysis_neural = false;
};

// What the shell shows when the processor mutex is poisoned.
inline ProcessorView default_processor_view() {
  return ProcessorView{};
}

// The view's reading of the shared time signature: numerator 0 reads 1;
// denominator 0 reads 1, above 16 reads 16.
std::uint16_t view_numerator(std::uint16_t numerator) noexcept;
std::uint16_t view_denominator(std::uint16_t denominator) noexcept;

}  // namespace ludmark
