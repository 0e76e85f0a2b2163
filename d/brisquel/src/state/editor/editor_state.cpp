/*
 * Runs the melody editor frame by frame over the plug-in's bridge. update takes a snapshot, adopts
 * a score with a new revision, builds a WorkspaceView, lets the frame draw it and then applies the
 * actions that the views and the keyboard produced. Actions pass down a chain: apply_action
 * handles transport, capture and jobs, apply_scoreless_action what works without a score, and
 * apply_score_edit with apply_note_edit the rest. A successful score edit must end in
 * score_changed, which renews the roll, prunes the selection and sends the score to the bridge.
 */
#include "state/editor/editor_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/language.h"
#include "brisquel/domain/score_rules.h"
#include "ostrel/fonts/fonts.h"
#include "ostrel/hosting/zenity_dialog.h"
#include "ostrel/i18n/window.h"
#include "ostrel/state/host_bridge.h"
#include "ui/text_edit.h"
#include "ui/ui.h"
#include "views/catalog.h"
#include "views/frame.h"
#include "views/workspace/roll_area.h"

namespace brisquel::editor {

namespace {

// The host parameter that capture_gesture sets to 1.0 when a capture starts and to 0.0 when it
// stops.
constexpr std::uint8_t kCaptureParameter = 1;

// Draws nothing: the editor until its views are installed.
class BlankFrame final : public EditorFrame {
 public:
  std::vector<EditorAction> show(ui::Ui&, const WorkspaceView&, EditorState&) override {
    return {};
  }
};

std::string formatted(const char* pattern, auto... values) {
  char buffer[256];
  // snprintf answers the length the full text needs, not the length it wrote. A text of 300 bytes
  // is therefore cut to the 255 that fit before the terminator, and a negative answer (an encoding
  // error) gives an empty string.
  const int n = std::snprintf(buffer, sizeof buffer, pattern, values...);
  return n < 0 ? std::string() : std::string(buffer, std::min<std::size_t>(n, sizeof buffer - 1));
}

// Compares the start of the language code, so regional variants of Chinese count too. A byte that
// names no language gives false, which selects the English texts.
bool is_chinese(std::uint8_t language) {
  const auto l = base::Language::from_byte(language);
  return l && l->code().starts_with("zh");
}

}  // namespace

// The progress stage decides the text. A job that has reported no progress yet gets the general
// line, and without a job there is no text at all.
std::optional<std::string> phase_text(const EditorSnapshot& s, bool chinese) {
  if (!s.job_progress) {
    if (!s.job_line) return std::nullopt;
    return std::string(chinese ? "正在转写全轨旋律…" : "Transcribing full melody track…");
  }
  static constexpr const char* kEnglish[] = {
      "Preparing melody track…", "Decoding melody audio…", "Analyzing melody notes & bends…",
      "Building piano roll & score…", "Syncing live MIDI timeline…"};
  static constexpr const char* kChinese[] = {"正在准备旋律音轨…", "正在解码旋律音频…",
                                             "正在智能识别音高与滑音…", "正在整理钢琴卷帘与音符…",
                                             "正在同步实时 MIDI 轨道…"};
  // Both tables have five entries, so a stage of 5 or more shows the last one instead of reading
  // past the end.
  const std::size_t phase = std::min<std::size_t>(s.job_progress->stage, 4);
  return std::string(chinese ? kChinese[phase] : kEnglish[phase]);
}

// The first matching state wins: a running job hides a capture, and a capture hides the note
// count. During a capture the line shows seconds until the first MIDI note arrives, then the
// number of notes.
std::string status_line(const EditorSnapshot& s, std::size_t note_count, bool has_notes,
                        bool chinese) {
  if (s.job_line) return chinese ? "正在转写全轨旋律…" : "Transcribing full melody track…";
  if (s.capture_armed && s.captured_midi_notes > 0) {
    const auto n = static_cast<unsigned long long>(s.captured_midi_notes);
    return chinese ? formatted("正在采集 MIDI：%llu 音符", n)
                   : formatted("Capturing MIDI: %llu notes", n);
  }
  if (s.capture_armed) {
    return chinese ? formatted("正在采集音轨：%.1fs", s.captured_seconds)
                   : formatted("Capturing track: %.1fs", s.captured_seconds);
  }
  if (has_notes) {
    const auto n = static_cast<unsigned long long>(note_count);
    return s.title + (chinese ? formatted(" · %llu 音符 · 编辑实时同步 MIDI", n)
                              : formatted(" · %llu notes · Live MIDI sync", n));
  }
  return chinese ? "就绪 · 点击「采集」录制当前轨道，或使用「转写全轨」"
                 : "Ready · Click Capture on this track or Transcribe Track";
}

// The tempo is rounded for display: 119.6 reads "120 BPM · ", followed by the format name and
// three trailing spaces.
std::string tempo_line(double bpm, std::string_view format_name) {
  return formatted("%.0f BPM · ", bpm) + std::string(format_name) + "   ";
}

// Appends at most one action per frame, behind those the views returned. Undo and redo work with
// nothing selected; deleting does not. The caller has to make sure first that the keys are not
// meant for a text field or a popup.
void probe_edit_keys(ui::Context& ctx, const NoteSelection& selection,
                     std::vector<EditorAction>& actions) {
  ui::InputState& input = ctx.input_mut();
  ui::Modifiers redo = ui::Modifiers::command_only();
  redo.shift = true;
  // The chord with Shift is tested first, so that press is settled as a redo before the plain undo
  // chord is looked for.
  if (input.consume_shortcut(redo, ui::Key::z)) {
    actions.push_back(EditorAction::of(ActionCode::Redo));
    return;
  }
  if (input.consume_shortcut(ui::Modifiers::command_only(), ui::Key::z)) {
    actions.push_back(EditorAction::of(ActionCode::Undo));
    return;
  }
  if (selection.empty()) return;
  // Delete first, else Backspace; Shift and Alt do not matter, Command/Ctrl does.
  for (const ui::Key key : {ui::Key::delete_, ui::Key::backspace}) {
    const auto press =
        std::find_if(input.events.begin(), input.events.end(), [&](const ui::Event& e) {
          return e.kind == ui::EventKind::key && e.pressed && e.key == key &&
                 !e.modifiers.command_held() && !e.modifiers.mac_cmd;
        });
    if (press != input.events.end()) {
      // The press is removed from the input, so code that reads the events later in this frame
      // does not act on it again.
      input.events.erase(press);
      actions.push_back(EditorAction::of(ActionCode::DeleteSelection));
      return;
    }
  }
}

// Leaves services.dialog empty, which makes the constructor fall back to the Zenity file dialog.
std::unique_ptr<EditorApp> EditorState::create(std::shared_ptr<EditorBridge> bridge) {
  EditorServices services;
  services.frame = std::make_unique<views::BrisquelFrame>();
  return std::make_unique<EditorState>(std::move(bridge), std::move(services));
}

EditorState::EditorState(std::shared_ptr<EditorBridge> bridge, EditorServices services)
    : bridge_(std::move(bridge)),
      frame_(services.frame ? std::move(services.frame) : std::make_unique<BlankFrame>()),
      dialog_(services.dialog ? std::move(services.dialog)
                              : std::make_shared<ostrel::ZenityFileDialog>()) {
  roll_view.snap = static_cast<ostrel::studio::SnapGrid>(3);
  roll_view.tempo_bpm = 120.0;
  // A manifest that cannot be read leaves the catalog as it was constructed. build_view then finds
  // a preset only if that catalog holds one.
  if (auto catalog = read_manifest(kBuiltinManifestText)) preset_catalog = std::move(*catalog);
  // The counter as read before the snapshot: a change after it shows on the next check.
  seen_change_counter = bridge_->revision();
  EditorSnapshot first = bridge_->snapshot();
  seen_score_revision = first.score_revision;
  // A score the plug-in already holds opens a session of its own and sets the roll's tempo;
  // without one the roll keeps 120 BPM.
  if (first.score) {
    score.emplace(std::move(*first.score));
    roll_view.tempo_bpm = effective_tempo(score->score());
  }
  rebuild_roll();
}

// Safe to repeat: the fonts go in once, and later calls just follow the language. Both the runner
// and update call it in a frame.
void EditorState::prepare(ui::Context& ctx) {
  if (!fonts_installed) {
    ostrel::register_fonts(ctx);
    fonts_installed = true;
  }
  sync_language(ctx);
}

void EditorState::sync_language(ui::Context& ctx) {
  if (!language_ready) {
    ostrel::install_initial_language(ctx);
    language = ostrel::active_language(ctx).byte();
    language_ready = true;
  }
  // No value means the language did not change, and the current one stays.
  if (const auto chosen = host_follower.follow_language(ctx)) language = chosen->byte();
}

bool EditorState::wants_repaint() {
  // `busy` keeps frames coming while something moves without a new revision, such as the playhead.
  // It holds the state of the last update.
  return bridge_->revision() != seen_change_counter || busy;
}

void EditorState::on_close() {
  bridge_->send(command::StopPreview{});
}

// The roll is a derived copy of the score and must be rebuilt after each change to it. Clearing
// comes first, so a closed score leaves an empty roll that ends at 0.
void EditorState::rebuild_roll() {
  roll_notes.clear();
  roll_end_s = 0.0;
  if (!score) return;
  // The roll shows the bends the synthesizer plays: held flat while notes overlap.
  roll_notes = views::piano_roll_model_from_score(score->score());
  roll_end_s = roll_notes.latest_end();
}

// Keeps just the ids that still exist in the score: with {3, 7, 9} selected and note 7 gone, {3,
// 9} remains. Without this, later edits would be given ids of notes that are no longer there.
void EditorState::prune_selection() {
  if (!score) {
    selection.clear();
    return;
  }
  NoteSelection kept;
  for (const MidiNote& n : score->score().notes)
    if (selection.contains(n.id)) kept.insert(n.id);
  selection = std::move(kept);
}

// The common end of a local edit. The whole score is sent, not a difference, and it comes back
// later in a snapshot, where take_score recognizes it.
void EditorState::score_changed() {
  rebuild_roll();
  prune_selection();
  if (score) bridge_->send(command::ReplaceScore{score->score()});
}

// Replaces the local session with the score from the bridge, or closes it when there is none. A
// score that differs from the local one starts a new session, and the old undo history goes with
// the old session.
void EditorState::take_score(std::optional<SingleTrackScore> incoming) {
  // The echo of an own edit brings back exactly the local score: keeping the session
  // keeps its undo history.
  if (incoming && score && *incoming == score->score()) return;
  // Has to be read before the session is replaced below.
  const bool was_empty = !score || score->score().notes.empty();
  if (incoming) {
    score.emplace(std::move(*incoming));
  } else {
    score.reset();
  }
  rebuild_roll();
  prune_selection();
  if (!score) return;
  roll_view.tempo_bpm = effective_tempo(score->score());
  // The view is reset only when notes appear where there were none; otherwise the user keeps the
  // present scroll and zoom.
  if (was_empty && !score->score().notes.empty()) roll_view.reset_view();
}

// Gathers what the views draw from the snapshot and the editor's own state. The score, roll,
// catalog and preset are handed over as pointers into this object, so the view is meant for the
// current frame and must not be kept.
WorkspaceView EditorState::build_view(const EditorSnapshot& s) {
  WorkspaceView v;
  const bool chinese = is_chinese(language);
  const std::size_t notes = score ? score->score().notes.size() : 0;
  v.score_state = score ? 0 : 2;
  v.score = score ? &*score : nullptr;
  v.roll_notes = &roll_notes;
  v.edit_count = score ? score->edit_depth() : 0;
  v.can_undo = score && score->can_undo();
  v.can_redo = score && score->can_redo();
  v.has_notes = notes > 0;
  v.captured_s = s.captured_seconds;
  v.captured_midi_notes = s.captured_midi_notes;
  v.phase_text = phase_text(s, chinese);
  v.error_text = s.notice;
  // A failed export takes the place of the plug-in's own notice until it is dismissed or another
  // export starts.
  if (export_error_shown_) {
    v.error_text = std::string(
        brisquel_text(base::Language::from_byte(language).value_or(base::Language::English),
                      "notice.output_not_writable"));
  }
  if (s.job_progress) {
    v.progress.kind = s.job_progress->has_fraction ? 1 : 0;
    v.progress.fraction = s.job_progress->fraction;
    v.progress.elapsed_s = s.job_progress->elapsed_seconds;
    // Held to 4 as in phase_text, so the step and its text agree.
    v.progress.phase = std::min<std::uint8_t>(s.job_progress->stage, 4);
  }
  v.capturing = s.capture_armed;
  v.captured_track = s.has_last_job;
  v.job_running = s.job_line.has_value();
  v.title = s.title;
  v.title_missing = s.title.empty() ? 2 : 0;
  v.preset_catalog = &preset_catalog;
  for (const ManifestPreset& p : preset_catalog.presets) {
    if (p.id == s.preset_id) {
      v.preset = &p;
      break;
    }
  }
  // An unknown preset id falls back to the catalog's default. If that is not listed either, the
  // pointer stays null.
  if (v.preset == nullptr) {
    for (const ManifestPreset& p : preset_catalog.presets)
      if (p.id == preset_catalog.defaultId) v.preset = &p;
  }
  v.playhead_s = s.playhead_seconds;
  if (score) {
    const double duration = score->score().sourceDurationS;
    // NaN stands for an unknown length and is tested apart, because std::max would hand a NaN
    // first argument back. With a length of 16.0 and notes up to 18.5 the timeline is 18.5 seconds
    // long.
    v.timeline_s = std::isnan(duration) ? roll_end_s : std::max(duration, roll_end_s);
  }
  v.playing = s.host_playing || s.previewing;
  v.status_line = status_line(s, notes, notes > 0, chinese);
  // The score's own tempo goes before the host's, which is shown only while there is no score.
  const double tempo = score ? effective_tempo(score->score()) : s.transport_tempo;
  v.tempo_line = tempo_line(tempo, bridge_->format_name());
  return v;
}

void EditorState::update(ui::Ui& ui) {
  ui::Context& ctx = ui.ctx();
  prepare(ctx);

  if (const auto chosen = host_follower.follow_appearance(ctx)) appearance = *chosen;

  // Read before the snapshot, so an idle editor sees no change on its next check.
  const std::uint64_t counter = bridge_->revision();
  // Passes the last revision seen, and the score in the answer is read only when the revision has
  // moved on.
  EditorSnapshot snapshot = bridge_->snapshot_since(seen_score_revision);
  if (snapshot.score_revision != seen_score_revision) {
    seen_score_revision = snapshot.score_revision;
    take_score(std::move(snapshot.score));
    // Moving out of an optional leaves it engaged with an emptied value; the reset makes it
    // plainly empty for the rest of the frame.
    snapshot.score.reset();
  }
  seen_change_counter = counter;
  busy = snapshot.host_playing || snapshot.capture_armed || snapshot.previewing ||
         snapshot.job_line.has_value();
  // Reading and clearing in one step reports a failure once, so a dismissed message does not
  // return on the next frame.
  if (export_status_->write_failed.exchange(false, std::memory_order_acq_rel))
    export_error_shown_ = true;

  const WorkspaceView view = build_view(snapshot);
  // Remembered from before drawing, because a key press can close the popup during the frame.
  // Without it that same press could go on to delete notes.
  const bool popup_before = ctx.any_popup_open();
  std::vector<EditorAction> actions = frame_->show(ui, view, *this);

  const std::optional<ui::Id> focus = ctx.focused();
  // A focused widget with stored TextEdit state is a text field, and there Backspace and undo
  // belong to the text.
  const bool text_focus =
      focus && ctx.memory().contains<ui::TextEdit>(ui::text_edit_state_id(*focus));
  // The keys reach the score only when nothing else can claim them: no popup before or after
  // drawing, no about box, no running job, no drag in the roll and no text field in focus.
  if (!popup_before && !about_open && !ctx.any_popup_open() && !snapshot.job_line &&
      !roll_view.is_interacting() && !text_focus)
    probe_edit_keys(ctx, selection, actions);

  // The actions run after drawing and share one snapshot, so an earlier action does not change the
  // `frame` that a later one sees.
  for (const EditorAction& action : actions) apply_action(action, snapshot);
}

// A host parameter change is a begin, perform and end sequence; the host takes the three as one
// gesture, for example when it records automation.
void EditorState::capture_gesture(float value) {
  bridge_->begin_edit(kCaptureParameter);
  bridge_->perform_edit(kCaptureParameter, value);
  bridge_->end_edit(kCaptureParameter);
}

void EditorState::audition(std::uint8_t pitch, std::uint8_t velocity) {
  bridge_->send(command::AuditionNote{pitch, velocity});
}

void EditorState::apply_action(const EditorAction& a, const EditorSnapshot& frame) {
  switch (a.code) {
    case ActionCode::CancelJob:
      bridge_->send(command::CancelJob{});
      return;
    case ActionCode::TogglePlayback:
      // Ignored while the host plays, so the preview does not start on top of the host's playback.
      if (!frame.host_playing) bridge_->send(command::TogglePreview{});
      return;
    case ActionCode::Stop:
      bridge_->send(command::StopPreview{});
      bridge_->send(command::SeekPreview{0.0});
      return;
    case ActionCode::Seek:
      // The comparison is false for NaN as well, so both -1.5 and NaN seek to 0.
      bridge_->send(command::SeekPreview{a.seconds > 0.0 ? a.seconds : 0.0});
      return;
    case ActionCode::SelectPreviewInstrument:
      bridge_->send(command::SelectPreset{a.text});
      return;
    case ActionCode::ExportMidi:
      export_midi(frame);
      return;
    case ActionCode::StartCapture:
      capture_gesture(1.0f);
      bridge_->send(command::StartCapture{});
      return;
    case ActionCode::StopCapture:
      capture_gesture(0.0f);
      bridge_->send(command::StopCapture{});
      return;
    case ActionCode::TranscribeHostTrack:
      if (frame.has_last_job) bridge_->send(command::RerunLastJob{});
      return;
    case ActionCode::DismissJobError:
      export_error_shown_ = false;
      bridge_->send(command::ClearNotice{});
      return;
    // Everything else belongs to the score or the selection and goes on to the edit chain.
    default:
      apply_edit_action(a, frame);
  }
}

// The start result is not used. A write that fails later is flagged in export_status_, which
// update polls.
void EditorState::export_midi(const EditorSnapshot& frame) {
  if (!score) return;
  export_error_shown_ = false;  // the next export starts afresh
  (void)start_midi_export(dialog_, score->score(), frame.title, export_status_);
}

// The targets of quantize and transpose: the selection, or the whole score when nothing is
// selected. The list is empty only if there are no notes either.
std::vector<std::uint64_t> EditorState::selected_or_all_notes() const {
  if (!selection.empty()) return {selection.begin(), selection.end()};
  std::vector<std::uint64_t> all;
  if (score)
    for (const MidiNote& n : score->score().notes) all.push_back(n.id);
  return all;
}

void EditorState::copy_selection() {
  if (!score) return;
  std::vector<const MidiNote*> picked;
  for (const MidiNote& n : score->score().notes)
    if (selection.contains(n.id)) picked.push_back(&n);
  // Leaves the former clipboard in place when nothing is selected, so an empty copy does not
  // destroy it.
  if (picked.empty()) return;
  // NaN marks that no note has been looked at yet, and the first one replaces it.
  double earliest = std::nan("");
  for (const MidiNote* n : picked)
    if (std::isnan(earliest) || n->startS < earliest) earliest = n->startS;
  clipboard.clear();
  // Times are stored relative to the earliest note. Notes at 2.0 to 2.5 and 3.0 to 3.25 become
  // offsets 0 and 1.0 with durations 0.5 and 0.25; pasted at 10.0 they start at 10.0 and 11.0.
  for (const MidiNote* n : picked)
    clipboard.push_back({n->startS - earliest, n->midiPitch, n->velocity, n->endS - n->startS});
}

namespace {

NoteSelection as_selection(const std::vector<std::uint64_t>& ids) {
  return NoteSelection(ids.begin(), ids.end());
}

// Pitch and velocity of the first note of the score (in its order) that is listed.
std::optional<std::pair<std::uint8_t, std::uint8_t>> find_first_listed_note(
    const std::optional<ScoreSession>& score, const NoteSelection& ids) {
  if (!score) return std::nullopt;
  for (const MidiNote& n : score->score().notes)
    if (ids.contains(n.id)) return std::pair{n.midiPitch, n.velocity};
  return std::nullopt;
}

// The clipboard's notes placed from `at` (seconds).
std::vector<MidiNote> pasted_notes(const std::vector<ClipNote>& clipboard, double at) {
  std::vector<MidiNote> notes;
  for (const ClipNote& c : clipboard) {
    MidiNote n;
    n.startS = at + c.offset_s;
    n.endS = n.startS + c.duration_s;
    n.midiPitch = c.pitch;
    n.velocity = c.velocity;
    notes.push_back(std::move(n));
  }
  return notes;
}

// Copies of the selected notes one beat later; the copies' ids.
NoteSelection duplicate_one_beat_later(ScoreSession& s, const NoteSelection& selection,
                                       double tempo_bpm) {
  // One beat in seconds, 0.5 at 120 BPM. The clamp rules out a division by zero and keeps the
  // shift between 0.25 and 1.5 seconds.
  const double beat = 60.0 / std::clamp(tempo_bpm, 40.0, 240.0);
  // The notes are copied out first, because add_note changes the list being walked.
  std::vector<MidiNote> copies;
  for (const MidiNote& n : s.score().notes)
    if (selection.contains(n.id)) copies.push_back(n);
  NoteSelection added;
  for (const MidiNote& n : copies)
    if (const auto id = s.add_note(n.midiPitch, n.startS + beat, n.endS + beat)) added.insert(*id);
  return added;
}

}  // namespace

// Handles what makes sense without a score. True means the action was dealt with, even if it
// changed nothing; false sends it on to the score edits.
bool EditorState::apply_scoreless_action(const EditorAction& a, const EditorSnapshot& frame) {
  switch (a.code) {
    case ActionCode::SetGridTempo: {
      // std::clamp passes NaN through, so values that are not finite are refused first. After that
      // 300 becomes 240 and 20 becomes 40.
      if (!std::isfinite(a.value)) return true;
      roll_view.tempo_bpm = std::clamp(a.value, 40.0, 240.0);
      // Without a score the tempo is kept in the roll, and AddNote gives it to the score it
      // creates.
      if (score && score->set_tempo(roll_view.tempo_bpm)) score_changed();
      return true;
    }
    case ActionCode::AddNote: {
      // The first note drawn in an empty editor creates its score, 16 seconds long at the roll's
      // tempo, which is 32 beats at 120 BPM.
      if (!score) {
        SingleTrackScore empty;
        empty.tempoBpm = roll_view.tempo_bpm;
        empty.sourceDurationS = 16.0;
        empty.transcriptionVersion = "plugin";
        empty.sourceFingerprint = frame.title;
        score.emplace(std::move(empty));
      }
      const auto id = score->add_note(a.pitch, a.seconds, a.end);
      if (!id) return true;
      // Set before score_changed, whose pruning keeps the id because the note is in the score by
      // now.
      selection = {*id};
      score_changed();
      audition(a.pitch, 100);
      return true;
    }
    case ActionCode::AuditionPitch:
      audition(a.pitch, a.velocity);
      return true;
    case ActionCode::ClearSelection:
      selection.clear();
      return true;
    case ActionCode::CopySelection:
      copy_selection();
      return true;
    default:
      return false;
  }
}

// Applies edits that need a session. `s` is the object inside `score`, and score_changed does not
// replace it, so the reference stays valid throughout.
void EditorState::apply_score_edit(ScoreSession& s, const EditorAction& a,
                                   const EditorSnapshot& frame) {
  constexpr EditOutcome kApplied = EditOutcome::Done;
  const auto changed_if = [&](bool applied) {
    if (applied) score_changed();
  };
  switch (a.code) {
    case ActionCode::Undo:
      changed_if(s.undo());
      return;
    case ActionCode::Redo:
      changed_if(s.redo());
      return;
    case ActionCode::DeleteNote:
      if (s.delete_note(a.note_id) != kApplied) return;
      selection.erase(a.note_id);
      score_changed();
      return;
    case ActionCode::CutSelection:
      // Cut is a copy followed by the deletion below. With an empty selection the copy keeps the
      // clipboard and the deletion returns early.
      copy_selection();
      [[fallthrough]];
    case ActionCode::DeleteSelection:
      if (selection.empty() || s.delete_notes(selection) != kApplied) return;
      selection.clear();
      score_changed();
      return;
    case ActionCode::SelectAll:
      selection.clear();
      // Selecting does not alter the score, so score_changed is not called and nothing is sent.
      for (const MidiNote& n : s.score().notes) selection.insert(n.id);
      return;
    case ActionCode::PasteClipboard: {
      if (clipboard.empty()) return;
      const auto ids =
          s.insert_notes(pasted_notes(clipboard, std::max(frame.playhead_seconds, 0.0)));
      if (!ids) return;
      selection = as_selection(*ids);
      score_changed();
      return;
    }
    case ActionCode::DuplicateSelection: {
      // Empty when nothing was selected or no copy could be added; the old selection then stays
      // and nothing is sent.
      NoteSelection added = duplicate_one_beat_later(s, selection, roll_view.tempo_bpm);
      if (added.empty()) return;
      selection = std::move(added);
      score_changed();
      return;
    }
    default:
      // Anything else is a note edit, or no edit: released without effect.
      apply_note_edit(s, a);
      return;
  }
}

// Edits the timing, pitch and velocity of existing notes. True means the code belongs here,
// whether or not the session accepted the edit; score_changed runs only for an accepted one.
bool EditorState::apply_note_edit(ScoreSession& s, const EditorAction& a) {
  constexpr EditOutcome kApplied = EditOutcome::Done;
  const auto changed_if = [&](bool applied) {
    if (applied) score_changed();
  };
  switch (a.code) {
    case ActionCode::QuantizeStarts:
    case ActionCode::Quantize: {
      // The grid step in seconds at the roll's tempo, or 0.25 when the snap setting has no step.
      const double step =
          ostrel::studio::snap_step(roll_view.snap, roll_view.tempo_bpm).value_or(0.25);
      const std::vector<std::uint64_t> targets = selected_or_all_notes();
      if (targets.empty()) return true;
      // The session counts the grid in beats of the score, so the step is converted: 0.25 seconds
      // with a beat of 0.5 seconds is half a beat.
      const double beats = step / quantize_beat_seconds(s.score());
      changed_if(s.quantize_starts(as_selection(targets), beats).has_value());
      return true;
    }
    case ActionCode::TransposeNotes: {
      const std::vector<std::uint64_t> targets = selected_or_all_notes();
      if (targets.empty()) return true;
      changed_if(s.shift_notes(as_selection(targets), a.semitones, 0.0) == kApplied);
      return true;
    }
    case ActionCode::TransposeListed:
      // Works on the ids named in the action, not on the selection, so an empty list does not
      // widen to the whole score as TransposeNotes does.
      changed_if(s.shift_notes(as_selection(a.ids), a.semitones, 0.0) == kApplied);
      return true;
    case ActionCode::OffsetVelocity:
      changed_if(s.offset_velocity(as_selection(a.ids), a.velocity_offset) == kApplied);
      return true;
    case ActionCode::TransposeSelection: {
      // Moves the selection in pitch and time together. A refused move returns here, so nothing is
      // sent and nothing sounds.
      if (s.shift_notes(selection, a.semitones, a.seconds) != kApplied) return true;
      const NoteSelection moved = selection;
      score_changed();
      // Looked up after the move, so the note heard has its new pitch. One note stands for the
      // group: the first selected one in score order.
      if (const auto first = find_first_listed_note(score, moved))
        audition(first->first, first->second);
      return true;
    }
    case ActionCode::ResizeNotes:
      changed_if(s.resize_notes(selection, a.at_end, a.seconds) == kApplied);
      return true;
    case ActionCode::MoveNote:
      if (s.move_note(a.note_id, a.pitch, a.seconds) != kApplied) return true;
      score_changed();
      audition(a.pitch, kNewNoteVelocity);
      return true;
    case ActionCode::SetNoteStart:
      changed_if(s.set_note_start(a.note_id, a.seconds) == kApplied);
      return true;
    case ActionCode::SetNoteEnd:
      changed_if(s.set_note_end(a.note_id, a.seconds) == kApplied);
      return true;
    case ActionCode::SplitNote:
      changed_if(s.split_note(a.note_id, a.seconds).has_value());
      return true;
    case ActionCode::MergeWithNext:
      changed_if(s.merge_with_next(a.note_id).has_value());
      return true;
    case ActionCode::MergeSelection:
      // Ids that disappear in the merge leave the selection through score_changed.
      changed_if(s.merge_notes(selection).has_value());
      return true;
    default:
      return false;
  }
}

void EditorState::apply_edit_action(const EditorAction& a, const EditorSnapshot& frame) {
  // Must come before the score check, since AddNote may have to create the score.
  if (apply_scoreless_action(a, frame)) return;
  if (!score) return;  // every edit below needs a score
  apply_score_edit(*score, a, frame);
}

}  // namespace brisquel::editor
