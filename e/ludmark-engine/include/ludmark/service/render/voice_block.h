#pragma once
// One clip's share of a voice render: a window request checked against the
// clip's extents and mapped through its two conversion stages, one block of the
// clip's voice rendered (in one pass or in formant blocks on the render pool)
// with deleted notes silenced, and the lead notes' pitches measured again on a
// corrected contour for the harmony input. [worker]

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "ludmark/api/engine_error.h"
#include "ludmark/api/render_runtime.h"
#include "ludmark/domain/project.h"
#include "ludmark/service/render/contour.h"
#include "ludmark/service/render/gain.h"
#include "ludmark/service/render/window.h"
#include "ludmark/service/render/workers.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/contour/pitch_track.h"
#include "pitch/contour/source_pitch_curve.h"
#include "pitch/notes/sequence/note_sequence.h"
#include "pitch/voices/voice_plan.h"
#include "pitch/voices/voice_spec.h"
#include "resample/time_map.h"

namespace ludmark {

// One conversion stage of a clip window: the frames it accepts and its mapping.
struct WindowStage {
  FrameSpan extent{};
  std::function<std::expected<FrameSpan, EngineError>(FrameSpan, const pcm::CancelToken&)> map;
};

// The render-window stage, then the source stage (the clip's warp markers).
struct ClipWindowProfile {
  WindowStage render;
  WindowStage source;
};

struct ClipWindowRequest {
  FrameSpan window{};
  bool in_source = false;  // the bounds are already the source stage's input
};

// Both stages in order; their errors unchanged.
std::expected<FrameSpan, EngineError> map_clip_window(const ClipWindowProfile& profile,
                                                      FrameSpan window,
                                                      const pcm::CancelToken& token);

// The request clamped to its stage's extent and mapped (through the source stage
// only when it is already in source coordinates); nothing when it lies wholly
// outside the extent.
std::expected<std::optional<FrameSpan>, EngineError> clip_window_in_extent(
    const ClipWindowProfile& profile, const ClipWindowRequest& request,
    const pcm::CancelToken& token);

// The windows of one clip's voice over a range of the clip's render timeline.
struct ClipWindows {
  FrameSpan source;  // the clip's source frames under the range (its warp markers)
  FrameSpan render;  // the lead frames the voice's onset-shifted notes take there
  FrameSpan guide;   // the lead frames the voice's resynthesis reads
};

// The clip as its windows see it: the rate of its map and its warp markers.
struct ClipWarp {
  std::uint32_t rate = 0;
  const resample::TimeMap* map = nullptr;
};

// The source frames under render frames [start, end) of `map` (start rounded
// down, end up; a range past the map clamps to its end; an empty or identity map
// leaves the range as it is).
FrameSpan source_span_under(const resample::TimeMap& map, FrameSpan render) noexcept;

// The window services. The range is at `rate` and converted to the clip's rate
// first (convert_position's error unchanged); Cancelled when the token is set.
// The stretched twins widen the window by what a WSOLA grain at the clip's rate
// may read beyond it (window length plus search radius each side, clipped to
// the map; the profile's failure as Stretch), since a stretch reads around the
// frames it places.
std::expected<FrameSpan, EngineError> source_window_for_clip(std::uint32_t rate,
                                                             const ClipWarp& clip,
                                                             FrameSpan range,
                                                             const pcm::CancelToken& token);
std::expected<FrameSpan, EngineError> stretched_source_window_for_clip(
    std::uint32_t rate, const ClipWarp& clip, FrameSpan range, const pcm::CancelToken& token);
// The render window: the source window taken back through the voice's own map
// (its onset shifts over the lead recording).
std::expected<FrameSpan, EngineError> render_window_for_clip(const pitch::HarmonyVoicePlan& plan,
                                                             FrameSpan source,
                                                             const pcm::CancelToken& token);
std::expected<FrameSpan, EngineError> stretched_render_window_for_clip(
    const pitch::HarmonyVoicePlan& plan, std::uint32_t clip_rate, FrameSpan source,
    const pcm::CancelToken& token);

// The source, render and voice-guide windows of [start, end) at the voice plan's
// rate: the window services' errors unchanged, the guide window's failure ("voice
// selection is outside the recording") as Harmony. A source window whose end lies
// before its start is a broken invariant ("ordered clip window", aborts).
std::expected<ClipWindows, EngineError> clip_windows(const ClipWarp& clip,
                                                     const pitch::HarmonyVoicePlan& plan,
                                                     std::uint64_t start, std::uint64_t end,
                                                     const pcm::CancelToken& token);
// The same over the time-stretched render road.
std::expected<ClipWindows, EngineError> stretched_clip_windows(const ClipWarp& clip,
                                                               const pitch::HarmonyVoicePlan& plan,
                                                               std::uint64_t start,
                                                               std::uint64_t end,
                                                               const pcm::CancelToken& token);

// What a voice block render needs of the clip and the voice plan.
struct VoiceBlockSpec {
  std::uint32_t rate = 0;      // the voice plan's rate
  std::uint64_t channels = 1;  // of the clip
  float formant_shift = 0.0f;  // the voice plan's formant shift, semitones
  bool single_pass = false;    // the clip's single-pass flag
};

inline constexpr std::uint64_t kVoiceMinBlocksPerTask = 4;

// Frames [start, end) of the voice: one pass of `stem` when the clip asks for it
// or the formant shift is exactly 0, else formant blocks (at least 4 a task) on
// the pool (the block length's failure as Formant). Then `removed` (the clip's
// deleted-note curve) is imposed from frame `start` on at the plan's rate.
std::expected<pcm::AudioBuffer, EngineError> render_voice_block(
    const VoiceBlockSpec& spec, std::uint64_t start, std::uint64_t end, const ChunkRender& stem,
    const GainCurve& removed, RenderWorkers& workers, const pcm::CancelToken& token);

// A rendered block and its window mapped through the clip's two stages.
struct ClipWindowBlock {
  pcm::AudioBuffer audio;
  FrameSpan window{};
};

// Renders [start, end) with render_voice_block, then maps its window with
// map_clip_window; either's error unchanged.
std::expected<ClipWindowBlock, EngineError> render_clip_window_block(
    const ClipWindowProfile& profile, const VoiceBlockSpec& spec, std::uint64_t start,
    std::uint64_t end, const ChunkRender& stem, const GainCurve& removed, RenderWorkers& workers,
    const pcm::CancelToken& token);

// The frequency of every note measured again on a corrected contour (one value
// per pitch frame, NaN where unvoiced): the upper median of the values of the
// frames inside the note when it is positive and finite, else the note's own;
// a note without frames gets 0 when the contour has no pitch at its middle.
// Frequencies in note order, 0 standing for "no pitch" (which a note's own
// pitch type cannot hold).
std::vector<float> refresh_note_pitches(const pitch::NoteSequence& notes,
                                        std::span<const pitch::PitchFrame> frames,
                                        std::span<const float> contour);

// A contour as the voice planner takes it: one point per frame inside the
// recording (later frames at or before the previous point skipped), unvoiced
// frames without pitch. The curve's failure as Analysis.
std::expected<pitch::SourcePitchCurve, EngineError> contour_pitch_curve(
    const ContourView& contour, std::uint32_t rate, std::uint64_t source_frames);

// One clip as its harmony voices are prepared from it.
struct VoiceInputClip {
  const Project* project = nullptr;
  const Track* track = nullptr;
  const Clip* clip = nullptr;
  const AudioAsset* asset = nullptr;
  const AnalysisResult* analysis = nullptr;
  bool corrected = false;  // the clip asks for its corrected lead
};

// What a harmony voice is planned from, and its plan.
struct VoiceInput {
  pitch::NoteSequence notes;      // the lead notes
  ContourView contour;            // the lead's contour (corrected when it is)
  pitch::SourcePitchCurve curve;  // the same as the planner took it
  pitch::HarmonyVoicePlan plan;
};

// The clip's contour view (Cancelled when the token is set; a curve failure as
// Analysis); the lead notes (the clip's edited notes when the lead is corrected
// and it has them, else the analysis'); with a corrected lead whose correction
// moves the contour, the notes measured again on it (a note it leaves without
// pitch carries none into the harmony and is dropped) and its correction's
// error unchanged; then the voice planned under the token, a failure as Harmony.
std::expected<VoiceInput, EngineError> prepare_voice_input(const VoiceInputClip& clip,
                                                           const pitch::VoiceSpec& voice,
                                                           const pcm::CancelToken& token);

// What every voice of a clip is planned from: prepare_voice_input without the
// planning (its plan is left empty).
struct VoiceLead {
  pitch::NoteSequence notes;
  ContourView contour;
  pitch::SourcePitchCurve curve;
};
std::expected<VoiceLead, EngineError> prepare_voice_lead(const VoiceInputClip& clip,
                                                         const pcm::CancelToken& token);

// A voice plan as the runtime's harmony-plan slot holds it.
struct CachedVoicePlan final : CachedResult {
  explicit CachedVoicePlan(pitch::HarmonyVoicePlan p) : plan(std::move(p)) {}
  pitch::HarmonyVoicePlan plan;
};

}  // namespace ludmark
