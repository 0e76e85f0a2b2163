/*
 * Models each editor action as a small value record with a compile-time tag, and wraps all of them
 * in one variant, EditorCommand. A view builds a record, which converts implicitly when it is
 * appended to PendingCommands; after the frame, route() tells who carries it out and get() gives
 * typed access to its payload. Tags drive the routing, while record types drive the payload
 * access, so the two must stay paired through kTag. A new command needs a tag, a record, an
 * alternative in EditorCommand::Value and a case in command_route; without that case it reads as
 * Dropped.
 */
#pragma once
// What the pitch editor's views ask for: one EditorCommand per action, appended to the
// frame's pending-command list in drawing order and dispatched once after the frame.
// Tag numbers are fixed: 0..17 are the pitch canvas's own events, carried unchanged
// (in the canvas's order), the editor's commands start at 20. Numbers not listed
// (18, 19, 48, 80, 81) are carried by no record.
//
// [any thread] Plain data.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ostrel/pitch/canvas/canvas_event.h"
#include "state/global_tuning.h"

namespace ludmark::editor {

using NoteId = ostrel::pitch::NoteId;

// Each number is written out so that adding or removing a name does not shift the ones after it.
// Values must fit a byte and stay above the canvas positions, since tag() returns both kinds in
// the same std::uint8_t.
enum class CommandTag : std::uint8_t {
  Undo = 20,
  Redo = 21,
  Save = 22,
  SaveAs = 23,
  ChooseFile = 24,
  DocumentRequest = 25,
  ResolveUnsaved = 26,
  KeepEditing = 27,
  Play = 28,
  Pause = 29,
  Stop = 30,
  Seek = 31,
  SetSecondPosition = 32,
  ToggleLoop = 33,
  SetLoopRange = 34,
  ToggleOriginal = 35,
  AuditionPitch = 36,
  ApplyBuiltinPreset = 37,
  ApplyCustomPreset = 38,
  OpenSavePresetDialog = 39,
  SaveCustomPreset = 40,
  DeleteCustomPreset = 41,
  SetCorrectionParams = 42,
  SetGlobalFormant = 43,
  EndGesture = 44,
  SetScale = 45,
  ToggleScalePitchClass = 46,
  AutoKey = 47,
  // Follows AutoKey at 47 with a gap; dropping the explicit number would make this 48 and move
  // each implicit successor with it.
  LaneEdit = 49,
  SnapSelected = 50,
  DeleteNotes = 51,
  ResetSelected = 52,
  ResetAll = 53,
  SplitAtMidpoint = 54,
  GlueSelected = 55,
  ResegmentSelected = 56,
  SetNotePitchOffset = 57,
  SetNoteFormant = 58,
  SetNoteGain = 59,
  SetNoteVibrato = 60,
  SetNoteDrift = 61,
  ResetNoteParameter = 62,
  NudgeNotes = 63,
  SetNotesGain = 64,
  SetNotesFormant = 65,
  SetNotesVibrato = 66,
  SetNotesDrift = 67,
  CopyNoteSettings = 68,
  PasteNoteSettings = 69,
  AddHarmonyRecipe = 70,
  RemoveHarmonyVoice = 71,
  ToggleHarmonyMute = 72,
  ToggleHarmonySolo = 73,
  SetHarmonyVoice = 74,
  SetTrackMix = 75,
  SetRenderEngine = 76,
  SetDetector = 77,
  AlignGuide = 78,
  ClearGuide = 79,
  RecordMicrophone = 82,
  ExportAudio = 83,
  ExportMidi = 84,
  SetAppearance = 85,
  SetAccent = 86,
  SetLanguage = 87,
  DismissNotice = 88,
  StartCapture = 89,
  StopCapture = 90,
  TranscribeTrack = 91,
  CancelJob = 92,
  DismissError = 93,
  ToggleVocalFxBypass = 94,
  SetVocalFxPreset = 95,
};

// Who carries a command out after the frame.
enum class CommandRoute : std::uint8_t {
  // EditorCommand::route() gives this value from the tag; the record itself stores no route.
  Update = 0,   // the editor application itself
  Forward = 1,  // the command forwarding to the engine
  Dropped = 2,  // nobody: posted by the views, dropped after the frame
};

// The correction parameters in their fixed order (center … leveling).
using CorrectionValues = std::array<float, 18>;

namespace command {

// For commands without arguments. The tag is a template argument so that Undo and Redo, though
// both empty, are different types: the variant needs that to pick an alternative and get() to tell
// them apart. Two records of one tag always compare equal.
template <CommandTag T>
struct Plain {
  static constexpr CommandTag kTag = T;
  bool operator==(const Plain&) const = default;
};
// A position on the time axis in seconds, shared by Seek and SetSecondPosition; the value is
// carried as given, without clamping to a length.
template <CommandTag T>
struct Seconds {
  static constexpr CommandTag kTag = T;
  double seconds = 0.0;
  bool operator==(const Seconds&) const = default;
};
// The meaning of the byte depends on the tag: 2 is Dark under SetAppearance but Orange under
// SetAccent. The record accepts 0 to 255, so whoever reads it has to handle numbers beyond the
// listed choices.
template <CommandTag T>
struct Byte {
  static constexpr CommandTag kTag = T;
  std::uint8_t value = 0;
  bool operator==(const Byte&) const = default;
};
// Addresses one harmony voice by a number of the same type as SetHarmonyVoice::voice. The mute and
// solo records carry no target state, so they ask for a flip rather than for on or off.
template <CommandTag T>
struct Voice {
  static constexpr CommandTag kTag = T;
  std::uint64_t voice = 0;
  bool operator==(const Voice&) const = default;
};
// Carries the complete tuning beside the name, so applying or saving works from the values in the
// record. Deleting needs the name alone and has its own record.
template <CommandTag T>
struct Preset {
  static constexpr CommandTag kTag = T;
  std::string name;
  GlobalTuning tuning;
  bool operator==(const Preset&) const = default;
};
// One note's value while a control drags it (gesture) or once (no gesture).
template <CommandTag T>
struct NoteSetting {
  // The tag also decides the unit of value: 50 means 50 cents, half a semitone, in
  // SetNotePitchOffset, but 50 semitones in SetNoteFormant. Code that handles several of these
  // aliases together must convert per tag.
  static constexpr CommandTag kTag = T;
  NoteId note = 0;
  float value = 0.0f;
  bool gesture = false;
  bool operator==(const NoteSetting&) const = default;
};
// The many-note form of NoteSetting: one value shared by the whole list, not one per note. It has
// no pitch alias; pitch changes for a list travel as NudgeNotes. The list may be empty, and the
// record does not remove duplicates.
template <CommandTag T>
struct NotesSetting {
  static constexpr CommandTag kTag = T;
  std::vector<NoteId> notes;
  float value = 0.0f;
  bool gesture = false;
  bool operator==(const NotesSetting&) const = default;
};

using Undo = Plain<CommandTag::Undo>;
using Redo = Plain<CommandTag::Redo>;
using Save = Plain<CommandTag::Save>;
using SaveAs = Plain<CommandTag::SaveAs>;
// The file a chooser asks for.
enum class FileChoice : std::uint8_t {
  VocalAudio = 0,
  Project = 1,
  VocalGuide = 2,
  MidiGuide = 3,
};
// The choice of file does not affect routing: every ChooseFile has the same tag and reads as
// Dropped.
struct ChooseFile {
  static constexpr CommandTag kTag = CommandTag::ChooseFile;
  FileChoice file = FileChoice::VocalAudio;
  bool operator==(const ChooseFile&) const = default;
};
// What a document request asks for (3 is carried by none).
enum class DocumentAction : std::uint8_t {
  // The numbers are explicit because of the gap before Quit; counting on from OpenProject would
  // give 3 instead of 4.
  LoadDemo = 0,
  OpenAudio = 1,
  OpenProject = 2,
  Quit = 4,
};
// Must remain an aggregate, since open() fills it with designated initializers; a user-declared
// constructor would stop that from compiling. For LoadDemo and Quit the path stays empty.
struct DocumentRequest {
  static constexpr CommandTag kTag = CommandTag::DocumentRequest;
  DocumentAction kind = DocumentAction::LoadDemo;
  std::string path;  // OpenAudio and OpenProject
  bool operator==(const DocumentRequest&) const = default;

