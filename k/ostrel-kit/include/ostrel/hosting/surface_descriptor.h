#pragma once
// The kit loop's host over a VST3 frame-surface descriptor, shared by every plug-in
// whose editor the standalone program embeds: input records read and translated,
// pixels presented as RGBA (the loop paints blue in the lowest byte), the cursor code
// sent on change only, waits in whole milliseconds of 1 to 100.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "ostrel/hosting/frame_surface.h"
#include "ostrel/state/host_bridge.h"
#include "ui/input.h"
#include "ui/platform_output.h"
#include "vst3/abi/frame_surface.h"

namespace ostrel {

// Input events read per pass of the loop.
inline constexpr std::uint32_t kSurfaceEventBatch = 64;

// The toolkit key of a surface key code; none for codes outside 1..35.
ui::Key surface_key(std::int32_t code) noexcept;
// The cursor code the host is sent for a toolkit cursor (0 for every shape not listed).
std::uint32_t surface_cursor_code(ui::CursorIcon icon) noexcept;

// How a product reads the records: where positions are measured, whether a record that
// produces no event still sets the current modifiers, and whether bit 3 is the mac-only
// command flag or stays off.
struct SurfaceInputRules {
  bool positions_in_points = false;          // else editor pixels, divided by the scale
  bool modifiers_from_every_record = false;  // else only from records that became events
  bool command_bit_as_mac_cmd = true;
};

// Appends the toolkit events of `events`, in order, to `raw`; host appearance and
// language events go into `host_state` instead. Positions arrive in editor pixels and
// become points at `scale`. Unknown kinds, buttons and key codes, surrogates and values
// above U+10FFFF produce nothing.
void translate_surface_events(std::span<const vst3::abi::EditorInputEvent> events,
                              ui::RawInput& raw, HostBridgeBatch& host_state, float scale = 1.0f,
                              SurfaceInputRules rules = {});

// The kit loop's host, over a copy of the descriptor. [ui thread]
std::unique_ptr<FrameSurfaceHost> make_surface_host(
    const vst3::abi::FrameSurfaceDescriptor& descriptor, SurfaceInputRules rules = {});
}  // namespace ostrel
