/*
 * Turns a score, or the lack of one, into player content stamped with the given generation;
 * without a score the origin is 0.
 */
#include "brisquel/service/pluginproc/jobs.h"

#include <algorithm>
#include <cmath>

#include "brisquel/service/pluginconvert/conversions.h"

namespace brisquel {

PlayerContent build_player_content(const SingleTrackScore& score, std::uint64_t generation,
                                   double origin_beats) {
  return score_to_playback_clip(&score, generation, origin_beats);
}

PlayerContent empty_player_content(std::uint64_t generation) {
  return score_to_playback_clip(nullptr, generation, 0.0);
}

}  // namespace brisquel
