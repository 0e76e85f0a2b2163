/*
 * Runs vocal analysis jobs for the engine: an asset's audio becomes a pitch track, the track
 * becomes notes, and both return as one result. The track and note stages each ask a cache held by
 * the RenderRuntime first, so audio is decoded only when no track is found. Jobs read a project
 * snapshot from a JobContext, and its revision travels with results that are to be installed. The
 * other entry points split part of a clip's notes anew, build a clip's view from finished
 * analysis, or import a file into the session. Cancellation noticed by a library is turned into
 * the engine's own error on the way out.
 */
#include "ludmark/api/vocal_analysis.h"

#include <memory>
#include <utility>

#include "ludmark/api/note_cache.h"
#include "ludmark/api/pluginoutput/pitch_runtime.h"
#include "ludmark/domain/project/digests.h"
#include "ludmark/domain/project/lookups.h"
#include "onnx/runtime_binding.h"
#include "pitch/contour/yin_detector.h"
#include "vst3/job_progress.h"

namespace ludmark {
namespace {

// Declared ahead because fail() calls it before its body appears.
EngineError settle(EngineError e);

// Wraps an error of another library in an EngineError and passes it through settle(), so callers
// needn't test for cancellation themselves.
template <class T>
std::unexpected<EngineError> fail(T error) {
  return std::unexpected(settle(EngineError(std::move(error))));
}

// Every cancellation of the pipeline ends as the engine's own case, whichever
// library noticed it.
EngineError settle(EngineError e) {
  // get() yields a null pointer when the error holds another type, hence the pointer test before
  // kind is read.
  if (const auto* notes = e.get<pitch::NoteAnalysisError>();
      notes && notes->kind == pitch::NoteAnalysisError::Kind::Cancelled)
    return EngineError::cancelled();
  if (const auto* project = e.get<ProjectError>();
      project && project->kind == ProjectError::Kind::Cancelled)
    return EngineError::cancelled();
  return e;
}

// The detector's own cancelled kind is mapped here, because settle() looks only at note and
// project errors.
EngineError from_detector(pitch::PitchAnalysisError e) {
  if (e.kind == pitch::PitchAnalysisError::Kind::Cancelled) return EngineError::cancelled();
  return EngineError(std::move(e));
}

// A YIN detector needs no runtime and is made for each call. The other kind comes from the
// runtime's registry, with the lambda as the way to build it, and that can fail.
std::expected<DetectorRegistry::Detector, EngineError> detector_for(RenderRuntime& runtime,
                                                                    bool use_yin) {
  if (use_yin) return std::make_shared<const pitch::YinDetector>();
  return runtime.detectors().get_or_create([&] {
    return create_pitch_detector(runtime.config(), RuntimeSearchPlaces::current(),
                                 onnx::RuntimeBinding::process());
  });
}

// The one body of the three reporting forms; `progress` null reports nothing.
std::expected<AnalysisResult, EngineError> analyze(RenderRuntime& runtime, const JobContext& job,
                                                   const AssetId& asset_id,
                                                   const AnalysisThresholds& thresholds,
                                                   const pitch::NoteSplitSettings& split,
                                                   const pcm::CancelToken& cancel,
                                                   const ProgressSink* progress) {
  // Checked before anything else, so bad thresholds fail without a lookup or a decode.
  if (auto valid = thresholds.contour.validate(); !valid)
    return std::unexpected(from_detector(std::move(valid.error())));
  const Project& project = *job.snapshot.project;
  const AudioAsset* asset = project.find_asset(asset_id);
  if (!asset) return std::unexpected(EngineError::invalid_input("unknown project asset"));
  // Only success matters here; the link is resolved again after the long work below.
  if (auto linked = resolve_asset_link(project, asset_id, cancel); !linked)
    return fail(std::move(linked.error()));

  auto detector = detector_for(runtime, thresholds.use_yin);
  if (!detector) return std::unexpected(std::move(detector.error()));
  // The key is built from the audio's fingerprint and rate, the detector's identity and the
  // contour thresholds, so the detector has to exist before the cache can be asked.
  auto key = pitch_track_key(asset->fingerprint, asset->sample_rate, (*detector)->detector(),
                             thresholds.contour);
  if (!key) return std::unexpected(std::move(key.error()));

  // An empty sink stands in for a null `progress`, so the code below can use one reference and
  // test it with `if (sink)`.
  const ProgressSink silent;
  const ProgressSink& sink = progress ? *progress : silent;
  std::shared_ptr<const pitch::PitchTrack> track = runtime.pitch_tracks.get(*key);
  // On a hit neither decoding nor detection runs to report anything, so the stage is reported as
  // complete, 1 of 1.
  if (track) {
    if (sink) sink(1, 1);
  } else {
    auto pcm = progress ? decode_asset(runtime, project, *asset, cancel, *progress)
                        : decode_asset(runtime, project, *asset, cancel);
    if (!pcm) return std::unexpected(std::move(pcm.error()));
    auto detected = (*detector)->detect(**pcm, thresholds.contour, cancel, sink);
    if (!detected) return std::unexpected(from_detector(std::move(detected.error())));
    // The local shared_ptr keeps the track alive to the end of this call, whatever the cache later
    // does with its entry.
    track = std::make_shared<const pitch::PitchTrack>(std::move(*detected));
    runtime.pitch_tracks.insert(*key, track, charge_of(*track));
  }

  // Runtime, project, asset and cancel token go in as pointers to things this call borrows, so the
  // request must not outlive it.
  SegmentationRequest request;
  request.pitch_track_key = *key;
  request.runtime = &runtime;
  request.project = &project;
  request.asset = asset;
  request.cancel = &cancel;
  request.progress = sink;
  request.track = track;
  request.settings = split;
  auto notes = progress ? segment_notes_cached_with_progress(runtime.note_sequences, request)
                        : segment_notes_cached(runtime.note_sequences, request);
  if (!notes) return std::unexpected(settle(std::move(notes.error())));

  // Second check of the link: if it stopped resolving while detection and splitting ran, the
  // caller gets an error and no result.
  if (auto again = resolve_asset_link(project, asset_id, cancel); !again)
    return fail(std::move(again.error()));
  return AnalysisResult{asset->id, asset->fingerprint, *track, **notes};
}

}  // namespace

// The address of a reference is never null, so even an empty sink takes the reporting path through
// analyze().
std::expected<AnalysisResult, EngineError> analyze_vocal_asset(
    RenderRuntime& runtime, const JobContext& job, const AssetId& asset,
    const AnalysisThresholds& thresholds, const pitch::NoteSplitSettings& split,
    const pcm::CancelToken& cancel, const ProgressSink& progress) {
  return analyze(runtime, job, asset, thresholds, split, cancel, &progress);
}

// The adapter sink lives in this frame, which is long enough because analyze() finishes before the
// return.
std::expected<AnalysisResult, EngineError> analyze_vocal_asset(
    RenderRuntime& runtime, const JobContext& job, const AssetId& asset,
    const AnalysisThresholds& thresholds, const pitch::NoteSplitSettings& split,
    const pcm::CancelToken& cancel, vst3::JobProgress& progress) {
  const ProgressSink sink = job_progress_sink(progress);
  return analyze(runtime, job, asset, thresholds, split, cancel, &sink);
}

std::expected<AnalysisResult, EngineError> analyze_vocal_asset(
    RenderRuntime& runtime, const JobContext& job, const AssetId& asset,
    const AnalysisThresholds& thresholds, const pitch::NoteSplitSettings& split,
    const pcm::CancelToken& cancel) {
  return analyze(runtime, job, asset, thresholds, split, cancel, nullptr);
}

// Takes the job context first and analyses that snapshot, then hands its revision to
// install_analysis, so the session knows which project state the result came from. The note split
// settings are fixed here; only the thresholds vary by caller.
std::expected<CommitOutcome, EngineError> analyze_and_install(RenderRuntime& runtime,
                                                              PitchEngine& session,
                                                              const AssetId& asset,
                                                              const AnalysisThresholds& thresholds,
                                                              const pcm::CancelToken& cancel,
                                                              vst3::JobProgress* progress) {
  const JobContext job = session.job_context();
  auto result =
      progress ? analyze_vocal_asset(runtime, job, asset, thresholds, kAnalysisNoteSplit, cancel,
                                     *progress)
               : analyze_vocal_asset(runtime, job, asset, thresholds, kAnalysisNoteSplit, cancel);
  // Already settled by analyze(), so it is passed on as it is; the install error below still needs
  // fail().
  if (!result) return std::unexpected(std::move(result.error()));
  auto installed = session.install_analysis(std::move(*result), job.snapshot.revision);
  if (!installed) return fail(std::move(installed.error()));
  return std::move(*installed);
}

// Tries the runtime-backed detector first and falls back to YIN. Any failure but a cancellation,
// in analysis or in install, leads to a complete second run that takes a new job context. The flag
// in the result is true when YIN produced it.
std::expected<CapturedAnalysis, EngineError> analyze_captured_vocal(RenderRuntime& runtime,
                                                                    PitchEngine& session,
                                                                    const AssetId& asset,
                                                                    const pcm::CancelToken& cancel,
                                                                    vst3::JobProgress* progress) {
  // Only whether a runtime resolves is kept; without one the first attempt is skipped.
  const bool runtime_found = resolve_pitch_runtime(runtime.config(), RuntimeSearchPlaces::current(),
                                                   onnx::RuntimeBinding::process())
                                 .has_value();
  if (runtime_found) {
    auto neural = analyze_and_install(runtime, session, asset, {kCapturedVocalThresholds, false},
                                      cancel, progress);
    if (neural) return CapturedAnalysis{std::move(*neural), false};
    // Without this exit a cancelled job would start over with YIN.
    if (neural.error().kind() == EngineError::Kind::Cancelled)
      return std::unexpected(std::move(neural.error()));
  }
  auto yin = analyze_and_install(runtime, session, asset, {kCapturedVocalThresholds, true}, cancel,
                                 progress);
  if (!yin) return std::unexpected(std::move(yin.error()));
  return CapturedAnalysis{std::move(*yin), true};
}

// Splits the notes of one stretch of a clip anew and splices them into a copy of the clip's notes.
// Nothing is installed: the result carries the snapshot's revision and the session id for whoever
// commits it.
std::expected<ClipNoteAnalysis, EngineError> reanalyze_clip_notes(RenderRuntime& runtime,
                                                                  const JobContext& job,
                                                                  const ClipId& clip_id,
                                                                  pcm::SampleSpan selection,
                                                                  const pcm::CancelToken& cancel) {
  if (cancel.is_cancelled()) return std::unexpected(EngineError::cancelled());
  const Project& project = *job.snapshot.project;
  auto at = find_clip_position(project, clip_id);
  if (!at) return fail(std::move(at.error()));
  const Clip& clip = project.tracks[at->first].clips[at->second];
  const AudioAsset* asset = project.find_asset(clip.asset);
  if (!asset) return fail(ProjectError::missing(base::to_string(clip.asset.uuid)));
  auto analysis = job.analysis_of(clip.asset);
  if (!analysis)
    return fail(ProjectError::missing("analysis for " + base::to_string(clip.asset.uuid)));

  // The clip's own notes win over the asset's analysis, so earlier note operations outside the
  // region survive.
  const pitch::NoteSequence& base = clip.notes ? *clip.notes : analysis->notes;
  // The expanded region, not the raw selection, is used for both the request and the splice, so
  // the stretch that is split is also the one replaced.
  auto region = base.expand_selection(selection);
  if (!region) return fail(std::move(region.error()));

  RegionRequest request;
  request.runtime = &runtime;
  request.project = &project;
  request.asset = asset;
  request.cancel = &cancel;
  request.analysis = analysis;
  request.region = *region;
  request.settings = kAnalysisNoteSplit;
  auto notes = region_notes_cached(runtime.note_sequences, request);
  if (!notes) return std::unexpected(settle(std::move(notes.error())));

  // Spliced on a copy, because `base` refers into the snapshot or the shared analysis.
  pitch::NoteSequence spliced = base;
  if (auto replaced = spliced.replace_region(*region, **notes); !replaced)
    return std::unexpected(settle(EngineError(std::move(replaced.error()))));
  if (auto linked = resolve_asset_link(project, clip.asset, cancel); !linked)
    return fail(std::move(linked.error()));
  return ClipNoteAnalysis{clip_id, std::move(spliced), job.snapshot.revision, job.session_id};
}

// Needs a finished analysis of the clip's asset and starts none itself. A missing clip and a
// missing analysis both come back as invalid input.
std::expected<ClipView, EngineError> render_clip_contour(const JobContext& job,
                                                         const ClipId& clip_id,
                                                         const pcm::CancelToken& cancel) {
  const Project& project = *job.snapshot.project;
  auto at = find_clip_position(project, clip_id);
  if (!at) return std::unexpected(EngineError::invalid_input("clip not found in project"));
  const Track& track = project.tracks[at->first];
  const Clip& clip = track.clips[at->second];
  auto analysis = job.analysis_of(clip.asset);
  if (!analysis)
    return std::unexpected(EngineError::invalid_input("clip asset has not been analyzed yet"));
  return build_clip_view(project, track.id, clip, *analysis, cancel);
}

// The size and decode limits come from the runtime's configuration, so callers can't choose their
// own. Success gives the asset's id along with the commit outcome.
std::expected<std::pair<AssetId, CommitOutcome>, EngineError> import_session_asset(
    PitchEngine& session, const std::filesystem::path& path, const RenderRuntime& runtime,
    const pcm::CancelToken& cancel) {
  const EngineConfig& config = runtime.config();
  auto imported = session.import_asset(path, config.byte_ceiling, config.decode_limits(),
                                       config.packet_capacity, cancel);
  if (!imported) return fail(std::move(imported.error()));
  return std::move(*imported);
}

}  // namespace ludmark
