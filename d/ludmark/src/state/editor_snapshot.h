#pragma once
// The read-only engine state of one editor frame, and the one adapter that builds it
// from the processor's view. Views read only this record; nothing in it is shared
// with the engine except immutable handles.
//
// Field table (EditorSnapshot <- ProcessorView):
//
// | snapshot field                  | from                                                    |
// |---------------------------------|---------------------------------------------------------|
// | revision                        | change_count                                            |
// | title, status text              | title, status                                           |
// | host mode                       | 0 (inside a host; 2, file mode, never arises here)      |
// | job text                        | job_status                                              |
// | progress kind, fraction, second | progress: 1 with a known fraction, 0 without, 2 absent; |
// |                                 | its fraction and elapsed_seconds                        |
// | capture stage                   | progress stage, 0 without progress                      |
// | busy kind                       | busy_kind_of (below)                                    |
// | error text                      | notice                                                  |
// | capture running                 | capturing                                               |
// | live playback                   | host_playing                                            |
// | playback running                | playing                                                 |
// | compare original, bypass        | compare_original, bypass                                |
// | vocal effect enabled, preset    | quillet_enabled, quillet_preset                         |
// | captured take present           | can_rerun_host_import (request 4 has a take to analyse) |
// | analysis present                | engine with a clip view                                 |
// | detector choice offered         | engine.neural_runtime_available                         |
// | detector                        | 1 (YIN) when engine.redetect_with_yin, else 0           |
// | detector that ran               | 1 (YIN) when engine.analyzed_with_yin, else 0; without  |
// |                                 | an engine the next analysis': 0 when                    |
// |                                 | next_analysis_neural, else 1                            |
// | capture record                  | capturing, capture_seconds, capture_frames,             |
// |                                 | can_rerun_host_import                                   |
// | project                         | engine.snapshot.project and its concert pitch,          |
// |                                 | engine.track and engine.clip                            |
// | tempo, time signature, rate     | tempo_bpm, time_signature_*, sample_rate                |
// | notes                           | engine.contour notes -> NoteDisplay (note_display)      |
// | contours                        | ClipView original and corrected curves                  |
// | overlays                        | ClipView voice lanes: label, spans, audible flag        |
// | spans                           | ClipView reference windows                              |
// | warp handles                    | ClipView warp handles                                   |
// | duration, analysis sample rate  | ClipView duration and project rate                      |
// | playhead, loop region           | playhead_seconds, playback_region, loop_enabled         |
// | recent files                    | empty (a host owns its files)                           |
// | unsaved                         | false (the host saves the project with its session)     |
// | can undo, can redo              | engine.snapshot's undo history                          |
//
// Busy kinds: 0 capturing, 1 importing or decoding, 2 analysing, 3 rendering,
// 4 exporting, 5 any other job, 6 idle.
//
// [any thread] Plain data; build_snapshot is pure.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/poison_mutex.h"
#include "ludmark/api/pluginconvert/processor_view.h"

