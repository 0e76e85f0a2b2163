#pragma once
// The name of the sound the user hears: a matching preset of the user's library, else
// its factory preset, "Original" or "Custom". [ui thread]

#include <optional>
#include <span>
#include <string>

#include "nattle/infra/preset_library.h"
#include "nattle/model/program.h"
#include "ostrel/i18n/catalog.h"

namespace nattle::views {

// The user's presets in library order and the selected one's id, if any.
struct SoundLibrary {
  std::span<const LibraryEntry> entries;
  std::optional<base::Uuid> selected;
};

// The preset the sound matches (Input and Bypass not compared): the selected one when
// it matches, else the first match, but never for a factory sound or the Original.
const LibraryEntry* matching_library_preset(const SoundLibrary& library, const Scene& sound);
// The matching preset's own name, else the factory name, "Original" or "Custom".
std::string sound_name(const ostrel::Catalog& catalog, const SoundLibrary& library,
                       const Scene& sound);

}  // namespace nattle::views
