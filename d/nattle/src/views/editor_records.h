#pragma once
// The records the mix-bus editor keeps: the numbered actions in which views report
// what the user wants, the preset dialog record, and the persistent view flags the
// views write themselves. Only the frame cycle and the action dispatch change the
// editor state; views read it and push actions. [ui thread]

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fx/mixbus/mix_chain.h"
#include "nattle/api/program_editor.h"
#include "nattle/infra/preset_library.h"
#include "nattle/service/tracks/passages.h"
#include "ostrel/i18n/catalog.h"
#include "shell/picker/file_picker.h"

namespace nattle::views {

// The action numbers are part of the editor's contract with its views and the
// command map; 23 carries nothing and is ignored, 44 is unused.
enum class EditorActionKind : std::uint8_t {
  ShowExport = 14,
  ToggleMixAssist = 15,
  PreviewEdit = 16,
  OpenPresetDialog = 17,
  ConfirmPresetChange = 18,
  ApplyPreset = 19,
  RefreshPresets = 20,
  EditProgram = 21,
  OpenFileDialog = 22,
  Ignored = 23,
  Stop = 24,
  OpenDemo = 25,
  SeekTo = 26,
  LoopPassage = 27,
  ToggleRepeat = 28,
  SetListening = 29,
  MatchReferenceTone = 30,
  ResetMeters = 31,
  CancelFileJob = 32,
  RequestClose = 33,
  SetLanguage = 34,
  HideMixAssist = 35,
  MeasureLevel = 36,
  ClearReference = 37,
  SaveProject = 38,
  ContinueSave = 39,
  OpenRecentProject = 40,
  ClearRecentProjects = 41,
  DiscardChanges = 42,
  CancelPrompt = 43,
  ListenOwnVersion = 45,
  LeaveMixAssist = 46,
  ApplyEdit = 47,
  // Toggles playback of a loaded source; with host input nothing plays.
  PlayPause = 48,
  // The user closed the notice; the next report may set another.
  DismissNotice = 49,
};

// The suggestion previews of Dod Ederez.
enum class EditKind : std::uint8_t { Balanced = 0, Warm = 1, Punchy = 2 };

enum class PresetDialogKind : std::uint8_t {
  SaveNew = 0,
  Rename = 1,
  Replace = 2,
  Remove = 3,
  None = 4,
};

// Which preset dialog is open and for which listed preset (id and revision).
struct PresetDialog {
  PresetDialogKind kind = PresetDialogKind::None;
  PresetKey identity;
  friend bool operator==(const PresetDialog&, const PresetDialog&) = default;
};

// One user intention. `kind` tells which payload fields mean something.
struct EditorAction {
  EditorActionKind kind = EditorActionKind::Ignored;
  EditKind edit_kind = EditKind::Balanced;                           // PreviewEdit
  PresetDialog preset;                                               // Open/ConfirmPresetChange
  PresetKey identity;                                                // ApplyPreset
  ProgramCommand edit;                                               // EditProgram
  picker::DialogPurpose purpose = picker::DialogPurpose::OpenAudio;  // OpenFileDialog
  float value = 0.0f;              // SeekTo (fraction), MeasureLevel (LUFS)
  std::optional<Passage> passage;  // LoopPassage
  bool flag = false;               // match level, save as, own version
  fx::mixbus::ListenMode listen_mode = fx::mixbus::ListenMode::Normal;  // SetListening
  ostrel::Language language = ostrel::Language::English;                // SetLanguage
  std::uint64_t index = 0;                                              // OpenRecentProject

  static EditorAction of(EditorActionKind kind) { return {.kind = kind}; }
  static EditorAction open_file_dialog(picker::DialogPurpose purpose) {
    return {.kind = EditorActionKind::OpenFileDialog, .purpose = purpose};
  }
  static EditorAction open_preset_dialog(PresetDialog dialog) {
    return {.kind = EditorActionKind::OpenPresetDialog, .preset = dialog};
  }
  static EditorAction confirm_preset_change(PresetDialog dialog) {
    return {.kind = EditorActionKind::ConfirmPresetChange, .preset = dialog};
  }
  static EditorAction apply_preset(PresetKey identity) {
    return {.kind = EditorActionKind::ApplyPreset, .identity = identity};
  }
  static EditorAction edit_program(ProgramCommand command) {
    return {.kind = EditorActionKind::EditProgram, .edit = command};
  }
};

// The unsaved-changes prompt and the save choice; the last value means none.
enum class UnsavedPrompt : std::uint8_t { OpeningOther = 0, Closing = 1, None = 2 };
enum class SaveChoice : std::uint8_t { Save = 0, SaveAs = 1, None = 2 };

// The editor's persistent view flags, written by the views directly.
struct UiFlags {
  static constexpr std::uint8_t kOverview = 6;
  std::uint8_t open_stage = kOverview;  // 0..5 the sections Tone … Limit, 6 Overview
  bool depth_hidden = false;
  bool report_shown = false;  // views clear it when they change the stage
  bool library_hidden = false;
  bool loudness_hidden = false;
  bool settings_open = false;
  bool export_open = false;
  bool about_open = false;
  bool shortcuts_open = false;
  bool notices_open = false;
  std::optional<std::string> failure;
  bool welcome_open = false;
  bool analysis_running = false;
  bool preview_opened = false;
  UnsavedPrompt unsaved_prompt = UnsavedPrompt::None;
  SaveChoice save_choice = SaveChoice::None;
  std::string library_query;
  std::uint32_t library_scope = 0;
  std::uint32_t library_filters = 0;
};

}  // namespace nattle::views
