/*
 * Turns view commands into edits of one session, jobs for a background worker, playback engine
 * calls and file dialogs. Three paths meet in session_: apply_commands edits it,
 * drain_worker_results replaces or extends it when a job ends, and poll_playback copies the
 * engine's position into it. Actions that would discard the session wait in pending_ until a
 * prompt answer or a finished save lets them run. One job runs at a time, and current_job_ tells
 * its events from stale ones. Dialogs may run on their own thread, whose answers come back through
 * a locked queue drained on the ui thread.
 */
#include "state/model/app_model.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <type_traits>
#include <utility>

#include "base/overloaded.h"
#include "base/thread_name.h"
#include "i18n/catalog.h"
#include "state/editor/preferences.h"
#include "state/model/export_destination.h"
#include "tamblin/companion_host.h"
#include "tamblin/playback_engine.h"
#include "tamblin/practice_session.h"
#include "views/status_texts.h"

namespace tamblin::app {
namespace {

using base::Overloaded;

// Indexed by the mode byte: set_appearance limits it to 2 and stores the text, so mode 2 is
// written as "dark". The order has to agree with the numbers editor::parse_appearance yields, or a
// stored choice would come back as a different one; a new entry also needs the limit raised.
constexpr std::string_view kModeNames[] = {"system", "light", "dark"};
// Indexed by the accent byte under the same rule, with the limit 3 in set_appearance.
constexpr std::string_view kAccentNames[] = {"blue", "teal", "amber", "graphite"};

Appearance appearance_from(const AppearanceSettings& settings) {
  // The editor's reading of the stored texts: one parser for both programs.
  const std::uint32_t word = editor::parse_appearance(settings.appearance, settings.accent);
  // The parser packs both choices into one word; the SetAppearance command carries the same kind
  // of word and is unpacked by the same two readers.
  return Appearance{editor::appearance_byte(word), editor::accent_byte(word)};
}

// Filters a tempo estimate before it may become session_.bpm: NaN, infinities, zero and negative
// values fail. There is no upper limit, so 0.5 and 900 both pass.
bool valid_tempo(float bpm) noexcept {
  return std::isfinite(bpm) && bpm > 0.0f;
}

}  // namespace

// Defaulted here rather than inside the class, so the code that destroys and moves the parts is
// generated where the engine and companion headers are included.
AppModelParts::AppModelParts() = default;
AppModelParts::~AppModelParts() = default;
AppModelParts::AppModelParts(AppModelParts&&) noexcept = default;
AppModelParts& AppModelParts::operator=(AppModelParts&&) noexcept = default;

// Hands the title out just when it differs from the last one and records it in the same call. A
// caller must therefore act on the result: for "A", "A", "B" after some other title the answers
// are "A", nothing, "B".
std::optional<std::string> TitleCache::take_change(const std::string& title) {
  if (title == last) return std::nullopt;
  last = title;
  return title;
}

// An empty display name gives the bare product name, and the unsaved mark is left off even if
// unsaved is true.
std::string window_title(std::string_view display_name, bool unsaved) {
  if (display_name.empty()) return std::string(kProductName);
  std::string title = fmt::format("{}{}{}", kProductName, kJoin, display_name);
  if (unsaved) title += " \u2022";
  return title;
}

AppModel::AppModel(AppModelParts parts) : parts_(std::move(parts)) {
  // From here on the clock can be called without a check, unlike playback, worker and dialogs,
  // which may be null and are tested where they are used.
  if (!parts_.clock) parts_.clock = [] { return std::chrono::steady_clock::now(); };
  // Without a checker function the model counts as present; the flag is worked out again when a
  // job fails.
  separation_model_missing_ = parts_.separation_model_present && !parts_.separation_model_present();
  std::optional<std::string> read_error;
  AppSettings settings;
  // Three outcomes: an empty optional means nothing was loaded and the system language is taken,
  // an error inside keeps the defaults and is reported at the end, and a value replaces the
  // settings whole. A missing load function counts as the first case.
  const SettingsLoad loaded = parts_.settings.load ? parts_.settings.load() : SettingsLoad{};
  if (!loaded) {
    settings.locale = parts_.system_language ? parts_.system_language() : Language{};
  } else if (!*loaded) {
    read_error = loaded->error();  // defaults with English
  } else {
    settings = **loaded;
  }
  language_ = settings.locale;
  chord_display_ = settings.chordDisplay;
  follow_playhead_ = settings.followPlayhead;
  appearance_ = appearance_from(settings.appearance);
  recent_files_ = settings.recentFiles;
  // Cutting the tail drops the oldest entries, because remember_recent_file puts the newest at the
  // front.
  if (recent_files_.size() > kMaxRecentFiles) recent_files_.resize(kMaxRecentFiles);
  desktop_layout_ = settings.desktopLayout;
  // A loader given in the parts wins over the VST3 one. This move and the one for the companion
  // port use those parts up, so they cannot be read from parts_ later; hosted_ is the way to reach
  // them.
  MasterInsertLoader loader =
      parts_.master_inserts ? std::move(parts_.master_inserts) : vst3_master_insert_loader();
  std::unique_ptr<CompanionPort> port = std::move(parts_.companion_port);
  if (!port && parts_.companions) port = companion_port(*parts_.companions);
  hosted_ = std::make_unique<HostedPlugins>(hosted_model(), std::move(loader), std::move(port));
  refresh_status_line();
  // Set last, when language_ is already known, because text() looks the message up in that
  // language.
  if (read_error) status_message_ = text("settings.read_error") + std::string(kJoin) + *read_error;
}

// An earlier explicit shutdown() is fine: the second call returns at shut_down_.
AppModel::~AppModel() {
  shutdown();
}

// Builds the callbacks through which HostedPlugins reaches the session and the engine. They
// capture this, so they are valid only as long as the model lives at the same address. The ones
// that touch playback check for a missing engine themselves.
HostedPluginModel AppModel::hosted_model() {
  HostedPluginModel m;
  m.audio_loaded = [this] { return has_audio(); };
  // Loads what Play would use, so the full mix under bypass, and lets load_source put the master
  // insert back. A failed load becomes nothing here, without its error text.
  m.ensure_source = [this]() -> std::optional<SourceRate> {
    if (!parts_.playback) return std::nullopt;
    const std::optional<PlaybackSource> request = play_request();
    if (!request) return std::nullopt;
    auto loaded = load_source(*request, true);
    if (!loaded) return std::nullopt;
    return *loaded;
  };
  // Needs a source and bypass off. With bypass off play_request() would also answer source_, so it
  // is used directly.
  m.ensure_stem_source = [this]() -> std::expected<SourceRate, std::string> {
    if (!source_ || session_.bypass) return std::unexpected(text("worker.requires_stems"));
    // Without an engine nothing renders; the companion still opens at the song's rate.
    if (!parts_.playback) return SourceRate{sample_rate(), false};
    // The companion operation puts the master insert back itself after a fresh load.
    return load_source(*source_, false);
  };
  m.install_master = [this](playback::InsertBox box) -> std::optional<std::string> {
    if (!parts_.playback) return std::nullopt;
    return parts_.playback->set_master_insert(std::move(box));
  };
  m.set_stem_insert = [this](std::uint8_t stem, playback::InsertBox box) {
    if (parts_.playback) parts_.playback->set_stem_insert(stem, std::move(box));
  };
  m.set_stem_inserts = [this](std::vector<std::pair<std::uint8_t, playback::InsertBox>> inserts) {
    if (parts_.playback) parts_.playback->set_stem_inserts(std::move(inserts));
  };
  m.edited = [this] { edited(); };
  m.set_status = [this](std::optional<std::string> message) {
    status_message_ = std::move(message);
  };
  m.repaint = [this] {
    if (parts_.repaint) parts_.repaint();
  };
  m.text = [this](std::string_view key) { return text(key); };
  return m;
}

std::string AppModel::text(std::string_view key) const {
  return std::string(tamblin_text(language_, key));
}

// Either of the two is enough. Separation and harmony analysis need the path itself, so they test
// currentAudioPath again instead of relying on this.
bool AppModel::has_audio() const noexcept {
  return session_.audioMetadata.has_value() || session_.currentAudioPath.has_value();
}

// pending_ alone does not mean a question is open: request_discarding_action also parks an action
// there while a save runs, and that one waits for the save rather than for the user.
bool AppModel::prompt_waiting() const noexcept {
  return pending_.has_value() && !save_in_flight_ && !job_running();
}

std::string AppModel::display_name() const {
  return session_display_name(session_);
}

std::string AppModel::window_title() const {
  return app::window_title(display_name(), has_unsaved_edits());
}

// The engine's rate comes first, then the file's, then the fallback, with 0 meaning unknown. A
// 44100 file played on an engine that loaded it at 48000 gives 48000 while loaded and 44100 again
// after stop(), which sets output_rate_ to 0.
std::uint32_t AppModel::sample_rate() const {
  if (output_rate_ != 0) return output_rate_;
  if (session_.audioMetadata && session_.audioMetadata->sampleRate != 0)
    return session_.audioMetadata->sampleRate;
  return kFallbackSampleRate;
}

// ----- dialogs -----

template <class T>
void AppModel::ask(std::function<std::optional<T>(AppDialogs&)> show,
                   std::function<void(std::optional<T>)> then) {
  // One dialog at a time: a request made while another is open is dropped without a message. With
  // dialogs_on_thread set, show runs on the picker thread, so it must work on copies captured
  // beforehand and not read the model. then runs on the ui thread either way.
  if (!parts_.dialogs || dialog_open_) return;
  std::shared_ptr<AppDialogs> dialogs = parts_.dialogs;
  // The direct way blocks until the dialog closes and delivers the answer before ask returns. As
  // in the threaded way, a failure is reported in place of calling then, while a cancelled dialog
  // does reach then as an empty answer.
  if (!parts_.dialogs_on_thread) {
    std::optional<T> answer = show(*dialogs);
    if (std::optional<DialogFailure> failure = dialogs->take_failure())
      report_dialog_failure(*failure);
    else
      then(std::move(answer));
    return;
  }
  dialog_open_ = true;
  // The thread takes its own copies of the dialogs, the answer queue and the repaint function,
  // because it may still be running when the model is gone. It does not use this itself but merely
  // stores it in the queued answer.
  std::thread picker([dialogs, answers = dialog_answers_, repaint = parts_.repaint,
                      show = std::move(show), then = std::move(then), this]() mutable {
    base::set_current_thread_name("tamblin-pick");
    std::optional<T> answer = show(*dialogs);
    std::optional<DialogFailure> failure = dialogs->take_failure();
    {
      // Run on the ui thread by drain_dialog_answers, while the model lives.
      std::lock_guard lock(answers->mutex);
      answers->ready.push_back([this, failure = std::move(failure), answer = std::move(answer),
                                then = std::move(then)]() mutable {
        // Cleared before then runs, so an answer may itself open the next dialog. The flag is set
        // and cleared on the ui thread and needs no lock.
        dialog_open_ = false;
        if (failure)
          report_dialog_failure(*failure);
        else
          then(std::move(answer));
      });
    }
    // Called after the lock is released. It asks for a frame, so that the queued answer is picked
    // up soon instead of waiting for the next input.
    if (repaint) repaint();
  });
  // Nothing joins this thread, so closing the program does not wait for the user; shutdown()
  // cancels the dialog instead.
  picker.detach();
}

void AppModel::drain_dialog_answers() {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(dialog_answers_->mutex);
    // The answers are taken under the lock and run without it, so one that starts a job does not
    // hold up a picker thread. An answer queued meanwhile waits for the next drain.
    ready.swap(dialog_answers_->ready);
  }
  for (std::function<void()>& answer : ready) answer();
}

