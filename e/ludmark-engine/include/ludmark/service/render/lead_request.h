#pragma once
// The lead request of a clip as its stretch-profile state compares it: the
// corrected contour as a cents curve, one entry per note edit and per note
// formant, the project's formant settings; and the laws that find where two
// requests differ, so that an edit re-profiles only the pages it touches.
// [worker]

#include <cstdint>
#include <expected>
#include <vector>

#include "ludmark/api/engine_error.h"
#include "ludmark/domain/note_json.h"
#include "ludmark/domain/project.h"
#include "ludmark/service/render/contour.h"
#include "ludmark/service/render/lead_stages.h"
#include "ludmark/service/render/profile.h"
#include "ludmark/api/render_runtime.h"
#include "ludmark/domain/export_settings.h"
#include "pitch/contour/source_pitch_curve.h"
#include "pitch/synthesis/prepared_source.h"

namespace ludmark {

// The corrected contour as cents above A4, NaN where unvoiced.
LeadCurve lead_curve_of(const ContourView& contour, double a4);

// The request of a clip whose lead is rendered from `source` (its decoded
// asset): off unless the render is corrected; the curve when the correction
// moves the contour; an entry per span of the stages' gain curve (its gain)
// and per note formant over its note's range (shift, preserve), so every note
// gain, leveling, deleted note and note formant shows where it acts; the flag
// set when the stages change the PCM at all.
LeadRequest lead_request_of(const Clip& clip, const pitch::NoteSequence* notes,
                            const ContourView* corrected, const LeadStages* stages,
                            const fx::FormantSettings& formant, const pcm::AudioBuffer& source,
                            bool corrected_render, double a4);

// Where the correction curves of two requests differ: for each point whose
// cents changed (NaN equal to NaN), from the point before it to the point after
// it; the whole span of the curve present when only one has one; ascending and
// merged. Curves over different frames are compared as wholes.
std::expected<std::vector<FrameSpan>, EngineError> correction_change_ranges(
    const LeadCorrectionInputs& stored, const LeadCorrectionInputs& current,
    const pitch::PreparedSource* prepared);

// The ranges of the entries present in one list and not the other.
std::vector<FrameSpan> edit_entry_change_ranges(const std::vector<LeadEditEntry>& stored,
                                                const std::vector<LeadEditEntry>& current);

// One frame per point present in one list and not the other.
std::vector<FrameSpan> correction_point_change_ranges(
    const std::vector<LeadCorrectionPoint>& stored,
    const std::vector<LeadCorrectionPoint>& current);

// The three laws together.
LeadComparisons lead_comparisons();

// A lead window as it was last rendered, with what it was rendered from.
struct LeadWindowState final : CachedResult {
  std::optional<ContourView> contour;  // the corrected contour, when the correction moved it
  LeadStages stages;
  bool stretched = false;                       // through a stretch of the clip's map
  std::vector<resample::StretchWindow> windows;  // of the stretch, when it was planned
  SharedBuffer result;
};

// "ludmark/lead-window-v1": the last render of one clip's lead over one local
// window at one render setting under one analysis (its pitch digest, or null),
// whatever its edits.
std::expected<CacheKey, EngineError> lead_window_key(const AssetFingerprint& fingerprint,
                                                     const ClipId& clip,
                                                     const std::optional<base::Sha256Digest>& analysis,
                                                     const RenderSettings& render,
                                                     std::uint64_t start, std::uint64_t end);

// The source ranges a lead rendered from (`contour`, `stages`) sounds
// different from the stored one: where the resynthesis renders differently
// (`source` is the analysed pitch curve, needed with a contour), where the gain differs (with its
// ramps), where a note's formant settings differ; all of it widened to whole
// formant blocks while a formant stage runs. Nothing (render it all) when one
// side resynthesises and the other does not, or the formant stage or its
// project settings changed. The resynthesis law's failure as Synthesis, the
// formant arithmetic's as Formant.
std::expected<std::optional<std::vector<FrameSpan>>, EngineError> lead_window_changes(
    const LeadWindowState& stored, const std::optional<ContourView>& contour,
    const LeadStages& stages, const pitch::SourcePitchCurve* source);

}  // namespace ludmark
