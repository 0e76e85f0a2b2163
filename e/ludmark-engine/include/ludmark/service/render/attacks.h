#pragma once
// Vocal attacks and note levels for the render profiles: the attack profile of
// a paged peak analysis, the audible levels of a note list, and the attack
// analysis of an asset cached by content ("ludmark/attacks-v1"). [worker]

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "ludmark/api/engine_error.h"
#include "ludmark/api/render_runtime.h"
#include "ludmark/domain/audio_asset.h"
#include "pcm/audio_buffer.h"
#include "pcm/cancel_token.h"
#include "resample/peak_profile.h"
#include "resample/stretch_error.h"
#include "resample/wsola_profile.h"

namespace ludmark {

using AttackProfile = resample::AttackList;

// The attacks of every page in order, the detector's state carried across pages,
// so the result equals one pass over the whole buffer. Cancelled before
// anything and before every page.
resample::StretchResult<AttackProfile> assemble_attack_profile(const resample::PeakProfile& pages,
                                                               const pcm::CancelToken& token);

struct NoteLevel {
  std::uint64_t note = 0;
  float level = 0.0f;  // RMS over the note's frames
};
// The levels above 1e-5 in input order (NaN is not above it).
std::vector<float> audible_note_levels(const std::vector<NoteLevel>& levels);

// "ludmark/attacks-v1": fingerprint, the analysed rate, its frame count.
std::expected<CacheKey, EngineError> attacks_key(const AssetFingerprint& fingerprint,
                                                 std::uint32_t sample_rate, std::uint64_t frames);

// The charge of a stored attack list: 8 bytes an entry plus 40 (saturating).
std::uint64_t attack_list_weight(const AttackProfile& attacks) noexcept;

// The value of the runtime's attack slot.
struct CachedAttacks final : CachedResult {
  explicit CachedAttacks(AttackProfile a) : attacks(std::move(a)) {}
  AttackProfile attacks;
};

// The attack scan of a decoded asset, from the runtime's attack slot or computed
// (the WSOLA attack scan at the buffer's rate; failures as Stretch). A list
// computed under a cancelled token is returned but not stored.
std::expected<std::shared_ptr<const AttackProfile>, EngineError> cached_voice_attacks(
    RenderRuntime& runtime, const AssetFingerprint& fingerprint, const pcm::AudioBuffer& asset,
    const pcm::CancelToken& token);

}  // namespace ludmark
