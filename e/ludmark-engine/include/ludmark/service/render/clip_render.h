#pragma once
// The per-clip render services the render workers call: a clip's source frames
// (its stored buffer, or its pitch revision's resynthesis), whether it carries
// direct edits, how far a change of it reaches through its formant stage, and a
// rendered range with the formant stage run on the render pool. [worker]

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <utility>

#include "fx/formant/plan.h"
#include "fx/formant/settings.h"
#include "ludmark/api/engine_error.h"
#include "ludmark/domain/note_json.h"
#include "ludmark/domain/project.h"
#include "ludmark/service/render/window.h"
#include "ludmark/service/render/workers.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/synthesis/render.h"
#include "pitch/synthesis/synthesis_error.h"
#include "resample/time_map.h"

namespace ludmark {

// A pitch revision's resynthesis of source frames [start, end), given the render
// request when there is one.
using RevisionRender = std::function<std::expected<pcm::AudioBuffer, pitch::SynthesisError>(
    const pitch::RenderRequest* request, std::uint64_t start, std::uint64_t end,
    const pcm::CancelToken& cancel)>;

// What a clip's pitch revision re-sounds: notes and the correction edits on them.
struct PitchRevision {
  pitch::NoteSequence notes;
  pitch::CorrectionEdits edits;
};

// The clip's analysis, read when it is needed; the read may be cancelled.
using AnalysisLink = std::function<
    std::expected<std::shared_ptr<const AnalysisResult>, EngineError>(const pcm::CancelToken&)>;

// Whether the notes re-derived for a render are keyed by weighted entries, and
// the share of each note's gain edit (in dB) that its weight counts.
struct WeightingRequest {
  bool active = false;
  float value = 1.0f;
};

// The clip as the project holds it: both pointers set, or the clip carries no
// pitch edits.
struct ClipRenderSettings {
  const Project* project = nullptr;
  const ClipContext* clip = nullptr;  // the clip with its resolved edits
  WeightingRequest weighting;
};

// Formant blocks a task at least on the block-wise road.
inline constexpr std::uint64_t kVoiceFormantMinBlocks = 4;

struct ClipRenderContext {
  SharedBuffer buffer;                     // the clip's stored source
  std::uint32_t source_rate = 0;           // of the buffer
  std::size_t index = 0;                   // the clip's place in the render
  const resample::TimeMap* map = nullptr;  // the project's
  bool render_flag = false;  // the project's: renders whole, so no clip edits directly
  bool edit_flag = false;    // the clip's own
  bool flagged = false;      // the clip's formant stage runs over the source range only
  // Present when the clip shifts or preserves formants.
  std::shared_ptr<const fx::FormantPlan> formant;
  fx::FormantSettingsSource formant_settings = fx::FormantSettingsSource::constant({});
  RevisionRender revision;  // empty without a pitch revision
  // What the revision re-sounds; present with the revision.
  std::shared_ptr<const PitchRevision> revision_data;
  AnalysisLink analysis;  // empty: the clip is linked to no analysis
  ClipRenderSettings settings;
  // Told of every rendered range (buffer, range, rate) when set.
  std::function<void(const pcm::AudioBuffer&, FrameSpan, std::uint32_t)> listener;
};

// Source frames [start, end): the stored buffer itself when that is all of it,
// else a copy (PcmError as Audio); with a pitch revision its resynthesis
// (SynthesisError as Synthesis).
std::expected<SharedBuffer, EngineError> clip_source_range(const ClipRenderContext& clip,
                                                           const pitch::RenderRequest* request,
                                                           std::uint64_t start, std::uint64_t end,
                                                           const pcm::CancelToken& cancel);

// Never under the project's render flag or a time map that stretches; else when
// the clip has a formant stage, a pitch revision or its edit flag.
bool clip_has_direct_edits(const ClipRenderContext& clip) noexcept;

// [start, end) unchanged without a formant stage; else widened to whole formant
// blocks plus the margin, clipped to the clip's buffer (FormantError as Formant).
std::expected<FrameSpan, EngineError> clip_affected_range(const ClipRenderContext& clip,
                                                          std::uint64_t start, std::uint64_t end);

// The clip's frames [start, end), through its formant stage when it has one: in
// formant blocks (4 a task) when a request is given, the clip has a revision and
// is not flagged, else one pass over the source range. Errors pass through.
std::expected<SharedBuffer, EngineError> render_clip_range(const ClipRenderContext& clip,
                                                           const pitch::RenderRequest* request,
                                                           std::uint64_t start, std::uint64_t end,
                                                           RenderWorkers& workers,
                                                           const pcm::CancelToken& cancel);

// Hands a window to the window renderer with the clip's rate, the project's map
// and the clip's index: renderer(rate, map, request, index).
template <class Renderer>
auto dispatch_clip_window(const ClipRenderContext& clip, const WindowRequest& request,
                          Renderer&& renderer) {
  return std::forward<Renderer>(renderer)(clip.source_rate, *clip.map, request, clip.index);
}

}  // namespace ludmark
