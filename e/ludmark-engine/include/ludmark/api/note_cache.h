#pragma once
// Note segmentation behind the runtime's caches: the note sequence of an asset
// ("project/notes-v3"), the onset spectrum the segmentation reads
// ("project/spectrum-v1") and the notes of one region of a clip
// ("project/note-region-v1"). A changed detector, threshold, asset, rate or split
// setting changes the pitch track key and so every key here. Nothing is cached
// after a failure. [worker]

#include <expected>
#include <memory>

#include "base/sha256.h"
#include "ludmark/api/engine_error.h"
#include "ludmark/api/render_runtime.h"
#include "pcm/result_cache.h"
#include "pitch/notes/analysis/note_segmentation.h"
#include "pitch/notes/sequence/note_sequence.h"

namespace ludmark {

// What a whole-asset segmentation needs.
struct SegmentationRequest {
  base::Sha256Digest pitch_track_key{};  // the digest of the asset's pitch track key
  RenderRuntime* runtime = nullptr;
  const Project* project = nullptr;
  const AudioAsset* asset = nullptr;
  const pcm::CancelToken* cancel = nullptr;
  ProgressSink progress;  // told how decoding goes, by the reporting entry points only
  std::shared_ptr<const pitch::PitchTrack> track;
  pitch::NoteSplitSettings settings;
};

// What the notes of one region of a clip need.
struct RegionRequest {
  RenderRuntime* runtime = nullptr;
  const Project* project = nullptr;
  const AudioAsset* asset = nullptr;
  const pcm::CancelToken* cancel = nullptr;
  std::shared_ptr<const AnalysisResult> analysis;  // the clip's
  pcm::SampleSpan region;
  pitch::NoteSplitSettings settings;
};

// 104 bytes per note and 16 per curve point, plus 48 (saturating).
std::uint64_t charge_of(const pitch::NoteSequence& notes) noexcept;
// 4 per flux value and 1 per voicing flag held.
std::uint64_t charge_of(const pitch::NoteSpectrum& spectrum) noexcept;

// The notes of the request's asset from `slot` or segmented; a slot without a
// budget is passed by. A spectrum miss decodes without reporting.
std::expected<std::shared_ptr<const pitch::NoteSequence>, EngineError> segment_notes_cached(
    pcm::ResultCache<pitch::NoteSequence>& slot, const SegmentationRequest& request);
// As above, but a decode on a spectrum miss reports to `request.progress`.
std::expected<std::shared_ptr<const pitch::NoteSequence>, EngineError>
segment_notes_cached_with_progress(pcm::ResultCache<pitch::NoteSequence>& slot,
                                   const SegmentationRequest& request);
// Segments from the cached or newly computed spectrum of the decoded asset.
std::expected<pitch::NoteSequence, EngineError> segment_notes(const SegmentationRequest& request);
std::expected<pitch::NoteSequence, EngineError> segment_notes_with_progress(
    const SegmentationRequest& request);

// The notes of the request's region from `slot` or segmented.
std::expected<std::shared_ptr<const pitch::NoteSequence>, EngineError> region_notes_cached(
    pcm::ResultCache<pitch::NoteSequence>& slot, const RegionRequest& request);
// Segments the region from the clip's pitch track over the decoded asset.
std::expected<pitch::NoteSequence, EngineError> region_notes(const RegionRequest& request);

}  // namespace ludmark
