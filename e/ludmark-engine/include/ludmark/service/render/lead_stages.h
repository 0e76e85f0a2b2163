#pragma once
// The stages a corrected lead passes through before its stretch: the formant
// shift, per note where the clip sets one, and the gain of every note (the
// user's note gain plus the leveling toward the median note level) with the
// stretches of deleted notes silenced. Both work on source frames, so a window
// reads a little more of the source than it renders. [worker]

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fx/formant/plan.h"
#include "fx/formant/settings.h"
#include "ludmark/api/engine_error.h"
#include "ludmark/domain/note_json.h"
#include "ludmark/domain/project.h"
#include "ludmark/service/render/gain.h"
#include "ludmark/service/render/window.h"
#include "ludmark/service/render/workers.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "pitch/notes/sequence/note_sequence.h"

namespace ludmark {

// One span per note with an entry in `formants`: the note's range with the
// entry's preserve and envelope values and the entry's shift plus `base`'s,
// limited to -12..=12 semitones. In note order.
std::vector<fx::NoteFormantSpan> note_formant_spans(const pitch::NoteSequence& notes,
                                                    std::span<const NoteFormant> formants,
                                                    const fx::FormantSettings& base);

struct LeadStages {
  // Present when some frame's net shift is not 0.
  std::shared_ptr<const fx::FormantPlan> formant;
  fx::FormantSettings formant_base;                // the project's settings
  std::vector<fx::NoteFormantSpan> formant_spans;  // the notes' own, when shifting
  GainCurve gain;
  std::uint64_t source_frames = 0;  // of the clip's asset
  std::uint32_t rate = 0;

  bool empty() const noexcept { return !formant && gain.spans.empty(); }
};

// The stages of the clip's lead over the clip's notes (the analysis' when the
// clip has none). The clip's resolution as Project; a formant setting outside
// its range and a formant plan that cannot be made as Formant.
std::expected<LeadStages, EngineError> lead_stages(const Project& project, const Track& track,
                                                   const Clip& clip, const AnalysisResult* analysis,
                                                   const pcm::AudioBuffer& source);

// The source frames the stages read to give [start, end): the formant stage's
// reach around it, clipped to the source (Formant when it cannot be computed).
std::expected<FrameSpan, EngineError> lead_stage_input(const LeadStages& stages,
                                                       std::uint64_t start, std::uint64_t end);

// Frames [start, end) of `input` (source frames from `input_start`, covering
// lead_stage_input) through the stages: the formant shift (a formant pass of
// `workers`, per note span when the notes have their own settings), then the gain.
// The input itself when it is exactly the range and there is nothing to do; the
// formant stage's error as Formant, a slice's as Audio.
std::expected<SharedBuffer, EngineError> apply_lead_stages(
    const LeadStages& stages, SharedBuffer input, std::uint64_t input_start, std::uint64_t start,
    std::uint64_t end, RenderWorkers& workers, const pcm::CancelToken& token);

}  // namespace ludmark
