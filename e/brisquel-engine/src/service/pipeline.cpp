// The passes in their fixed order, then bends and final notes.

#include <algorithm>

#include "brisquel/service/refinement.h"

namespace brisquel {

// Each pass takes the notes of the one before, and after a failure the rest are skipped. Ghosts go
// last because they are judged by note length, which the joining passes change.
std::expected<std::vector<MidiNote>, RefineError> refine_transcription(
    std::vector<DetectedNote> notes, const pcm::AudioBuffer& audio, const pcm::CancelToken& cancel,
    const PitchDetector& detector, const PitchEvidence& evidence, float p,
    const std::function<void(float)>& progress) {
  auto r = split_harmonic_reattacks(std::move(notes), audio, cancel);
  if (r) r = trim_release_tails(std::move(*r), audio, cancel);
  if (r) r = gate_and_join(std::move(*r), audio, cancel);
  if (r) r = consolidate_vibrato(std::move(*r), audio, cancel, detector);
  if (r) r = merge_sustained(std::move(*r), audio, cancel, detector);
  if (r) r = remove_harmonic_ghosts(std::move(*r), audio, cancel);
  if (!r) return std::unexpected(r.error());
  // The small step is capped at 0.98, so 0.97 moves to 0.98, leaving completion to be reported
  // elsewhere.
  if (progress) progress(std::min(p + 0.02f, 0.98f));
  if (cancel.is_cancelled()) return std::unexpected(RefineError::Cancelled);
  return finish_notes(attach_bends(std::move(*r), evidence));
}

}  // namespace brisquel
