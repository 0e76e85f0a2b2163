#pragma once
// The engine's layer over the VST3 host's master insert: the user interface loads,
// syncs, bypasses and shows the mix-bus plug-in through these, and the export renders
// through a fresh offline instance of it. Callers only ever see success or one text,
// the host error's own.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "tamblin/master_insert_render.h"
#include "vst3host/embedded_editor.h"
#include "vst3host/master_insert.h"

namespace tamblin {

// Opens "Nattle.vst3" beside the program at `sample_rate` (blocks of 4096), restoring
// `saved_state` when given. [ui thread]
std::expected<vst3host::MasterInsertSlot, std::string> load_master_insert(
    std::uint32_t sample_rate, const std::optional<std::string>& saved_state);
// Reads the state again only when the plug-in's parameters moved since the last read:
// true when the state text changed. A failure leaves the slot as it was. [ui thread]
std::expected<bool, std::string> sync_master_insert_state(vst3host::MasterInsertSlot& slot);
// Switches the Bypass parameter to the opposite of what the slot last read. [ui thread]
std::expected<void, std::string> toggle_master_insert_bypass(vst3host::MasterInsertSlot& slot);
// The insert's editor inside the program's window; one already open stays. [ui thread]
std::expected<void, std::string> open_master_insert_editor(vst3host::MasterInsertSlot& slot,
                                                           float scale,
                                                           vst3host::RepaintCallback repaint);

}  // namespace tamblin
