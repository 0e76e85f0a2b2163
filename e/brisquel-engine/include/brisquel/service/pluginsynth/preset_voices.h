#pragma once
// The preview synthesizer's instrument: one preset of the built-in catalog, built by
// the instrument factory at the engine's rate. Building happens where the engine lock
// is held by a user-interface or host thread (preset choice, state restore, rate
// change); the audio thread, which takes the same lock, only plays what was built.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "brisquel/domain/preset_catalog.h"
#include "brisquel/service/pluginproc/preview_synth.h"
#include "synth/instrument.h"

namespace brisquel {

struct BuiltPreviewInstrument {
  std::string id;  // the preset that plays
  std::unique_ptr<synth::Instrument> instrument;
};

// The preset `id` names after trimming, or the catalog's default when the id is not a
// valid label or the catalog does not know it; built without a resource limit.
// [builder thread: allocates]
BuiltPreviewInstrument build_instrument(const PresetCatalog& catalog, std::string_view id,
                                        std::uint32_t sample_rate);

// The product's preview voices: the built-in catalog, built once here.
std::unique_ptr<PreviewVoices> make_preset_preview_voices();

}  // namespace brisquel
