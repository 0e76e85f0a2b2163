#pragma once
// The workspace's monitor mixer pane: five listen presets over five channel strips
// (the original recording or the keyboard stem, the backing, the score preview, the
// click) and the master, plus the toolbar's preview-sound chooser. Every change is a
// queued action; the mix itself is the engine's `MonitorMix`.
//
// [ui thread] the show_ functions; the rest is pure.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "dovrel/service/preview_synth.h"
#include "ostrel/components/segmented_control.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/theme/theme.h"
#include "state/editor_state.h"
#include "state/workspace_action.h"

namespace ui {
class Ui;
}

namespace dovrel {

enum class MixerChannel : std::uint8_t {
  Original = 0,
  Piano = 1,
  Backing = 2,
  Score = 3,
  Click = 4
};
// The mixer row's slot of the master strip; never a channel of the mix.
inline constexpr std::uint8_t kMasterSlot = 5;

// Both the keyboard stem and the backing are loaded.
bool session_separated(const Session& session);

bool listen_preset_available(const Session& session, ListenPreset preset);

// The five presets in display order (Recording, Backing, Backing and score, Stem, Score)
// with their labels and availability, and the first available one the mix matches.
struct ListenSegments {
  std::array<ListenPreset, 5> presets{};
  std::array<ostrel::Segment, 5> segments;
  std::optional<std::size_t> selected;
};
ListenSegments listen_preset_segments(const Session& session, const MonitorMix& mix,
                                      const ostrel::Catalog& catalog);

// What one strip shows of its channel.
struct ChannelLook {
  std::string_view label_key;
  ui::Color32 colour;
  bool available = false;
};
ChannelLook channel_look(const Session& session, const ostrel::Theme& theme, MixerChannel channel);

// The strip's meter: 0 unless playing, else the envelope at the playhead times the
// channel's audible gain.
float channel_meter_level(const WorkspaceFrameInput& frame, MixerChannel channel);

// The slots of the row: the stem in place of the recording once separated.
std::array<std::uint8_t, 6> mixer_slots(const Session& session);

// Strip width and height for the pane's free rectangle (W × H).
struct StripSize {
  float width = 56, height = 108;
};
StripSize mixer_strip_size(float width, float height);

struct StripFlags {
  bool changed = false, solo = false, mute = false;
};
// Queues SetChannelGain, ToggleSolo, then ToggleMute (ToggleMetronome for the click).
void strip_commands(MixerChannel channel, float gain, StripFlags flags, ActionList& commands);

// The widest of `labels` in the kit's 13-point control text.
float widest_label_width(const ui::Ui& ui, std::span<const std::string_view> labels);

// One studio strip: disabled when not available, fader 0..1.5 (default 1), meter at the
// square root of the level, mute (the metronome's switch for the click), solo (none on
// the click or the master).
StripFlags mixer_strip_body(ui::Ui& ui, bool available, std::uint8_t slot,
                            const ostrel::Catalog& catalog, std::string_view label_key, float& gain,
                            StripSize size, ui::Color32 colour, float level, bool is_click,
                            const MonitorMix& mix);

void listen_preset_row(ui::Ui& ui, const WorkspaceFrameInput& frame, const EditorState& state,
                       ActionList& commands);
void mixer_channel_strip(ui::Ui& ui, const WorkspaceFrameInput& frame, const EditorState& state,
                         MixerChannel channel, StripSize size, ActionList& commands);
void mixer_channel_row(ui::Ui& ui, const WorkspaceFrameInput& frame, const EditorState& state,
                       StripSize size, std::span<const std::uint8_t> slots, ActionList& commands);
// The pane's content: presets (24 points) over the strips in a horizontal scroll area.
void mixer_channels_panel(ui::Ui& ui, const WorkspaceFrameInput& frame, const EditorState& state,
                          ActionList& commands);
// The chooser of the preview sound (id "dvk-patch"): in a wide toolbar, else in the
// score header.
void preview_patch_select(ui::Ui& ui, const WorkspaceFrameInput& frame, const EditorState& state,
                          ActionList& commands);

}  // namespace dovrel
