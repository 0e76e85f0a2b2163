/*
 * Turns pitch tracks into note sequences and keeps them in a cache slot that the caller supplies.
 * Whole-track requests go through a note spectrum that the runtime caches separately, while region
 * requests work straight from the decoded audio. The cached entry points wrap either route in one
 * helper that builds the key, looks it up, computes on a miss and stores the result. A failure at
 * any step is returned to the caller and leaves no notes in the slot.
 */
#include "ludmark/api/note_cache.h"

#include <optional>

#include "base/saturate.h"
#include "ludmark/domain/project/digests.h"

namespace ludmark {

namespace {

// Moves a value behind a pointer to const, so that the cache and the caller can hold the same
// object and neither can alter it for the other.
template <class T>
std::shared_ptr<const T> shared(T value) {
  return std::make_shared<const T>(std::move(value));
}

using SharedNotes = std::shared_ptr<const pitch::NoteSequence>;

// A slot without a budget is passed by; otherwise a hit, or the notes computed
// and kept. `make_key` runs only when the slot is used.
template <class MakeKey, class Compute>
std::expected<SharedNotes, EngineError> through_slot(pcm::ResultCache<pitch::NoteSequence>& slot,
                                                     MakeKey&& make_key, Compute&& compute) {
  // Stays empty for a slot without a budget, and that emptiness is what skips the insert at the
  // end.
  std::optional<CacheKey> key;
  if (slot.budget_bytes() != 0) {
    auto made = make_key();
    // A key that cannot be built fails the whole call; there is no fallback to computing without
    // the cache.
    if (!made) return std::unexpected(std::move(made.error()));
    key = *made;
    if (auto hit = slot.get(*key)) return hit;
  }
  auto notes = compute();
  if (!notes) return std::unexpected(std::move(notes.error()));
  auto value = shared(std::move(*notes));
  if (key) slot.insert(*key, value, charge_of(*value));
  return value;
}

// Decides only whether the decode step is given the request's progress; the rest of segment is the
// same for both values.
enum class DecodeRoad : std::uint8_t { Silent, Reporting };

std::expected<pitch::NoteSequence, EngineError> segment(const SegmentationRequest& r,
                                                        DecodeRoad road) {
  // The key depends on the pitch track and not on the settings, so a request that changes only the
  // settings can reuse the spectrum and skip both the decode and the spectrum analysis. On such a
  // hit r.progress is not touched, even on the Reporting road.
  auto key = spectrum_key(r.pitch_track_key);
  if (!key) return std::unexpected(std::move(key.error()));
  std::shared_ptr<const pitch::NoteSpectrum> spectrum = r.runtime->spectra.get(*key);
  if (!spectrum) {
    auto pcm = road == DecodeRoad::Reporting
                   ? decode_asset(*r.runtime, *r.project, *r.asset, *r.cancel, r.progress)
                   : decode_asset(*r.runtime, *r.project, *r.asset, *r.cancel);
    if (!pcm) return std::unexpected(std::move(pcm.error()));
    auto computed = pitch::NoteSpectrum::analyze(*r.track, **pcm, *r.cancel);
    if (!computed) return std::unexpected(EngineError(std::move(computed.error())));
    spectrum = shared(std::move(*computed));
    // Stored before the notes are analysed, so a failure or cancellation in that later step does
    // not throw away the finished spectrum.
    r.runtime->spectra.insert(*key, spectrum, charge_of(*spectrum));
  }
  auto notes =
      pitch::analyze_notes_with_spectrum(*r.track, *spectrum, std::nullopt, r.settings, *r.cancel);
  if (!notes) return std::unexpected(EngineError(std::move(notes.error())));
  return std::move(*notes);
}

std::expected<SharedNotes, EngineError> segment_cached(pcm::ResultCache<pitch::NoteSequence>& slot,
                                                       const SegmentationRequest& request,
                                                       DecodeRoad road) {
  // Unlike the spectrum key, this one includes the settings, so each combination of track and
  // settings has its own entry.
  return through_slot(
      slot,
      [&] { return notes_key(request.pitch_track_key, request.settings); },
      [&] { return segment(request, road); });
}

}  // namespace

// Saturating, so a huge size is charged as the maximum and cannot wrap round to a small number.
std::uint64_t charge_of(const pitch::NoteSequence& notes) noexcept {
  return base::saturating_add<std::uint64_t>(notes.retained_bytes(), 48);
}

// Counts capacity, not size, because the spare room is held in memory too. With room for 1000
// entries in each vector the charge is 1000 * 4 + 1000 = 5000.
std::uint64_t charge_of(const pitch::NoteSpectrum& spectrum) noexcept {
  return base::saturating_add<std::uint64_t>(
      base::saturating_mul<std::uint64_t>(spectrum.flux.capacity(), 4), spectrum.voiced.capacity());
}

std::expected<std::shared_ptr<const pitch::NoteSequence>, EngineError> segment_notes_cached(
    pcm::ResultCache<pitch::NoteSequence>& slot, const SegmentationRequest& request) {
  return segment_cached(slot, request, DecodeRoad::Silent);
}

std::expected<std::shared_ptr<const pitch::NoteSequence>, EngineError>
segment_notes_cached_with_progress(pcm::ResultCache<pitch::NoteSequence>& slot,
                                   const SegmentationRequest& request) {
  return segment_cached(slot, request, DecodeRoad::Reporting);
}

// Bypasses the notes slot but still reads and fills the runtime's spectrum cache.
std::expected<pitch::NoteSequence, EngineError> segment_notes(const SegmentationRequest& request) {
  return segment(request, DecodeRoad::Silent);
}

std::expected<pitch::NoteSequence, EngineError> segment_notes_with_progress(
    const SegmentationRequest& request) {
  return segment(request, DecodeRoad::Reporting);
}

std::expected<std::shared_ptr<const pitch::NoteSequence>, EngineError> region_notes_cached(
    pcm::ResultCache<pitch::NoteSequence>& slot, const RegionRequest& r) {
  // Runs only for a slot with a budget, so an uncached request never asks for the digests.
  auto make_key = [&]() -> std::expected<CacheKey, EngineError> {
    auto digests = r.runtime->contour_identity().digests(r.analysis);
    if (!digests) return std::unexpected(std::move(digests.error()));
    return note_region_key(r.asset->fingerprint, digests->pitch, r.region, r.settings);
  };
  return through_slot(slot, make_key, [&] { return region_notes(r); });
}

// Requests the decoded audio on each call and does not use the spectrum cache.
std::expected<pitch::NoteSequence, EngineError> region_notes(const RegionRequest& r) {
  auto pcm = decode_asset(*r.runtime, *r.project, *r.asset, *r.cancel);
  if (!pcm) return std::unexpected(std::move(pcm.error()));
  auto notes =
      pitch::analyze_notes_with_audio(r.analysis->pitch, **pcm, r.region, r.settings, *r.cancel);
  if (!notes) return std::unexpected(EngineError(std::move(notes.error())));
  return std::move(*notes);
}

}  // namespace ludmark
