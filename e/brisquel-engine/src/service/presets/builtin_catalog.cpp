/*
 * Turns a preset manifest into a catalog of playable presets. Each preset's kind word becomes an
 * InstrumentSpec, either by compiling a factory patch or from a fixed model. A preset that cannot
 * be used is skipped, while a fault in the manifest as a whole is returned as an error. The
 * embedded manifest goes through the same path, but there an error breaks an invariant.
 */
#include "brisquel/service/presets/builtin_catalog.h"

#include <cstdint>
#include <memory>

#include "base/ascii.h"
#include "base/invariant.h"
#include "brisquel/domain/preset_manifest.h"
#include "sound_design/library_document.h"
#include "synth/factory_patches.h"
#include "synth/program.h"

namespace brisquel {
namespace {

using synth::FactoryPatch;
using synth::InstrumentKind;
using synth::InstrumentSpec;

constexpr std::string_view kModularPrefix = "modular:";
constexpr std::uint64_t kModularPolyphony = 16;

struct PatchWord {
  std::string_view word;
  FactoryPatch patch;
};
// The factory patches a manifest may name after "modular:".
constexpr PatchWord kPatchWords[] = {
    {"init", FactoryPatch::WarmPoly},
    {"fm-bell", FactoryPatch::PhaseBell},
    {"wavetable-pad", FactoryPatch::SpectrumPad},
    {"ladder-bass", FactoryPatch::DrivenLadder},
    {"filter-bank", FactoryPatch::SpectralVoice},
    {"additive", FactoryPatch::AdditiveGlass},
    {"unison", FactoryPatch::IndependentUnison},
    {"mono-lead", FactoryPatch::MonophonicStackedLead},
    {"sync-oscillator", FactoryPatch::FractionalSyncLead},
    {"wavefolder", FactoryPatch::FoldedSineContours},
};

// Compiles the factory patch that the word names. An unknown word and a patch that does not
// compile both give nullopt, and build_catalog then leaves the preset out.
std::optional<InstrumentSpec> modular_spec(std::string_view word) {
  for (const PatchWord& w : kPatchWords) {
    if (w.word != word) continue;
    // The enum's numeric value selects the library document, so renumbering FactoryPatch would
    // change which sound a word gives.
    const auto identity = static_cast<std::uint8_t>(w.patch);
    auto program = synth::compile_patch(sound_design::factory_library_document(identity));
    if (!program) return std::nullopt;
    InstrumentSpec spec;
    spec.kind = InstrumentKind::Modular;
    // The mono lead asks for the one voice its program plays anyway.
    spec.polyphony = w.patch == FactoryPatch::MonophonicStackedLead ? 1 : kModularPolyphony;
    // Copies of the spec share this one compiled program, which is const for that reason.
    spec.program = std::make_shared<const synth::SharedProgram>(std::move(*program));
    return spec;
  }
  return std::nullopt;
}

InstrumentSpec model_spec(InstrumentKind kind) {
  InstrumentSpec spec;
  spec.kind = kind;
  return spec;
}

// The plain model words, one fixed record each.
std::optional<InstrumentSpec> plain_spec(std::string_view word) {
  if (word == "bass") {
    // Fields not set here keep the defaults of SubtractiveParams, so a change to those defaults
    // alters this sound too.
    synth::SubtractiveParams bass;
    bass.osc1_octave = -1;
    bass.osc2_octave = -1;
    bass.osc2_detune_cents = 6.0f;
    bass.cutoff_hz = 600.0f;
    InstrumentSpec spec = model_spec(InstrumentKind::Subtractive);
    spec.params = bass;
    return spec;
  }
  if (word == "pulse") {
    synth::SubtractiveParams pulse;
    pulse.osc1_waveform = synth::Waveform::Pulse;
    pulse.osc2_waveform = synth::Waveform::Pulse;
    pulse.osc2_pulse_width = 0.3f;
    InstrumentSpec spec = model_spec(InstrumentKind::Subtractive);
    spec.params = pulse;
    return spec;
  }
  if (word == "strings") return model_spec(InstrumentKind::Additive);
  if (word == "synth") return model_spec(InstrumentKind::Fm);
  if (word == "pluck") return model_spec(InstrumentKind::Pluck);
  if (word == "guitar") return model_spec(InstrumentKind::Guitar);
  // Without a bank the piano plays its modal strings.
  if (word == "piano") return model_spec(InstrumentKind::Piano);
  return std::nullopt;
}

PresetManifestError invalid(std::string message) {
  return {PresetManifestError::Kind::InvalidManifest, std::move(message)};
}

}  // namespace

// Matching ignores ASCII case because the input is lowered first, so the words in the tables must
// be lower case. For example, "Modular:FM-Bell" becomes "modular:fm-bell" and finds PhaseBell.
std::optional<InstrumentSpec> preset_spec(std::string_view kind) {
  const std::string word = base::ascii_lower(kind);
  if (word.starts_with(kModularPrefix))
    return modular_spec(std::string_view(word).substr(kModularPrefix.size()));
  return plain_spec(word);
}

// Checks the manifest as a whole first, then gathers the usable presets, and leaves the final
// checks of entries and default id to catalog_from_entries.
std::expected<PresetCatalog, PresetManifestError> build_catalog(std::string_view manifest_text) {
  auto manifest = read_manifest(manifest_text);
  if (!manifest) return std::unexpected(invalid(manifest.error().text()));
  if (manifest->schemaVersion != 1)
    return std::unexpected(
        invalid("unsupported schema version " + std::to_string(manifest->schemaVersion)));
  std::optional<std::string> default_id = validate_label(manifest->defaultId);
  if (!default_id) return std::unexpected(invalid("default id is empty"));

  PresetCatalog catalog;
  std::vector<PresetEntry> entries;
  for (ManifestPreset& preset : manifest->presets) {
    std::optional<std::string> id = validate_label(preset.id);
    // All the tests come before the first write, so a skipped preset leaves nothing behind in
    // entries, names or specs.
    if (!id) continue;
    std::optional<InstrumentSpec> spec = preset_spec(preset.kind);
    if (!spec) continue;
    if (is_blank(preset.name)) continue;
    entries.push_back({*id, preset.name, category_from_text(preset.category)});
    // For a repeated id the later names and spec replace the earlier ones, while entries keeps
    // both and hands them to catalog_from_entries.
    catalog.localized_names.insert_or_assign(*id, std::map<std::string, std::string, std::less<>>(
                                                      preset.localizedNames.begin(),
                                                      preset.localizedNames.end()));
    catalog.specs.insert_or_assign(*id, std::move(*spec));
  }

  auto assembled = catalog_from_entries(std::move(entries), std::move(default_id));
  if (!assembled) {
    // An empty catalog has its own error kind, so callers can tell it from a malformed manifest.
    if (assembled.error().kind == PresetCatalogError::Kind::Empty)
      return std::unexpected(PresetManifestError{PresetManifestError::Kind::EmptyCatalog, {}});
    return std::unexpected(invalid(assembled.error().message()));
  }
  catalog.entries = std::move(assembled->entries);
  catalog.default_id = std::move(assembled->default_id);
  return catalog;
}

PresetCatalog builtin_catalog() {
  auto catalog = build_catalog(kBuiltinManifestText);
  if (!catalog) base::fail_invariant("embedded Quivex green-channel preset manifest must be valid");
  // Dereferencing gives an lvalue, so without the move the entries and maps would be copied.
  return std::move(*catalog);
}

}  // namespace brisquel
