/*
 * Finds the attacks of a recording and keeps them in the runtime's cache under a key made from
 * fingerprint, sample rate and frame count. A small filter for note levels sits beside it.
 */
#include "ludmark/service/render/attacks.h"

#include "base/saturate.h"

namespace ludmark {

resample::StretchResult<AttackProfile> assemble_attack_profile(const resample::PeakProfile& pages,
                                                               const pcm::CancelToken& token) {
  return pages.attacks(token);
}

std::vector<float> audible_note_levels(const std::vector<NoteLevel>& levels) {
  std::vector<float> out;
  for (const NoteLevel& l : levels)
    if (l.level > 1e-5f) out.push_back(l.level);
  return out;
}

std::expected<CacheKey, EngineError> attacks_key(const AssetFingerprint& fingerprint,
                                                 std::uint32_t sample_rate, std::uint64_t frames) {
  return cache_key("ludmark/attacks-v1", [&](base::json::Writer& w) {
    AssetFingerprintCodec::write(w, fingerprint);
    w.unsigned_integer(sample_rate);
    w.unsigned_integer(frames);
  });
}

std::uint64_t attack_list_weight(const AttackProfile& attacks) noexcept {
  // Ten attacks weigh 10 * 8 + 40 = 120; a huge count sticks at the maximum instead of wrapping to
  // a small weight.
  return base::saturating_add<std::uint64_t>(
      base::saturating_mul<std::uint64_t>(attacks.attacks.size(), 8), 40);
}

std::expected<std::shared_ptr<const AttackProfile>, EngineError> cached_voice_attacks(
    RenderRuntime& runtime, const AssetFingerprint& fingerprint, const pcm::AudioBuffer& asset,
    const pcm::CancelToken& token) {
  auto key = attacks_key(fingerprint, asset.sample_rate, asset.frames());
  if (!key) return std::unexpected(std::move(key.error()));
  // A missing entry and one of another type both give null here, and the attacks are then
  // computed.
  if (auto hit = std::dynamic_pointer_cast<const CachedAttacks>(runtime.attacks.get(*key)))
    return std::shared_ptr<const AttackProfile>(hit, &hit->attacks);
  auto profile = resample::WsolaProfile::create(asset.sample_rate);
  if (!profile) return std::unexpected(EngineError(profile.error()));
  auto found = profile->prepare(asset, token);
  if (!found) return std::unexpected(EngineError(found.error()));
  auto stored = std::make_shared<const CachedAttacks>(std::move(*found));
  // A result reached under cancellation is still returned but not cached, so later callers cannot
  // be given a list that was cut short.
  if (!token.is_cancelled())
    runtime.attacks.insert(*key, stored, attack_list_weight(stored->attacks));
  return std::shared_ptr<const AttackProfile>(stored, &stored->attacks);
}

}  // namespace ludmark
