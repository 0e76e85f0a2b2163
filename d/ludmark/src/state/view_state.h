#pragma once
// The editor's view-only state (never saved with the project) and the state fields
// the editor application keeps beside it: look, selection, note-settings clipboard,
// open undo group, notice and presets. Views read these records each frame and write
// only the view-only fields their own controls own; everything that changes the
// project goes through EditorCommand.
//
// [ui thread] Plain data owned by one attached editor.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/language.h"
#include "ostrel/pitch/canvas/canvas_view.h"
#include "state/global_tuning.h"

namespace ludmark::editor {

using NoteId = ostrel::pitch::NoteId;

enum class ThemeMode : std::uint8_t { System = 0, Light = 1, Dark = 2 };
enum class Accent : std::uint8_t { Blue = 0, Teal = 1, Orange = 2, Graphite = 3 };

enum class Tool : std::uint8_t {
  Select = 0,
  Draw = 1,
  Formant = 2,
  Gain = 3,
  Vibrato = 4,
  Split = 5,
  Glue = 6,
  Warp = 7,
  Pan = 8,
};
enum class ExpressionLane : std::uint8_t {
  Gain = 0,
  Formant = 1,
  Vibrato = 2,
  Drift = 3,
  Fine = 4
};

// 0 WAV 16-bit PCM, 1 WAV 24-bit PCM, 2 WAV 32-bit float, 3 FLAC 16-bit, 4 FLAC 24-bit.
enum class ExportEncoding : std::uint8_t {
  Wav16 = 0,
  Wav24 = 1,
  WavFloat = 2,
  Flac16 = 3,
  Flac24 = 4
};

struct DialogFlags {
  bool about = false;
  bool shortcuts = false;
  bool unsaved = false;
  bool settings = false;
  bool exporting = false;
  bool preset_name = false;
  bool any() const { return about || shortcuts || unsaved || settings || exporting || preset_name; }
  bool operator==(const DialogFlags&) const = default;
};

struct WorkspaceViewState {
  // look
  ThemeMode appearance = ThemeMode::Dark;
  Accent accent = Accent::Orange;
  base::Language language;
  // page
  float inspector_width = 344.0f;
  // stage
  ostrel::pitch::TimeView time_view;
  float pitch_row_height = ostrel::pitch::kDefaultRowHeight;  // the pitch view
  Tool tool = Tool::Select;
  ExpressionLane lane = ExpressionLane::Gain;
  float lane_height = 132.0f;
  bool ripple = false;
  bool snap = false;
  // display toggles
  bool waveform_shown = true;
  bool lanes_shown = true;
  bool references_shown = true;
  bool follow_playhead = true;
  bool show_harmonies = true;
  bool show_guide_overlay = true;
  // selection
  std::vector<NoteId> selection;  // in the order the notes were selected
  std::optional<NoteId> current_note;
  // scale memory
  std::uint8_t scale_tonic = 0;       // C
  std::uint16_t scale_kind = 1;       // Major
  std::uint16_t scale_mask = 0x0AB5;  // C D E F G A B
  // start screen
  bool start_screen = true;
  // dialogs: open flags, and the requests the menus set for the modals host
  DialogFlags open;
  DialogFlags requested;
  // the preset-name sheet's text
  std::string preset_name;
  // export choices
  std::uint8_t export_scope = 0;  // 0 full mix, 1 lead only, 2 harmony stems
  ExportEncoding export_encoding = ExportEncoding::Wav24;
  std::uint32_t export_rate = 44100;
  bool export_dither = false;

  // The initial state of an attached editor in the host's language.
  static WorkspaceViewState initial(base::Language language);
};

// The edits that one undo step of the engine groups: all edits carrying the same open
// identity.
struct UndoGroup {
  bool open = false;
  std::array<std::uint8_t, 16> identity{};
  bool operator==(const UndoGroup&) const = default;
};

// One note's copied settings; curve positions relative to the note (0..0.999).
struct CopiedCurvePoint {
  float position = 0.0f;
  float cents = 0.0f;
  bool operator==(const CopiedCurvePoint&) const = default;
};
struct CopiedNoteSettings {
  std::vector<CopiedCurvePoint> curve;
  std::optional<float> formant;  // the note's formant override, semitones
  std::optional<float> vibrato_preserve;
  std::optional<float> drift;
  std::optional<float> fine_cents;
  float manual_cents = 0.0f;
  float gain_db = 0.0f;
  bool operator==(const CopiedNoteSettings&) const = default;
};

struct CustomPreset {
  std::string name;
  GlobalTuning tuning;
  bool operator==(const CustomPreset&) const = default;
};

// Which preset the tuning row shows as chosen: a custom preset by name, else a
// built-in preset by index.
struct PresetChoice {
  std::optional<std::string> custom;
  std::uint8_t builtin = 0;
  bool operator==(const PresetChoice&) const = default;
};

// The editor application's own state besides the view state.
struct EditorState {
  WorkspaceViewState view;
  std::optional<bool> last_host_dark;
  std::optional<base::Language> last_host_language;
  std::uint64_t last_revision = 0;
  bool busy = false;                  // of the last frame
  std::optional<double> job_started;  // seconds on the editor's clock
  UndoGroup undo_group;
  std::optional<std::string> notice;
  std::vector<CopiedNoteSettings> clipboard;
  std::vector<CustomPreset> presets;  // in file order
  PresetChoice preset;
  // The export waiting for its save dialog: 0 audio, 1 MIDI.
  std::optional<std::uint8_t> pending_export;
  // An audio export sent to the engine whose "Exporting…" notice still shows:
  // the snapshot's revision when it was sent (taken by the next snapshot) and
  // whether its job has been seen running.
  struct ExportWatch {
    std::optional<std::uint64_t> sent_revision;
    bool seen_running = false;
  };
  std::optional<ExportWatch> export_watch;

  static EditorState initial(base::Language language);
};

}  // namespace ludmark::editor
