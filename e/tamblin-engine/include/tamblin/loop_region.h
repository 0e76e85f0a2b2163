#pragma once
// LoopRegion: the A/B loop of a session, in milliseconds.

#include <cstdint>
#include <optional>

namespace tamblin {

struct LoopRegion {
  std::uint64_t startMs = 0;
  std::uint64_t endMs = 0;
  bool enabled = false;

  // An enabled loop between points a and b (either order) within 0..duration and at
  // least min(duration, 100) ms long; nothing when the duration is 0. [any thread]
  static std::optional<LoopRegion> from_points(std::uint64_t a, std::uint64_t b,
                                               std::uint64_t durationMs) noexcept;
  // The loop with its start moved towards t while its end stays (an end below
  // min(duration, 100) counts as 100): from_points of the end and the new start.
  static std::optional<LoopRegion> with_start(const LoopRegion& loop, std::uint64_t t,
                                              std::uint64_t durationMs) noexcept;
  // The loop with its end moved towards t while its start stays.
  static std::optional<LoopRegion> with_end(const LoopRegion& loop, std::uint64_t t,
                                            std::uint64_t durationMs) noexcept;

  friend bool operator==(const LoopRegion&, const LoopRegion&) = default;
};

}  // namespace tamblin
