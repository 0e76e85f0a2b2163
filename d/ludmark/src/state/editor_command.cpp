// The tag and route of every editor command.

#include "state/editor_command.h"

namespace ludmark::editor {

EditorCommand::EditorCommand(const EditorCommand& other) = default;
// Growth of a PendingCommands vector relies on this noexcept: std::vector copies elements on
// reallocation when a copyable type's move may throw, which here would duplicate note lists and
// strings. The source keeps its alternative after the move, so its tag stays readable but its
// vectors and strings may be empty.
EditorCommand::EditorCommand(EditorCommand&& other) noexcept = default;
EditorCommand& EditorCommand::operator=(const EditorCommand& other) = default;
EditorCommand& EditorCommand::operator=(EditorCommand&& other) noexcept = default;
EditorCommand::~EditorCommand() = default;

// Folds two numberings into one: a canvas event at position 3 of its own list gives 3, while Undo
// gives 20. The position in EditorCommand::Value plays no part for the editor's commands.
std::uint8_t EditorCommand::tag() const {
  return std::visit(
      [](const auto& payload) -> std::uint8_t {
        using T = std::decay_t<decltype(payload)>;
        // The decay above strips const and the reference from the payload type, without which this
        // comparison would not match. Because the branch is chosen at compile time, CanvasEvent
        // needs no kTag.
        if constexpr (std::is_same_v<T, CanvasEdit>) {
          return static_cast<std::uint8_t>(payload.value.index());
        } else {
          return static_cast<std::uint8_t>(T::kTag);
        }
      },
      value);
}

// Looks at the tag alone, so payload values do not change who carries a command out.
CommandRoute EditorCommand::route() const {
  return command_route(tag());
}

CommandRoute command_route(std::uint8_t tag) {
  // The canvas positions have no enumerator and would fall out of the switch as Dropped without
  // this test. It also needs the canvas list to stay at 20 events or fewer: with 21, position 20
  // would equal Undo and Undo would be forwarded.
  if (tag < std::variant_size_v<ostrel::pitch::CanvasEvent::Value>) return CommandRoute::Forward;
  // The enumeration has a fixed underlying type, so casting an unlisted number such as 48 is well
  // defined and simply matches no case. Having no default lets compilers warn about an enumerator
  // left out.
  switch (static_cast<CommandTag>(tag)) {
    case CommandTag::Undo:
    case CommandTag::Redo:
    case CommandTag::Play:
    case CommandTag::Pause:
    case CommandTag::Stop:
    case CommandTag::Seek:
    case CommandTag::SetSecondPosition:
    case CommandTag::ToggleLoop:
    case CommandTag::SetLoopRange:
    case CommandTag::ToggleOriginal:
    case CommandTag::AuditionPitch:
    case CommandTag::EndGesture:
    case CommandTag::SetAppearance:
    case CommandTag::SetAccent:
    case CommandTag::SetLanguage:
    case CommandTag::DismissNotice:
    case CommandTag::StartCapture:
    case CommandTag::StopCapture:
    case CommandTag::TranscribeTrack:
    case CommandTag::CancelJob:
    case CommandTag::DismissError:
    case CommandTag::ToggleVocalFxBypass:
    case CommandTag::SetVocalFxPreset:
      return CommandRoute::Update;
    case CommandTag::Save:
    case CommandTag::SaveAs:
    case CommandTag::ChooseFile:
    case CommandTag::DocumentRequest:
    case CommandTag::ResolveUnsaved:
    case CommandTag::KeepEditing:
    case CommandTag::AlignGuide:
    case CommandTag::ClearGuide:
    case CommandTag::RecordMicrophone:
      return CommandRoute::Dropped;
    // Covers both single edits and drags; the EndGesture that closes a drag takes the Update route
    // instead.
    case CommandTag::ApplyBuiltinPreset:
    case CommandTag::ApplyCustomPreset:
    case CommandTag::OpenSavePresetDialog:
    case CommandTag::SaveCustomPreset:
    case CommandTag::DeleteCustomPreset:
    case CommandTag::SetCorrectionParams:
    case CommandTag::SetGlobalFormant:
    case CommandTag::SetScale:
    case CommandTag::ToggleScalePitchClass:
    case CommandTag::AutoKey:
    case CommandTag::LaneEdit:
    case CommandTag::SnapSelected:
    case CommandTag::DeleteNotes:
    case CommandTag::ResetSelected:
    case CommandTag::ResetAll:
    case CommandTag::SplitAtMidpoint:
    case CommandTag::GlueSelected:
    case CommandTag::ResegmentSelected:
    case CommandTag::SetNotePitchOffset:
    case CommandTag::SetNoteFormant:
    case CommandTag::SetNoteGain:
    case CommandTag::SetNoteVibrato:
    case CommandTag::SetNoteDrift:
    case CommandTag::ResetNoteParameter:
    case CommandTag::NudgeNotes:
    case CommandTag::SetNotesGain:
    case CommandTag::SetNotesFormant:
    case CommandTag::SetNotesVibrato:
    case CommandTag::SetNotesDrift:
    case CommandTag::CopyNoteSettings:
    case CommandTag::PasteNoteSettings:
    case CommandTag::AddHarmonyRecipe:
    case CommandTag::RemoveHarmonyVoice:
    case CommandTag::ToggleHarmonyMute:
    case CommandTag::ToggleHarmonySolo:
    case CommandTag::SetHarmonyVoice:
    case CommandTag::SetTrackMix:
    case CommandTag::SetRenderEngine:
    case CommandTag::SetDetector:
    case CommandTag::ExportAudio:
    case CommandTag::ExportMidi:
      return CommandRoute::Forward;
  }
  // Reached by numbers without an enumerator, for example 18, 80 or 200.
  return CommandRoute::Dropped;
}

}  // namespace ludmark::editor
