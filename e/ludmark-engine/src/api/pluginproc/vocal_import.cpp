/*
 * Turns a vocal file into a complete session with its playback audio. The order matters: the asset
 * must be in the project before a clip can use it, analysis and quiet note removal come before the
 * contour, and the contour supplies the key for the tuning. Any step that returns an error ends
 * the import with its text, so a caller gets a full VocalImport or none. Dropping quiet notes and
 * applying the key are best effort and cannot fail it.
 */
#include "ludmark/api/pluginproc/vocal_import.h"

#include <utility>

#include "base/utf8.h"
#include "base/uuid.h"
#include "harmony/scale.h"
#include "harmony/target_rules.h"
#include "ludmark/api/pluginoutput/render_steps.h"
#include "ludmark/api/pluginproc/quiet_notes.h"
#include "ludmark/api/vocal_analysis.h"
#include "ludmark/domain/editing/project_edit.h"
#include "tonality/melody_key.h"

namespace ludmark {

namespace {

constexpr float kKeyConfidence = 0.45f;

std::unexpected<std::string> failed(const EngineError& e) {
  return std::unexpected(e.text());
}
std::unexpected<std::string> failed(const ProjectError& e) {
  return std::unexpected(e.text());
}

}  // namespace

std::string vocal_stem_name(const std::filesystem::path& path) {
  const std::string stem = path.stem().string();
  // A name that is empty or not valid UTF-8 is replaced, because it goes on to name the project
  // and its clip.
  if (stem.empty() || !base::is_valid_utf8(stem)) return "Vocal Stem";
  return stem;
}

void apply_detected_key(PitchEngine& engine, const ClipView& contour) {
  std::optional<tonality::melody::KeyCandidate> key = contour.key.key;
  // With no settled key the first candidate stands in, but the same confidence limit applies to
  // it.
  if (!key && !contour.key.candidates.empty()) key = contour.key.candidates.front();
  harmony::Scale scale;  // C chromatic
  if (key && contour.key.confidence >= kKeyConfidence) {
    scale.tonic = key->tonic;
    scale.kind = key->mode == tonality::melody::KeyMode::Minor ? harmony::ScaleKind::NaturalMinor
                                                               : harmony::ScaleKind::Major;
  }
  TuningSettings tuning;
  tuning.concert_pitch_hz = 440.0;
  tuning.rules = harmony::TargetRules::for_scale(scale);
  tuning.automatic = true;
  EditBatch batch;
  batch.edits.push_back(ProjectEdit{ProjectEdit::SetTuning{tuning}});
  (void)engine.apply_edits(batch);
}

std::expected<VocalImport, std::string> import_vocal(
    RenderRuntime& runtime, const std::filesystem::path& path, const std::string& name,
    std::uint32_t processing_rate, const pcm::CancelToken& cancel, vst3::JobProgress& progress) {
  // The file is probed first because the project is created at the file's own sample rate.
  auto probed = probe_media(runtime, path);
  if (!probed) return failed(probed.error());
  if (probed->sample_rate == 0)
    return std::unexpected(std::string("Unsupported vocal sample rate"));
  auto created = PitchEngine::new_project(name, probed->sample_rate);
  if (!created) return failed(created.error());
  VocalImport out(std::move(*created));
  PitchEngine& engine = out.engine;
  out.source = path;
  out.name = name;

  auto imported = import_session_asset(engine, path, runtime, cancel);
  if (!imported) return failed(imported.error());
  out.asset = imported->first;
  // The snapshot is kept in a local because asset points into its project and is still needed for
  // Clip::create below.
  const ProjectSnapshot snapshot = engine.snapshot();
  const AudioAsset* asset = snapshot.project ? snapshot.project->find_asset(out.asset) : nullptr;
  if (!asset) return std::unexpected(std::string("Vocal asset missing after import"));

  Track track;
  track.id = TrackId{base::random_uuid()};
  track.name = "Lead Vocal";
  track.clips.push_back(Clip::create(*asset, name, 0));
  // Both ids are saved before the track is moved into the edit batch.
  out.track = track.id;
  out.clip = track.clips.front().id;
  EditBatch add;
  add.edits.push_back(ProjectEdit{ProjectEdit::AddTrack{std::move(track)}});
  if (auto added = engine.apply_edits(add); !added) return failed(added.error());

  progress.set_stage(2);
  auto analysed = analyze_captured_vocal(runtime, engine, out.asset, cancel, &progress);
  if (!analysed) return failed(analysed.error());
  out.used_fallback = analysed->used_fallback;

  progress.set_stage_and_fraction(3, 0.82f);
  // Runs before the first contour, so the removed notes affect neither the key nor the drawn clip.
  drop_quiet_notes(runtime, engine, out.asset, cancel);

  auto overview = waveform_of_file(runtime, path, kImportOverviewBins, cancel);
  if (!overview) return failed(overview.error());
  out.overview = std::make_shared<const WaveformOverview>(std::move(*overview));

  auto contour = render_clip_contour(engine.job_context(), out.clip, cancel);
  if (!contour) return failed(contour.error());
  // This first contour is used only to find the key. Applying the key changes the tuning, so the
  // contour is rendered again below for the one that is kept.
  apply_detected_key(engine, *contour);
  // The import is where editing starts: nothing of it is undone, and the
  // project as imported is the clean state.
  engine.reset_history();
  // Taken after the tuning edit and the history reset, so the final contour and the playback
  // inputs describe the same project state.
  const JobContext job = engine.job_context();
  contour = render_clip_contour(job, out.clip, cancel);
  if (!contour) return failed(contour.error());
  out.contour = std::make_shared<const ClipView>(std::move(*contour));

  progress.set_stage_and_fraction(4, 0.92f);
  out.inputs = render_inputs(job);
  // The steps only run during this call, so they may borrow the runtime.
  const std::shared_ptr<RenderRuntime> borrowed(std::shared_ptr<void>(), &runtime);
  // Renders the original and the corrected audio at the processing rate, not at the file's rate.
  auto playback =
      render_playback_pair(engine_worker_steps(borrowed), out.inputs, processing_rate, cancel);
  if (!playback) return std::unexpected(std::move(playback.error()));
  out.playback = std::move(*playback);
  return out;
}

std::expected<VocalImport, std::string> import_vocal_file(RenderRuntime& runtime,
                                                          const std::filesystem::path& path,
                                                          std::uint32_t processing_rate,
                                                          const pcm::CancelToken& cancel,
                                                          vst3::JobProgress& progress) {
  progress.set_stage(1);
  return import_vocal(runtime, path, vocal_stem_name(path), processing_rate, cancel, progress);
}

}  // namespace ludmark
