#pragma once
// Vocal analysis: an imported asset becomes a pitch track and notes, computed
// from a job context and installed into the session against the revision the
// context was taken at, so an edit in between makes the install fail and
// changes nothing. Pitch tracks ("project/pitch-v1") and notes are cached in the
// runtime, so analysing the same asset again with the same detector and
// thresholds detects and decodes nothing. A captured vocal tries the neural
// detector first and falls back to YIN on any failure but cancellation.
// Also the notes of a selection analysed again, and the clip contour view.
// [worker; the install steps on the session's thread]

#include <expected>

#include "ludmark/api/engine_error.h"
#include "ludmark/api/render_runtime.h"
#include "ludmark/domain/project/session.h"
#include "ludmark/service/render/contour.h"
#include "pcm/cancel_token.h"
#include "pcm/sample_span.h"
#include "pitch/contour/contour_thresholds.h"
#include "pitch/notes/analysis/note_segmentation.h"

namespace vst3 {
class JobProgress;
}

namespace ludmark {

// The detector's voicing thresholds and which detector runs them.
struct AnalysisThresholds {
  pitch::ContourThresholds contour;
  bool use_yin = false;  // the model-free detector instead of the neural one
};

// The split settings every analysis entry point segments with.
inline constexpr pitch::NoteSplitSettings kAnalysisNoteSplit{3, 75.0f, 7.0f};

// What a captured vocal is analysed with: the neural model's whole range.
inline constexpr pitch::ContourThresholds kCapturedVocalThresholds{46.875f, 2093.75f, 0.5f, -65.0f,
                                                                   true};

// Decoding and detection report (done, total) to `progress` (which may be
// empty); a cached pitch track reports (1, 1) at once. Failures: the thresholds'
// check as Analysis; "unknown project asset"; the file's check as Project; the
// detector as Analysis; segmentation as Notes; any cancellation as Cancelled.
std::expected<AnalysisResult, EngineError> analyze_vocal_asset(
    RenderRuntime& runtime, const JobContext& job, const AssetId& asset,
    const AnalysisThresholds& thresholds, const pitch::NoteSplitSettings& split,
    const pcm::CancelToken& cancel, const ProgressSink& progress);
// As above, into the first 80 percent of a job's progress bar.
std::expected<AnalysisResult, EngineError> analyze_vocal_asset(
    RenderRuntime& runtime, const JobContext& job, const AssetId& asset,
    const AnalysisThresholds& thresholds, const pitch::NoteSplitSettings& split,
    const pcm::CancelToken& cancel, vst3::JobProgress& progress);
// As above, reporting nothing.
std::expected<AnalysisResult, EngineError> analyze_vocal_asset(
    RenderRuntime& runtime, const JobContext& job, const AssetId& asset,
    const AnalysisThresholds& thresholds, const pitch::NoteSplitSettings& split,
    const pcm::CancelToken& cancel);

// Analyses from a context taken now, with the default split, and installs the
// result at the context's revision; the install's failure as Project.
// `progress` may be null.
std::expected<CommitOutcome, EngineError> analyze_and_install(RenderRuntime& runtime,
                                                              PitchEngine& session,
                                                              const AssetId& asset,
                                                              const AnalysisThresholds& thresholds,
                                                              const pcm::CancelToken& cancel,
                                                              vst3::JobProgress* progress);

struct CapturedAnalysis {
  CommitOutcome outcome;
  bool used_fallback = false;  // YIN produced it
};

// The neural detector when its runtime library resolves and the analysis
// succeeds; otherwise YIN, unless the neural try was cancelled.
std::expected<CapturedAnalysis, EngineError> analyze_captured_vocal(RenderRuntime& runtime,
                                                                    PitchEngine& session,
                                                                    const AssetId& asset,
                                                                    const pcm::CancelToken& cancel,
                                                                    vst3::JobProgress* progress);

// The notes of `selection` of clip `clip`, widened to whole notes, segmented
// again and spliced into the clip's notes (its own, else its analysis').
// Missing "clip ClipId(…)", the asset id, or "analysis for …"; the widening and
// the splice as Notes; the file's check as Project.
std::expected<ClipNoteAnalysis, EngineError> reanalyze_clip_notes(RenderRuntime& runtime,
                                                                  const JobContext& job,
                                                                  const ClipId& clip,
                                                                  pcm::SampleSpan selection,
                                                                  const pcm::CancelToken& cancel);

// The view of clip `clip` from the context: InvalidInput "clip not found in
// project" or "clip asset has not been analyzed yet", then the view's own
// failures.
std::expected<ClipView, EngineError> render_clip_contour(const JobContext& job, const ClipId& clip,
                                                         const pcm::CancelToken& cancel);

// Imports an audio file as a project asset under the runtime's import limits;
// the session's failure as Project.
std::expected<std::pair<AssetId, CommitOutcome>, EngineError> import_session_asset(
    PitchEngine& session, const std::filesystem::path& path, const RenderRuntime& runtime,
    const pcm::CancelToken& cancel);

}  // namespace ludmark