void AppModel::report_dialog_failure(const DialogFailure& failure) {
  status_message_ = failure.missing ? text("picker.zenity_missing")
                                    : text("picker.failed") + std::string(kJoin) + failure.detail;
}

// ----- opens, saves, discarding actions -----

void AppModel::open_path(const std::string& path) {
  request_discarding_action(
      {is_project_file(path) ? DiscardingKind::OpenProject : DiscardingKind::OpenAudio, path});
}

void AppModel::open_with_dialog() {
  using Path = std::filesystem::path;
  ask<Path>([title = text("picker.open")](
                AppDialogs& d) { return d.open_file(title, editor::media_filters()); },
            [this](std::optional<Path> chosen) {
              if (chosen) open_path(chosen->string());
            });
}

void AppModel::open_project_with_dialog() {
  using Path = std::filesystem::path;
  ask<Path>([title = text("menu.open_project")](
                AppDialogs& d) { return d.open_file(title, editor::project_filters()); },
            [this](std::optional<Path> chosen) {
              if (chosen)
                request_discarding_action({DiscardingKind::OpenProject, chosen->string()});
            });
}

// Gate for everything that would replace or close the session. A single action can wait; further
// ones are dropped while it does, and also after a confirmed quit.
void AppModel::request_discarding_action(DiscardingAction action) {
  if (quit_confirmed_ || pending_) return;
  // Tested before job_running(), since a save is itself a job and the action would otherwise be
  // turned away as busy. The saved event carries the parked action out, and a failed save drops
  // it.
  if (save_in_flight_) {
    pending_ = std::move(action);
    return;
  }
  if (job_running()) {
    status_message_ = text("worker.busy");
    return;
  }
  pending_ = std::move(action);
  // With no unsaved edits or no audio there is nothing to lose and the action runs at once.
  // Otherwise pending_ stays set and prompt_waiting() turns true.
  if (!has_unsaved_edits() || !has_audio()) perform_pending_action();
}

