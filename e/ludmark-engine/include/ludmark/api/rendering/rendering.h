#pragma once
// Rendering a project: the lead of one clip inside a window of the project
// clock, and the project mix, which renders every clip the render plan picks,
// weights it by its track and mixes it. Rendered windows go through the
// runtime's rendered-audio cache under a key of everything that shapes them,
// so rendering again after an edit renders only what the edit touched. [worker]

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <utility>

#include "ludmark/api/engine_error.h"
#include "ludmark/api/render_runtime.h"
#include "ludmark/domain/export_settings.h"
#include "ludmark/domain/note_json.h"
#include "ludmark/domain/project.h"
#include "ludmark/domain/project/digests.h"
#include "ludmark/domain/project/session.h"
#include "ludmark/service/render/contour.h"
#include "ludmark/service/render/lead_stages.h"
#include "ludmark/service/render/plan.h"
#include "ludmark/service/render/voice_keys.h"
#include "ludmark/service/render/window.h"
#include "mix/stem_mix.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/contour/source_pitch_curve.h"
#include "pitch/voices/voice_spec.h"

namespace ludmark {

// What every clip of one render shares.
struct RenderScope {
  RenderRuntime* runtime = nullptr;
  const Project* project = nullptr;
  RenderSettings settings;  // the project's, with the quality in force
  bool corrected = false;   // the render takes the clips' corrections
  const pcm::CancelToken* token = nullptr;
};

// One clip as the render sees it.
struct ClipRenderInput {
  const Track* track = nullptr;
  const Clip* clip = nullptr;
  const AudioAsset* asset = nullptr;
  std::shared_ptr<const AnalysisResult> analysis;  // null when the asset has none
  std::shared_ptr<const pcm::AudioBuffer> pcm;     // the decoded asset
  FrameSpan span;                                  // on the project clock
};

// A rendered piece and the project frame of its first frame.
struct PlacedBuffer {
  SharedBuffer audio;
  std::uint64_t position = 0;
};

// The lead key of the clip's local window [start, end) (frames from the clip's
// start at the project rate). The contour identity's and the encoder's failures
// as Json.
std::expected<Digest, EngineError> lead_cache_key(const RenderScope& scope,
                                                  const ClipRenderInput& clip, std::uint64_t start,
                                                  std::uint64_t end);

// The clip's lead over the overlap of its span and [window_start, window_end),
// placed at the overlap's start; nothing without an overlap. A cached window
// is handed back; else ImportLimit (required, budget) when the largest span the
// window needs, times channels and 4 bytes, exceeds the memory budget, before
// anything is read; the planner's, the reader's and the renderer's errors
// unchanged. A cancelled render caches nothing. The corrected lead passes its
// formant and gain stages before the stretch; stretched, it is planned over
// the attack pages of its corrected PCM, kept per clip, so that after an edit
// only the pages under what changed are profiled again. Its last render is
// kept too and an edit renders again only the frames that sound different (the
// changed source ranges, or the stretch windows that are new or read them); a
// window at another rate than the clip's converts again only the output
// frames that hear them.
std::expected<std::optional<PlacedBuffer>, EngineError> render_lead_window(
    const RenderScope& scope, const ClipRenderInput& clip, std::uint64_t window_start,
    std::uint64_t window_end);

// The source frames [start, end) of the clip's lead as the render hears them
// before any stretch: for a corrected render resynthesised along the corrected
// contour when the correction moves it and passed through the lead's formant
// and gain stages; else the decoded asset itself.
std::expected<SharedBuffer, EngineError> read_lead_source(const RenderScope& scope,
                                                          const ClipRenderInput& clip,
                                                          std::uint64_t start, std::uint64_t end);

// What a corrected lead window is read through: the corrected contour (absent
// when the correction leaves the lead as sung) and its formant and gain stages
// (absent for the recording as captured).
struct LeadInputs {
  const ContourView* contour = nullptr;
  const LeadStages* stages = nullptr;
};

// The source frames [start, end) a lead window reads, through the lead's
// inputs: the stages' reach read (resynthesised along the contour when there
// is one) and passed through the stages. ImportLimit (required, budget) before
// anything is read when the reach, times channels and 4 bytes, exceeds the
// budget; the resynthesis' and the stages' errors unchanged.
std::expected<SharedBuffer, EngineError> prepare_window_input(const RenderScope& scope,
                                                              const ClipRenderInput& clip,
                                                              const LeadInputs& lead,
                                                              std::uint64_t start,
                                                              std::uint64_t end);

// A harmony voice placed on the project clock with its fader gain (at most 16)
// and pan.
struct HarmonyVoiceResult {
  PlacedBuffer placed;
  mix::StemMix mix;
};

// The digest a voice's rendered windows are keyed under: the lead input it is
// planned from (asset, engine, the lead notes it is planned over, the lead's
// contour, A4, the clip's map) joined with the voice's own request, so two
// voices of one clip never share a window. Json for a digest failure.
std::expected<Digest, EngineError> voice_input_digest(const RenderScope& scope,
                                                      const ClipRenderInput& clip,
                                                      const pitch::NoteSequence& lead_notes,
                                                      const pitch::SourcePitchCurve& lead_curve,
                                                      const pitch::VoiceSpec& voice);

// The request a harmony voice of the clip is prepared under in the runtime's
// request cache. A corrected render binds it to the clip's lead key over its
// whole span, since the corrected lead's notes and contour follow the clip's
// edits, correction and tuning, which the analysis digests do not see. Json for
// a digest failure.
std::expected<VoiceRequest, EngineError> voice_request_of(const RenderScope& scope,
                                                          const ClipRenderInput& clip,
                                                          const pitch::VoiceSpec& voice);

// One harmony voice of the clip over the overlap of its placement and
// [window_start, window_end); nothing without an overlap. Its plan is kept in
// the harmony-plan slot and its last render per window in the voice-state
// slot: an edit renders again only the frames the voice's changed ranges
// reach, and a warp edit that keeps the map's render end only the stretch
// windows it moved (converting again, at another rate than the clip's, only
// the output frames that hear them). A stretched voice whose warp follows the
// corrected signal is stretched over the attacks of its own dry voice, paged
// in its state (an edit re-profiles only the pages under it) and kept per
// voice input ("ludmark/voice-attacks-v1"), ImportLimit before the whole dry
// voice is rendered for them; else over the recording's. InvalidInput
// "analyze the clip asset before rendering harmonies" without an analysis; the
// planner's failure as Harmony; ImportLimit before the voice is rendered when
// its widest span exceeds the budget; a cached window is handed back. The
// voice input is resolved through the request cache (`voice_request_of`): a
// known request with its plan kept prepares nothing. The track's gain
// (linear) and pan make its fader and pan.
std::expected<std::optional<HarmonyVoiceResult>, EngineError> render_harmony_voice(
    const RenderScope& scope, const ClipRenderInput& clip, const pitch::VoiceSpec& voice,
    float track_gain, float track_pan, std::uint64_t window_start, std::uint64_t window_end);

inline constexpr std::uint8_t kQualityPreview = 0;
inline constexpr std::uint8_t kQualityFinal = 1;
inline constexpr std::uint8_t kQualityProject = 2;

struct ProjectRenderRequest {
  RenderRequest plan;  // selection, voice, track and clip filters
  bool group_by_track = false;
  std::uint8_t quality = kQualityProject;
};

struct ProjectMix {
  pcm::AudioBuffer audio;  // stereo at the project's render rate
  std::uint64_t start = 0;
  double peak = 0.0;
  std::uint64_t clipped_samples = 0;
  ExportStage quality = ExportStage::Final;
};

// The request's extent mixed: the plan's error unchanged; InvalidInput "metering
// range is outside the render" for a metering range not inside the extent;
// ImportLimit when the extent at 8 bytes a frame, or the buffers held so far,
// exceed the memory budget; Cancelled between clips; the clips' and the mix's
// errors unchanged. With a metering range other than the extent, the levels
// are those of the inputs mixed over that range alone. A preview of one
// harmony voice over a selection also renders the clip's corrected lead for
// the extent into the cache when the working memory (24 bytes per channel of
// the longest of asset, clip and render) fits beside what the render holds.
std::expected<ProjectMix, EngineError> render_project_mix(
    RenderRuntime& runtime, const JobContext& job, const ProjectRenderRequest& request,
    std::optional<std::pair<std::uint64_t, std::uint64_t>> metering, std::uint64_t stage,
    const pcm::CancelToken& token);

}  // namespace ludmark
