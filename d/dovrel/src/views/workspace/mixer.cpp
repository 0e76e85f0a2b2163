/*
 * Draws the monitor mixer from the frame's session and mix, and turns what the user does into
 * queued actions without writing to either. The panel lays out the listen presets, measures the
 * space left, picks the slots and draws one strip per slot. A channel strip takes its label,
 * colour and availability from channel_look and its meter from channel_meter_level, and its result
 * goes through strip_commands; the master strip is handled inside the row, from the meters drawn
 * before it. Controls edit local copies, so a change reaches the mix only through its action. The
 * panel checks for a null session; the functions it calls need one.
 */
#include "views/workspace/mixer.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ostrel/components/select.h"
#include "ostrel/studio/mixer_strip/widget.h"
#include "state/bounded_value.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/ui.h"
#include "views/workspace/catalog.h"

namespace dovrel {
namespace {

using Tag = WorkspaceAction::Tag;

// mixer_strip_size takes four of these gaps off the pane width as a literal 16 (4 × 4), so it has
// to change together with the spacing or the strip count.
constexpr float kStripSpacing = 4;
constexpr std::size_t kStripCount = 5;

// An entry's position is its segment index: listen_preset_segments fills segment i from entry i,
// and listen_preset_row maps the picked index back through the copied order. If a mix matches two
// enabled presets, the earlier entry is highlighted.
constexpr std::array<ListenPreset, 5> kPresetOrder{ListenPreset::Recording, ListenPreset::Backing,
                                                   ListenPreset::BackingAndScore,
                                                   ListenPreset::Stem, ListenPreset::Score};

// Score leaves the switch by break, so the last return serves both that case and a value outside
// the enum.
std::string_view preset_key(ListenPreset preset) {
  switch (preset) {
    case ListenPreset::Recording:
      return "mixer.original";
    case ListenPreset::Stem:
      return "mixer.isolated";
    case ListenPreset::Backing:
      return "mixer.preset_backing";
    case ListenPreset::BackingAndScore:
      return "mixer.backing_keys";
    case ListenPreset::Score:
      break;
  }
  return "mixer.score";
}

// The position is the patch number: it is compared with frame.preview_patch and sent as the kind
// of SetPreviewPatch, so reordering the keys would put the wrong names on the sounds.
constexpr std::array<std::string_view, 3> kPatchKeys{"audio.acoustic", "audio.electric",
                                                     "audio.synth"};

// Other fields keep their defaults; callers that send a gain set it on the returned value before
// queueing it.
WorkspaceAction action(Tag tag, std::uint8_t kind = 0) {
  WorkspaceAction a;
  a.tag = tag;
  a.kind = kind;
  return a;
}

bool has_notes(const Session& session) {
  return !session.project().notes.empty();
}

}  // namespace

// One of the two tracks alone does not count: mixer_slots then keeps slot 0, the recording, in the
// row.
bool session_separated(const Session& session) {
  return session.track(1) != nullptr && session.track(2) != nullptr;
}

// The score needs at least one note, the other presets a loaded track, and the combined preset
// both. The final false covers values outside the enum.
bool listen_preset_available(const Session& session, ListenPreset preset) {
  switch (preset) {
    case ListenPreset::Recording:
      return session.track(0) != nullptr;
    case ListenPreset::Stem:
      return session.track(1) != nullptr;
    case ListenPreset::Backing:
      return session.track(2) != nullptr;
    case ListenPreset::BackingAndScore:
      return has_notes(session) && session.track(2) != nullptr;
    case ListenPreset::Score:
      return has_notes(session);
  }
  return false;
}

ListenSegments listen_preset_segments(const Session& session, const MonitorMix& mix,
                                      const ostrel::Catalog& catalog) {
  const bool separated = session_separated(session);
  ListenSegments out;
  out.presets = kPresetOrder;
  for (std::size_t i = 0; i < kPresetOrder.size(); ++i) {
    const ListenPreset p = kPresetOrder[i];
    out.segments[i].label = std::string(catalog.text(preset_key(p)));
    out.segments[i].enabled = listen_preset_available(session, p);
    // The first match wins, and a preset that is not available is never selected even if the mix
    // fits it. Without a match `selected` stays empty.
    if (!out.selected && out.segments[i].enabled && mix.matches_preset(p, separated))
      out.selected = i;
  }
  return out;
}

// Click is handled after the switch, so a value outside the enum gets the click's look too. The
// score has its own two blues rather than a theme colour, hence the choice by theme.dark.
ChannelLook channel_look(const Session& session, const ostrel::Theme& theme, MixerChannel channel) {
  switch (channel) {
    case MixerChannel::Original:
      return {"mixer.original", theme.accent, session.has_source_audio()};
    case MixerChannel::Piano:
      return {"mixer.ch_stem", theme.accent, session.track(1) != nullptr};
    case MixerChannel::Backing:
      return {"mixer.backing", theme.success, session.track(2) != nullptr};
    case MixerChannel::Score:
      return {
          "mixer.ch_score",
          theme.dark ? ui::Color32::from_rgb(112, 168, 226) : ui::Color32::from_rgb(46, 108, 178),
          has_notes(session)};
    case MixerChannel::Click:
      break;
  }
  return {"mixer.click", theme.text_muted, session.has_content()};
}

// Missing channel levels count as silence. An envelope of 0.5 with an effective gain of 0.8 gives
// 0.4; the square root for display is applied later, in mixer_strip_body.
float channel_meter_level(const WorkspaceFrameInput& frame, MixerChannel channel) {
  if (!frame.mix.playing) return 0;
  const auto c = static_cast<std::uint8_t>(channel);
  const float envelope = frame.channel_levels != nullptr
                             ? level_at(*frame.channel_levels, c, frame.playhead_seconds)
                             : 0;
  return envelope * frame.mix.effective_gain(c);
}

// With both stems loaded this is 1, 2, 3, 4, 5, 5, otherwise it starts with 0. The panel draws the
// first five entries, which end with the master.
std::array<std::uint8_t, 6> mixer_slots(const Session& session) {
  return {static_cast<std::uint8_t>(session_separated(session) ? 1 : 0), 2, 3, 4, 5, kMasterSlot};
}

// A width of 516 gives (516 − 16) / 5 = 100 per strip; 200 gives 36 after rounding down, raised to
// the minimum of 56.
StripSize mixer_strip_size(float width, float height) {
  StripSize s;
  s.height = std::max(height, 108.0f);
  s.width = std::max(std::floor((width - 16) / 5), 56.0f);
  // These checks come after std::max because it returns a NaN first argument unchanged and lets
  // infinity through.
  if (!std::isfinite(s.height)) s.height = 108;
  if (!std::isfinite(s.width)) s.width = 56;
  return s;
}

// The three flags are tested independently, so one frame can queue several actions for the same
// strip.
void strip_commands(MixerChannel channel, float gain, StripFlags flags, ActionList& commands) {
  const auto c = static_cast<std::uint8_t>(channel);
  if (flags.changed) {
    WorkspaceAction a = action(Tag::SetChannelGain, c);
    a.gain = gain;
    commands.push_back(a);
  }
  if (flags.solo) commands.push_back(action(Tag::ToggleSolo, c));
  if (flags.mute)
    commands.push_back(channel == MixerChannel::Click ? action(Tag::ToggleMetronome)
                                                      : action(Tag::ToggleMute, c));
}

float widest_label_width(const ui::Ui& ui, std::span<const std::string_view> labels) {
  return widest_label_width(ui.ctx(), labels, ui::FontId{13.0f, "proportional"},
                            ui::Color32::white(), 0.0f);
}

StripFlags mixer_strip_body(ui::Ui& ui, bool available, std::uint8_t slot,
                            const ostrel::Catalog& catalog, std::string_view label_key, float& gain,
                            StripSize size, ui::Color32 colour, float level, bool is_click,
                            const MonitorMix& mix) {
  StripFlags flags;
  ui.add_enabled_ui(available, [&](ui::Ui& inner) {
    // The strips share one id name, so the slot index is what keeps their widget state apart.
    ostrel::studio::MixerStrip strip(inner.make_id("dvk-strip").with_index(slot),
                                     std::string(catalog.text(label_key)), gain);
    // The level is clamped before the square root, which would give NaN for a negative value. The
    // root lifts quiet signals: a level of 0.25 fills half the meter.
    strip.range(0.0f, 1.5f)
        .default_value(1.0f)
        .colour(colour)
        .level(std::sqrt(std::clamp(level, 0.0f, 1.0f)))
        .min_size(size.width, size.height);
    // The master slot is no channel index, so it must not reach mix.muted. The click's mute shows
    // the inverse of click_on, since its switch is the metronome.
    if (slot != kMasterSlot) {
      const bool muted = is_click ? !mix.click_on : mix.muted[slot];
      strip.mute(muted, std::string(catalog.text("mixer.mute")));
      if (!is_click) strip.solo(mix.solo == slot, std::string(catalog.text("mixer.solo")));
    }
    const ostrel::studio::MixerStripResponse r = strip.show(inner);
    flags = {r.changed, r.solo_clicked, r.mute_clicked};
  });
  return flags;
}

void listen_preset_row(ui::Ui& ui, const WorkspaceFrameInput& frame, const EditorState& state,
                       ActionList& commands) {
  const ostrel::Catalog catalog = dovrel_catalog(state.language);
  const ListenSegments presets = listen_preset_segments(*frame.session, frame.mix, catalog);
  // Without a matching preset this is 5, one past the last segment, which is why the index is
  // checked again before it is used below.
  std::size_t selected = presets.selected.value_or(presets.segments.size());
  const ui::Response r = ostrel::SegmentedControl("dvk-listen")
                             .size(ostrel::SegmentedSize::Small)
                             .width(ui.available_size().x)
                             .show(ui, selected, presets.segments);
  if (r.changed && selected < presets.presets.size())
    commands.push_back(
        action(Tag::ApplyListenPreset, static_cast<std::uint8_t>(presets.presets[selected])));
  ui::show_tooltip_text(r, catalog.text("mixer.preset_hint"));
}

void mixer_channel_strip(ui::Ui& ui, const WorkspaceFrameInput& frame, const EditorState& state,
                         MixerChannel channel, StripSize size, ActionList& commands) {
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ostrel::Catalog catalog = dovrel_catalog(state.language);
  const ChannelLook look = channel_look(*frame.session, theme, channel);
  const auto c = static_cast<std::uint8_t>(channel);
  // A copy for the strip to edit; strip_commands sends it when the strip reports a change.
  float gain = frame.mix.gains[c];
  const StripFlags flags = mixer_strip_body(ui, look.available, c, catalog, look.label_key, gain,
                                            size, look.colour, channel_meter_level(frame, channel),
                                            channel == MixerChannel::Click, frame.mix);
  strip_commands(channel, gain, flags, commands);
}

void mixer_channel_row(ui::Ui& ui, const WorkspaceFrameInput& frame, const EditorState& state,
                       StripSize size, std::span<const std::uint8_t> slots, ActionList& commands) {
  // For strips 100 wide this is 5 × 100 + 4 × 4 = 516, exactly the width they were computed from.
  // At the minimum of 56 it is 296, and a narrower pane has to scroll.
  const float row_width = kStripCount * size.width + (kStripCount - 1) * kStripSpacing;
  const ui::Response row = ui.allocate_rect(
      ui::Rect::from_min_size(ui.cursor(), {row_width, size.height}), ui::Sense::hover());
  const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
  const ostrel::Catalog catalog = dovrel_catalog(state.language);
  // Collects the highest channel meter so far. The master's meter is built from it, so the master
  // slot has to come after the channels.
  float loudest = 0;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const ui::Rect cell = ui::Rect::from_min_size(
        {row.rect.min.x + static_cast<float>(i) * (size.width + kStripSpacing), row.rect.min.y},
        {size.width, size.height});
    ui::Ui strip = ui.child(cell, ui::Layout::top_down(ui::Align::min), "dvk-strip-cell");
    if (slots[i] == kMasterSlot) {
      float gain = frame.mix.master;
      const StripFlags flags = mixer_strip_body(strip, frame.session->has_content(), kMasterSlot,
                                                catalog, "mixer.master", gain, size, theme.text,
                                                loudest * frame.mix.master, false, frame.mix);
      if (flags.changed) {
        WorkspaceAction a = action(Tag::SetMasterGain);
        a.gain = gain;
        commands.push_back(a);
      }
      continue;
    }
    // The cap at 4 keeps the cast within the enum: an unexpected higher slot is drawn as the
    // click.
    const auto channel = static_cast<MixerChannel>(std::min<std::uint8_t>(slots[i], 4));
    loudest = std::max(loudest, channel_meter_level(frame, channel));
    mixer_channel_strip(strip, frame, state, channel, size, commands);
  }
}