void AppModel::answer_prompt(PromptAnswer answer) {
  if (answer == PromptAnswer::None || !pending_ || job_running()) return;
  switch (answer) {
    case PromptAnswer::Save:
      // pending_ is kept on purpose: the ProjectSavedEvent handler performs it once the file is
      // written. Cancelling the file dialog, or a save job that does not start, clears it, so
      // nothing is discarded then.
      save_project(false);
      break;
    case PromptAnswer::DontSave:
      perform_pending_action();
      break;
    case PromptAnswer::Cancel:
      pending_.reset();
      break;
    case PromptAnswer::None:
      break;
  }
  if (parts_.repaint) parts_.repaint();
}

void AppModel::perform_pending_action() {
  if (!pending_) return;
  // Moved out before the reset because start_open still needs the path. pending_ must be empty
  // afterwards, since apply_commands stops at a set one.
  const DiscardingAction action = std::move(*pending_);
  pending_.reset();
  if (action.kind == DiscardingKind::Quit) {
    stop_engine();
    // From now on new discarding actions and view commands are ignored.
    quit_confirmed_ = true;
    return;
  }
  start_open(action);
}

void AppModel::start_open(const DiscardingAction& action) {
  // An open steps both counters, while the other jobs step just next_generation_ and carry
  // current_job_.generation along. As next_generation_ rises for each ticket made, no two of them
  // hold the same pair. A refused job leaves a gap in the numbers, which does no harm.
  const JobTicket ticket{++next_job_id_, ++next_generation_};
  // Remembered for the ProjectOpenedEvent handler, which takes the project path and the
  // recent-files entry from here.
  open_path_ = action.path;
  if (action.kind == DiscardingKind::OpenAudio) {
    begin_worker_job(ticket, plain_stage(WorkerStage::Audio), OpenAudioJob{ticket, action.path});
  } else {
    begin_worker_job(ticket, plain_stage(WorkerStage::Project),
                     OpenProjectJob{ticket, std::filesystem::path(action.path)});
  }
  // begin_worker_job returns nothing, so success is read from the ticket: after a refusal
  // current_job_ still holds the earlier one. While the flag is set, apply_commands drops
  // commands, as they would edit a session about to be replaced.
  opening_in_flight_ = job_running() && current_job_ == ticket;
}

void AppModel::save_project(bool save_as) {
  if (job_running() || !has_audio()) return;
  if (!save_as && project_path_) {
    start_save(*project_path_);
    return;
  }
  // Without dialogs no destination can be asked for, so the waiting action is given up as if the
  // user had cancelled.
  if (!parts_.dialogs) {
    pending_.reset();
    return;
  }
  const std::string name = display_name();
  const std::string suggested =
      name.empty() ? std::string(editor::kSuggestedProjectName)
                   : with_project_extension(std::filesystem::path(name)).filename().string();
  using Path = std::filesystem::path;
  ask<Path>([title = text("menu.save_project"), suggested](
                AppDialogs& d) { return d.save_file(title, editor::project_filters(), suggested); },
            [this](std::optional<Path> chosen) {
              if (!chosen) {
                // Cancelling the destination also cancels the open or quit that waited for this
                // save.
                pending_.reset();
                return;
              }
              start_save(*chosen);
            });
}

void AppModel::start_save(const std::filesystem::path& destination) {
  // Checked again because the dialog may have been open for a while, and a job may have started or
  // the session changed in between.
  if (job_running() || !has_audio()) {
    pending_.reset();
    return;
  }
  const JobTicket ticket{current_job_.generation, ++next_generation_};
  begin_worker_job(ticket, plain_stage(WorkerStage::Save),
                   SaveProjectJob{ticket, destination, session_});
  if (job_running() && current_job_ == ticket) {
    save_in_flight_ = true;
    // Marks which edits the file will contain. If the save starts at counter 5 and an edit moves
    // it to 6, the saved event sets saved_counter_ to 5 and the session still counts as unsaved.
    save_start_counter_ = edit_counter_;
  } else {
    pending_.reset();
  }
}

// ----- jobs -----

std::string AppModel::stage_label(const StageRecord& stage) const {
  return views::worker_step_text(language_, stage);
}

// Starts a job or leaves a message, with no return value. The job fields change only after the
// worker accepts, so a refusal leaves the previous state alone and callers compare current_job_
// with their ticket.
void AppModel::begin_worker_job(JobTicket ticket, StageRecord stage, WorkerJob job) {
  if (job_running()) {
    status_message_ = text("worker.busy");
    return;
  }
  if (!parts_.worker) {
    status_message_ = text("worker.offline");
    return;
  }
  if (auto submitted = parts_.worker->submit(std::move(job)); !submitted) {
    status_message_ = submitted.error();
    return;
  }
  // Set after submit, yet before any answer is looked at, because events are read in
  // drain_worker_results on this same thread.
  current_job_ = ticket;
  job_stage_ = stage.stage;
  job_record_ = stage;
  job_label_ = stage_label(stage);
  progress_ = 0.0f;
  job_started_ = parts_.clock();
  status_message_.reset();
}

