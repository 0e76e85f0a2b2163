// Host parameter gestures of the editor's commands: one open gesture at a time, one
// complete gesture for every one-shot value, values normalized and clamped.

#include "state/editor/parameter_edits.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tamblin::editor {
namespace {

using Kind = EditMessage::Kind;

// Builders for the expected messages. Begin and End carry a value of 0, which has no meaning
// there.
EditMessage begin(std::uint16_t id) {
  return {Kind::Begin, id, 0.0f};
}
EditMessage perform(std::uint16_t id, float v) {
  return {Kind::Perform, id, v};
}
EditMessage end(std::uint16_t id) {
  return {Kind::End, id, 0.0f};
}

// One command issued in a known gesture state: `open` is the state before it, `expected` the
// messages to the host and `after` the state it leaves behind.
struct GestureCase {
  const char* name;
  ParameterGesture open;
  AppCommand command;
  EditMessages expected;
  ParameterGesture after;
};

TEST(ParameterEdits, CommandsGiveTheGesturesOfTheOpenOne) {
  const ParameterGesture none{};
  // A gesture is an open flag and a parameter id; here speed, parameter 1, is being dragged.
  const ParameterGesture speed{true, 1};
  const ParameterGesture master{true, 0};
  const ParameterGesture pitch{true, 2};
  // Stem parameters lie three apart, with volume at 8, mute at 9 and solo at 10 for stem 0: volume
  // 3 is 8 + 9 = 17 and solo 2 is 10 + 6 = 16. Pitch maps as (pitch + 12) / 24, so 1 gives 13/24,
  // and -20 is clamped to 0. Volume 1.0 gives 0.5, and a speed that is not a number gives 0.
  const GestureCase cases[] = {
      {"begin stem volume 3 while speed is open",
       speed,
       command::BeginGesture{8, 3},
       {end(1), begin(17)},
       {true, 17}},
      {"begin of the open parameter", speed, command::BeginGesture{1, 0}, {}, speed},
      {"perform inside the open gesture",
       pitch,
       command::SetPitch{1.0f},
       {perform(2, 13.0f / 24.0f)},
       pitch},
      {"one-shot bypass while master is open",
       master,
       command::ToggleBypass{},
       {end(0), begin(7), perform(7, 1.0f), end(7)},
       none},
      {"end of another parameter", speed, command::EndGesture{0, 0}, {}, speed},
      {"end of the open one", speed, command::EndGesture{1, 0}, {end(1)}, none},
      {"speed above the range",
       none,
       command::SetSpeed{3.0},
       {begin(1), perform(1, 1.0f), end(1)},
       none},
      {"pitch below the range",
       none,
       command::SetPitch{-20.0f},
       {begin(2), perform(2, 0.0f), end(2)},
       none},
      {"master at the top",
       none,
       command::SetMaster{2.0f},
       {begin(0), perform(0, 1.0f), end(0)},
       none},
      {"speed NaN",
       none,
       command::SetSpeed{std::nan("")},
       {begin(1), perform(1, 0.0f), end(1)},
       none},
      {"stem volume of the other stem",
       none,
       command::SetStemVolume{5, 1.0f},
       {begin(23), perform(23, 0.5f), end(23)},
       none},
      {"play from stopped",
       none,
       command::TogglePlay{},
       {begin(3), perform(3, 1.0f), end(3)},
       none},
      {"solo of bass", none, command::ToggleSolo{2}, {begin(16), perform(16, 1.0f), end(16)}, none},
      {"mute of a stem that does not exist", none, command::ToggleMute{6}, {}, none},
      {"gesture of a group that does not exist", none, command::BeginGesture{11, 0}, {}, none},
      {"commands without parameters", speed, command::JumpTo{10}, {}, speed},
  };
  // A default session is stopped, not bypassed and without solos, which is why the toggles in the
  // table perform 1.0.
  const PracticeSession session;
  for (const GestureCase& c : cases) {
    // A copy, because the call changes the gesture it is given and the table is const.
    ParameterGesture gesture = c.open;
    // Returns the messages and updates `gesture` in one call, so the state check has to come after
    // it.
    EXPECT_EQ(command_edits(c.command, gesture, session), c.expected) << c.name;
    EXPECT_EQ(gesture, c.after) << c.name;
  }
}

TEST(ParameterEdits, TogglesReadTheSessionBeforeTheCommand) {
  // Everything toggled below is already on, so each perform must carry 0: the target is the
  // opposite of what the session holds now, and the command does not change the session first.
  PracticeSession session;
  session.playerState.playing = true;
  session.hostSync = true;
  session.bypass = true;
  session.stem_state_mut(StemKind::Drums).muted = true;
  ParameterGesture gesture;
  // No gesture is open, so the messages are begin, perform, end, and index 1 is the perform. Each
  // one-shot closes what it opened, so the same gesture variable serves all the calls.
  EXPECT_EQ(command_edits(command::TogglePlay{}, gesture, session).at(1), perform(3, 0.0f));
  EXPECT_EQ(command_edits(command::ToggleDawSync{}, gesture, session).at(1), perform(5, 0.0f));
  EXPECT_EQ(command_edits(command::ToggleBypass{}, gesture, session).at(1), perform(7, 0.0f));
  // Drums are stem 1, whose mute is parameter 9 + 3 = 12. Stem 0 was not muted, so its toggle
  // below goes to 1 instead.
  EXPECT_EQ(command_edits(command::ToggleMute{1}, gesture, session).at(1), perform(12, 0.0f));
  EXPECT_EQ(command_edits(command::ToggleMute{0}, gesture, session).at(1), perform(9, 1.0f));
}

TEST(ParameterEdits, ViewsBracketTheirValues) {
  struct Case {
    const char* name;
    GestureFlags flags;
    std::vector<std::uint8_t> codes;
  };
  // The codes read 36 for begin, 20 for the volume and 37 for end. A change that belongs to no
  // drag gets both brackets, so the host still sees a complete gesture; within a drag the brackets
  // come only on its first and last frames.
  const Case cases[] = {
      {"a click changes without a drag", {true, false, false, false}, {36, 20, 37}},
      {"drag start without change", {false, true, true, false}, {36}},
      {"change during a drag", {true, true, false, false}, {20}},
      {"last change on the frame of the release", {true, false, false, true}, {20, 37}},
      {"release without change", {false, false, false, true}, {37}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    CommandList list;
    push_with_gesture(c.flags, 8, 2, command::SetStemVolume{2, 1.5f}, list);
    std::vector<std::uint8_t> codes;
    // Only the kind and order of the commands are compared, not the values they carry.
    for (const AppCommand& command : list) codes.push_back(command_code(command));
    EXPECT_EQ(codes, c.codes) << c.name;
  }
}

TEST(ParameterEdits, LoopCommandsFollowTheSessionsLoopRules) {
  PracticeSession session;
  session.audioMetadata = AudioMetadata{};
  // The song's length is what the loops below are cut against.
  session.audioMetadata->durationMs = 60'000;
  session.playerState.positionMs = 10'000;

  // With no loop yet, the toggle makes one of 8 s from the playhead: 10'000 to 18'000.
  const auto toggled = loop_change_of_command(command::ToggleLoop{}, session);
  ASSERT_TRUE(toggled);
  EXPECT_EQ(*toggled, (LoopRegion{10'000, 18'000, true}));

  // The region is stored by hand, as the calls here only report the change they would make.
  session.loopRegion = LoopRegion{10'000, 18'000, true};
  // An unchanged region gives nullopt, so nothing is sent for a command without effect.
  EXPECT_EQ(loop_change_of_command(command::SetLoop{{10'000, 18'000, true}}, session), std::nullopt)
      << "the loop it already has";
  EXPECT_EQ(loop_change_of_command(command::SetLoop{{50'000, 90'000, true}}, session),
            (LoopRegion{50'000, 60'000, true}))
      << "cut at the song's end";
  EXPECT_EQ(loop_change_of_command(command::SetLoop{{70'000, 90'000, true}}, session), std::nullopt)
      << "starts after the end";
  // The existing loop keeps its bounds and is only switched off.
  EXPECT_EQ(loop_change_of_command(command::ToggleLoop{}, session),
            (LoopRegion{10'000, 18'000, false}));
  // Stop is a command outside the loop group, so it leaves even a session with a loop alone.
  EXPECT_EQ(loop_change_of_command(command::Stop{}, session), std::nullopt);
}

}  // namespace
}  // namespace tamblin::editor
