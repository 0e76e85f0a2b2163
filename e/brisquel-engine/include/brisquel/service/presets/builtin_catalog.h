#pragma once
// The preset catalog built from a manifest: each preset's kind word becomes the
// instrument description the factory builds; a "modular:" kind names a factory patch,
// which is raised to the current document and compiled here, once. Presets with a bad
// id, an unknown kind, a patch that does not compile or a blank name are left out.
// [builder thread: compiles and allocates]

#include <expected>
#include <optional>
#include <string_view>

#include "brisquel/domain/preset_catalog.h"
#include "synth/instrument.h"

namespace brisquel {

// The description a manifest kind word (ASCII case-insensitive) stands for, or nothing
// for an unknown word or a factory patch that does not compile.
std::optional<synth::InstrumentSpec> preset_spec(std::string_view kind);

std::expected<PresetCatalog, PresetManifestError> build_catalog(std::string_view manifest_text);

// The catalog of the manifest the product carries; a failure is a broken build.
PresetCatalog builtin_catalog();

}  // namespace brisquel