// Leaves current_job_ as it is, because the next ticket reads its generation. Late events of the
// finished job are still dropped, since no job is running then.
void AppModel::clear_job() {
  job_stage_ = WorkerStage::Idle;
  job_record_ = plain_stage(WorkerStage::Idle);
  job_label_.clear();
  progress_.reset();
  job_started_.reset();
}

void AppModel::drain_worker_results() {
  // Comes before the worker check, so dialog answers are delivered even in a program without a
  // worker.
  drain_dialog_answers();
  if (!parts_.worker) return;
  while (auto event = parts_.worker->next_event()) {
    if (auto* tempo = std::get_if<TempoEstimatedEvent>(&*event)) {
      // The estimate arrives after its open job has ended, so the stale test below would throw it
      // away. pending_tempo_ holds that open's ticket instead, and a newer open overwrites it,
      // which makes the old song's estimate miss.
      if (pending_tempo_ && *pending_tempo_ == tempo->ticket) {
        pending_tempo_.reset();
        // A tempo the session already has wins. edited() is not called, so an estimate alone does
        // not make the session unsaved.
        if (!session_.bpm && tempo->found && valid_tempo(tempo->bpm)) session_.bpm = tempo->bpm;
      }
      continue;
    }
    if (!job_running() || event_ticket(*event) != current_job_) continue;  // stale
    handle_result(*event);
  }
}

void AppModel::handle_result(WorkerEvent& event) {
  if (auto* progress = std::get_if<ProgressEvent>(&event)) {
    if (progress->stage != job_record_) {
      job_stage_ = progress->stage.stage;
      job_record_ = progress->stage;
      job_label_ = stage_label(progress->stage);
    }
    // A report without a fraction keeps the last value: 0.4 followed by none still shows 0.4, even
    // across a change of stage.
    progress_ = progress->has_fraction ? std::optional<float>(progress->fraction) : progress_;
    if (!job_started_) job_started_ = parts_.clock();
    return;
  }
  const JobTicket ticket = current_job_;
  // Must come before the handlers: a waiting action performed after a save starts a new job, and
  // begin_worker_job would refuse it as busy if this one still counted as running.
  clear_job();
  std::visit(
      Overloaded{
          [](ProgressEvent&) {},
          [](TempoEstimatedEvent&) {},
          [&](AudioOpenedEvent& opened) {
            // The engine lets go of its processor first, then the insert is dropped; shutdown()
            // keeps the same order.
            stop_engine();
            hosted_->drop_master_insert();
            // Starting from an empty session keeps the old song's stems, chords, loop and mix from
            // leaking into the new one.
            PracticeSession fresh;
            fresh.currentAudioPath = opened.audio.path;
            fresh.audioMetadata = opened.audio.audioMetadata;
            fresh.waveform = opened.audio.waveform;
            fresh.overviewLevels = opened.audio.overviewLevels;
            session_ = std::move(fresh);
            pending_tempo_ = ticket;
            full_mix_ = file_source(opened.audio.path, opened.audio.decodedAudio);
            source_ = full_mix_;
            // The new audio belongs to no project, so the next Save asks for a destination instead
            // of overwriting the last project.
            project_path_.reset();
            // Runs before remember_recent_file, because it clears status_message_ and would wipe a
            // settings error reported there. It also ends opening_in_flight_, so commands are
            // accepted again.
            reset_bookkeeping();
            mix_preset_ = 0;
            remember_recent_file(opened.audio.path);
            status_line_ = text("status.audio");
          },
          [&](SeparatedEvent& separated) {
            // Read before stop_engine(), which sets playing to false; the toggle_play() at the end
            // relies on that false to start rather than pause.
            const bool was_playing = session_.playerState.playing;
            stop_engine();
            session_.stemPaths = separated.stemPaths;
            source_ = separated.source;
            install_source(session_, separated.source);
            // With bypass on, play_request() would go on choosing the full mix over the new stems.
            session_.bypass = false;
            session_.playerState.playing = false;
            edited();
            status_line_ = text("status.stems");
            if (was_playing) toggle_play();
          },
          [&](HarmonyAnalyzedEvent& analyzed) {
            session_.chordTimeline = analyzed.result.chordTimeline;
            session_.keySignature = analyzed.result.key;
            edited();
            const std::size_t events =
                analyzed.result.chordTimeline ? analyzed.result.chordTimeline->size() : 0;
            status_line_ = fmt::format("{} ({})", text("status.harmony"), events);
          },
          [&](ExportedEvent& exported) {
            status_line_ = fmt::format("{} \u2192 {}", text("status.exported"), exported.path);
            // A second copy of the line. Comparing it with status_line_ tells whether the export
            // notice is still the one shown, and exported_at_ starts its time limit.
            exported_line_ = status_line_;
            exported_at_ = parts_.clock();
          },
          [&](ProjectSavedEvent& saved) {
            // Uses the counter from the start of the save, not the current one, so edits made
            // while it ran stay unsaved.
            if (save_in_flight_) saved_counter_ = save_start_counter_;
            save_in_flight_ = false;
            remember_recent_file(saved.path.string());
            project_path_ = saved.path;
            status_line_ = text("status.saved");
            // Edited again while saving: the action stays and the prompt asks again.
            if (!has_unsaved_edits()) perform_pending_action();
          },
          [&](ProjectOpenedEvent& opened) {
            const std::string path = open_path_;
            stop_engine();
            hosted_->drop_master_insert();
            session_ = std::move(opened.session);
            source_ = opened.source;
            // Cleared first because a project may arrive without its song; bypass then has no full
            // mix to play and play_request() falls back to source_.
            full_mix_.reset();
            if (opened.song) full_mix_ = file_source(opened.song->path, opened.song->decodedAudio);
            // Placed ahead of the calls that may leave a notice in status_message_, since this
            // clears it.
            reset_bookkeeping();
            project_path_ = std::filesystem::path(path);
            // A project brings its own mixer values, which need not match any preset.
            mix_preset_ = kMixPresetHandEdited;
            hosted_->restore_master_insert(session_);
            remember_recent_file(path);
            for (const ProjectNotice& notice : opened.notices)
              if (notice.id == kStemsFallbackNoticeId)
                status_message_ = text("project.fallback") + std::string(kJoin) + notice.message;
            status_line_ = text("status.project");
          },
          [&](FailedEvent& failed) {
            // Looked up again on failure, as a missing model may be what stopped the job.
            separation_model_missing_ =
                parts_.separation_model_present && !parts_.separation_model_present();
            opening_in_flight_ = false;
            save_in_flight_ = false;
            // A failed save must not lead on to the open or quit that waited for it, so the action
            // is dropped and the session stays.
            pending_.reset();
            status_message_ = failed.message;
            status_line_.clear();
            refresh_status_line();
          },
      },
      event);
}

