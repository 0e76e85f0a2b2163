/*
 * Keeps the editor's own picture of the engine and turns queued commands into engine calls. Each
 * frame, begin_frame settles language and theme, take_snapshot replaces the local snapshot, and
 * handle runs the commands the views queued. Score edits work on a copy of the snapshot's score;
 * the result is stored locally as well as sent to the engine, so a later command in the same batch
 * builds on the earlier one. Exports run as a job that may outlive the editor and reports through
 * a shared, locked slot that later frames poll.
 */
#include "state/editor/editor_state.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/overloaded.h"
#include "state/editor/host_clock.h"
#include "zephyne/domain/rhythm.h"
#include "zephyne/service/score_exports.h"

namespace zephyne::editor {
namespace {

constexpr std::uint16_t kCaptureParameter = 1;
constexpr std::uint64_t kWrittenHitMs = 95;

// The kit numbers its accents in another order than Accent: Orange is 0 in the enum but 2 in the
// kit, and Blue is 2 in the enum but 0 in the kit. The return after the switch covers a value
// outside the enumerators and gives the orange byte.
std::uint8_t kit_accent_byte(Accent accent) noexcept {
  switch (accent) {
    case Accent::Orange:
      return 2;
    case Accent::Teal:
      return 1;
    case Accent::Blue:
      return 0;
    case Accent::Graphite:
      return 3;
  }
  return 2;
}

// `value` clamped to lo..hi, a value that is not finite taken as lo.
float clamp_finite(float value, float lo, float hi) noexcept {
  // std::clamp would let NaN through, since ordering comparisons with it are false.
  return std::isfinite(value) ? std::clamp(value, lo, hi) : lo;
}

// Whether any hit of `score` has exactly `id`, or, with `as_prefix`, starts with
// `id` followed by "-" (the ids a duplicate under that prefix makes).
bool id_taken(const onset::DrumScore& score, const std::string& id, bool as_prefix) {
  // The dash test keeps "plug-dup-1" from matching "plug-dup-10-0", while "plug-dup-1-0" does
  // match. The length is compared first so that e.id[id.size()] lies inside the string.
  return std::any_of(score.events.begin(), score.events.end(), [&](const auto& e) {
    return as_prefix ? e.id.size() > id.size() && e.id.compare(0, id.size(), id) == 0 &&
                           e.id[id.size()] == '-'
                     : e.id == id;
  });
}

// "Drum Groove" with "mid" becomes "Drum-Groove.mid"; characters other than spaces stay as they
// are.
std::string proposed_name(const std::string& title, std::string_view extension) {
  std::string name = title;
  std::replace(name.begin(), name.end(), ' ', '-');
  return name + "." + std::string(extension);
}

}  // namespace

// The accent byte sits at bit 24, the appearance at bit 16, and a constant 1 at the bottom: Orange
// with Dark gives 0x02020001.
std::uint32_t theme_code(Accent accent, Appearance appearance) noexcept {
  return static_cast<std::uint32_t>(kit_accent_byte(accent)) << 24 |
         static_cast<std::uint32_t>(appearance) << 16 | 1u;
}

EditorState::EditorState(plugin::EditorBridge& bridge, const EditorSettings& settings,
                         SaveDialog save_dialog, ExportRunner export_runner)
    : bridge_(bridge),
      save_dialog_(std::move(save_dialog)),
      export_runner_(std::move(export_runner)),
      snapshot_(plugin::default_editor_snapshot()),
      appearance_(settings.appearance),
      accent_(settings.accent),
      paper_(static_cast<std::uint8_t>(settings.paper)),
      language_(settings.locale),
      language_saved_(settings.from_file) {}

std::uint32_t EditorState::rebuild_theme() {
  Appearance kit = appearance_;
  // A dark or light hint from the host outranks the chosen appearance; the choice applies when the
  // host gives none.
  if (last_dark_hint_) kit = *last_dark_hint_ ? Appearance::Dark : Appearance::Light;
  applied_theme_ = theme_code(accent_, kit);
  return applied_theme_;
}

FrameSync EditorState::begin_frame(const HostHints& hints, base::Language context_language) {
  FrameSync sync;
  if (!language_initialised_) {
    language_initialised_ = true;
    // The ui context's language is adopted unless the settings file supplied one; a sync is asked
    // for when the two differ.
    if (!language_saved_) language_ = context_language;
    if (language_ != context_language) sync.language = language_;
  }
  // Acts on a change of the hint, not on its presence, so a language picked through SetLanguage
  // holds until the host's hint changes.
  if (hints.language && hints.language != last_language_hint_) {
    last_language_hint_ = hints.language;
    switch (*hints.language) {
      case 1:
        language_ = base::Language::ChineseSimplified;
        break;
      case 2:
        language_ = base::Language::ChineseTraditional;
        break;
      default:
        language_ = base::Language::English;
        break;
    }
    // Replaces what the first-frame step above may have set. With the context in English, a saved
    // Japanese and a first hint that maps to English, the pending Japanese sync is withdrawn and
    // no language is installed.
    sync.language = language_ != context_language ? std::optional(language_) : std::nullopt;
  }
  // The first frame gives a theme code even without a hint; later frames give one when the hint
  // changes, which includes its disappearing.
  if (!theme_initialised_ || hints.dark != last_dark_hint_) {
    theme_initialised_ = true;
    last_dark_hint_ = hints.dark;
    sync.theme_code = rebuild_theme();
  }
  return sync;
}

const EngineSnapshot& EditorState::take_snapshot() {
  // Read before the snapshot: a change that lands between the two calls leaves the stored count
  // behind, so needs_repaint asks for another frame. In the opposite order that change could be
  // missed.
  const std::uint64_t count = bridge_.change_count();
  snapshot_ = bridge_.snapshot();
  if (count != last_change_count_) {
    revision_ = revision_ == UINT64_MAX ? 1 : revision_ + 1;
    last_change_count_ = count;
  }
  take_export_result();
  // A running export counts as animation because its result is picked up in this method: without
  // further frames a finished export would go unnoticed.
  animating_ = snapshot_.busy_text.has_value() || snapshot_.capturing ||
               snapshot_.preview_playing || snapshot_.host_following || export_running_;
  return snapshot_;
}

bool EditorState::needs_repaint() const noexcept {
  return bridge_.change_count() != last_change_count_ || animating_;
}

void EditorState::on_close() {
  bridge_.send(command::StopPreview{});
}

FrameSync EditorState::handle(std::span<EditorCommand> commands) {
  FrameSync sync;
  for (EditorCommand& c : commands) handle_one(c, sync);
  bridge_.commands_done();
  return sync;
}

// Both scores come by value: callers pass the current snapshot score as before, and that copy must
// exist before snapshot_.score is overwritten. Normalizing precedes both the local store and the
// send, so the same score goes to both.
void EditorState::commit(onset::DrumScore before, onset::DrumScore after) {
  history_.record(std::move(before));
  after.normalize();
  snapshot_.score = after;
  bridge_.send(command::ReplaceScore{std::move(after)});
}

void EditorState::audition(onset::DrumPiece piece, onset::Articulation articulation,
                           std::uint8_t velocity) {
  bridge_.send(command::AuditionHit{piece, articulation, velocity});
}

void EditorState::capture_edit(double value) {
  bridge_.begin_edit(kCaptureParameter);
  bridge_.perform_edit(kCaptureParameter, value);
  bridge_.end_edit(kCaptureParameter);
}

void EditorState::send_options(AnalysisOptions options) {
  snapshot_.options = options;
  bridge_.send(command::SetOptions{std::move(options)});
}

void EditorState::export_score(bool pdf) {
  // One export at a time: the slot has room for a single result.
  if (!snapshot_.score || !save_dialog_ || export_running_) return;
  onset::DrumScore score = *snapshot_.score;
  const std::string extension = pdf ? "pdf" : "mid";
  SaveRequest request{pdf ? "Export Vector Drum Sheet PDF" : "Export General MIDI Drums",
                      pdf ? "PDF Document" : "MIDI File", extension,
                      proposed_name(score.title, extension)};
  // The job owns copies of everything it reads: the editor may close while it runs.
  auto job = [dialog = save_dialog_, slot = export_slot_, request = std::move(request),
              score = std::move(score), pdf] {
    // None means the dialog was cancelled, an empty string means the file was written, and other
    // text is the error.
    std::optional<std::string> outcome;
    if (const std::optional<std::filesystem::path> path = dialog(request)) {
      const auto written = pdf ? export_pdf_file(score, *path) : export_midi_file(score, *path);
      outcome = written ? std::string() : written.error();
    }
    std::lock_guard lock(slot->mutex);
    slot->result = std::move(outcome);
  };
  // Set before the job starts, since take_export_result returns at once while the flag is down and
  // the inline path calls it right after the job.
  export_running_ = true;
  if (!export_runner_) {
    job();
    take_export_result();
  } else if (!export_runner_(std::move(job))) {
    export_running_ = false;  // no thread: nothing is asked
  }
}

// The outer optional tells whether the job has finished, the inner one whether a file was chosen.
// The exchange empties the slot under the lock, so a result is taken once and the next export
// finds the slot clear.
void EditorState::take_export_result() {
  if (!export_running_) return;
  std::optional<std::optional<std::string>> result;
  {
    std::lock_guard lock(export_slot_->mutex);
    result = std::exchange(export_slot_->result, std::nullopt);
  }
  if (!result) return;
  export_running_ = false;
  if (!*result) return;  // cancelled: the last notice stands
  if ((*result)->empty()) {
    export_error_.reset();
  } else {
    export_error_ = std::move(**result);
  }
}

// The edit runs on a copy. When it answers false the copy is dropped, with no history step and
// nothing sent; the result tells the caller whether to go on with a sound or a selection change.
template <class Edit>
bool EditorState::edit_score(Edit&& edit) {
  std::optional<onset::DrumScore>& current = snapshot_.score;
  if (!current) return false;
  onset::DrumScore after = *current;
  if (!edit(after)) return false;
  commit(*current, std::move(after));
  return true;
}

template <class Change>
void EditorState::change_options(Change&& change) {
  AnalysisOptions o = snapshot_.options;
  change(o);
  send_options(std::move(o));
}

// Follows the steps of commit, except that a history step is recorded just when a score existed,
// so the blank score made here is not added to the history. The id add_hit answers becomes the
// whole selection.
void EditorState::write_hit(const cmd::WriteHit& c) {
  std::optional<onset::DrumScore>& current = snapshot_.score;
  const bool had_score = current.has_value();
  onset::DrumScore before =
      had_score ? *current : host_blank_score("Drum Groove", host_clock(snapshot_), 8);
  onset::DrumScore after = before;
  // The counter restarts with every editor: skip ids an earlier one left.
  while (id_taken(after, "plug-hit-" + std::to_string(hit_counter_), false)) ++hit_counter_;
  std::string id = add_hit(after, "plug-hit-" + std::to_string(hit_counter_), c.ms, c.piece,
                           c.articulation, c.velocity, kWrittenHitMs);
  ++hit_counter_;
  if (had_score) history_.record(std::move(before));
  after.normalize();
  current = after;
  selection_ = {std::move(id)};
  bridge_.send(command::ReplaceScore{std::move(after)});
  audition(c.piece, c.articulation, c.velocity);
}

void EditorState::move_hits(const cmd::MoveHits& c) {
  std::optional<onset::DrumScoreEvent> moved;
  const bool changed = edit_score([&](onset::DrumScore& s) {
    bool any = false;
    // Three ids with two times and three pieces move two hits; the third id is left alone.
    const std::size_t n = std::min({c.ids.size(), c.times.size(), c.pieces.size()});
    for (std::size_t i = 0; i < n; ++i) {
      for (onset::DrumScoreEvent& e : s.events) {
        if (e.id != c.ids[i]) continue;
        // A drop on the same time and piece is no change, so on its own it adds no undo step and
        // makes no sound.
        if (e.timestampMs != c.times[i] || e.piece != c.pieces[i]) any = true;
        e.timestampMs = c.times[i];
        e.piece = c.pieces[i];
        if (!moved) moved = e;
      }
    }
    return any;
  });
  if (changed && moved) audition(moved->piece, moved->articulation, moved->velocity);
}

void EditorState::delete_hits(const cmd::DeleteHits& c) {
  // The qualified name is needed: unqualified, delete_hits would find this member first. Its count
  // tells edit_score whether any hit was removed.
  edit_score([&](onset::DrumScore& s) { return zephyne::delete_hits(s, c.ids) > 0; });
  std::erase_if(selection_, [&](const std::string& id) {
    return std::find(c.ids.begin(), c.ids.end(), id) != c.ids.end();
  });
}

void EditorState::duplicate_hits(const cmd::DuplicateHits& c) {
  const std::optional<onset::DrumScore>& current = snapshot_.score;
  // The offset is one beat: 500 ms at 120 bpm. The floor of 40 bpm keeps the division away from
  // zero and limits the offset to 1500 ms.
  const double tempo = current ? std::max(current->effective_tempo(), 40.0) : 120.0;
  const auto offset = static_cast<std::uint64_t>(std::llround(60000.0 / tempo));
  while (current && id_taken(*current, "plug-dup-" + std::to_string(hit_counter_), true))
    ++hit_counter_;
  const std::string prefix = "plug-dup-" + std::to_string(hit_counter_);
  if (edit_score([&](onset::DrumScore& s) {
        return !zephyne::duplicate_hits(s, c.ids, offset, prefix).empty();
      })) {
    ++hit_counter_;
  }
}

void EditorState::copy_hits() {
  if (!snapshot_.score) return;
  std::vector<onset::DrumScoreEvent> kept;
  for (const onset::DrumScoreEvent& e : snapshot_.score->events)
    if (std::find(selection_.begin(), selection_.end(), e.id) != selection_.end())
      kept.push_back(e);
  // An empty selection leaves the earlier clipboard in place.
  if (!kept.empty()) clipboard_ = std::move(kept);
}

void EditorState::paste_hits() {
  if (!snapshot_.score || clipboard_.empty()) return;
  std::uint64_t first = clipboard_.front().timestampMs;
  std::uint64_t last = first;
  for (const onset::DrumScoreEvent& e : clipboard_) {
    first = std::min(first, e.timestampMs);
    last = std::max(last, e.timestampMs);
  }
  const std::uint64_t span = last - first;
  const std::uint64_t length = snapshot_.score->durationMs;
  // The block starts at the playhead but is pulled back so that its last hit starts within the
  // score: with a length of 8000, a span of 500 and the playhead at 7800, it starts at 7500. A
  // block as long as the score or longer starts at 0.
  const std::uint64_t at =
      std::min(snapshot_.playhead_ms, length > span ? length - span : std::uint64_t{0});
  while (id_taken(*snapshot_.score, "plug-paste-" + std::to_string(hit_counter_), true))
    ++hit_counter_;
  const std::string prefix = "plug-paste-" + std::to_string(hit_counter_);
  std::vector<std::string> ids;
  edit_score([&](onset::DrumScore& s) {
    for (std::size_t i = 0; i < clipboard_.size(); ++i) {
      onset::DrumScoreEvent copy = clipboard_[i];
      copy.id = prefix + "-" + std::to_string(i);
      copy.timestampMs = at + (copy.timestampMs - first);
      ids.push_back(copy.id);
      s.events.push_back(std::move(copy));
    }
    return true;
  });
  ++hit_counter_;
  selection_ = std::move(ids);
}

void EditorState::quantize() {
  const std::optional<onset::DrumScore>& current = snapshot_.score;
  if (!current) return;
  auto q = quantize_score(*current, snapshot_.options.quantize_grid(),
                          snapshot_.options.quantizeStrength);
  if (q) commit(*current, std::move(*q));
}

void EditorState::set_tempo_meter(const cmd::SetTempoMeter& c) {
  edit_score([&](onset::DrumScore& s) {
    s.tempoBpm = onset::kDrumScoreEditTempoRange.clamp_or_default(c.bpm);
    s.timeSignature = {c.numerator, c.denominator};
    return true;
  });
}

void EditorState::step_history(bool back) {
  std::optional<onset::DrumScore>& current = snapshot_.score;
  if (!current) return;
  // Goes round commit, because recording here would add a new history step to the very walk
  // through the history.
  if (auto restored = back ? history_.undo(*current) : history_.redo(*current)) {
    current = *restored;
    bridge_.send(command::ReplaceScore{std::move(*restored)});
  }
}

void EditorState::select_all() {
  if (!snapshot_.score) return;
  selection_.clear();
  for (const onset::DrumScoreEvent& e : snapshot_.score->events) selection_.push_back(e.id);
}

void EditorState::open_tempo_dialog() {
  const std::optional<onset::DrumScore>& current = snapshot_.score;
  if (!current) return;
  dialog_ = Dialog::TempoMeter;
  tempo_dialog_ = {current->tempoBpm, current->timeSignature.numerator,
                   current->timeSignature.denominator};
}

void EditorState::dismiss_error() {
  // A failed export is the editor's own notice; the engine's error is the engine's.
  if (export_error_) {
    export_error_.reset();
  } else {
    bridge_.send(command::DismissError{});
  }
}

void EditorState::handle_one(EditorCommand& command, FrameSync& sync) {
  using Score = onset::DrumScore;
  std::visit(base::Overloaded{
                 [&](cmd::ExportPdf&) { export_score(true); },
                 [&](cmd::ExportMidi&) { export_score(false); },
                 [&](cmd::TogglePlay&) {
                   if (!snapshot_.host_following) bridge_.send(command::TogglePreview{});
                 },
                 [&](cmd::Stop&) {
                   bridge_.send(command::StopPreview{});
                   bridge_.send(command::SeekPreview{0});
                 },
                 [&](cmd::Seek& c) { bridge_.send(command::SeekPreview{c.ms}); },
                 [&](cmd::SetPen& c) { audition(c.piece, c.articulation, c.velocity); },
                 [&](cmd::SetSensitivity& c) {
                   change_options([&](AnalysisOptions& o) {
                     o.sensitivity = clamp_finite(c.value, 0.1f, 1.0f);
                   });
                 },
                 [&](cmd::SetQuantizeGrid& c) {
                   change_options([&](AnalysisOptions& o) { o.set_grid(c.grid); });
                 },
                 [&](cmd::SetQuantizeStrength& c) {
                   change_options([&](AnalysisOptions& o) {
                     o.quantizeStrength = clamp_finite(c.value, 0.0f, 1.0f);
                   });
                 },
                 [&](cmd::CancelJob&) { bridge_.send(command::CancelJob{}); },
                 [&](cmd::Quantize&) { quantize(); },
                 [&](cmd::WriteHit& c) { write_hit(c); },
                 [&](cmd::DeleteHits& c) { delete_hits(c); },
                 [&](cmd::MoveHits& c) { move_hits(c); },
                 [&](cmd::SetHitsPiece& c) {
                   // When a hit changed, the new piece sounds at velocity 100, whatever the hits'
                   // own velocities are.
                   if (edit_score([&](Score& s) { return set_piece(s, c.ids, c.piece); })) {
                     audition(c.piece, onset::Articulation::normal, 100);
                   }
                 },
                 [&](cmd::SetHitsArticulation& c) {
                   edit_score([&](Score& s) { return set_articulation(s, c.ids, c.articulation); });
                 },
                 [&](cmd::SetHitsVelocity& c) {
                   edit_score([&](Score& s) { return set_velocity(s, c.ids, c.velocity); });
                 },
                 [&](cmd::NudgeHits& c) {
                   edit_score([&](Score& s) { return nudge_hits(s, c.ids, c.delta_ms); });
                 },
                 [&](cmd::ShiftPieceRows& c) {
                   edit_score([&](Score& s) { return shift_piece(s, c.ids, c.rows); });
                 },
                 [&](cmd::ClearMeasure& c) {
                   // The selection is dropped when hits were removed, since it may name ids that
                   // are gone; clearing an empty bar leaves it.
                   if (edit_score([&](Score& s) { return clear_bar(s, c.bar) > 0; }))
                     selection_.clear();
                 },
                 [&](cmd::DuplicateHits& c) { duplicate_hits(c); },
                 [&](cmd::CopyHits&) { copy_hits(); },
                 [&](cmd::PasteHits&) { paste_hits(); },
                 [&](cmd::SetTempoMeter& c) { set_tempo_meter(c); },
                 [&](cmd::Undo&) { step_history(true); },
                 [&](cmd::Redo&) { step_history(false); },
                 [&](cmd::SelectAll&) { select_all(); },
                 [&](cmd::SetTheme& c) {
                   // An index past the last enumerator is taken as the last: 9 gives Dark. A hint
                   // from the host still decides what rebuild_theme applies.
                   appearance_ = static_cast<Appearance>(std::min<std::uint8_t>(c.index, 2));
                   sync.theme_code = rebuild_theme();
                 },
                 [&](cmd::SetAccent& c) {
                   accent_ = static_cast<Accent>(std::min<std::uint8_t>(c.index, 3));
                   sync.theme_code = rebuild_theme();
                 },
                 [&](cmd::SetLanguage& c) {
                   language_ = c.language;
                   sync.language = c.language;
                 },
                 [&](cmd::SetPaper& c) { paper_ = c.style; },
                 [&](cmd::ToggleFollow&) { follow_playhead_ = !follow_playhead_; },
                 [&](cmd::OpenAbout&) { dialog_ = Dialog::About; },
                 [&](cmd::OpenTempoDialog&) { open_tempo_dialog(); },
                 [&](cmd::DismissError&) { dismiss_error(); },
                 [&](cmd::StartCapture&) {
                   capture_edit(1.0);
                   bridge_.send(command::StartCapture{});
                 },
                 [&](cmd::StopCapture&) {
                   capture_edit(0.0);
                   bridge_.send(command::StopCapture{});
                 },
                 [&](cmd::TranscribeHostTrack&) {
                   if (snapshot_.has_source) bridge_.send(command::Retranscribe{});
                 },
                 [&](cmd::ToggleGrid&) { grid_shown_ = !grid_shown_; },
             },
             command);
}

}  // namespace zephyne::editor
