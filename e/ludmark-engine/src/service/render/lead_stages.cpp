/*
 * Prepares and runs the two stages a clip's lead goes through here: a formant shift, then the gain
 * curve. lead_stages settles both from the project, the clip and its analysis, lead_stage_input
 * tells which input frames a window needs, and apply_lead_stages renders that window. Positions
 * are source frames throughout, so windows line up with a whole render.
 */
#include "ludmark/service/render/lead_stages.h"

#include <algorithm>

namespace ludmark {

// One span for each note that has its own formant entry. The shift adds to the project's and is
// held to 12 semitones either way, so 10 on top of 5 gives 12; the other settings come from the
// entry alone.
std::vector<fx::NoteFormantSpan> note_formant_spans(const pitch::NoteSequence& notes,
                                                    std::span<const NoteFormant> formants,
                                                    const fx::FormantSettings& base) {
  std::vector<fx::NoteFormantSpan> spans;
  if (formants.empty()) return spans;
  for (const pitch::Note& note : notes.notes) {
    const auto entry =
        std::ranges::find_if(formants, [&](const NoteFormant& f) { return f.note == note.id; });
    if (entry == formants.end()) continue;
    fx::FormantSettings settings = entry->settings;
    settings.shift_semitones =
        std::clamp(entry->settings.shift_semitones + base.shift_semitones, -12.0f, 12.0f);
    spans.push_back({note.range.start, note.range.end, settings});
  }
  return spans;
}

// Edited notes win over analysed ones as soon as the clip has them, even if the list is empty.
// Both lists still go to the gain curve, which needs the pair to find deleted notes.
std::expected<LeadStages, EngineError> lead_stages(const Project& project, const Track& track,
                                                   const Clip& clip, const AnalysisResult* analysis,
                                                   const pcm::AudioBuffer& source) {
  auto context = project.resolve_clip(track.id, clip.id);
  if (!context) return std::unexpected(EngineError(std::move(context.error())));
  LeadStages stages;
  stages.source_frames = source.frames();
  stages.rate = source.sample_rate;
  const pitch::NoteSequence* analysed = analysis ? &analysis->notes : nullptr;
  const pitch::NoteSequence* edited = clip.notes ? &*clip.notes : nullptr;
  const pitch::NoteSequence* notes = edited ? edited : analysed;

  auto base = project.formant.net_shift();
  if (!base) return std::unexpected(EngineError(base.error()));
  std::vector<fx::NoteFormantSpan> spans;
  if (notes) spans = note_formant_spans(*notes, clip.note_formants, project.formant);
  // A plan is made only if the project or some note really shifts; otherwise the formant stage
  // stays unset.
  bool shifts = *base != 0.0f;
  for (const fx::NoteFormantSpan& span : spans) {
    auto net = span.settings.net_shift();
    if (!net) return std::unexpected(EngineError(net.error()));
    shifts = shifts || *net != 0.0f;
  }
  if (shifts) {
    auto plan = fx::FormantPlan::create(source.sample_rate);
    if (!plan) return std::unexpected(EngineError(plan.error()));
    stages.formant = std::make_shared<const fx::FormantPlan>(std::move(*plan));
    stages.formant_base = project.formant;
    // All spans are kept, also those without a shift: a note at -2 over a project shift of +2 sums
    // to 0, and without its span only the project's shift would be left for it.
    stages.formant_spans = std::move(spans);
  }

  ClipGainInputs gain;
  gain.edited = edited;
  gain.analysed = analysed;
  gain.edits = context->note_edits;
  gain.params = context->correction.patched(context->track_correction);
  gain.source = &source;
  stages.gain = build_gain_curve(gain);
  return stages;
}

std::expected<FrameSpan, EngineError> lead_stage_input(const LeadStages& stages,
                                                       std::uint64_t start, std::uint64_t end) {
  // Gain needs no neighbouring frames, so without a formant plan input and output are the same
  // range.
  if (!stages.formant) return FrameSpan{start, end};
  auto range =
      fx::FormantPlan::affected_range(stages.formant->geometry(), stages.source_frames, start, end);
  if (!range) return std::unexpected(EngineError(range.error()));
  return FrameSpan{range->first, range->second};
}

// The first frame of `input` is source frame `input_start`, and the result covers `start` to
// `end`. Gain comes last so that its ramps shape the shifted sound.
std::expected<SharedBuffer, EngineError> apply_lead_stages(
    const LeadStages& stages, SharedBuffer input, std::uint64_t input_start, std::uint64_t start,
    std::uint64_t end, RenderWorkers& workers, const pcm::CancelToken& token) {
  const bool whole = input_start == start && input->frames() == end - start;
  // With nothing to do, the shared buffer itself is returned without a copy.
  if (stages.empty() && whole) return input;
  pcm::AudioBuffer out;
  if (stages.formant) {
    const fx::FormantPlan& plan = *stages.formant;
    auto shifted =
        stages.formant_spans.empty()
            ? workers.formant_pass_constant(plan, *input, input_start, stages.source_frames,
                                            stages.formant_base, start, end, token)
            : workers.formant_pass_segments(plan, *input, input_start, stages.source_frames,
                                            stages.formant_spans, stages.formant_base, start, end,
                                            token);
    if (!shifted) return std::unexpected(std::move(shifted.error()));
    out = std::move(*shifted);
  } else if (whole) {
    // A copy, because the input is shared and read-only while the gain is applied in place.
    out = *input;
  } else {
    // Slice positions count from the input's own start: with input from 1000, a window 1200..1500
    // is slice 200..500.
    auto slice = input->slice_frames(start - input_start, end - input_start);
    if (!slice) return std::unexpected(EngineError(slice.error()));
    out = std::move(*slice);
  }
  // Gives up this hold on the input before the gain runs, since `out` no longer needs it.
  input.reset();
  if (!stages.gain.spans.empty()) stages.gain.apply(out, start, stages.rate);
  return std::make_shared<const pcm::AudioBuffer>(std::move(out));
}

}  // namespace ludmark