// Gives a newly opened session a clean slate: with both counters at 0 they agree, which reads as
// no unsaved edits.
void AppModel::reset_bookkeeping() {
  edit_counter_ = 0;
  saved_counter_ = 0;
  save_in_flight_ = false;
  pending_.reset();
  opening_in_flight_ = false;
  status_message_.reset();
}

void AppModel::separate(bool choose_folder) {
  if (!session_.currentAudioPath) return;
  const auto start = [this](const std::filesystem::path& folder) {
    // Repeated for the folder dialog, whose answer may come after the session has changed. The
    // path is read here, at the start of the job, and not when the dialog was opened.
    if (!session_.currentAudioPath) return;
    const JobTicket ticket{current_job_.generation, ++next_generation_};
    begin_worker_job(ticket, plain_stage(WorkerStage::Prepare),
                     SeparateJob{ticket, *session_.currentAudioPath, folder});
  };
  if (!choose_folder) {
    start(default_stems_base_dir(*session_.currentAudioPath));
    return;
  }
  using Path = std::filesystem::path;
  ask<Path>(
      [title = text("menu.separate_folder")](AppDialogs& d) { return d.choose_folder(title); },
      [start](std::optional<Path> chosen) {
        if (chosen) start(*chosen);
      });
}

void AppModel::analyze_harmony() {
  if (!session_.currentAudioPath) return;
  std::shared_ptr<const pcm::AudioBuffer> decoded;
  // The decoded buffer is passed along when the current source is the full mix itself. After
  // separation the keys differ, so the job gets a null buffer and the path alone.
  if (source_ && full_mix_ && source_->key == full_mix_->key && !full_mix_->entries.empty())
    decoded = full_mix_->entries.front().audio;
  const JobTicket ticket{current_job_.generation, ++next_generation_};
  begin_worker_job(ticket, plain_stage(WorkerStage::Harmony),
                   AnalyzeHarmonyJob{ticket, *session_.currentAudioPath, decoded});
}

void AppModel::export_mix(const ExportRequest& request) {
  // Asked before the dialog so that the user does not pick a file in vain, and again on the answer
  // because a job may have begun meanwhile.
  if (job_running()) {
    status_message_ = text("worker.busy");
    return;
  }
  if (!has_audio() || !parts_.dialogs) return;
  // The session as it is now: later edits do not change the export.
  ask<ExportJob>(
      [title = text("export.title"), session = session_, request](AppDialogs& dialogs) {
        const SaveFileDialog save = [&dialogs](std::string_view t,
                                               std::span<const editor::FileFilter> filters,
                                               std::string_view suggested) {
          return dialogs.save_file(t, filters, suggested);
        };
        // Gets an empty ticket because this may run on the picker thread; the real one is made on
        // the ui thread from the counters.
        return prepare_export_job(save, title, session, request, JobTicket{});
      },
      [this](std::optional<ExportJob> job) {
        if (!job) return;  // cancelled: nothing starts
        if (job_running()) {
          status_message_ = text("worker.busy");
          return;
        }
        const JobTicket ticket{current_job_.generation, ++next_generation_};
        job->ticket = ticket;
        begin_worker_job(ticket, plain_stage(WorkerStage::Export), std::move(*job));
      });
}

// ----- session edits -----

void AppModel::push_mix() {
  if (!parts_.playback) return;
  // Besides sending the mix, takes over the position the engine answers with. No answer leaves the
  // session's last position in place.
  if (auto position = parts_.playback->sync_mix(session_)) {
    session_.playerState.positionMs = position->ms;
    session_.playerState.playing = position->playing;
  }
}

void AppModel::set_stem_volume(StemKind stem, float volume) {
  // NaN would pass std::clamp unchanged; it reads as silence.
  session_.stem_state_mut(stem).volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 2.0f);
  // A change by hand means the mix no longer stands for a preset; the mute and solo toggles mark
  // it the same way.
  mix_preset_ = kMixPresetHandEdited;
  edited();
  push_mix();
}

void AppModel::toggle_stem_mute(StemKind stem) {
  StemState& state = session_.stem_state_mut(stem);
  state.muted = !state.muted;
  mix_preset_ = kMixPresetHandEdited;
  edited();
  push_mix();
}

void AppModel::toggle_stem_solo(StemKind stem) {
  StemState& state = session_.stem_state_mut(stem);
  state.soloed = !state.soloed;
  mix_preset_ = kMixPresetHandEdited;
  edited();
  push_mix();
}

void AppModel::apply_mix_preset(std::uint8_t preset) {
  session_.apply_mix_focus(static_cast<MixFocus>(preset));
  mix_preset_ = preset;
  edited();
  push_mix();
}

void AppModel::set_speed(double factor) {
  // NaN is replaced first because std::clamp would return it unchanged, both its comparisons being
  // false. It becomes normal speed.
  session_.speedFactor =
      std::isnan(factor) ? 1.0 : std::clamp(factor, kMinSpeedFactor, kMaxSpeedFactor);
  edited();
  push_mix();
}

void AppModel::set_pitch(float semitones) {
  session_.pitchShift =
      std::isnan(semitones) ? 0.0f : std::clamp(semitones, -kMaxPitchShift, kMaxPitchShift);
  edited();
  push_mix();
}