  // Opening `path`: a project when it ends in ".ludmark" (case as written), else audio.
  static DocumentRequest open(std::string path) {
    // Tested before path is moved into the result. "take.ludmark" gives OpenProject, while
    // "take.LUDMARK", "take.wav" and an empty path give OpenAudio. Only the text is examined, not
    // the file on disk.
    const bool project = path.ends_with(".ludmark");
    return {.kind = project ? DocumentAction::OpenProject : DocumentAction::OpenAudio,
            .path = std::move(path)};
  }
};
// The default is the choice that does not save first, so a view has to set save_first explicitly
// to ask for saving.
struct ResolveUnsaved {
  static constexpr CommandTag kTag = CommandTag::ResolveUnsaved;
  bool save_first = false;
  bool operator==(const ResolveUnsaved&) const = default;
};
using KeepEditing = Plain<CommandTag::KeepEditing>;
using Play = Plain<CommandTag::Play>;
using Pause = Plain<CommandTag::Pause>;
using Stop = Plain<CommandTag::Stop>;
using Seek = Seconds<CommandTag::Seek>;
using SetSecondPosition = Seconds<CommandTag::SetSecondPosition>;
using ToggleLoop = Plain<CommandTag::ToggleLoop>;
// Start and end are carried exactly as set, with no swapping or clamping here, so a reader that
// needs start before end has to establish it.
struct SetLoopRange {
  static constexpr CommandTag kTag = CommandTag::SetLoopRange;
  std::uint32_t flags = 0;
  double start = 0.0;  // seconds
  double end = 0.0;
  bool operator==(const SetLoopRange&) const = default;
};
using ToggleOriginal = Plain<CommandTag::ToggleOriginal>;
struct AuditionPitch {
  static constexpr CommandTag kTag = CommandTag::AuditionPitch;
  // Fractions are allowed: 60.5 lies 50 cents above note 60.
  float pitch = 0.0f;  // MIDI
  bool operator==(const AuditionPitch&) const = default;
};
using ApplyBuiltinPreset = Byte<CommandTag::ApplyBuiltinPreset>;
using ApplyCustomPreset = Preset<CommandTag::ApplyCustomPreset>;
using OpenSavePresetDialog = Plain<CommandTag::OpenSavePresetDialog>;
using SaveCustomPreset = Preset<CommandTag::SaveCustomPreset>;
struct DeleteCustomPreset {
  static constexpr CommandTag kTag = CommandTag::DeleteCustomPreset;
  std::string name;
  bool operator==(const DeleteCustomPreset&) const = default;
};
// Sends the full set of 18 values even when one control moved, so a view must fill in the
// unchanged ones too; an entry left out is sent as 0, not as "keep".
struct SetCorrectionParams {
  static constexpr CommandTag kTag = CommandTag::SetCorrectionParams;
  // The braces zero the array; without them a default-initialized record would hold indeterminate
  // floats.
  CorrectionValues values{};
  bool gesture = false;
  bool operator==(const SetCorrectionParams&) const = default;
};
// Applies one formant value with no note list. While gesture is true it belongs to a drag that a
// separate EndGesture closes, and the two take different routes: this one is forwarded, EndGesture
// goes to the application.
struct SetGlobalFormant {
  static constexpr CommandTag kTag = CommandTag::SetGlobalFormant;
  float semitones = 0.0f;
  bool gesture = false;
  bool operator==(const SetGlobalFormant&) const = default;
};
using EndGesture = Plain<CommandTag::EndGesture>;
// The three numbers travel together, so a change of tonic alone must repeat the current kind and
// mask or they are sent as 0. Switching a single pitch class has its own command,
// ToggleScalePitchClass.
struct SetScale {
  static constexpr CommandTag kTag = CommandTag::SetScale;
  std::uint16_t kind = 0;
  std::uint16_t mask = 0;
  std::uint8_t tonic = 0;
  bool operator==(const SetScale&) const = default;
};
using ToggleScalePitchClass = Byte<CommandTag::ToggleScalePitchClass>;
using AutoKey = Plain<CommandTag::AutoKey>;
// One value for the listed notes in the lane given by lane. It uses a commit flag where the note
// settings use gesture; the two are not interchangeable, and commit starts out false.
struct LaneEdit {
  static constexpr CommandTag kTag = CommandTag::LaneEdit;
  std::vector<NoteId> notes;
  ostrel::pitch::PropertyKind lane = ostrel::pitch::PropertyKind::Gain;
  float value = 0.0f;
  bool commit = false;
  bool operator==(const LaneEdit&) const = default;
};
using SnapSelected = Plain<CommandTag::SnapSelected>;
using DeleteNotes = Plain<CommandTag::DeleteNotes>;
using ResetSelected = Plain<CommandTag::ResetSelected>;
using ResetAll = Plain<CommandTag::ResetAll>;
using SplitAtMidpoint = Plain<CommandTag::SplitAtMidpoint>;
using GlueSelected = Plain<CommandTag::GlueSelected>;
using ResegmentSelected = Plain<CommandTag::ResegmentSelected>;
using SetNotePitchOffset = NoteSetting<CommandTag::SetNotePitchOffset>;  // cents
using SetNoteFormant = NoteSetting<CommandTag::SetNoteFormant>;          // semitones
using SetNoteGain = NoteSetting<CommandTag::SetNoteGain>;                // dB
using SetNoteVibrato = NoteSetting<CommandTag::SetNoteVibrato>;          // keep
using SetNoteDrift = NoteSetting<CommandTag::SetNoteDrift>;              // amount
struct ResetNoteParameter {
  static constexpr CommandTag kTag = CommandTag::ResetNoteParameter;
  std::vector<NoteId> notes;
  // This numbering differs from the order of the SetNote tags: gain is 1 and formant 2 here, while
  // SetNoteFormant is 58 and SetNoteGain 59. Computing a tag as 57 + parameter would therefore
  // swap the two.
  std::uint8_t parameter = 0;  // 0 pitch, 1 gain, 2 formant, 3 vibrato, 4 drift
  bool operator==(const ResetNoteParameter&) const = default;
};
// Applies the same amount to the whole list, in cents: 100 is one semitone, and a negative number
// goes down. There is no gesture flag, so each record stands on its own.
struct NudgeNotes {
  static constexpr CommandTag kTag = CommandTag::NudgeNotes;
  std::vector<NoteId> notes;
  float cents = 0.0f;
  bool operator==(const NudgeNotes&) const = default;
};
using SetNotesGain = NotesSetting<CommandTag::SetNotesGain>;
using SetNotesFormant = NotesSetting<CommandTag::SetNotesFormant>;
using SetNotesVibrato = NotesSetting<CommandTag::SetNotesVibrato>;
using SetNotesDrift = NotesSetting<CommandTag::SetNotesDrift>;
using CopyNoteSettings = Plain<CommandTag::CopyNoteSettings>;
using PasteNoteSettings = Plain<CommandTag::PasteNoteSettings>;
using AddHarmonyRecipe = Byte<CommandTag::AddHarmonyRecipe>;
using RemoveHarmonyVoice = Voice<CommandTag::RemoveHarmonyVoice>;
using ToggleHarmonyMute = Voice<CommandTag::ToggleHarmonyMute>;
using ToggleHarmonySolo = Voice<CommandTag::ToggleHarmonySolo>;
// Gain, pan and formant are plain values and are always sent, so changing one means repeating the
// other two; left at their defaults they read as 0.
struct SetHarmonyVoice {
  static constexpr CommandTag kTag = CommandTag::SetHarmonyVoice;
  std::uint64_t voice = 0;
  float gain = 0.0f;
  float pan = 0.0f;
  float formant = 0.0f;
  // An interval of 0 and no interval are different: the optional holding 0 is present. Test
  // presence before reading, and do not treat 0 as absent. The same holds for degrees, and the
  // type lets both, either or neither be present.
  std::optional<std::int32_t> interval;  // present when the interval is valid
  std::optional<std::int32_t> degrees;   // present when the degrees are valid
  bool operator==(const SetHarmonyVoice&) const = default;
};
struct SetTrackMix {
  static constexpr CommandTag kTag = CommandTag::SetTrackMix;
  // In decibels, so the default 0 leaves the level unchanged; it does not mean silence.
  float gain_db = 0.0f;
  float pan = 0.0f;
  bool operator==(const SetTrackMix&) const = default;
};
using SetRenderEngine = Byte<CommandTag::SetRenderEngine>;
using SetDetector = Byte<CommandTag::SetDetector>;
using AlignGuide = Plain<CommandTag::AlignGuide>;
using ClearGuide = Plain<CommandTag::ClearGuide>;
using RecordMicrophone = Plain<CommandTag::RecordMicrophone>;
using ExportAudio = Plain<CommandTag::ExportAudio>;
using ExportMidi = Plain<CommandTag::ExportMidi>;
using SetAppearance = Byte<CommandTag::SetAppearance>;  // 0 System, 1 Light, 2 Dark
using SetAccent = Byte<CommandTag::SetAccent>;          // 0 Blue, 1 Teal, 2 Orange, 3 Graphite
using SetLanguage = Byte<CommandTag::SetLanguage>;      // Language index
using DismissNotice = Plain<CommandTag::DismissNotice>;
using StartCapture = Plain<CommandTag::StartCapture>;
using StopCapture = Plain<CommandTag::StopCapture>;
using TranscribeTrack = Plain<CommandTag::TranscribeTrack>;
using CancelJob = Plain<CommandTag::CancelJob>;
using DismissError = Plain<CommandTag::DismissError>;
using ToggleVocalFxBypass = Plain<CommandTag::ToggleVocalFxBypass>;
struct SetVocalFxPreset {
  static constexpr CommandTag kTag = CommandTag::SetVocalFxPreset;
  // Preset 0 is a choice of its own and differs from none, so check has_value() rather than the
  // number.
  std::optional<std::uint8_t> preset;  // none: no vocal effect
  bool operator==(const SetVocalFxPreset&) const = default;
};

}  // namespace command

// Holds exactly one action. The first alternative, CanvasEdit, is what a default-constructed
// command contains, so moving another type to the front changes the meaning of an empty
// EditorCommand. Each type may occur only once in the list, or get() for it no longer compiles.
struct EditorCommand {
  using CanvasEdit = ostrel::pitch::CanvasEvent;
  using Value = std::variant<
      CanvasEdit, command::Undo, command::Redo, command::Save, command::SaveAs, command::ChooseFile,
      command::DocumentRequest, command::ResolveUnsaved, command::KeepEditing, command::Play,
      command::Pause, command::Stop, command::Seek, command::SetSecondPosition, command::ToggleLoop,
      command::SetLoopRange, command::ToggleOriginal, command::AuditionPitch,
      command::ApplyBuiltinPreset, command::ApplyCustomPreset, command::OpenSavePresetDialog,
      command::SaveCustomPreset, command::DeleteCustomPreset, command::SetCorrectionParams,
      command::SetGlobalFormant, command::EndGesture, command::SetScale,
      command::ToggleScalePitchClass, command::AutoKey, command::LaneEdit, command::SnapSelected,
      command::DeleteNotes, command::ResetSelected, command::ResetAll, command::SplitAtMidpoint,
      command::GlueSelected, command::ResegmentSelected, command::SetNotePitchOffset,
      command::SetNoteFormant, command::SetNoteGain, command::SetNoteVibrato, command::SetNoteDrift,
      command::ResetNoteParameter, command::NudgeNotes, command::SetNotesGain,
      command::SetNotesFormant, command::SetNotesVibrato, command::SetNotesDrift,
      command::CopyNoteSettings, command::PasteNoteSettings, command::AddHarmonyRecipe,
      command::RemoveHarmonyVoice, command::ToggleHarmonyMute, command::ToggleHarmonySolo,
      command::SetHarmonyVoice, command::SetTrackMix, command::SetRenderEngine,
      command::SetDetector, command::AlignGuide, command::ClearGuide, command::RecordMicrophone,
      command::ExportAudio, command::ExportMidi, command::SetAppearance, command::SetAccent,
      command::SetLanguage, command::DismissNotice, command::StartCapture, command::StopCapture,
      command::TranscribeTrack, command::CancelJob, command::DismissError,
      command::ToggleVocalFxBypass, command::SetVocalFxPreset>;
  // Its index() is not the tag: Undo is alternative 1 but has tag 20. Use tag() or get() to
  // identify a command; that way the alternatives after the first can be reordered without
  // renumbering.
  Value value;