void mixer_channels_panel(ui::Ui& ui, const WorkspaceFrameInput& frame, const EditorState& state,
                          ActionList& commands) {
  if (frame.session == nullptr) return;
  const ui::Rect top = ui::Rect::from_min_size(ui.cursor(), {ui.available_size().x, 24});
  // Reserving the 24-point row first moves the cursor, so that `rest` below starts under the
  // presets.
  ui.allocate_rect(top, ui::Sense::hover());
  ui::Ui row = ui.child(top, ui::Layout::left_to_right(ui::Align::center), "dvk-listen-row");
  listen_preset_row(row, frame, state, commands);

  // Cutting to the clip rectangle sizes the strips for the visible part. It is measured outside
  // the scroll area, so the width is the pane's and not the content's.
  const ui::Rect rest =
      ui::Rect::from_min_size(ui.cursor(), ui.available_size()).intersect(ui.clip_rect());
  const StripSize size = mixer_strip_size(rest.width(), rest.height());
  const std::array<std::uint8_t, 6> slots = mixer_slots(*frame.session);
  ui::ScrollArea::horizontal().id_salt("dvk-channels").show(ui, [&](ui::Ui& inner) {
    mixer_channel_row(inner, frame, state, size, std::span(slots).first(kStripCount), commands);
  });
}