void AppModel::set_master_volume(float volume) {
  // NaN becomes 1.0 here, whereas a stem's volume becomes 0.0. Otherwise the range is the same:
  // 3.0 is cut to 2.0.
  session_.masterVolume = std::isnan(volume) ? 1.0f : std::clamp(volume, 0.0f, 2.0f);
  edited();
  push_mix();
}

void AppModel::set_loop(std::optional<LoopRegion> region) {
  // Setting the same region again returns early, so it neither marks the session as edited nor
  // disturbs the engine.
  if (region == session_.loopRegion) return;
  session_.loopRegion = region;
  edited();
  push_mix();
}

// Releases the engine and the companions but keeps the position and the master insert; handlers
// that switch songs drop the insert themselves. It uses hosted_, so it must not run before the
// constructor has made it.
void AppModel::stop_engine() {
  if (parts_.playback) parts_.playback->shutdown();
  // The companion windows close with their instances.
  hosted_->reset_companions();
  // Zero makes the next load_source see a changed rate and put the master insert back. Until then
  // sample_rate() answers with the file's rate.
  output_rate_ = 0;
  session_.playerState.playing = false;
}

// Bypass picks the unseparated song if there is one; without it source_ plays even under bypass.
// The result is empty when nothing has been opened.
std::optional<PlaybackSource> AppModel::play_request() const {
  if (session_.bypass && full_mix_) return full_mix_;
  return source_;
}

// The caller must have checked that parts_.playback exists. On an error output_rate_ keeps its old
// value and the insert is not touched.
std::expected<SourceRate, std::string> AppModel::load_source(const PlaybackSource& request,
                                                             bool reinsert) {
  // Has to be asked before ensure_source, which loads the source and would make the answer yes.
  // The rate is likewise compared before output_rate_ is overwritten: after a stop, 0 against
  // 48000 counts as a change.
  const bool loaded_before = parts_.playback->has_source(request);
  auto rate = parts_.playback->ensure_source(request, session_);
  if (!rate) return std::unexpected(rate.error());
  const SourceRate source{*rate, !loaded_before};
  const bool rate_changed = *rate != output_rate_;
  output_rate_ = *rate;
  // A fresh load rebuilt the renderer without its master insert; a new rate needs an
  // insert running at it.
  if (reinsert && (source.loaded_now || rate_changed))
    hosted_->reinsert_master(session_, *rate, ui_scale_);
  return source;
}

void AppModel::toggle_play() {
  if (!parts_.playback) return;
  if (session_.playerState.playing) {
    if (auto position = parts_.playback->pause(session_)) {
      session_.playerState.positionMs = position->ms;
      session_.playerState.playing = position->playing;
    }
    return;
  }
  const std::optional<PlaybackSource> request = play_request();
  if (!request) {
    status_message_ = text("worker.requires_audio");
    return;
  }
  // Loading comes before play so that the master insert is back in the renderer when sound starts.
  if (auto loaded = load_source(*request, true); !loaded) {
    status_message_ = loaded.error();
    return;
  }
  auto played = parts_.playback->play(*request, session_);
  if (!played) {
    status_message_ = played.error();
    return;
  }
  session_.playerState.positionMs = played->ms;
  session_.playerState.playing = played->playing;
  // The master effect's load notice stays while its saved state waits for an insert.
  if (!session_.masterInsert || hosted_->master()) status_message_.reset();
}

// Differs from stop_engine in that the companions stay open and the position goes back to 0.
void AppModel::stop() {
  if (!parts_.playback) return;
  // Nothing else needs the device: release it.
  parts_.playback->shutdown();
  output_rate_ = 0;
  session_.playerState.playing = false;
  session_.playerState.positionMs = 0;
}

void AppModel::seek(std::uint64_t ms) {
  // Keeps the target inside the song: for a length of 200000 ms, a seek to 250000 lands on 200000.
  // What the engine then reports replaces this value.
  const std::uint64_t limited = std::min(ms, session_.duration_ms());
  if (!parts_.playback) {
    session_.playerState.positionMs = limited;
    return;
  }
  const PlaybackPosition position = parts_.playback->seek(limited, limited);
  session_.playerState.positionMs = position.ms;
  session_.playerState.playing = position.playing;
}

void AppModel::poll_playback() {
  if (parts_.playback) {
    // Runs ahead of the companion update, so that the companions receive the position just read.
    // An engine without a position leaves the last one standing.
    if (auto position = parts_.playback->position()) {
      session_.playerState.positionMs = position->ms;
      session_.playerState.playing = position->playing;
    }
  }
  if (parts_.companions) {
    parts_.companions->tick();
    // Companions are given 120 as the tempo while the song's own is unknown; the session itself
    // keeps an empty bpm.
    parts_.companions->update_transport(
        session_.playerState.playing, static_cast<double>(session_.playerState.positionMs),
        session_.bpm ? *session_.bpm : 120.0, session_.speedFactor, sample_rate());
  }
  hosted_->poll_master_state(session_);
}

bool AppModel::show_hosted_windows(ui::Context& ctx) {
  return hosted_->show_windows(ctx, session_);
}

void AppModel::report_stream_error(std::string_view error) {
  // Reports that come in once the engine is unloaded are ignored, so errors trailing after the
  // shutdown below do not replace the message.
  if (!parts_.playback || parts_.playback->is_unloaded()) return;
  parts_.playback->shutdown();
  output_rate_ = 0;
  session_.playerState.playing = false;
  status_message_ = load_failure_text(playback::PlaybackError::stream(std::string(error)));
}

void AppModel::shutdown() {
  if (shut_down_) return;
  // Set before the steps below, so a repeated call, such as the destructor's, does nothing.
  shut_down_ = true;
  // A dialog still shown ends with the window; its answer is never carried out.
  if (parts_.dialogs) parts_.dialogs->cancel_pending();
  if (parts_.playback) parts_.playback->shutdown();
  // After the renderer let go of its processor.
  hosted_->drop_master_insert();
  if (parts_.companions) parts_.companions->shutdown();
  if (parts_.worker) parts_.worker->shutdown();
}

// ----- settings -----

