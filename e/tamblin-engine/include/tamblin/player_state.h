#pragma once
// PlayerState: the playhead and the playing flag as saved with a session.

#include <cstdint>

namespace tamblin {

struct PlayerState {
  bool playing = false;
  std::uint64_t positionMs = 0;

  friend bool operator==(const PlayerState&, const PlayerState&) = default;
};

}  // namespace tamblin
