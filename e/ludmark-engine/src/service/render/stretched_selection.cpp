/*
 * Works out the pitch contour to be heard from a clip whose time map may leave out parts of its
 * source. The notes give a key, the key and the clip's target regions give a plan of note targets,
 * and the correction turns that plan into a contour. Frames that the clip's map does not play are
 * then marked unvoiced.
 */
#include <algorithm>

#include "ludmark/service/render/contour.h"
#include "ludmark/service/render/note_key.h"

namespace ludmark {

std::expected<ContourView, EngineError> corrected_lead_contour(const Project& project,
                                                               const Clip& clip,
                                                               const AnalysisResult& analysis,
                                                               const pitch::NoteSequence& notes,
                                                               const ClipContext& correction,
                                                               const pcm::CancelToken& cancel) {
  const double a4 = project.tuning.concert_pitch_hz;
  auto key = estimate_note_key(std::span<const pitch::Note>(notes.notes), a4);
  if (!key) return std::unexpected(std::move(key.error()));
  auto plan =
      clip_note_targets(notes.notes, key->key, project.tuning.rules, clip.target_regions, a4);
  if (!plan) return std::unexpected(std::move(plan.error()));
  return corrected_contour(correction, notes, analysis.pitch, *plan, a4, cancel);
}

std::expected<ContourView, EngineError> render_stretched_selection(const Project& project,
                                                                   const Clip& clip,
                                                                   const AnalysisResult& analysis,
                                                                   const ClipContext& correction,
                                                                   const pcm::CancelToken& cancel) {
  auto contour = corrected_lead_contour(
      project, clip, analysis, clip.notes ? *clip.notes : analysis.notes, correction, cancel);
  if (!contour) return std::unexpected(std::move(contour.error()));
  // What the map never plays has no pitch to hear, whatever the correction made of it.
  std::vector<ContourFrame>& frames = contour->frames;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    if (!frames[k].voiced) continue;
    // A contour frame stands for the source from its own position up to the next frame's, and the
    // last one runs to the end of the track. Frames at 0, 256 and 512 in a source of 700 cover
    // 0-256, 256-512 and 512-700.
    const std::uint64_t from = frames[k].source_frame;
    const std::uint64_t next =
        k + 1 < frames.size() ? frames[k + 1].source_frame : analysis.pitch.source_frames;
    // Two contour frames may share a position, which would make the span empty; asking for at
    // least one source frame keeps the question meaningful.
    if (!clip.time_map.mapped_spans(from, std::max(next, from + 1)).empty()) continue;
    frames[k].voiced = false;
    frames[k].pitch_hz = 0.0f;
  }
  return std::move(*contour);
}

}  // namespace ludmark
