#pragma once
// What every workspace view is drawn from. Two records:
// - `WorkspaceFrameInput`, rebuilt by the editor each frame from the processor's
//   snapshot and its session, read only by the views;
// - `EditorState`, which lives as long as the editor window: the view settings,
//   layout sizes, dialog flags and pending requests that the views write directly,
//   and the selection and piano-roll model that the editor keeps between frames.
// Views never change the project: they push `WorkspaceAction`s, which the editor's
// per-frame update carries out after the workspace is drawn (editor_update.cpp).
//
// [ui thread] The views' data; the editor operations run on the editor's thread.

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dovrel/api/session.h"
#include "dovrel/infra/tracks.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/notation/staff/zoom.h"
#include "ostrel/state/host_bridge.h"
#include "ostrel/studio/piano_roll/model.h"
#include "state/workspace_action.h"

namespace ostrel {
class FileDialog;
}
namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace dovrel {

class BridgeOperations;
class ScoreExports;
struct EditorState;

// The page the workspace shows: the capture page has three states of its own.
inline constexpr std::uint32_t kCaptureTimedPage = 0;     // animated bar with the time
inline constexpr std::uint32_t kCaptureFractionPage = 1;  // the analysis's fraction and time
inline constexpr std::uint32_t kCaptureUntimedPage = 2;   // animated bar, no time
inline constexpr std::uint32_t kWorkspacePage = 3;

// A running job: progress 0..1 and its phase, one of opening, isolating the piano,
// recognizing notes, analyzing chords, preparing playback and writing a file.
struct JobStatus {
  double fraction = 0;
  std::uint8_t phase = 0;  // 0..5
  bool cancellable = false;
  bool operator==(const JobStatus&) const = default;
};

// The A-B loop, in seconds.
struct LoopRange {
  bool active = false;
  double start = 0, end = 0;
};

struct WorkspaceFrameInput {
  std::uint32_t page_mode = kWorkspacePage;
  // The capture page's status bar: its left and right texts.
  std::string status_line;
  std::string tempo_label;
  double captured_seconds = 0;
  std::uint64_t captured_midi_notes = 0;
  std::optional<std::string> progress_text;  // the running transcription's label
  std::optional<std::string> error_message;  // the current error's status message
  std::optional<std::string> job_error;      // the capture's failed job, until dismissed
  float capture_fraction = 0;                // the capture analysis's progress, 0..1
  std::optional<JobStatus> job;              // absent when no job runs
  bool capture_active = false;
  bool imported_stem_present = false;  // a full keyboard track can be transcribed
  bool modified = false;               // the project has edits not yet saved
  const Session* session = nullptr;    // never null while a view draws
  // Speed, playing flag and monitor mix. The plug-in plays at the host's pace with the
  // fixed new mix and no loop: its editor fills these in with the defaults each frame.
  MonitorMix mix;
  LoopRange loop;
  double playhead_seconds = 0;
  // The live level envelope of every channel with audio (meters); none: meters at rest.
  const ChannelTracks* channel_levels = nullptr;
  std::uint8_t preview_patch = 0;  // the score preview's sound: acoustic, electric, synth

  bool workspace_page() const noexcept { return page_mode == kWorkspacePage; }
  // The page the score is edited on: the workspace page, or the plug-in's capture page
  // while no job runs (it shows the score and its editing menus then).
  bool editing_page() const noexcept { return workspace_page() || !progress_text; }
  const Project& project() const noexcept { return session->project(); }
};

// A note being edited in the inspector: its whole working copy, kept while a value is
// dragged and queued as one edit when the drag ends.
struct PendingNoteEdit {
  std::uint64_t id = 0;
  Note note;
  bool operator==(const PendingNoteEdit&) const = default;
};

// The chord symbol being edited and the score tick it belongs to; the chord dialog is
// shown while one is present.
struct ChordEdit {
  std::uint64_t tick = 0;
  std::string chord;
  bool operator==(const ChordEdit&) const = default;
};

// The waveform's loop drag: where it started.
struct LoopAnchor {
  bool active = false;
  double seconds = 0;
};

inline constexpr float kUnsetSize = std::numeric_limits<float>::quiet_NaN();

// One frame of the workspace: draws it and answers the actions pushed, in push order.
using WorkspaceDrawer =
    std::function<ActionList(ui::Ui&, const WorkspaceFrameInput&, EditorState&)>;

// The host parameter the capture buttons move (0 off, 1 on).
inline constexpr std::uint16_t kCaptureParameter = 1;

struct EditorState {
  // The piano roll's window (zoom, scroll, shared with the waveform) and gestures.
  ostrel::studio::PianoRollState piano_roll;
  ostrel::studio::RollNotes piano_roll_model;  // rebuilt after every project change
  ostrel::studio::NoteIdSet selection;
  std::optional<std::uint64_t> focused_note;  // a member of the selection, or none
  bool piano_roll_shown = false;

  // Dialogs and requests.
  bool about_open = false;
  bool about_details_open = false;  // reached from the about dialog
  bool settings_open = false;
  bool shortcuts_open = false;
  bool error_details_open = false;  // asked for by the error banner, cleared each frame
  std::optional<ChordEdit> chord_edit;
  bool split_editor_requested = false;
  std::optional<PendingNoteEdit> pending_note_edit;

  // View settings.
  bool score_follow = true;
  bool chords_shown = true;
  bool keyboard_strip_shown = false;
  std::uint16_t score_zoom = ostrel::notation::kZoomDefault;  // thousandths
  // Whether this frame's toolbar drew the preview sound's chooser (only a wide bar has
  // room); when it did not, the score header draws it. Set before the page draws.
  bool patch_in_toolbar = false;
  ostrel::notation::FollowState staff_follow;
  std::uint8_t appearance = 0;  // 0 system, 1 light, 2 dark
  ostrel::Language language = ostrel::Language::English;

  // Layout sizes in points; not a number until the user first moves a split.
  float wave_height = kUnsetSize;
  float score_fraction = kUnsetSize;
  float mixer_width = kUnsetSize;
  LoopAnchor loop_anchor;

  // The editor's side, set by `create`: the road to the processor, the session with
  // its undo history, and what the editor saw last of the processor and the host.
  std::shared_ptr<BridgeOperations> bridge;
  std::optional<Session> session;
  std::uint64_t seen_revision = 0;  // the processor's project generation last taken in
  std::uint64_t seen_counter = 0;   // the bridge's revision at the last update
  ostrel::HostFollower host_follower;
  bool fonts_installed = false;
  bool language_initialised = false;
  bool activity = false;  // the last snapshot showed something running
  std::shared_ptr<ScoreExports> exports;
  // A failed export's notice, shown in the notice line until dismissed.
  std::optional<std::string> export_failure;
  // What update(ui) draws; empty: draw_workspace.
  WorkspaceDrawer drawer;

  // A new editor over `bridge`: the session from a full snapshot, without audio.
  // `dialog` answers the export's save dialogs (none: exports do nothing).
  static std::unique_ptr<EditorState> create(std::shared_ptr<BridgeOperations> bridge,
                                             std::shared_ptr<ostrel::FileDialog> dialog = {});
  // Fonts the first time, then the language (the kit's at first, the host's when it
  // changes).
  void begin_frame(ui::Context& ctx);
  void sync_language(ui::Context& ctx);
  // One frame: sync with the processor, draw the workspace (`draw`, else the state's
  // drawer, else draw_workspace), then carry out the frame's actions in order.
  void update(ui::Ui& ui);
  void update(ui::Ui& ui, const WorkspaceDrawer& draw);
  // The processor moved since the last update, or that update saw activity.
  bool needs_repaint() const noexcept;
  // The editor goes away: the preview stops.
  void on_close();
  // Whether a mixer channel has something to play: 0 the recording, 1 the isolated
  // keyboard, 2 the backing, 3 the score synth over the backing, 4 the click.
  bool channel_available(std::uint8_t kind) const noexcept;
  // One edit through the session; on success the project is handed to the processor.
  // A rejected edit changes nothing.
  bool apply_score_edit(const SessionEdit& edit);
  // The session's project to the processor, the piano-roll model rebuilt first.
  void publish_project();

  bool any_dialog_open() const noexcept {
    return about_open || about_details_open || error_details_open;
  }
  // Any dialog, the chord editor, settings or the shortcuts: the page below ignores the
  // wheel and single-key shortcuts.
  bool any_modal_open() const noexcept {
    return any_dialog_open() || chord_edit.has_value() || settings_open || shortcuts_open;
  }

  // A project from the processor replaces the session (its history starts empty).
  void take_project(const Project& project);
  // Drops selected ids that name no note; a focus on one moves to the smallest left.
  void prune_selection();
};

}  // namespace dovrel
