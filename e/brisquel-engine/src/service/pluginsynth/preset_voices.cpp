/*
 * Plays catalog presets through the PreviewVoices interface. A preset id is resolved to an
 * instrument by build_instrument, and the instrument is replaced whole when the preset or the
 * sample rate changes. It starts out null and the playing methods use it unchecked, so
 * select_preset has to come before them.
 */
#include "brisquel/service/pluginsynth/preset_voices.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/invariant.h"
#include "brisquel/service/presets/builtin_catalog.h"

namespace brisquel {
namespace {

class PresetVoices final : public PreviewVoices {
 public:
  PresetVoices() : catalog_(builtin_catalog()) {}

  std::string select_preset(std::string_view id, std::uint32_t sample_rate) override {
    BuiltPreviewInstrument built = build_instrument(catalog_, id, sample_rate);
    // The old instrument and its sounding notes go here, under the engine lock, never
    // on the audio thread.
    instrument_ = std::move(built.instrument);
    // Keeps the id that was actually used, not the one asked for, so a later change of sample rate
    // rebuilds the same preset.
    id_ = built.id;
    return built.id;
  }
  void set_sample_rate(std::uint32_t sample_rate) override {
    instrument_ = build_instrument(catalog_, id_, sample_rate).instrument;
  }
  void note_on(std::uint8_t note, float velocity) noexcept override {
    instrument_->note_on(note, 0.0f, velocity);
  }
  void note_off(std::uint8_t note) noexcept override { instrument_->note_off(note); }
  void render(std::span<float> left, std::span<float> right) noexcept override {
    // The instrument adds into what the buffers hold.
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    instrument_->render(left, right);
  }
  void reset() noexcept override { instrument_->release_all(); }
  bool idle() const noexcept override { return instrument_->is_idle(); }

 private:
  PresetCatalog catalog_;
  std::string id_;
  std::unique_ptr<synth::Instrument> instrument_;
};

}  // namespace

// An id that fails validation or is not in the catalog falls back to the default entry. The
// returned id tells the caller which preset it got.
BuiltPreviewInstrument build_instrument(const PresetCatalog& catalog, std::string_view id,
                                        std::uint32_t sample_rate) {
  const std::optional<std::string> label = validate_label(id);
  const PresetEntry* entry = label ? catalog.find(*label) : nullptr;
  if (entry == nullptr) entry = &catalog.default_entry();
  const auto spec = catalog.specs.find(entry->id);
  // build_catalog adds an entry and its spec together, so a missing spec means the catalog was put
  // together wrongly.
  if (spec == catalog.specs.end())
    base::fail_invariant("every catalog preset has an instrument description");
  return {entry->id,
          synth::Instrument::build_ordinary(static_cast<float>(sample_rate), spec->second)};
}

std::unique_ptr<PreviewVoices> make_preset_preview_voices() {
  return std::make_unique<PresetVoices>();
}

}  // namespace brisquel