namespace ludmark::editor {

// One analysed note as the editor shows it.
struct NoteDisplay {
  std::vector<float> curve;  // the loudness envelope's shape
  std::uint64_t id = 0;
  std::uint64_t start_frame = 0;  // frames of the analysis rate
  std::uint64_t end_frame = 0;
  double start = 0.0;  // seconds
  double end = 0.0;
  float measured = 0.0f;  // sung MIDI pitch
  float pitch = 0.0f;     // corrected MIDI pitch
  float manual_offset_cents = 0.0f;
  float base_offset_cents = 0.0f;
  float level = 0.0f;          // linear
  float vibrato_depth = 0.0f;  // cents
  float vibrato_rate = 0.0f;   // Hz
  float vibrato_keep = 1.0f;
  float drift_fix = 0.0f;
  float formant_shown = 0.0f;     // semitones
  float formant_override = 0.0f;  // the note's own
  float gain_override = 0.0f;     // dB
  float base_gain = 0.0f;         // dB
  float fine_cents = 0.0f;
  bool vibrato_overridden = false;
  bool drift_overridden = false;
  bool edited = false;
};

struct Overlay {
  std::string label;
  std::vector<VoiceNoteSpan> points;
  std::uint8_t flag = 0;  // 1 when the voice is heard
};

// A key the analysis found: confidence 0..1, tonic 0..11, mode 0 major, 1 minor,
// 2 the tonic alone.
struct DetectedKey {
  float confidence = 0.0f;
  std::uint8_t tonic = 0;
  std::uint8_t mode = 0;
  bool operator==(const DetectedKey&) const = default;
};

struct AnalysisDisplay {
  std::vector<NoteDisplay> notes;
  std::vector<CurvePoint> original;
  std::vector<CurvePoint> corrected;
  std::vector<Overlay> overlays;
  std::vector<VoiceNoteWindow> spans;
  std::vector<WarpHandle> warp_handles;
  std::optional<DetectedKey> key;           // the accepted key of the clip's notes
  std::vector<DetectedKey> key_candidates;  // best first, with the estimate's confidence
  std::size_t note_count = 0;
  double duration = 0.0;          // seconds
  std::uint32_t sample_rate = 0;  // Hz
};

struct ProjectDisplay {
  std::shared_ptr<const Project> project;
  double concert_pitch = 440.0;
  TrackId track;
  ClipId clip;
};

enum class ProgressKind : std::uint32_t { Indeterminate = 0, Fraction = 1, None = 2 };
// Busy kinds: what the engine is doing, from the running job's text.
inline constexpr std::uint8_t kBusyCapturing = 0;
inline constexpr std::uint8_t kBusyLoading = 1;  // importing, decoding, preparing
inline constexpr std::uint8_t kBusyAnalysing = 2;
inline constexpr std::uint8_t kBusyRendering = 3;
inline constexpr std::uint8_t kBusyExporting = 4;
inline constexpr std::uint8_t kBusyOther = 5;
inline constexpr std::uint8_t kBusyIdle = 6;

struct CaptureRecord {
  bool capturing = false;
  double elapsed = 0.0;  // seconds
  double pending = 0.0;  // recorded frames
  bool take_present = false;
  float level = 0.0f;  // the input's peak while capturing, linear
};

struct EditorSnapshot {
  std::uint64_t revision = 0;
  std::string title;
  std::uint32_t host_mode = 0;
  std::string status;
  std::optional<std::string> job;
  ProgressKind progress = ProgressKind::None;
  float fraction = 0.0f;
  float seconds = 0.0f;
  std::uint8_t capture_stage = 0;
  std::uint8_t busy = kBusyIdle;
  std::optional<std::string> error;
  bool capture_running = false;
  bool live_playback = false;
  bool playback_running = false;
  bool compare_original = false;
  bool bypass = false;
  bool vocal_fx_enabled = false;
  std::optional<std::uint64_t> vocal_fx_preset;
  bool captured_take = false;
  bool notes_copied = false;  // the editor sets it from its clipboard
  bool analysis_present = false;
  bool detector_offered = false;
  std::uint8_t detector = 0;  // 0 neural, 1 YIN
  // The one that made the analysis shown, before any the one the next will run:
  // 0 neural, 1 YIN.
  std::uint8_t detector_ran = 0;
  CaptureRecord capture;
  std::optional<ProjectDisplay> project;
  AnalysisDisplay analysis;
  double tempo_bpm = 120.0;
  std::uint16_t time_signature_numerator = 4;
  std::uint16_t time_signature_denominator = 4;
  std::uint32_t sample_rate = 48000;
  double playhead = 0.0;
  float output_left = 0.0f;  // the output's peaks, linear
  float output_right = 0.0f;
  // The source's waveform overview: one peak magnitude per bin (absent without a take).
  std::shared_ptr<const std::vector<float>> overview;
  PlaybackRegion loop_region;
  bool loop_enabled = false;
  std::vector<std::string> recent_files;
  bool unsaved = false;
  bool can_undo = false;
  bool can_redo = false;
};

// The analysis's accepted key, else its first candidate, else none.
std::optional<DetectedKey> detected_key(const EditorSnapshot& snapshot);

// The busy kind of a running job's text (6 without one); capturing is kind 0.
std::uint8_t busy_kind_of(bool capturing, const std::optional<std::string>& job);

NoteDisplay note_display(const NoteView& note);

EditorSnapshot build_snapshot(const ProcessorView& view);

// The snapshot of the processor behind `lock`: `view` runs under it; a poisoned lock,
// or a `view` that fails and so poisons it, gives the default view's snapshot ("Vocal
// Session", "VST3 Ready", 120 BPM, 4/4, 48000 Hz, no progress).
EditorSnapshot snapshot_under_lock(base::PoisonMutex& lock,
                                   const std::function<ProcessorView()>& view);

// One engine request, carried out by the processor under its lock.
enum class RequestCode : std::uint8_t {
  StartCapture = 0,
  FinishCapture = 1,
  CancelCapture = 2,
  CancelJobs = 3,
  RerunHostImport = 4,
  TogglePlay = 5,
  Stop = 6,
  Seek = 7,
  SeekAndTogglePlay = 8,
  ToggleLoop = 9,
  SetRegion = 10,
  ToggleCompareOriginal = 11,
  SetVocalFxEnabled = 12,
  SelectVocalFxPreset = 13,
  ClearVocalFxPreset = 14,
  Audition = 15,
  EndEditGroup = 16,
  Undo = 17,
  Redo = 18,
  RedetectPitch = 19,
  ResplitNotes = 20,
  ExportAudio = 21,
  ExportMidi = 22,
  DismissNotice = 23,
};
// The number of request codes: the last one plus one.
inline constexpr std::size_t kRequestCodeCount =
    static_cast<std::size_t>(RequestCode::DismissNotice) + 1;

struct EditorRequest {
  RequestCode code = RequestCode::Stop;
  double seconds = 0.0;     // Seek, SeekAndTogglePlay
  PlaybackRegion region;    // SetRegion
  bool flag = false;        // SetVocalFxEnabled, RedetectPitch (use YIN), ExportAudio (dither)
  std::uint64_t index = 0;  // SelectVocalFxPreset
  float pitch = 0.0f;       // Audition: MIDI pitch
  float concert_pitch = 440.0f;
  std::uint64_t start = 0;  // ResplitNotes: source frames of the lead clip
  std::uint64_t end = 0;
  std::string path;               // ExportAudio, ExportMidi
  std::uint32_t sample_rate = 0;  // ExportAudio
  std::uint8_t option = 0;        // ExportAudio: render scope
  std::uint8_t encoding = 0;      // ExportAudio
  bool operator==(const EditorRequest&) const = default;
};

}  // namespace ludmark::editor