void AppModel::save_setting(const std::function<void(AppSettings&)>& change) {
  if (!parts_.settings.save) return;
  // The stored settings are read again for each change and one field is altered, so values this
  // model does not hold are written back as they were. If nothing can be read, defaults with the
  // current language are the base.
  AppSettings settings = AppSettings::with_locale(language_);
  if (parts_.settings.load) {
    const SettingsLoad loaded = parts_.settings.load();
    if (loaded && *loaded) settings = **loaded;
  }
  change(settings);
  if (!parts_.settings.save(settings)) status_message_ = text("settings.save_error");
}

void AppModel::set_language(Language language) {
  language_ = language;
  save_setting([&](AppSettings& s) { s.locale = language; });
  // job_record_ is kept beside the label for this: the label can be built again in the new
  // language while the job runs.
  if (job_running()) job_label_ = stage_label(job_record_);
  // Emptied so that refresh_status_line, which leaves a non-empty line alone, fills it in the new
  // language.
  status_line_.clear();
}

void AppModel::set_chord_display(ChordDisplay mode) {
  chord_display_ = mode;
  save_setting([&](AppSettings& s) { s.chordDisplay = mode; });
}

void AppModel::toggle_follow_playhead() {
  follow_playhead_ = !follow_playhead_;
  save_setting([&](AppSettings& s) { s.followPlayhead = follow_playhead_; });
}

void AppModel::set_appearance(Appearance appearance) {
  // The limits guard the name tables indexed below: a mode of 7 becomes 2 and is stored as "dark".
  appearance.mode = std::min<std::uint8_t>(appearance.mode, 2);
  appearance.accent = std::min<std::uint8_t>(appearance.accent, 3);
  appearance_ = appearance;
  save_setting([&](AppSettings& s) {
    s.appearance.appearance = std::string(kModeNames[appearance.mode]);
    s.appearance.accent = std::string(kAccentNames[appearance.accent]);
  });
  theme_changed_ = true;
}

void AppModel::remember_recent_file(const std::string& path) {
  // Removing the path before inserting it keeps entries unique with the newest first: remembering
  // C in A, B, C gives C, A, B.
  std::erase(recent_files_, path);
  recent_files_.insert(recent_files_.begin(), path);
  if (recent_files_.size() > kMaxRecentFiles) recent_files_.resize(kMaxRecentFiles);
  save_setting([&](AppSettings& s) { s.recentFiles = recent_files_; });
}

void AppModel::save_desktop_layout(const LayoutSettings& layout) {
  // An unchanged layout is not written, so this can be called often without saving the settings
  // each time.
  if (desktop_layout_ == layout) return;
  desktop_layout_ = layout;
  save_setting([&](AppSettings& s) { s.desktopLayout = layout; });
}

// ----- frame -----

void AppModel::refresh_status_line() {
  // Ends the export notice when another line has replaced it or its time is up. In the first case
  // the new line stays; in the second the line is emptied and the resting text below takes its
  // place.
  if (exported_line_ && (status_line_ != *exported_line_ || seconds_until_status_change() <= 0.0)) {
    if (status_line_ == *exported_line_) status_line_.clear();
    exported_line_.reset();
  }
  // A line set by a finished job stays until something clears it; the resting texts fill an empty
  // line.
  if (!status_line_.empty()) return;
  if (!session_.bypass && session_.stemPaths.any_present()) {
    status_line_ = text("status.stems");
  } else if (!has_audio()) {
    status_line_ = text("status.empty");
  } else {
    status_line_ = text("oled.ready");
  }
}

StatusBarModel AppModel::status_bar_model() {
  StatusBarModel model;
  model.sample_rate = sample_rate();
  // The job fields stay at their defaults when nothing runs, so a view can tell an idle bar from a
  // busy one.
  if (job_running()) {
    model.job_label = job_label_;
    model.progress = progress_;
    if (job_started_) {
      const auto elapsed = parts_.clock() - *job_started_;
      model.elapsed_seconds = std::chrono::duration<double>(elapsed).count();
    }
  }
  model.status_line = status_line_;
  model.status_message = status_message_;
  model.unsaved = has_unsaved_edits();
  model.language = language_;
  model.appearance = appearance_;
  model.chord_display = chord_display_;
  model.mix_preset = mix_preset_;
  if (parts_.playback) {
    const PlaybackEngine::Levels levels = parts_.playback->levels();
    model.stem_levels = levels.stems;
    model.master_levels = levels.master;
  }
  return model;
}

double AppModel::seconds_until_status_change() const {
  // Infinity means no change is due, which lets a caller take the minimum with its other wake-up
  // times. With a notice shown the result falls to 0.0 and stays there, which is what
  // refresh_status_line tests for.
  if (!exported_line_) return std::numeric_limits<double>::infinity();
  const std::chrono::duration<double> shown = parts_.clock() - exported_at_;
  return std::max(0.0, kExportedStatusSeconds - shown.count());
}

namespace {

// The stem a command names; numbers past the six stems come from nowhere the views
// draw, and such commands are dropped.
std::optional<StemKind> stem_of(std::uint8_t stem) {
  // The cast relies on StemKind values running from 0 without gaps: with six stems, 5 is the last
  // one accepted and 6 gives nothing.
  if (stem >= kAllStemKinds.size()) return std::nullopt;
  return static_cast<StemKind>(stem);
}

}  // namespace

void AppModel::apply_commands(const editor::CommandList& commands) {
  // The next action ends the export's line (what the action reports replaces it).
  if (!commands.empty() && exported_line_ && status_line_ == *exported_line_) {
    status_line_.clear();
    exported_line_.reset();
  }
  // Lives for one list, so the same path may be asked for again in the next one.
  RepeatedOpens opens;
  for (const editor::AppCommand& command : commands) {
    // Tested ahead of each command, so one that starts an open or raises a prompt ends the list.
    // In an OpenAudioPath followed by TogglePlay, the second is dropped, not queued, once the open
    // has begun.
    if (opening_in_flight_ || pending_ || quit_confirmed_) break;
    // Each group acts on its own commands and passes over the others. Gestures and
    // dialog visibility are the views' own state: no group acts on them.
    apply_file_command(command, opens);
    apply_transport_command(command);
    apply_mix_command(command);
    apply_setting_command(command);
    apply_hosting_command(command);
  }
  // Runs for an empty list too, so the export notice can run out without any command.
  refresh_status_line();
}

