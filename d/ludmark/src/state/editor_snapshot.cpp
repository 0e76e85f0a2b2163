// The per-frame editor snapshot built from the processor's view.

#include "state/editor_snapshot.h"

#include <string_view>

namespace ludmark::editor {

std::uint8_t busy_kind_of(bool capturing, const std::optional<std::string>& job) {
  if (capturing) return 0;
  if (!job) return kBusyIdle;
  const std::string_view text = *job;
  if (text.starts_with("Importing") || text.starts_with("Decoding") ||
      text.starts_with("Preparing")) {
    return 1;
  }
  if (text.starts_with("Analyzing") || text.starts_with("Analysing")) return 2;
  if (text.starts_with("Rendering")) return 3;
  if (text.starts_with("Exporting")) return 4;
  return 5;
}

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
    out.overlays.push_back(Overlay{lane.label, lane.spans, static_cast<std::uint8_t>(lane.audible ? 1 : 0)});
  }
  out.spans = clip.reference;
  out.warp_handles = clip.warp_handles;
  out.note_count = clip.notes.size();
  out.duration = clip.duration;
  out.sample_rate = clip.project_rate;
  return out;
}

}  // namespace

EditorSnapshot build_snapshot(const ProcessorView& view) {
  EditorSnapshot out;
  out.revision = view.change_count;
  out.title = view.title;
  out.status = view.status;
  out.job = view.job_status;
  if (view.progress) {
    out.progress =
        view.progress->fraction_known ? ProgressKind::Fraction : ProgressKind::Indeterminate;
    out.fraction = view.progress->fraction;
    out.seconds = static_cast<float>(view.progress->seconds);
    out.capture_stage = view.progress->stage > 4 ? 4 : view.progress->stage;
  }
  out.busy = busy_kind_of(view.capturing, out.job);
  out.error = view.notice;
  out.capture_running = view.capturing;
  out.live_playback = view.host_playing;
  out.playback_running = view.playing;
  out.compare_original = view.compare_original;
  out.bypass = view.bypass;
  out.vocal_fx_enabled = view.quillet_enabled;
  out.vocal_fx_preset = view.quillet_preset;
  out.captured_take = view.captured_take;
  out.capture =
      CaptureRecord{view.capturing, view.capture_seconds, view.capture_frames, view.captured_take};
  out.tempo_bpm = view.tempo_bpm;
  out.time_signature_numerator = view.time_signature_numerator;
  out.time_signature_denominator = view.time_signature_denominator;
  out.sample_rate = view.sample_rate;
  out.playhead = view.playhead_seconds;
  out.loop_region = view.playback_region;
  out.loop_enabled = view.loop_enabled;
  if (view.engine) {
    const EngineView& engine = *view.engine;
    out.detector_offered = engine.neural_available;
    out.detector = engine.use_yin ? 1 : 0;
    if (engine.snapshot.project) {
      ProjectDisplay project;
      project.project = engine.snapshot.project;
      project.concert_pitch = engine.snapshot.project->tuning.concert_pitch_hz;
      project.track = engine.lead_track;
      project.clip = engine.lead_clip;
      out.project = std::move(project);
    }
    if (engine.clip) {
      out.analysis = analysis_of(*engine.clip);
      out.analysis_present = true;
    }
  }
  return out;
}

EditorSnapshot snapshot_under_lock(base::PoisonMutex& lock,
                                   const std::function<ProcessorView()>& view) {
  std::optional<ProcessorView> taken;
  if (!lock.with_lock([&] { taken = view(); })) taken.emplace();
  return build_snapshot(*taken);
}

}  // namespace ludmark::editor
