/*
 * Translates editor commands into Begin, Perform and End messages for host parameters, and works
 * out loop changes. Views wrap their value commands with push_with_gesture; command_edits then
 * resolves each command to a parameter id and a 0..1 value, and send_edit_message passes the
 * results to the host. The caller's ParameterGesture carries the open parameter from call to call,
 * and at most one is open at a time.
 */
#include "state/editor/parameter_edits.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "state/editor/editor_host.h"
#include "tamblin/host_parameters.h"
#include "tamblin/stem_kind.h"

namespace tamblin::editor {
namespace {

// Groups 8 to 10 exist once per stem; lower groups are single parameters.
constexpr std::uint8_t kStemGroupVolume = 8;
constexpr std::uint8_t kStemGroupSolo = 10;

float unit_clamp(float value) noexcept {
  // NaN needs its own test, as std::clamp would return it unchanged.
  if (std::isnan(value)) return 0.0f;
  return std::clamp(value, 0.0f, 1.0f);
}

float flag_value(bool on) noexcept {
  return on ? 1.0f : 0.0f;
}

void perform_group(ParameterGesture& gesture, std::uint8_t group, std::uint8_t stem, float value,
                   EditMessages& out) {
  // A group or stem without a parameter id is dropped silently, leaving the open gesture as it
  // was.
  if (const auto id = stem_parameter_id(group, stem))
    perform_parameter_edit(gesture, *id, value, out);
}

// The pitch and speed commands carry plain values; NaN maps to NaN and then to 0.
float normalized_speed(double factor) noexcept {
  // Maps 0.25..2.0 onto 0..1: normal speed 1.0 becomes 0.75 / 1.75, about 0.429. Values outside
  // are limited later by unit_clamp.
  return static_cast<float>((factor - 0.25) / 1.75);
}

}  // namespace

std::optional<std::uint16_t> stem_parameter_id(std::uint8_t group, std::uint8_t stem) noexcept {
  // A single parameter's group is its id, and the stem is ignored.
  if (group < kStemGroupVolume) return group;
  if (group > kStemGroupSolo || stem >= kAllStemKinds.size()) return std::nullopt;
  // Stems follow each other in blocks of three: stem 0 has ids 8, 9 and 10, and the volume of stem
  // 1 is 8 + 3 = 11.
  return static_cast<std::uint16_t>(group + 3 * stem);
}

void begin_parameter_edit(ParameterGesture& gesture, std::uint16_t id, EditMessages& out) {
  // A repeated Begin for the open parameter adds nothing, so the host sees one Begin per gesture.
  if (gesture.active && gesture.parameter == id) return;
  if (gesture.active) out.push_back({EditMessage::Kind::End, gesture.parameter, 0.0f});
  out.push_back({EditMessage::Kind::Begin, id, 0.0f});
  gesture = {true, id};
}

void end_parameter_edit(ParameterGesture& gesture, std::uint16_t id, EditMessages& out) {
  // An End for a parameter that is not the open one is ignored, so a late End cannot close a
  // gesture begun since.
  if (!gesture.active || gesture.parameter != id) return;
  out.push_back({EditMessage::Kind::End, id, 0.0f});
  gesture = {};
}

void perform_parameter_edit(ParameterGesture& gesture, std::uint16_t id, float value,
                            EditMessages& out) {
  const float v = unit_clamp(value);
  // Inside its own gesture a value is sent alone and the gesture stays open, so a whole drag
  // reaches the host as one edit.
  if (gesture.active && gesture.parameter == id) {
    out.push_back({EditMessage::Kind::Perform, id, v});
    return;
  }
  // Otherwise any other gesture is closed and the value gets a complete gesture of its own. None
  // is open afterwards; the interrupted one is not resumed.
  if (gesture.active) out.push_back({EditMessage::Kind::End, gesture.parameter, 0.0f});
  out.push_back({EditMessage::Kind::Begin, id, 0.0f});
  out.push_back({EditMessage::Kind::Perform, id, v});
  out.push_back({EditMessage::Kind::End, id, 0.0f});
  gesture = {};
}

EditMessages command_edits(const AppCommand& command, ParameterGesture& gesture,
                           const PracticeSession& session) {
  EditMessages out;
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, command::TogglePlay>) {
          perform_group(gesture, kPlayGroup, 0, flag_value(!session.playerState.playing), out);
        } else if constexpr (std::is_same_v<C, command::SetSpeed>) {
          perform_group(gesture, 1, 0, normalized_speed(c.factor), out);
        } else if constexpr (std::is_same_v<C, command::SetPitch>) {
          // Maps -12..12 semitones onto 0..1: 0 gives 0.5 and 7 gives 19 / 24, about 0.792.
          perform_group(gesture, 2, 0, (c.semitones + 12.0f) / 24.0f, out);
        } else if constexpr (std::is_same_v<C, command::SetMaster>) {
          // Volume runs to 2, so unity gain 1.0 lands at 0.5.
          perform_group(gesture, 0, 0, c.volume * 0.5f, out);
        } else if constexpr (std::is_same_v<C, command::SetStemVolume>) {
          perform_group(gesture, 8, c.stem, c.volume * 0.5f, out);
        } else if constexpr (std::is_same_v<C, command::ToggleMute>) {
          // The stem is checked before the cast, since stem_state is asked before
          // stem_parameter_id could reject it.
          if (c.stem < kAllStemKinds.size()) {
            const StemState state = session.stem_state(static_cast<StemKind>(c.stem));
            perform_group(gesture, 9, c.stem, flag_value(!state.muted), out);
          }
        } else if constexpr (std::is_same_v<C, command::ToggleSolo>) {
          if (c.stem < kAllStemKinds.size()) {
            const StemState state = session.stem_state(static_cast<StemKind>(c.stem));
            perform_group(gesture, 10, c.stem, flag_value(!state.soloed), out);
          }
        } else if constexpr (std::is_same_v<C, command::ToggleDawSync>) {
          perform_group(gesture, 5, 0, flag_value(!session.hostSync), out);
        } else if constexpr (std::is_same_v<C, command::SetThru>) {
          perform_group(gesture, 6, 0, c.level, out);
        } else if constexpr (std::is_same_v<C, command::ToggleBypass>) {
          perform_group(gesture, 7, 0, flag_value(!session.bypass), out);
        } else if constexpr (std::is_same_v<C, command::BeginGesture>) {
          if (const auto id = stem_parameter_id(c.group, c.stem))
            begin_parameter_edit(gesture, *id, out);
        } else if constexpr (std::is_same_v<C, command::EndGesture>) {
          if (const auto id = stem_parameter_id(c.group, c.stem))
            end_parameter_edit(gesture, *id, out);
        }
      },
      command);
  return out;
}