void AppModel::apply_file_command(const editor::AppCommand& command, RepeatedOpens& opens) {
  using namespace editor::command;
  // The last handler accepts whatever is not named above. A new command type therefore compiles
  // without being handled until one of the groups gets a line for it.
  std::visit(Overloaded{
                 [&](const OpenAudio&) { open_with_dialog(); },
                 [&](const OpenAudioPath& c) {
                   // Matters when the first request was turned away, for example as busy: an
                   // accepted one already ends the loop in apply_commands.
                   if (opens.audio == c.path) return;
                   opens.audio = c.path;
                   request_discarding_action({DiscardingKind::OpenAudio, c.path});
                 },
                 [&](const OpenProject&) { open_project_with_dialog(); },
                 [&](const OpenProjectPath& c) {
                   if (opens.project == c.path) return;
                   opens.project = c.path;
                   request_discarding_action({DiscardingKind::OpenProject, c.path});
                 },
                 [&](const SaveProject&) { save_project(false); },
                 [&](const SaveProjectAs&) { save_project(true); },
                 [&](const Separate&) { separate(false); },
                 [&](const SeparateToFolder&) { separate(true); },
                 [&](const AnalyzeHarmony&) { analyze_harmony(); },
                 [&](const RequestExport& c) { export_mix(c.request); },
                 [&](const Quit&) {
                   request_discarding_action({DiscardingKind::Quit, {}});
                 },
                 [](const auto&) {},
             },
             command);
}

void AppModel::apply_transport_command(const editor::AppCommand& command) {
  using namespace editor::command;
  // The loop commands pass the region the session returns on to set_loop, which does the
  // comparing, storing and marking in one place.
  std::visit(Overloaded{
                 [&](const TogglePlay&) { toggle_play(); },
                 [&](const Stop&) { stop(); },
                 [&](const JumpTo& c) { seek(c.positionMs); },
                 [&](const ToggleLoop&) { set_loop(session_.toggle_loop()); },
                 [&](const SetLoop& c) { set_loop(c.region); },
                 [&](const SetLoopA&) { set_loop(session_.set_loop_start_at_playhead()); },
                 [&](const SetLoopB&) { set_loop(session_.set_loop_end_at_playhead()); },
                 // The markers go with the region, as in the plug-in.
                 [&](const ClearLoop&) { set_loop(std::nullopt); },
                 [&](const SetSpeed& c) { set_speed(c.factor); },
                 [&](const SetPitch& c) { set_pitch(c.semitones); },
                 [](const auto&) {},
             },
             command);
}

void AppModel::apply_mix_command(const editor::AppCommand& command) {
  using namespace editor::command;
  std::visit(Overloaded{
                 [&](const SetMaster& c) { set_master_volume(c.volume); },
                 [&](const SetStemVolume& c) {
                   if (const auto stem = stem_of(c.stem)) set_stem_volume(*stem, c.volume);
                 },
                 [&](const ToggleMute& c) {
                   if (const auto stem = stem_of(c.stem)) toggle_stem_mute(*stem);
                 },
                 [&](const ToggleSolo& c) {
                   if (const auto stem = stem_of(c.stem)) toggle_stem_solo(*stem);
                 },
                 [&](const ResetMixer& c) { apply_mix_preset(c.preset); },
                 [&](const ToggleDawSync&) {
                   // This and SetThru change the session and mark it edited without a push_mix(),
                   // unlike the volume and bypass commands.
                   session_.hostSync = !session_.hostSync;
                   edited();
                 },
                 [&](const SetThru& c) {
                   // The limit is 1.0 here, not the 2.0 of the volumes, and NaN becomes 0.0.
                   session_.inputThru =
                       std::isnan(c.level) ? 0.0f : std::clamp(c.level, 0.0f, 1.0f);
                   edited();
                 },
                 [&](const ToggleBypass&) {
                   session_.bypass = !session_.bypass;
                   edited();
                   push_mix();
                 },
                 [](const auto&) {},
             },
             command);
}

void AppModel::apply_setting_command(const editor::AppCommand& command) {
  using namespace editor::command;
  std::visit(Overloaded{
                 [&](const SetAppearance& c) {
                   set_appearance({editor::appearance_byte(c.word), editor::accent_byte(c.word)});
                 },
                 [&](const SetLanguage& c) { set_language(c.language); },
                 [&](const SetChordDisplay& c) { set_chord_display(c.mode); },
                 [&](const ToggleFollow&) { toggle_follow_playhead(); },
                 [&](const DismissNotice&) { dismiss_status_message(); },
                 [](const auto&) {},
             },
             command);
}

void AppModel::apply_hosting_command(const editor::AppCommand& command) {
  using namespace editor::command;
  std::visit(Overloaded{
                 [&](const ToggleMasterInsert&) {
                   // The window decides, not whether an insert is loaded: with the window closed
                   // this opens it, and unloading has a command of its own.
                   if (hosted_->master_window_open())
                     hosted_->close_master_window(session_);
                   else
                     hosted_->open_master_insert(session_, ui_scale_);
                 },
                 [&](const BypassMasterInsert&) { hosted_->toggle_master_bypass(session_); },
                 [&](const UnloadMasterInsert&) { hosted_->remove_master_insert(session_); },
                 [&](const OpenCompanion& c) {
                   if (const auto stem = stem_of(c.stem))
                     hosted_->open_companion(*stem, session_, ui_scale_);
                 },
                 [&](const ResyncCompanion& c) {
                   if (const auto stem = stem_of(c.stem))
                     hosted_->resend_companion(*stem, session_);
                 },
                 [&](const BypassCompanion& c) {
                   if (const auto stem = stem_of(c.stem)) hosted_->bypass_companion(*stem);
                 },
                 [&](const UnloadCompanion& c) {
                   if (const auto stem = stem_of(c.stem)) hosted_->unload_companion(*stem);
                 },
                 [](const auto&) {},
             },
             command);
}

}  // namespace tamblin::app
