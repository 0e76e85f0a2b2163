#include "views/commands/sound_name.h"

#include "fx/mixbus/param_table.h"
#include "nattle/components/copy.h"

namespace nattle::views {
namespace {

// Presets are stored at Input 0 dB with Bypass off, so those two never tell sounds apart.
bool matches(const LibraryEntry& preset, const Patch& sound) {
  Patch compared = sound;
  compared.values[fx::mixbus::kInput] = 0.0f;
  compared.switches[fx::mixbus::kBypass - fx::mixbus::kValueCount] = false;
  return compared == preset.patch;
}

}  // namespace

const LibraryEntry* matching_library_preset(const SoundLibrary& library, const Scene& sound) {
  if (sound.preset.has_value()) return nullptr;
  if (library.selected) {
    for (const LibraryEntry& entry : library.entries) {
      if (entry.id == *library.selected && matches(entry, sound.patch)) return &entry;
    }
  }
  // The Original is compared whole: a changed Input already makes it another sound.
  if (sound.patch == Scene::default_scene().patch) return nullptr;
  for (const LibraryEntry& entry : library.entries) {
    if (matches(entry, sound.patch)) return &entry;
  }
  return nullptr;
}

std::string sound_name(const ostrel::Catalog& catalog, const SoundLibrary& library,
                       const Scene& sound) {
  if (const LibraryEntry* preset = matching_library_preset(library, sound)) return preset->name;
  return components::localized_program_name(catalog, sound);
}

}  // namespace nattle::views
