#include <filesystem>

#include "ludmark/domain/reference_track.h"

namespace ludmark {

bool same_reference_source(const ReferenceSource& a, const ReferenceSource& b) {
  if (a.kind.index() != b.kind.index()) return false;
  if (const auto* va = std::get_if<ReferenceSource::Vocal>(&a.kind))
    return va->asset == std::get<ReferenceSource::Vocal>(b.kind).asset;
  const auto& ma = std::get<ReferenceSource::Midi>(a.kind);
  const auto& mb = std::get<ReferenceSource::Midi>(b.kind);
  // Path equality by components: "a//b" and "a/b" name the same file.
  return std::filesystem::path(ma.path) == std::filesystem::path(mb.path) && ma.track == mb.track &&
         ma.fingerprint == mb.fingerprint;
}

bool same_reference(const std::optional<ReferenceTrack>& a,
                    const std::optional<ReferenceTrack>& b) {
  if (!a || !b) return !a && !b;
  // The settings' defaulted equality compares floats by value, so a NaN differs.
  return same_reference_source(a->source, b->source) && a->settings == b->settings &&
         a->manual == b->manual;
}

}  // namespace ludmark
