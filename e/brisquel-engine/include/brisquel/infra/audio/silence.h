#pragma once
// Whether a take holds any signal worth transcribing. [any thread]

#include "pcm/audio_buffer.h"

namespace brisquel {

// True without channels, with fewer samples than channels, or when no channel's
// standard deviation (mean removed) reaches 0.0005: silence and DC alike.
bool is_silent(const pcm::AudioBuffer& audio);

}  // namespace brisquel
