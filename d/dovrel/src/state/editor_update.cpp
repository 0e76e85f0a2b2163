// The editor's per-frame update and the dispatch of the workspace's actions.

#include <algorithm>
#include <cmath>
#include <utility>

#include "ostrel/fonts/fonts.h"
#include "ostrel/i18n/window.h"
#include "ostrel/notation/staff/music_glyph.h"
#include "state/bridge_operations.h"
#include "state/editor_state.h"
#include "state/editor_texts.h"
#include "state/score_export.h"
#include "ui/ui.h"
#include "views/workspace/catalog.h"
#include "views/workspace/frame.h"
#include "views/workspace/roll_pane.h"
#include "views/workspace/theme.h"

namespace dovrel {
namespace {

using Tag = WorkspaceAction::Tag;

bool has_note(const Project& project, std::uint64_t id) {
  return project.note_by_id(id) != nullptr;
}

std::optional<std::uint64_t> smallest(const ostrel::studio::NoteIdSet& ids) {
  if (ids.empty()) return std::nullopt;
  return *ids.begin();
}

// The session's form of a score-edit action; none for a payload it cannot carry.
std::optional<SessionEdit> session_edit(const WorkspaceAction& a) {
  switch (a.tag) {
    case Tag::AddNote:
      return edit::AddNote{a.note.pitch, a.note.start, a.note.end};
    case Tag::UpdateNote:
      return edit::ReplaceNote{a.note};
    case Tag::DeleteNote:
      if (!a.id) return std::nullopt;
      return edit::DeleteNote{*a.id};
    case Tag::EditSelection:
      if (static_cast<std::uint8_t>(a.edit.kind) > 4) return std::nullopt;
      return edit::EditSelection{a.ids, static_cast<SelectionOp>(a.edit.kind),
                                 a.edit.velocity_delta, a.edit.semitones, a.edit.seconds};
    case Tag::ShiftNoteSteps:
      if (!a.id) return std::nullopt;
      return edit::StepNote{*a.id, a.steps};
    case Tag::Quantize:
      return edit::Quantize{};
    case Tag::SetGrid:
      if (a.kind > static_cast<std::uint8_t>(Grid::Triplet)) return std::nullopt;
      return edit::SetGrid{static_cast<Grid>(a.kind)};
    case Tag::SetSplit:
      return edit::SetSplit{a.pitch};
    case Tag::SetTempoMeter:
      return edit::SetTempoMeter{a.bpm, a.beats, a.unit};
    case Tag::DetectChords:
      return edit::DetectHarmony{};
    case Tag::SetChord:
      return edit::SetChordAt{a.tick, a.text};
    default:
      return std::nullopt;
  }
}

// The capture page's progress strip: a fraction the job reports (1), a job that only
// runs (2, animated, no time), otherwise animated with the captured time (0).
std::uint32_t capture_page_mode(const EditorSnapshot& s) {
  if (s.progress && s.progress->fraction_known) return 1;
  if (s.busy_text && !s.progress) return 2;
  return 0;
}

void carry_out(EditorState& state, const WorkspaceAction& a, const EditorSnapshot& snapshot);

// The host's meter as a project meter: beats 1..=32 and a power-of-two unit up to 32,
// else 4/4 (a host that sends none, or nonsense).
std::pair<std::uint8_t, std::uint8_t> host_meter(const EditorSnapshot& s) {
  const bool unit_ok =
      s.denominator >= 1 && s.denominator <= 32 && (s.denominator & (s.denominator - 1)) == 0;
  if (s.numerator < 1 || s.numerator > 32 || !unit_ok) return {4, 4};
  return {static_cast<std::uint8_t>(s.numerator), static_cast<std::uint8_t>(s.denominator)};
}

// A project without notes has nothing written in a tempo of its own yet: it reads in
// the host's tempo and meter from the first block that carries them, so that the
// editor shows the session's tempo before any capture and the first written note
// lands in it. Only the editor's copy changes; the processor hears of it with the
// first edit, and nothing marks the host's session.
void follow_host_clock(EditorState& state, const EditorSnapshot& snapshot) {
  const Project& project = state.session->project();
  if (!project.notes.empty() || !std::isfinite(snapshot.tempo)) return;
  const auto [beats, unit] = host_meter(snapshot);
  const Clock host = Clock::with_tempo(static_cast<float>(snapshot.tempo), beats, unit);
  if (host == project.clock) return;
  Project adopted = project;
  adopted.clock = host;
  const std::uint64_t seen = state.seen_revision;
  state.take_project(adopted);
  state.seen_revision = seen;
}

}  // namespace

std::unique_ptr<EditorState> EditorState::create(std::shared_ptr<BridgeOperations> bridge,
                                                 std::shared_ptr<ostrel::FileDialog> dialog) {
  auto state = std::make_unique<EditorState>();
  const std::uint64_t counter = bridge->revision();
  EditorSnapshot first = bridge->snapshot();
  state->bridge = std::move(bridge);
  state->session.emplace(std::move(first.project));
  state->piano_roll_model = piano_roll_from_project(state->session->project());
  state->seen_revision = first.generation;
  state->seen_counter = counter;
  if (dialog) state->exports = std::make_shared<ScoreExports>(std::move(dialog));
  return state;
}

void EditorState::begin_frame(ui::Context& ctx) {
  if (!fonts_installed) {
    ostrel::register_fonts(ctx);
    ostrel::notation::score_music_font(ctx);
    fonts_installed = true;
  }
  sync_language(ctx);
}

void EditorState::sync_language(ui::Context& ctx) {
  if (!language_initialised) {
    ostrel::install_initial_language(ctx);
    language = ostrel::active_language(ctx);
    language_initialised = true;
  }
  if (const auto chosen = host_follower.follow_language(ctx)) language = *chosen;
}

void EditorState::update(ui::Ui& ui) {
  if (drawer) {
    // A copy: the drawer may replace itself.
    const WorkspaceDrawer draw = drawer;
    update(ui, draw);
    return;
  }
  update(ui, [](ui::Ui& u, const WorkspaceFrameInput& frame, EditorState& state) {
    return draw_workspace(u, frame, state);
  });
}

void EditorState::update(ui::Ui& ui, const WorkspaceDrawer& draw) {
  ui::Context& ctx = ui.ctx();
  begin_frame(ctx);
  if (const auto chosen = host_follower.follow_appearance(ctx)) appearance = *chosen;
  (void)apply_product_theme(static_cast<ostrel::ThemeMode>(appearance <= 2 ? appearance : 0), ctx);

  // The bridge's revision, not the snapshot's counter: it also counts the view's attaches,
  // and an editor that compared the two would draw every tick once attached. Read before
  // the snapshot, so that a change made meanwhile is seen at the next tick.
  const std::uint64_t counter = bridge->revision();
  EditorSnapshot snapshot = bridge->snapshot_since(seen_revision);
  if (snapshot.generation != seen_revision) {
    seen_revision = snapshot.generation;
    if (snapshot.has_project) take_project(snapshot.project);
  }
  seen_counter = counter;
  follow_host_clock(*this, snapshot);
  activity = snapshot.host_playing || snapshot.capturing || snapshot.busy_text.has_value() ||
             snapshot.preview_playing;
  if (exports) {
    if (auto failure = exports->poll()) {
      export_failure =
          status_message_text({"error.export", std::move(*failure)}, dovrel_catalog(language));
    }
  }

  const Clock& clock = session->project().clock;
  WorkspaceFrameInput frame;
  frame.page_mode = capture_page_mode(snapshot);
  frame.status_line = status_line_text(language, {.job_running = snapshot.busy_text.has_value(),
                                                  .capture_active = snapshot.capturing,
                                                  .captured_midi_notes = snapshot.captured_note_ons,
                                                  .captured_seconds = snapshot.captured_seconds,
                                                  .title = session->project().title,
                                                  .note_count = session->project().notes.size()});
  if (const auto done = exports ? exports->progress() : std::nullopt; done && !snapshot.busy_text)
    frame.status_line = export_progress_text(language, *done);
  char tempo[32];
  std::snprintf(tempo, sizeof tempo, "%.0f", static_cast<double>(clock.bpm_at(0)));
  frame.tempo_label =
      std::string(tempo) + " BPM \u00b7 " + std::string(bridge->host_kind()) + "   ";
  frame.captured_seconds = snapshot.captured_seconds;
  frame.captured_midi_notes = snapshot.captured_note_ons;
  frame.progress_text = progress_text(language, snapshot.busy_text.has_value(), snapshot.progress);
  if (snapshot.progress) frame.capture_fraction = snapshot.progress->fraction;
  frame.job_error = export_failure ? export_failure : snapshot.notice;
  frame.capture_active = snapshot.capturing;
  frame.imported_stem_present = snapshot.has_source;
  frame.session = &*session;
  frame.playhead_seconds = clock.seconds_at_tick(snapshot.playhead_ticks);
  frame.preview_patch = static_cast<std::uint8_t>(snapshot.preview_patch);

  const ActionList actions = draw(ui, frame, *this);
  for (const WorkspaceAction& action : actions) carry_out(*this, action, snapshot);
  bridge->commands_done();
  // An export in progress keeps the frames coming until its outcome is seen.
  if (exports && exports->open()) activity = true;
}

void EditorState::take_project(const Project& project) {
  const bool had_notes = !session->project().notes.empty();
  session.emplace(project);
  piano_roll_model = piano_roll_from_project(session->project());
  prune_selection();
  if (!had_notes && !session->project().notes.empty()) {
    piano_roll.zoom = 1.0f;
    piano_roll.row_height = ostrel::studio::kDefaultRowHeight;
    piano_roll.scroll = 0.0f;
  }
}

void EditorState::prune_selection() {
  const Project& project = session->project();
  std::erase_if(selection, [&](std::uint64_t id) { return !has_note(project, id); });
  if (focused_note && !has_note(project, *focused_note)) focused_note = smallest(selection);
}

bool EditorState::needs_repaint() const noexcept {
  return bridge->revision() != seen_counter || activity;
}

void EditorState::on_close() {
  (void)bridge->post_command(command::StopPlayback{});
}

bool EditorState::channel_available(std::uint8_t kind) const noexcept {
  if (!session) return false;
  const bool notes = !session->project().notes.empty();
  switch (kind) {
    case 0:
      return session->track(0) != nullptr;
    case 1:
      return session->track(1) != nullptr;
    case 2:
      return session->track(2) != nullptr;
    case 3:
      return notes && session->track(2) != nullptr;
    case 4:
      return notes;
    default:
      return false;
  }
}

bool EditorState::apply_score_edit(const SessionEdit& edit) {
  const auto outcome = session->apply(edit);
  if (!outcome) return false;
  if (outcome->select) {
    selection = {outcome->note_id};
    focused_note = outcome->note_id;
  } else {
    prune_selection();
  }
  publish_project();
  return true;
}

void EditorState::publish_project() {
  piano_roll_model = piano_roll_from_project(session->project());
  // The processor answers the generation its adoption produced: the next snapshot
  // showing exactly that one is this editor's own echo, and the session (with its
  // undo history) stays. Any other generation is a change from elsewhere.
  if (const auto produced = bridge->post_command(command::ReplaceProject{session->project()}))
    seen_revision = *produced;
}

namespace {

void post(EditorState& state, ProcessorCommand command) {
  (void)state.bridge->post_command(std::move(command));
}

void capture_gesture(BridgeOperations& bridge, float value) {
  bridge.begin_edit(kCaptureParameter);
  bridge.perform_edit(kCaptureParameter, value);
  bridge.end_edit(kCaptureParameter);
}

void seek_to(EditorState& state, double seconds) {
  // Negative seconds (and not a number) are the start.
  const double from = seconds > 0 ? seconds : 0.0;
  post(state, command::Seek{state.session->project().clock.tick_at_seconds(from)});
}

// One action of the frame, as the workspace pushed it.
void carry_out(EditorState& state, const WorkspaceAction& a, const EditorSnapshot& snapshot) {
  ostrel::studio::NoteIdSet& selection = state.selection;
  std::optional<std::uint64_t>& focused_note = state.focused_note;
  Session& session = *state.session;
  if (static_cast<std::uint8_t>(a.tag) <= static_cast<std::uint8_t>(Tag::SetChord)) {
    const std::optional<SessionEdit> edit = session_edit(a);
    if (!edit || !state.apply_score_edit(*edit)) return;
    if (a.tag == Tag::AddNote) post(state, command::AuditionNote{a.note.pitch, 96});
    if (a.tag == Tag::UpdateNote) post(state, command::AuditionNote{a.note.pitch, a.note.velocity});
    return;
  }
  switch (a.tag) {
    case Tag::Export:
      if (state.exports && a.kind <= static_cast<std::uint8_t>(ExportKind::Pdf))
        (void)state.exports->start(session.project(), static_cast<ExportKind>(a.kind),
                                   state.chords_shown);
      break;
    case Tag::CancelJob:
      post(state, command::CancelJob{});
      break;
    case Tag::SelectNote:
      selection.clear();
      if (a.id) selection.insert(*a.id);
      focused_note = a.id;
      if (a.id) {
        if (const Note* note = session.project().note_by_id(*a.id))
          post(state, command::AuditionNote{note->pitch, note->velocity});
      }
      break;
    case Tag::ToggleNoteSelection:
      if (!a.id) break;
      if (selection.erase(*a.id) != 0) {
        focused_note = smallest(selection);
      } else {
        selection.insert(*a.id);
        focused_note = a.id;
      }
      break;
    case Tag::SetSelection:
      if (!a.additive) selection.clear();
      selection.insert(a.ids.begin(), a.ids.end());
      focused_note = smallest(selection);
      break;
    case Tag::Undo:
      if (session.undo()) {
        state.prune_selection();
        state.publish_project();
      }
      break;
    case Tag::Redo:
      if (session.redo()) {
        state.prune_selection();
        state.publish_project();
      }
      break;
    case Tag::Play:
    case Tag::Pause:
      // The host's transport leads while it plays.
      if (!snapshot.host_playing) post(state, command::TogglePlayback{});
      break;
    case Tag::Seek:
    case Tag::JumpTo:
      seek_to(state, a.seconds);
      break;
    case Tag::AuditionNote:
      post(state, command::AuditionNote{a.pitch, a.velocity});
      break;
    case Tag::Stop:
      post(state, command::StopPlayback{});
      post(state, command::Seek{0});
      break;
    case Tag::StartCapture:
      capture_gesture(*state.bridge, 1.0f);
      post(state, command::StartCapture{});
      break;
    case Tag::StopCapture:
      capture_gesture(*state.bridge, 0.0f);
      post(state, command::FinishCapture{});
      break;
    case Tag::TranscribeFullTrack:
      if (snapshot.has_source) post(state, command::Retranscribe{});
      break;
    case Tag::SetPreviewPatch:
      post(state, command::SetPreviewPatch{a.kind});
      break;
    case Tag::TogglePianoRoll:
      state.piano_roll_shown = !state.piano_roll_shown;
      break;
    case Tag::DismissJobError:
      // The card shows an export's failure first; dismissing it reveals the
      // processor's notice, if any, which the next dismissal clears.
      if (state.export_failure) {
        state.export_failure.reset();
      } else {
        post(state, command::DismissNotice{});
      }
      break;
    default:
      break;  // the standalone program's file, loop and mixer requests
  }
}

}  // namespace
}  // namespace dovrel
