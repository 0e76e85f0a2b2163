/*
 * Thin adapters between the engine and the VST3 host library, which turn the host's error values
 * into strings. The slot functions load and change an insert that the caller owns, while the
 * opener builds a separate processor for offline rendering from a sample rate and an optional
 * saved state.
 */
#include "tamblin/master_insert_adapters.h"

#include <utility>

namespace tamblin {

std::expected<vst3host::MasterInsertSlot, std::string> load_master_insert(
    std::uint32_t sample_rate, const std::optional<std::string>& saved_state) {
  auto slot = vst3host::MasterInsertSlot::load(sample_rate, saved_state);
  if (!slot) return std::unexpected(to_string(slot.error()));
  return std::move(*slot);
}

// Compares generation numbers first, so an unchanged slot returns false without a refresh.
// Otherwise the result is what refresh reports, for the same generation number that was compared.
std::expected<bool, std::string> sync_master_insert_state(vst3host::MasterInsertSlot& slot) {
  const std::uint32_t generation = slot.current_parameter_generation();
  if (generation == slot.parameter_generation()) return false;
  auto changed = slot.refresh(generation);
  if (!changed) return std::unexpected(to_string(changed.error()));
  return *changed;
}

std::expected<void, std::string> toggle_master_insert_bypass(vst3host::MasterInsertSlot& slot) {
  auto set = slot.set_bypass(!slot.bypass());
  if (!set) return std::unexpected(to_string(set.error()));
  return {};
}

std::expected<void, std::string> open_master_insert_editor(vst3host::MasterInsertSlot& slot,
                                                           float scale,
                                                           vst3host::RepaintCallback repaint) {
  auto opened = vst3host::open_master_editor(slot, scale, std::move(repaint));
  if (!opened) return std::unexpected(to_string(opened.error()));
  return {};
}

// The returned function captures nothing, so it can outlive this call and be invoked repeatedly;
// each call opens its own insert.
OfflineInsertOpener vst3_master_insert_opener() {
  return [](std::uint32_t sample_rate, const std::optional<std::string>& saved_state)
             -> std::expected<std::unique_ptr<vst3host::OfflineProcessor>, std::string> {
    vst3host::ProcessConfig config;
    config.sample_rate = static_cast<double>(sample_rate);
    config.max_block = kMasterInsertMaxBlock;
    config.offline = true;
    auto opened = vst3host::open_master_insert(kMasterInsertHostName, config, saved_state);
    if (!opened) return std::unexpected(to_string(opened.error()));
    // Only the plugin is kept from the opened result, and its ownership passes to the caller.
    return std::unique_ptr<vst3host::OfflineProcessor>(std::move(opened->plugin));
  };
}

}  // namespace tamblin