// What the kit's select trigger keeps beside its text: 10 px before it and 30 px for
// the divider and chevron. With less, "Acoustic piano" is cut to "Acoustic pia…".
constexpr float kPatchTriggerRoom = 40.0f;

void preview_patch_select(ui::Ui& ui, const WorkspaceFrameInput& frame, const EditorState& state,
                          ActionList& commands) {
  const ostrel::Catalog catalog = dovrel_catalog(state.language);
  std::array<std::string_view, 3> labels{};
  std::array<ostrel::SelectOption, 3> options;
  for (std::size_t i = 0; i < kPatchKeys.size(); ++i) {
    labels[i] = catalog.text(kPatchKeys[i]);
    options[i].label = std::string(labels[i]);
  }
  // A patch number outside the list is shown as the first option.
  const std::size_t current = frame.preview_patch < options.size() ? frame.preview_patch : 0;
  std::size_t index = current;
  // The minimum width fits the longest of the three labels, so the trigger need not change width
  // with the choice: a widest label of 83.2 gives 123.2, rounded up to 124.
  ostrel::Select("dvk-patch")
      .size(ostrel::ButtonSize::Medium)
      .min_width(std::ceil(widest_label_width(ui, labels) + kPatchTriggerRoom))
      .show_index(ui, index, options);
  // Comparing with the shown index keeps an untouched chooser from queueing an action every frame.
  if (index != current && index < options.size())
    commands.push_back(action(Tag::SetPreviewPatch, static_cast<std::uint8_t>(index)));
}

}  // namespace dovrel
