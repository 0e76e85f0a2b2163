// The per-frame editor snapshot built from the processor's view.

#include "state/editor_snapshot.h"

#include <string_view>

#include "vst3/editor_bridge_base.h"

namespace ludmark::editor {

// Converts one ProcessorView into the EditorSnapshot for a frame. Control starts in
// snapshot_under_lock, which obtains the view and hands it to build_snapshot; that copies the
// plain fields first and the engine's part only when the view has one. A clip's contour goes
// through analysis_of, which maps its notes one by one with note_display. Fields that nothing
// assigns keep the defaults of their declaration, so those defaults are part of the result. No
// state is kept between calls, and detected_key reads only a finished snapshot.
std::uint8_t busy_kind_of(bool capturing, const std::optional<std::string>& job) {
  // Capturing outranks the job text: a capture during a "Rendering" job still gives 0, not 3.
  if (capturing) return kBusyCapturing;
  // Idle means that there is no job at all. A job whose text matches none of the prefixes below is
  // kBusyOther, so 5 and 6 must stay distinct.
  if (!job) return kBusyIdle;
  const std::string_view text = *job;
  // The kind rests on the start of the job's text, case included: "Importing take" gives 1 while
  // "importing take" falls through to 5. Rewording a job's text therefore changes its kind unless
  // the prefix is changed here too.
  if (text.starts_with("Importing") || text.starts_with("Decoding") ||
      text.starts_with("Preparing")) {
    return kBusyLoading;
  }
  if (text.starts_with("Analyzing") || text.starts_with("Analysing")) return kBusyAnalysing;
  if (text.starts_with("Rendering")) return kBusyRendering;
  if (text.starts_with("Exporting")) return kBusyExporting;
  return kBusyOther;
}

// Several source fields differ only slightly in meaning: the shown formant is the note's
// formant_shift while the override is its formant_offset, and the gain override is gain_db while
// the base gain is level_offset_db. Swapping a pair would still compile.
NoteDisplay note_display(const NoteView& note) {
  NoteDisplay out;
  out.curve = note.envelope.shape;
  out.id = note.id.value;
  out.start_frame = note.source_start;
  out.end_frame = note.source_end;
  out.start = note.start;
  out.end = note.end;
  out.measured = note.measured;
  out.pitch = note.target;
  out.manual_offset_cents = note.manual_cents;
  out.base_offset_cents = note.correction_cents;
  out.level = note.envelope_level;
  out.vibrato_depth = note.vibrato_depth_cents;
  out.vibrato_rate = note.vibrato_rate_hz;
  out.vibrato_keep = note.vibrato_preserve;
  out.drift_fix = note.drift;
  out.formant_shown = note.formant_shift;
  out.formant_override = note.formant_offset;
  out.gain_override = note.gain_db;
  out.base_gain = note.level_offset_db;
  out.fine_cents = note.fine_cents;
  out.vibrato_overridden = note.vibrato_overridden;
  out.drift_overridden = note.drift_overridden;
  out.edited = note.edited;
  return out;
}

namespace {

AnalysisDisplay analysis_of(const ClipView& clip) {
  AnalysisDisplay out;
  out.notes.reserve(clip.notes.size());
  for (const NoteView& note : clip.notes) out.notes.push_back(note_display(note));
  out.original = clip.original;
  out.corrected = clip.corrected;
  out.overlays.reserve(clip.voices.size());
  for (const VoiceLane& lane : clip.voices) {
    out.overlays.push_back(
        Overlay{lane.label, lane.spans, static_cast<std::uint8_t>(lane.audible ? 1 : 0)});
  }
  out.spans = clip.reference;
  out.warp_handles = clip.warp_handles;
  const auto key_of = [&](const tonality::melody::KeyCandidate& c) {
    // The confidence comes from the clip's estimate, not from the candidate, so it is the same for
    // the key and its candidates and cannot rank them. The remainder folds the tonic into one
    // octave: 14 becomes 2.
    return DetectedKey{clip.key.confidence, static_cast<std::uint8_t>(c.tonic % 12),
                       static_cast<std::uint8_t>(c.mode)};
  };
  // The key stays empty when none was accepted, while the candidates below are still filled;
  // detected_key falls back on them.
  if (clip.key.key) out.key = key_of(*clip.key.key);
  out.key_candidates.reserve(clip.key.candidates.size());
  for (const auto& c : clip.key.candidates) out.key_candidates.push_back(key_of(c));
  out.note_count = clip.notes.size();
  out.duration = clip.duration;
  out.sample_rate = clip.project_rate;
  return out;
}

}  // namespace

std::optional<DetectedKey> detected_key(const EditorSnapshot& snapshot) {
  const AnalysisDisplay& a = snapshot.analysis;
  if (a.key) return a.key;
  // analysis_of keeps the candidates in the estimate's order, so the front one is the leading
  // candidate.
  if (!a.key_candidates.empty()) return a.key_candidates.front();
  return std::nullopt;
}

EditorSnapshot build_snapshot(const ProcessorView& view) {
  EditorSnapshot out;
  out.revision = view.change_count;
  out.title = view.title;
  out.status = view.status;
  out.job = view.job_status;
  // Without progress the kind stays None, and the fraction, seconds and capture stage stay 0.
  if (view.progress) {
    out.progress =
        view.progress->fraction_known ? ProgressKind::Fraction : ProgressKind::Indeterminate;
    // The fraction is copied even when it is not known, so a reader must look at the progress kind
    // before using it.
    out.fraction = view.progress->fraction;
    out.seconds = view.progress->elapsed_seconds;
    // Stages above 4 are held at 4: 7 gives 4, and 3 stays 3.
    out.capture_stage = view.progress->stage > 4 ? 4 : view.progress->stage;
  }
  // This reads out.job, so it must come after the job text has been copied.
  out.busy = busy_kind_of(view.capturing, out.job);
  out.error = view.notice;
  out.capture_running = view.capturing;
  out.live_playback = view.host_playing;
  out.playback_running = view.playing;
  out.compare_original = view.compare_original;
  out.bypass = view.bypass;
  out.vocal_fx_enabled = view.quillet_enabled;
  out.vocal_fx_preset = view.quillet_preset;
  // Inside a host the take the editor can analyse again is the last host import.
  out.captured_take = view.can_rerun_host_import;
  // The values are matched by position, so their order must follow the members of CaptureRecord.
  out.capture = CaptureRecord{view.capturing, view.capture_seconds, view.capture_frames,
                              view.can_rerun_host_import, view.capture_level};
  out.output_left = view.output_peak_left;
  out.output_right = view.output_peak_right;
  out.tempo_bpm = view.tempo_bpm;
  out.time_signature_numerator = view.time_signature_numerator;
  out.time_signature_denominator = view.time_signature_denominator;
  out.sample_rate = view.sample_rate;
  out.playhead = view.playhead_seconds;
  out.loop_region = view.playback_region;
  out.loop_enabled = view.loop_enabled;
  // Before any analysis the detector named is the one the next analysis will run.
  out.detector_ran = view.next_analysis_neural ? 0 : 1;
  // Without an engine there is no project, overview or analysis, and undo and redo stay
  // unavailable.
  if (view.engine) {
    const ProcessorEngineView& engine = *view.engine;
    out.detector_offered = engine.neural_runtime_available;
    out.detector = engine.redetect_with_yin ? 1 : 0;
    // Replaces the value set above for the case without an engine.
    out.detector_ran = engine.analyzed_with_yin ? 1 : 0;
    out.can_undo = engine.snapshot.can_undo;
    out.can_redo = engine.snapshot.can_redo;
    if (engine.snapshot.project) {
      ProjectDisplay project;
      project.project = engine.snapshot.project;
      project.concert_pitch = engine.snapshot.project->tuning.concert_pitch_hz;
      project.track = engine.track;
      project.clip = engine.clip;
      out.project = std::move(project);
    }
    out.overview = engine.overview;
    if (engine.contour) {
      out.analysis = analysis_of(*engine.contour);
      // Tells an analysis that found no notes apart from having no analysis, since both leave the
      // note list empty.
      out.analysis_present = true;
    }
  }
  return out;
}

EditorSnapshot snapshot_under_lock(base::PoisonMutex& lock,
                                   const std::function<ProcessorView()>& view) {
  // The view is read first, and the snapshot is built from the returned value once that call has
  // ended.
  return build_snapshot(vst3::read_under_lock_or(lock, view, default_processor_view));
}

}  // namespace ludmark::editor
