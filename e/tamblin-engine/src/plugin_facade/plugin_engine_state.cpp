/*
 * Keeps a playable engine in step with a practice session while loading and building happen on
 * other threads. Editor commands either edit the session directly or become worker jobs, whose
 * events are later drained back into it. A new source, a restored state or a new sample rate makes
 * a helper thread build an engine from copies and leave it in a single shared slot, which the
 * audio thread checks at the start of each block. A generation, a request sequence and a rate
 * travel with each built engine, and one that no longer matches the shared values is refused.
 * Session edits are pushed into the current engine by a sync call, and the revision counter tells
 * watchers that something changed.
 */
#include "tamblin/plugin_engine_state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <system_error>
#include <type_traits>
#include <utility>

#include "base/panic_message.h"
#include "base/thread_name.h"
#include "tamblin/chord_timeline_cleanup.h"
#include "tamblin/config_files.h"
#include "tamblin/harmony_job.h"
#include "tamblin/host_parameters.h"

namespace tamblin {

namespace {

// Floor for every rate stored as the host or wanted rate: a host that reports 0 is treated as
// running at 8000.
constexpr std::uint32_t kMinimumRate = 8000;
// Bounds the rebuild loop in run_restore. When all four attempts fail, the loaded sources are
// still delivered and poll_restore_result starts a separate prepare.
constexpr int kRestoreAttempts = 4;

std::uint32_t usable_rate(std::uint32_t rate) noexcept {
  return std::max(rate, kMinimumRate);
}

// Output peaks of a block in which both channels were exact zeros.
bool silent_peaks(const std::array<float, 2>& peaks) noexcept {
  return peaks[0] == 0.0f && peaks[1] == 0.0f;
}

// In Host Sync mode the session's own play flag is ignored and only the host transport decides.
bool wants_to_play(const PracticeSession& session, bool host_playing) noexcept {
  return session.hostSync ? host_playing : session.playerState.playing;
}

// Identity of one request. Two requests at the same rate still differ in sequence, so an engine
// built for the earlier one can be told apart.
struct PrepareRequest {
  std::uint64_t sequence = 0;
  std::uint32_t rate = 0;
};

// The sequence number and rate as one pair: the user-interface thread writes
// the rate first, then advances the sequence, so two equal readings belong together.
PrepareRequest read_request(const EngineHandles& handles) noexcept {
  // With sequence 5, a rate that moves from 44100 to 48000 between the two readings forces another
  // turn. A reading wholly between the writer's two stores can still pair 48000 with 5; once the
  // sequence reaches 6, still_wanted refuses that engine.
  for (;;) {
    const auto s1 = handles.request_sequence.load(std::memory_order_acquire);
    const auto r1 = handles.wanted_rate.load(std::memory_order_acquire);
    const auto s2 = handles.request_sequence.load(std::memory_order_acquire);
    const auto r2 = handles.wanted_rate.load(std::memory_order_acquire);
    if (s1 == s2 && r1 == r2) return {s1, r1};
  }
}

// These are three separate loads, not a snapshot. The answer is firm only under prepared_mutex,
// because the threads that change the values empty the slot under that mutex afterwards.
bool still_wanted(const EngineHandles& handles, std::uint64_t generation, std::uint64_t sequence,
                  std::uint32_t rate) noexcept {
  return handles.wanted_generation.load(std::memory_order_acquire) == generation &&
         handles.request_sequence.load(std::memory_order_acquire) == sequence &&
         handles.wanted_rate.load(std::memory_order_acquire) == rate;
}

// Stores the engine in the prepared slot when it is still wanted; an unwanted
// engine (or one it replaces) is freed after the slot is unlocked.
bool publish_engine(EngineHandles& handles, PreparedEngine prepared) {
  // Declared outside the locked scope so that its destructor runs after the guard's. The audio
  // thread only tries this mutex, so a long free under it would make a block miss its engine.
  std::optional<PreparedEngine> unwanted;
  bool stored = false;
  {
    std::lock_guard lock(handles.prepared_mutex);
    if (still_wanted(handles, prepared.generation, prepared.sequence, prepared.rate)) {
      unwanted = std::exchange(handles.prepared, std::move(prepared));
      stored = true;
    } else {
      unwanted = std::move(prepared);
    }
  }
  return stored;
}

// What a restore or prepare thread is given: a copy of everything it reads.
struct HelperTask {
  PracticeSession session;
  std::uint64_t generation = 0;
  // The edit counter when the session was copied. It travels with the engine so that
  // swap_prepared_engine can see whether the session was edited since.
  std::uint64_t edit = 0;
  bool host_playing = false;
  std::shared_ptr<EngineHandles> handles;
  StateRevision revision;
  SourcePreparer prepare;
};

// Prepares `sources` at the request's rate and offers the engine; true when
// it went into the slot.
bool build_and_publish(const HelperTask& task, const PlaybackSource& sources,
                       PrepareRequest request) {
  auto tracks = task.prepare(sources, request.rate);
  // A preparer that yields no tracks gives the same false as an engine nobody wants any more, and
  // run_restore reacts to both by trying again.
  if (!tracks) return false;
  // The play state is the one known when the task was made; the swap corrects it if the host or
  // the session has changed since.
  auto engine = PluginPlayback::build(task.session, std::move(*tracks),
                                      wants_to_play(task.session, task.host_playing));
  return publish_engine(*task.handles, PreparedEngine{std::move(engine), task.generation,
                                                      request.sequence, task.edit, request.rate});
}

// Loads the sources once, then builds an engine from them. The two results travel apart: the
// engine through the prepared slot, the sources or an error text through the restore slot.
void run_restore(const HelperTask& task, const SessionSourceLoader& load) {
  std::expected<RestoredAudio, std::string> outcome = std::unexpected(std::string());
  try {
    auto loaded = load(task.session);
    if (!loaded) {
      outcome = std::unexpected(std::move(loaded.error()));
    } else {
      // An empty publishedRate means that no engine was offered. It compares unequal to any host
      // rate, which is how poll_restore_result knows that it must start a prepare.
      RestoredAudio audio{std::move(*loaded), std::nullopt};
      // A rate change while the engine is built voids it; try again at the new one.
      for (int attempt = 0; attempt < kRestoreAttempts; ++attempt) {
        // A newer state has taken over, so further building is wasted; the check under
        // restore_mutex below then drops the result as well.
        if (task.handles->wanted_generation.load(std::memory_order_acquire) != task.generation)
          break;
        const PrepareRequest request = read_request(*task.handles);
        if (build_and_publish(task, audio.sources.source, request)) {
          audio.publishedRate = request.rate;
          break;
        }
      }
      outcome = std::move(audio);
    }
  } catch (...) {
    outcome = std::unexpected(base::panic_message(std::current_exception()));
  }
  {
    // One slot serves every restore: a restore overtaken by a newer state must
    // not overwrite the newer one's result.
    std::lock_guard lock(task.handles->restore_mutex);
    // Leaves without touching the revision, as nothing visible changed. The generation can still
    // move just after this check, so poll_restore_result compares it once more.
    if (task.handles->wanted_generation.load(std::memory_order_acquire) != task.generation) return;
    task.handles->restore = RestoreResult{task.generation, std::move(outcome)};
  }
  // Advanced only after the slot is filled, so whoever reacts to the new revision can find the
  // result there.
  task.revision->fetch_add(1, std::memory_order_acq_rel);
}

void run_prepare(const HelperTask& task, const PlaybackSource& sources, PrepareRequest request) {
  // Spares the work when a later request came before this thread got going. publish_engine checks
  // again, because the build itself takes time.
  if (!still_wanted(*task.handles, task.generation, request.sequence, request.rate)) return;
  try {
    if (build_and_publish(task, sources, request))
      task.revision->fetch_add(1, std::memory_order_acq_rel);
  } catch (...) {
    // No engine: the next prepare request tries again.
  }
}

}  // namespace

// Only the fixed notices have a key. None and Message give an empty view; a Message carries its
// text in the notice itself.
std::string_view engine_notice_key(const EngineNotice& notice) noexcept {
  switch (notice.kind) {
    case EngineNotice::Kind::StemsFallback:
      return "project.fallback";
    case EngineNotice::Kind::Busy:
      return "worker.busy";
    case EngineNotice::Kind::WorkerOffline:
      return "worker.offline";
    default:
      return {};
  }
}

std::string_view engine_phase_key(EnginePhase phase) noexcept {
  // There is no default case, so a compiler that warns about unhandled enumerators can point here
  // when a phase is added.
  switch (phase) {
    case EnginePhase::Ready:
      return "oled.ready";
    case EnginePhase::Restoring:
      return "status.restore";
    case EnginePhase::RestoreFailed:
      return "status.unavailable";
    case EnginePhase::AudioLoaded:
      return "status.audio";
    case EnginePhase::StemsReady:
      return "status.stems";
    case EnginePhase::HarmonyAnalysed:
      return "status.harmony";
    case EnginePhase::ProjectOpened:
      return "status.project";
    case EnginePhase::ProjectSaved:
      return "status.saved";
  }
  return {};
}

WorkerServices plugin_worker_services() {
  WorkerServices services;
  services.analyze_harmony = harmony_job_handler();
  return services;
}

PluginEngineState::PluginEngineState(std::uint32_t sample_rate, PluginEngineServices services)
    : engine_(std::make_unique<PluginPlayback>(sample_rate)),
      host_rate_(usable_rate(sample_rate)),
      load_sources_(std::move(services.load_sources)),
      prepare_(std::move(services.prepare)) {
  // Room is reserved now because swap_prepared_engine appends on the audio thread, where growing
  // the vector would allocate.
  retired_.reserve(kRetiredEngineCapacity);
  // Rate and generation are published before any helper can be started, since helpers compare
  // their work with these values.
  handles_->wanted_rate.store(host_rate_, std::memory_order_release);
  handles_->wanted_generation.store(load_generation_, std::memory_order_release);
  if (services.start_worker) {
    // The callback holds its own handle to the revision rather than `this`, so the worker can call
    // it without touching the engine state.
    auto worker = JobWorker::start(
        [revision = revision_] { revision->fetch_add(1, std::memory_order_acq_rel); },
        std::move(services.worker));
    // A worker that fails to start is not fatal: worker_ stays empty and submit_job reports it as
    // offline.
    if (worker) worker_.emplace(std::move(*worker));
  }
}

PluginEngineState::~PluginEngineState() {
  worker_.reset();
  // Generation 0 is never current: whatever a helper still builds is dropped.
  handles_->wanted_generation.store(0, std::memory_order_release);
  // Destroying a joinable std::thread would end the program. The wait can last as long as a load
  // or build already under way, because the generation is checked only between those steps.
  for (Helper& helper : helpers_)
    if (helper.thread.joinable()) helper.thread.join();
}

// Runs `body` on a named thread and keeps the thread with a flag that says when it has finished.
// Returns false when the system refuses a new thread. `body` must not let an exception escape,
// since nothing on the new thread catches it and the program would end.
template <class Body>
bool PluginEngineState::start_helper(std::string_view name, Body body) {
  reap_helpers();
  // If push_back had to grow the list and threw, the running thread would be destroyed while still
  // joinable, which terminates the program.
  helpers_.reserve(helpers_.size() + 1);  // no failure between start and bookkeeping
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread thread([name = std::string(name), done, body = std::move(body)]() mutable {
      base::set_current_thread_name(name);
      body();
      // Set as the very last step and paired with the acquire load in reap_helpers, so a join
      // after seeing it waits only for the thread to exit.
      done->store(true, std::memory_order_release);
    });
    helpers_.push_back(Helper{std::move(thread), std::move(done)});
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void PluginEngineState::reap_helpers() {
  // Only helpers that have set their flag are joined, so this can be called often without waiting
  // for a running load.
  std::erase_if(helpers_, [](Helper& helper) {
    if (!helper.done->load(std::memory_order_acquire)) return false;
    helper.thread.join();
    return true;
  });
}

bool PluginEngineState::has_prepared_engine() const {
  std::lock_guard lock(handles_->prepared_mutex);
  return handles_->prepared.has_value();
}

void PluginEngineState::advance_load_generation() {
  // From here on, restores, prepares and worker events of the older generation are ignored. The
  // new number must be stored before the slot is emptied: an engine published just before is then
  // removed, and one that comes later fails still_wanted.
  ++load_generation_;
  handles_->wanted_generation.store(load_generation_, std::memory_order_release);
  empty_prepared_slot();
}

void PluginEngineState::empty_prepared_slot() {
  std::optional<PreparedEngine> dropped;  // freed after the slot is unlocked
  std::lock_guard lock(handles_->prepared_mutex);
  dropped = std::exchange(handles_->prepared, std::nullopt);
}

bool PluginEngineState::wanted_playing() const noexcept {
  return wants_to_play(session_, last_host_playing_);
}

void PluginEngineState::replace_session(PracticeSession session) {
  session_ = std::move(session);
  // A late tempo estimate for the old song must not reach the new session. Callers that expect an
  // estimate therefore set pending_tempo_ after this call, not before.
  pending_tempo_.reset();
  // The old song stops here rather than playing on (and writing its position
  // into the new session) until the new engine is swapped in.
  engine_->drop_source();
}

// ----- jobs -----

void PluginEngineState::submit_job(JobTicket ticket, EngineStatus status, WorkerJob job) {
  // Only a job of the same generation blocks a new one. Saving during a stem separation is refused
  // as busy, while opening a file has already advanced the generation and goes straight on to the
  // worker.
  if (!idle() && running_job_.generation == ticket.generation) {
    notice_ = {EngineNotice::Kind::Busy, {}};
    bump();
    return;
  }
  if (!worker_) {
    notice_ = {EngineNotice::Kind::WorkerOffline, {}};
    return;
  }
  // The running job and its status are replaced only once the worker has accepted the new one; a
  // refusal changes nothing but the notice.
  if (auto sent = worker_->submit(std::move(job)); sent) {
    running_job_ = ticket;
    status_ = status;
    progress_ = {};
    notice_ = {};
  } else {
    notice_ = {EngineNotice::Kind::Message, std::move(sent.error())};
  }
  bump();
}

// Open, save, separate and analyse become jobs, whose results arrive later through
// drain_worker_events. The other commands take effect at once, and those that touch the session
// raise edit_counter_, so that an engine built from an older copy is synced when it is swapped in.
void PluginEngineState::handle_editor_command(const EditorCommand& command) {
  std::visit(
      [this](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, OpenAudioCommand>) {
          // The generation moves first so that the ticket carries the new number. The session
          // itself stays as it is until the opened event arrives, so a failed open leaves the old
          // song in place.
          advance_load_generation();
          const JobTicket ticket{load_generation_, next_job_id()};
          submit_job(ticket, plain_stage(WorkerStage::Audio),
                     OpenAudioJob{ticket, c.path.string()});
        } else if constexpr (std::is_same_v<C, OpenProjectCommand>) {
          advance_load_generation();
          const JobTicket ticket{load_generation_, next_job_id()};
          submit_job(ticket, plain_stage(WorkerStage::Project), OpenProjectJob{ticket, c.path});
        } else if constexpr (std::is_same_v<C, SaveProjectCommand>) {
          // Saving keeps the current generation, as separating and analysing do, so engines being
          // prepared for this session stay valid.
          const JobTicket ticket{load_generation_, next_job_id()};
          submit_job(ticket, plain_stage(WorkerStage::Save),
                     SaveProjectJob{ticket, c.path, session_});
        } else if constexpr (std::is_same_v<C, SeparateStemsCommand>) {
          if (!session_.currentAudioPath) return;
          const std::string path = *session_.currentAudioPath;
          const JobTicket ticket{load_generation_, next_job_id()};
          submit_job(ticket, plain_stage(WorkerStage::Prepare),
                     SeparateJob{ticket, path, default_stems_base_dir(path)});
        } else if constexpr (std::is_same_v<C, AnalyzeHarmonyCommand>) {
          if (!session_.currentAudioPath) return;
          std::shared_ptr<const pcm::AudioBuffer> decoded;
          // Audio already decoded is handed over only when the sources are keyed by a file.
          // Otherwise the pointer stays null and the job has just the path.
          if (prepared_sources_ && std::holds_alternative<FileKey>(prepared_sources_->key) &&
              !prepared_sources_->entries.empty())
            decoded = prepared_sources_->entries.front().audio;
          const JobTicket ticket{load_generation_, next_job_id()};
          submit_job(ticket, plain_stage(WorkerStage::Harmony),
                     AnalyzeHarmonyJob{ticket, *session_.currentAudioPath, std::move(decoded)});
        } else if constexpr (std::is_same_v<C, SeekCommand>) {
          // A seek to 90000 ms in a song of 60000 ms lands at 60000. Without metadata the length
          // is unknown and the position becomes 0.
          session_.playerState.positionMs =
              session_.audioMetadata ? std::min(c.ms, session_.duration_ms()) : 0;
          seek_engine_ms(session_.playerState.positionMs);
          ++edit_counter_;
          bump();
        } else if constexpr (std::is_same_v<C, StopCommand>) {
          session_.playerState.playing = false;
          session_.playerState.positionMs = 0;
          seek_engine_ms(0);
          sync_engine_with_session();
          ++edit_counter_;
          bump();
        } else if constexpr (std::is_same_v<C, SetLoopCommand>) {
          // The end is cut to the song before the range is judged. In a song of 60000 ms, a loop
          // from 50000 to 90000 is stored as 50000 to 60000, while one from 70000 to 90000 is
          // dropped because its start lies past the cut end.
          const std::uint64_t end = std::min(c.endMs, session_.duration_ms());
          const LoopRegion wanted{c.startMs, end, c.enabled};
          if (c.startMs >= end || session_.loopRegion == wanted) return;
          session_.loopRegion = wanted;
          sync_engine_with_session();
          ++edit_counter_;
          bump();
        } else if constexpr (std::is_same_v<C, ClearLoopCommand>) {
          if (!session_.loopRegion) return;
          session_.loopRegion.reset();
          sync_engine_with_session();
          ++edit_counter_;
          bump();
        } else if constexpr (std::is_same_v<C, MixPresetCommand>) {
          session_.apply_mix_focus(static_cast<MixFocus>(c.preset));
          sync_engine_with_session();
          ++edit_counter_;
          bump();
        } else if constexpr (std::is_same_v<C, DismissNoticeCommand>) {
          if (notice_.kind == EngineNotice::Kind::None) return;
          notice_ = {};
          bump();
        }
      },
      command);
}

// ----- worker events -----

void PluginEngineState::drain_worker_events() {
  // Comes before the worker check because restores run on helper threads and must be collected
  // even when there is no worker.
  poll_restore_result();
  if (!worker_) return;
  std::vector<WorkerEvent> events;
  while (auto event = worker_->next_event()) events.push_back(std::move(*event));
  for (WorkerEvent& event : events) {
    const JobTicket ticket = event_ticket(event);
    if (auto* tempo = std::get_if<TempoEstimatedEvent>(&event)) {
      // The estimate follows its job's result, so it is matched by the request
      // that result left, not by the running job.
      if (!pending_tempo_ || *pending_tempo_ != ticket) continue;
      pending_tempo_.reset();
      // An estimate only fills a gap: a tempo the session already has is kept, and values that are
      // not finite or not above zero are ignored.
      if (!session_.bpm && tempo->found && std::isfinite(tempo->bpm) && tempo->bpm > 0.0f)
        session_.bpm = tempo->bpm;
      bump();
      continue;
    }
    // Lets through only events of the job now running. What an overtaken load or an already
    // finished job still sends is dropped.
    if (ticket.generation != load_generation_ || idle() || ticket != running_job_) continue;
    apply_event(event);
    bump();
  }
}

// The caller has matched the event to the running job. Progress only updates the display values
// and returns; every other event ends the job, so the status goes back to idle before its result
// is applied.
void PluginEngineState::apply_event(WorkerEvent& event) {
  if (auto* progress = std::get_if<ProgressEvent>(&event)) {
    running_job_ = progress->ticket;
    status_ = progress->stage;
    progress_ = {static_cast<std::uint32_t>(progress->stage.stage), progress->fraction};
    return;
  }
  const JobTicket ticket = event_ticket(event);
  status_ = plain_stage(WorkerStage::Idle);
  progress_ = {};
  if (auto* opened = std::get_if<AudioOpenedEvent>(&event)) {
    LoadedAudio& audio = opened->audio;
    // Only Host Sync and the input level outlive a newly opened file; loop, mix and position start
    // from their defaults.
    PracticeSession fresh;
    fresh.hostSync = session_.hostSync;
    fresh.inputThru = session_.inputThru;
    fresh.currentAudioPath = audio.path;
    fresh.audioMetadata = audio.audioMetadata;
    fresh.waveform = audio.waveform;
    fresh.overviewLevels = audio.overviewLevels;
    replace_session(std::move(fresh));
    pending_tempo_ = ticket;  // the same job sends its tempo estimate next
    prepared_sources_ = file_source(audio.path, audio.decodedAudio);
    sync_engine_with_session();
    // start_prepare copies the session for its thread, so the new session has to be complete by
    // now.
    start_prepare(*prepared_sources_, host_rate_);
    phase_ = EnginePhase::AudioLoaded;
  } else if (auto* separated = std::get_if<SeparatedEvent>(&event)) {
    // The session is edited rather than replaced, so the source is not dropped here and the
    // present engine can go on until the one built from the new source is swapped in.
    session_.stemPaths = separated->stemPaths;
    install_source(session_, separated->source);
    prepared_sources_ = std::move(separated->source);
    start_prepare(*prepared_sources_, host_rate_);
    phase_ = EnginePhase::StemsReady;
  } else if (auto* harmony = std::get_if<HarmonyAnalyzedEvent>(&event)) {
    session_.keySignature = harmony->result.key;
    session_.chordTimeline = harmony->result.chordTimeline;
    phase_ = EnginePhase::HarmonyAnalysed;
  } else if (std::holds_alternative<ProjectSavedEvent>(event)) {
    phase_ = EnginePhase::ProjectSaved;
  } else if (auto* project = std::get_if<ProjectOpenedEvent>(&event)) {
    const bool fell_back =
        std::any_of(project->notices.begin(), project->notices.end(),
                    [](const ProjectNotice& n) { return n.id == kStemsFallbackNoticeId; });
    // Has to be read before replace_session, because the session is moved out of the event there.
    const bool tempo_follows = project->song && !project->session.bpm;
    replace_session(std::move(project->session));
    // The job estimates the tempo of a song project without one; let it land.
    if (tempo_follows) pending_tempo_ = ticket;
    notice_ = fell_back ? EngineNotice{EngineNotice::Kind::StemsFallback, {}} : EngineNotice{};
    sync_engine_with_session();
    if (!project->source.entries.empty()) {
      prepared_sources_ = std::move(project->source);
      start_prepare(*prepared_sources_, host_rate_);
    } else {
      // Without this, a later rate change would prepare the sources of the previous song for the
      // new session.
      prepared_sources_.reset();
    }
    phase_ = EnginePhase::ProjectOpened;
  } else if (auto* failed = std::get_if<FailedEvent>(&event)) {
    notice_ = {EngineNotice::Kind::Message, std::move(failed->message)};
  }
  // Exported: the plug-in submits no export.
}

// ----- restore and prepare -----

void PluginEngineState::install_session(PracticeSession session) {
  retired_.clear();
  // Takes the claim away from any restore, prepare or job still running before the session is
  // touched.
  advance_load_generation();
  ++edit_counter_;
  status_ = plain_stage(WorkerStage::Idle);
  progress_ = {};
  notice_ = {};
  session.normalize();
  // A restored state may hold a raw chord list, as an opened project may.
  session.chordTimeline = clean_chord_timeline(session.chordTimeline);
  replace_session(std::move(session));
  // While a restore runs there are no sources here, so set_host_sample_rate only publishes the new
  // rate and leaves the rebuild to run_restore.
  prepared_sources_.reset();
  // A state that names neither a song nor stems has nothing to load and is ready at once.
  if (session_.currentAudioPath || session_.stemPaths.any_present()) {
    phase_ = EnginePhase::Restoring;
    start_restore();
  } else {
    phase_ = EnginePhase::Ready;
  }
  sync_engine_with_session();
  bump();
}

void PluginEngineState::start_restore() {
  // The thread gets copies and shared handles, never `this`, so it does not read members that
  // other calls are changing.
  HelperTask task{session_, load_generation_, edit_counter_, last_host_playing_,
                  handles_, revision_,        prepare_};
  const bool started =
      start_helper("tamblin-vst3-restore",
                   [task = std::move(task), load = load_sources_] { run_restore(task, load); });
  if (!started) {
    phase_ = EnginePhase::RestoreFailed;
    notice_ = {EngineNotice::Kind::Message, "Failed to start restore thread"};
  }
}

// Each call overtakes the one before it. If a request at 44100 has sequence 7 and the next at
// 48000 has 8, the first thread may still finish, but its engine no longer matches and is freed.
void PluginEngineState::start_prepare(const PlaybackSource& sources, std::uint32_t rate) {
  const std::uint32_t wanted = usable_rate(rate);
  handles_->wanted_rate.store(wanted, std::memory_order_release);
  // fetch_add returns the old value, so one is added to get the number this request owns.
  const std::uint64_t sequence =
      handles_->request_sequence.fetch_add(1, std::memory_order_acq_rel) + 1;
  empty_prepared_slot();
  HelperTask task{session_, load_generation_, edit_counter_, last_host_playing_,
                  handles_, revision_,        prepare_};
  // A prepare that cannot start leaves no engine; the next request tries again.
  (void)start_helper("tamblin-vst3-prep",
                     [task = std::move(task), sources, request = PrepareRequest{sequence, wanted}] {
                       run_prepare(task, sources, request);
                     });
}

void PluginEngineState::poll_restore_result() {
  // Engines the audio thread has set aside are freed here, on the calling thread.
  retired_.clear();
  reap_helpers();
  std::optional<RestoreResult> result;
  {
    std::lock_guard lock(handles_->restore_mutex);
    // The result is only taken out under the lock and applied afterwards, so a finishing restore
    // thread is not held up.
    result = std::exchange(handles_->restore, std::nullopt);
  }
  if (!result || result->generation != load_generation_) return;
  if (!result->outcome) {
    phase_ = EnginePhase::RestoreFailed;
    notice_ = {EngineNotice::Kind::Message, std::move(result->outcome.error())};
    bump();
    return;
  }
  RestoredAudio& audio = *result->outcome;
  const bool has_overview =
      session_.waveform && !session_.waveform->empty() && session_.overviewLevels;
  // An overview that the restored state brought along is kept; the one computed while loading only
  // fills in when it is missing.
  if (!has_overview && audio.sources.waveform) {
    session_.waveform = audio.sources.waveform->points;
    session_.overviewLevels = audio.sources.waveform->levels;
  }
  install_source(session_, audio.sources.source);
  prepared_sources_ = std::move(audio.sources.source);
  notice_ =
      session_.stemsStale ? EngineNotice{EngineNotice::Kind::StemsFallback, {}} : EngineNotice{};
  phase_ = EnginePhase::AudioLoaded;
  // If the engine was published at 44100 and the host now runs at 48000, or none was published,
  // another is prepared. Equal rates mean a fitting engine has already been offered.
  if (audio.publishedRate != host_rate_) start_prepare(*prepared_sources_, host_rate_);
  bump();
}

void PluginEngineState::set_host_sample_rate(std::uint32_t rate) {
  const std::uint32_t next = usable_rate(rate);
  if (next == host_rate_) return;
  // Collects a waiting restore while host_rate_ still holds the old value. Its sources are then in
  // prepared_sources_, and the branch below prepares them once at the new rate.
  poll_restore_result();
  host_rate_ = next;
  if (prepared_sources_) {
    start_prepare(*prepared_sources_, next);
  } else {
    // With no sources yet, a restore may be building one. Moving the rate and sequence voids that
    // engine, and run_restore's next attempt reads the new rate.
    handles_->wanted_rate.store(next, std::memory_order_release);
    handles_->request_sequence.fetch_add(1, std::memory_order_acq_rel);
    empty_prepared_slot();
  }
  bump();
}

std::vector<std::unique_ptr<PluginPlayback>> PluginEngineState::take_retired_engines() {
  std::vector<std::unique_ptr<PluginPlayback>> taken;
  // The list is swapped with one that has the same reserved room. A plain move could leave
  // retired_ without capacity, and the audio thread's next push_back would allocate.
  taken.reserve(kRetiredEngineCapacity);
  taken.swap(retired_);
  return taken;
}

void PluginEngineState::processing_stopped() {
  engine_->clear_meters();
  bump();
}

// ----- parameters and transport -----

void PluginEngineState::apply_host_change(std::uint16_t id, float normalized) {
  const bool was_playing = session_.playerState.playing;
  apply_host_parameter(id, session_, normalized);
  ++edit_counter_;
  // Only the step from stopped to playing picks a start position. The engine is moved there before
  // the sync lets it play, so it does not begin at the old place.
  if (!was_playing && session_.playerState.playing) {
    session_.playerState.positionMs = session_.playback_start_ms(session_.playerState.positionMs);
    seek_engine_ms(session_.playerState.positionMs);
  }
  sync_engine_with_session();
  bump();
}

// Turns the host's project time into a frame of the song and moves the engine there when the two
// disagree. It does nothing unless Host Sync is on.
void PluginEngineState::apply_host_sync(bool host_playing, std::int64_t project_time_samples) {
  if (!session_.hostSync) return;
  const bool changed = host_playing != last_host_playing_;
  last_host_playing_ = host_playing;
  // Frames counted at another rate cannot be compared with the target, so until a fitting engine
  // is swapped in only a start or stop is passed on.
  if (!engine_->has_source() || engine_->rate() != host_rate_) {
    if (changed) sync_engine_with_session();
    return;
  }
  const std::uint64_t target = host_sync_target_frame(project_time_samples, session_.speedFactor,
                                                      session_.loop_frames(engine_->rate()));
  // A host start or stop always places the engine exactly, however small the drift.
  if (changed) {
    engine_->seek_frame(target);
    sync_engine_with_session();
    return;
  }
  const std::uint64_t at = engine_->position_frames();
  // Both values are unsigned, so the smaller is taken from the larger: position 100 against target
  // 130 gives 30 instead of wrapping round.
  const std::uint64_t drift = at > target ? at - target : target - at;
  if (drift > host_sync_drift_threshold(engine_->rate())) engine_->seek_frame(target);
}

void PluginEngineState::sync_engine_with_session() {
  engine_->sync(session_, wanted_playing());
}

void PluginEngineState::seek_engine_ms(std::uint64_t ms) {
  engine_->seek_ms(ms);
}

PlaybackPosition PluginEngineState::engine_position() const noexcept {
  return engine_->position();
}

// ----- the audio thread -----

void PluginEngineState::swap_prepared_engine() noexcept {
  // The audio thread must not wait for a helper. If the slot is locked now, the engine stays there
  // and the next block tries again.
  std::unique_lock lock(handles_->prepared_mutex, std::try_to_lock);
  if (!lock.owns_lock() || !handles_->prepared) return;
  PreparedEngine& ready = *handles_->prepared;
  // The request may have moved on since the engine was stored. A mismatch leaves it in the slot,
  // to be freed by whichever thread empties or refills it.
  if (ready.generation != handles_->wanted_generation.load(std::memory_order_acquire) ||
      ready.sequence != handles_->request_sequence.load(std::memory_order_acquire) ||
      ready.rate != handles_->wanted_rate.load(std::memory_order_acquire) ||
      ready.rate != host_rate_)
    return;
  std::unique_ptr<PluginPlayback> next = std::move(ready.engine);
  // Copied out first, because the reset below destroys the object that `ready` refers to. The
  // engine pointer has already been moved away, so that reset frees no engine.
  const std::uint64_t built_at_edit = ready.edit;
  handles_->prepared.reset();
  lock.unlock();

  std::unique_ptr<PluginPlayback> replaced = std::exchange(engine_, std::move(next));
  // Keeps the costly free off the audio thread: poll_restore_result, install_session or the caller
  // of take_retired_engines releases these later.
  if (retired_.size() < kRetiredEngineCapacity) {
    retired_.push_back(std::move(replaced));  // within the reserved room
  } else {
    replaced.reset();  // the list is full: freed here, on the audio thread
  }
  // An engine built before the latest edit, or before the host started or
  // stopped, takes the session's mix and play state now.
  if (built_at_edit != edit_counter_ || engine_->playing() != wanted_playing())
    sync_engine_with_session();
  // It continues where the session is, not where it stood when preparing began.
  const std::uint64_t resume = session_.playback_start_ms(session_.playerState.positionMs);
  // An engine that already starts at the right place is left alone, which spares a seek.
  if (resume != engine_->start_ms()) engine_->seek_ms(resume);
  bump();
}

void PluginEngineState::render_session_block(std::span<const float> in_left,
                                             std::span<const float> in_right,
                                             std::span<float> out_left,
                                             std::span<float> out_right) noexcept {
  // Both sides are filled to the shorter output. With buffers of 512 and 256 samples, 256 are
  // written to each and the rest of the longer one is not touched.
  const std::size_t n = std::min(out_left.size(), out_right.size());
  const auto left = out_left.first(n);
  const auto right = out_right.first(n);
  // The input may be shorter than the output or absent, in which case the missing samples count as
  // zero. NaN and infinity become zero too, so they cannot spread into the mix.
  const auto input_left = [&](std::size_t i) {
    const float v = i < in_left.size() ? in_left[i] : 0.0f;
    return std::isfinite(v) ? v : 0.0f;
  };
  // A missing right input is the left one (a mono bus feeds both sides).
  const auto input_right = [&](std::size_t i, float left_value, float fallback) {
    if (i >= in_right.size()) return left_value;
    const float v = in_right[i];
    // The fallback is for a right sample that exists but is not finite: silence in bypass, the
    // left value when the input is mixed in.
    return std::isfinite(v) ? v : fallback;
  };

  // Bypass passes the input on at full level and does not ask the engine to render, so inputThru
  // and the song have no part in the output.
  if (session_.bypass) {
    for (std::size_t i = 0; i < n; ++i) {
      const float l = input_left(i);
      left[i] = l;
      right[i] = input_right(i, l, 0.0f);
    }
  } else {
    // An engine built for another rate would play at the wrong speed and pitch, so the song is
    // silent until a fitting one is swapped in.
    if (engine_->has_source() && engine_->rate() == host_rate_) {
      engine_->render(left, right);
    } else {
      std::fill(left.begin(), left.end(), 0.0f);
      std::fill(right.begin(), right.end(), 0.0f);
    }
    const float thru = session_.inputThru;
    // A level of 1.7 counts as 1. With no left input, or a level that is zero, negative or NaN,
    // nothing is mixed in.
    const float level = !in_left.empty() && thru > 0.0f ? std::min(thru, 1.0f) : 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
      float l = left[i];
      float r = right[i];
      if (level > 0.0f) {
        const float il = input_left(i);
        l += il * level;
        r += input_right(i, il, il) * level;
      }
      // Song and input can add up past full scale: 0.8 plus 0.5 gives 1.3 and leaves as 1.0.
      left[i] = std::clamp(l, -1.0f, 1.0f);
      right[i] = std::clamp(r, -1.0f, 1.0f);
    }
  }
  engine_->meter(left, right);
}