  // The variant's copy, move and destruction are defined once, in the source file:
  // inline they would be instantiated (a visit table per alternative) in every file
  // that passes a command along, which made the editor slow to compile.
  EditorCommand() = default;
  // Left implicit so that a record such as command::Undo{} can be appended to PendingCommands
  // directly. The first condition keeps this template out of copying: for a non-const
  // EditorCommand it would otherwise be a better match than the copy constructor. The second
  // rejects types that fit no alternative at the call.
  template <class T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, EditorCommand> &&
           std::is_constructible_v<Value, T&&>) EditorCommand(T&& alternative)
      : value(std::forward<T>(alternative)) {}
  EditorCommand(const EditorCommand& other);
  EditorCommand(EditorCommand&& other) noexcept;
  // Assignment replaces the held record, so pointers obtained from get() before it must not be
  // used afterwards.
  EditorCommand& operator=(const EditorCommand& other);
  EditorCommand& operator=(EditorCommand&& other) noexcept;
  ~EditorCommand();

  // 0..17: the canvas event's position in the canvas's list; else the command's tag.
  std::uint8_t tag() const;
  // Equivalent to command_route(tag()); use the free function when only the number is at hand.
  CommandRoute route() const;

  // Null when another alternative is held, so test the result before use. The pointer refers into
  // this command and lasts only as long as the command keeps that record; in a PendingCommands
  // list, an append that reallocates ends it too.
  template <class T>
  const T* get() const {
    return std::get_if<T>(&value);
  }
};

// The frame's pending commands: views only append, in drawing order.
using PendingCommands = std::vector<EditorCommand>;

// The route of a tag number; tags no record carries read Dropped.
CommandRoute command_route(std::uint8_t tag);

}  // namespace ludmark::editor