std::optional<LoopRegion> loop_change_of_command(const AppCommand& command,
                                                 const PracticeSession& session) {
  std::optional<LoopRegion> next;
  if (std::holds_alternative<command::ToggleLoop>(command)) {
    next = session.toggle_loop();
  } else if (const auto* set = std::get_if<command::SetLoop>(&command)) {
    LoopRegion region = set->region;
    // In an 8000 ms song, 5000..9000 is trimmed to 5000..8000, while 8500..9000 becomes 8500..8000
    // and is dropped as empty.
    region.endMs = std::min(region.endMs, session.duration_ms());
    if (region.startMs < region.endMs) next = region;
  } else if (std::holds_alternative<command::SetLoopA>(command)) {
    next = session.set_loop_start_at_playhead();
  } else if (std::holds_alternative<command::SetLoopB>(command)) {
    next = session.set_loop_end_at_playhead();
  }
  // A region equal to the session's current one counts as no change, so the caller sends nothing.
  if (next && next == session.loopRegion) return std::nullopt;
  return next;
}

void send_edit_message(EditorHost& host, const EditMessage& message) {
  switch (message.kind) {
    case EditMessage::Kind::Begin:
      host.begin_edit(message.parameter);
      break;
    case EditMessage::Kind::Perform:
      host.perform_edit(message.parameter, message.value);
      break;
    case EditMessage::Kind::End:
      host.end_edit(message.parameter);
      break;
  }
}

void push_with_gesture(const GestureFlags& flags, std::uint8_t group, std::uint8_t stem,
                       AppCommand value_command, CommandList& commands) {
  // A change without a drag, such as a click, gets Begin, value and End in one frame. A drag
  // spreads them out: Begin at its start, a value per change, End when it stops.
  const bool one_shot = flags.changed && !flags.dragged && !flags.drag_stopped;
  if (flags.drag_started || one_shot) commands.push_back(command::BeginGesture{group, stem});
  if (flags.changed) commands.push_back(std::move(value_command));
  // Pushed after the value, so a change in the frame where the drag stops still falls inside the
  // gesture.
  if (flags.drag_stopped || (flags.changed && !flags.dragged))
    commands.push_back(command::EndGesture{group, stem});
}

}  // namespace tamblin::editor