void PluginEngineState::engine_process(std::span<const float> input_left,
                                       std::span<const float> input_right,
                                       std::span<float> output_left,
                                       std::span<float> output_right) noexcept {
  swap_prepared_engine();
  // Read after the swap, so that this and the reading after the block come from the same engine.
  const bool was_silent = silent_peaks(engine_->output_peaks());
  render_session_block(input_left, input_right, output_left, output_right);
  // An idle editor draws again only when the revision moves, and what changes here
  // (a host start, stop or locate in Host Sync mode, the end of the song, a meter
  // falling silent) comes from no edit: move it here, or the editor keeps showing
  // the old position, play state and meters.
  bool moved = silent_peaks(engine_->output_peaks()) != was_silent;
  // The session follows the engine, so the host reads the play state it hears.
  if (!session_.bypass && engine_->has_source() && engine_->rate() == host_rate_) {
    const PlaybackPosition at = engine_->position();
    // edit_counter_ stays put here, as following the engine is not an edit: a waiting engine needs
    // no resync for it, and the swap takes over the position by itself.
    if (at.playing != session_.playerState.playing || at.ms != session_.playerState.positionMs) {
      session_.playerState.playing = at.playing;
      session_.playerState.positionMs = at.ms;
      moved = true;
    }
  }
  if (moved) bump();
}

