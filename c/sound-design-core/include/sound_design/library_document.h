#pragma once
// The factory library: an authored factory preset raised to the document the synthesizer
// loads, with the newest numeric laws throughout, the matching schema, an optional render
// quality and the voice gain that makes the presets play at comparable loudness.
// [worker]

#include <cstdint>

#include "synth/modular_patch.h"

namespace sound_design {

// Keeps the authored render quality.
inline constexpr std::uint8_t kKeepRenderQuality = 3;

// The upgrade steps on any patch, `kind` choosing the loudness rule. A noise or granular
// preset without exactly one such source is a broken invariant and aborts.
void raise_to_current(synth::ModularPatch& patch, std::uint8_t kind,
                      std::uint8_t quality_override);

// The factory preset `kind` raised to the current document.
synth::ModularPatch current_library_document(std::uint8_t kind, std::uint8_t quality_override);
synth::ModularPatch factory_library_document(std::uint8_t kind);

}  // namespace sound_design
