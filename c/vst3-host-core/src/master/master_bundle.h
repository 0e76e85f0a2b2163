#pragma once
// The master insert opened from a bundle found by the caller rather than beside the
// program, and the slot built around an opened insert: the steps after the bundle is
// located, for hosts (and tests) that keep the bundle elsewhere.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "vst3host/master_insert.h"

namespace vst3host {

// As open_master_insert, with the bundle at `bundle` (nothing: the program folder is
// unknown, which reads as a missing bundle). [ui thread, or the worker]
std::expected<MasterInsert, Vst3HostError> open_master_insert_at(
    const std::optional<std::filesystem::path>& bundle, std::string_view host_name,
    ProcessConfig config, const std::optional<std::string>& saved_text);

// The slot of an opened insert prepared at `sample_rate`; its instance is released on
// failure. [ui thread]
std::expected<MasterInsertSlot, Vst3HostError> load_master_insert_slot(MasterInsert opened,
                                                                       std::uint32_t sample_rate);

}  // namespace vst3host