// ----- shared record and state calls -----

SharedPluginEngine make_plugin_engine(std::uint32_t sample_rate, PluginEngineServices services) {
  return std::make_shared<LockedPluginEngine>(sample_rate, std::move(services));
}

// Only the copy of the session is made under the lock; encoding works on that copy, so the engine
// is not held up meanwhile.
std::expected<std::vector<std::uint8_t>, StateCallError> save_plugin_state(
    LockedPluginEngine& engine) {
  PracticeSession saved;
  if (!engine.lock.with_lock([&] { saved = saved_state_session(engine.state.session()); }))
    return std::unexpected(StateCallError{StateCallError::Kind::Poisoned, {}});
  auto blob = encode_state_blob(saved);
  if (!blob) return std::unexpected(StateCallError{StateCallError::Kind::Encode, blob.error()});
  return std::move(*blob);
}

std::expected<void, StateCallError> restore_plugin_state(LockedPluginEngine& engine,
                                                         std::span<const std::uint8_t> blob) {
  auto decoded = decode_state_blob(blob);
  if (!decoded) {
    // A poisoned engine answers so before the blob is judged, as it would have
    // when the blob was decoded under the lock.
    if (engine.lock.poisoned())
      return std::unexpected(StateCallError{StateCallError::Kind::Poisoned, {}});
    return std::unexpected(
        StateCallError{StateCallError::Kind::Decode, error_text(decoded.error())});
  }
  // The blob is decoded in full before the lock is taken, so a bad one leaves the running session
  // as it was.
  if (!engine.lock.with_lock([&] { engine.state.install_session(std::move(*decoded)); }))
    return std::unexpected(StateCallError{StateCallError::Kind::Poisoned, {}});
  return {};
}

}  // namespace tamblin
