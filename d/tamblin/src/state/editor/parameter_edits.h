#pragma once
// Host parameter gestures of the editor. Every value the user changes is also a
// host-automatable parameter, so a host that records automation must see one
// begin / perform… / end gesture per drag and a complete gesture for every click.
// At most one gesture is open at a time: opening one on another parameter, or a
// one-shot set of another parameter, ends the open one first.
//
// Parameters are addressed by group and stem: groups 0..7 are the ids 0..7 (master,
// speed, pitch, play, loop, host sync, input thru, bypass; the stem is ignored),
// groups 8, 9 and 10 the volume, mute and solo of a stem (8/9/10 + 3 × stem).

#include <cstdint>
#include <optional>
#include <vector>

#include "state/editor/app_command.h"
#include "tamblin/loop_region.h"
#include "tamblin/practice_session.h"

namespace tamblin::editor {

class EditorHost;

// The gesture the editor holds open (inactive at start).
struct ParameterGesture {
  bool active = false;
  std::uint16_t parameter = 0;
  friend bool operator==(const ParameterGesture&, const ParameterGesture&) = default;
};

// One host edit.
struct EditMessage {
  enum class Kind : std::uint16_t { Begin = 0, Perform = 1, End = 2 };
  Kind kind = Kind::Begin;
  std::uint16_t parameter = 0;
  float value = 0.0f;  // Perform only, 0..1
  friend bool operator==(const EditMessage&, const EditMessage&) = default;
};
using EditMessages = std::vector<EditMessage>;

inline constexpr std::uint8_t kParameterGroups = 11;
inline constexpr std::uint8_t kPlayGroup = 3;
inline constexpr std::uint8_t kLoopGroup = 4;

// The host parameter id of a group and stem; nothing for a group above 10 or a
// stem above 5 in groups 8..10.
std::optional<std::uint16_t> stem_parameter_id(std::uint8_t group, std::uint8_t stem) noexcept;

// Opens a gesture on the parameter: nothing when it is open already, else an end of
// the open one (if any) and a begin.
void begin_parameter_edit(ParameterGesture& gesture, std::uint16_t id, EditMessages& out);
// Closes the gesture when it holds this parameter; nothing otherwise.
void end_parameter_edit(ParameterGesture& gesture, std::uint16_t id, EditMessages& out);
// Sets a value (clamped to 0..1; NaN as 0): one perform inside an open gesture on
// the parameter, else a one-shot gesture (end of the open one, begin, perform, end)
// that leaves none open.
void perform_parameter_edit(ParameterGesture& gesture, std::uint16_t id, float value,
                            EditMessages& out);

// The host edits a command brings with it, read against the session as it was
// before the command applies (playing, mute, solo, host sync and bypass are
// toggled from there). Loop commands and Stop carry theirs as part of their
// effect (the painter); every other command gives none.
EditMessages command_edits(const AppCommand& command, ParameterGesture& gesture,
                           const PracticeSession& session);

// The loop a loop command leads to under the session's loop rules, or nothing when
// it changes nothing (no loop results, or the result equals the current loop).
// ToggleLoop, SetLoop, SetLoopA and SetLoopB only.
std::optional<LoopRegion> loop_change_of_command(const AppCommand& command,
                                                 const PracticeSession& session);

// Hands one message to the host.
void send_edit_message(EditorHost& host, const EditMessage& message);

// How a continuous control reports its frame: the value changed, the pointer drags
// it, a drag started or stopped in this frame.
struct GestureFlags {
  bool changed = false;
  bool dragged = false;
  bool drag_started = false;
  bool drag_stopped = false;
};
// The bracketing rule for views: a drag gives a begin at its start, the value on
// every change and an end at its release; a click, key step or reset (a change
// without a drag) gives begin, value and end in one frame.
void push_with_gesture(const GestureFlags& flags, std::uint8_t group, std::uint8_t stem,
                       AppCommand value_command, CommandList& commands);

}  // namespace tamblin::editor
