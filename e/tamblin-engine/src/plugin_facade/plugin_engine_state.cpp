#include "tamblin/plugin_engine_state.h"

#include <algorithm>
#include <cmath>

#include "tamblin/chord_timeline_cleanup.h"
#include "tamblin/config_files.h"
#include "tamblin/harmony_job.h"
#include "tamblin/host_parameters.h"

namespace tamblin {

namespace {

constexpr std::uint32_t kMinimumRate = 8000;

std::uint32_t usable_rate(std::uint32_t rate) noexcept {
  return rate > kMinimumRate ? rate : kMinimumRate;
}

}  // namespace

EngineViewSnapshot default_view_snapshot() {
  return EngineViewSnapshot{};
}

WorkerServices plugin_worker_services() {
  WorkerServices services;
  services.analyze_harmony = harmony_job_handler();
  return services;
}

PluginEngineState PluginEngineState::create(std::uint32_t sample_rate,
                                            std::unique_ptr<PluginRendererPort> renderer,
                                            WorkerServices services) {
  auto worker = JobWorker::start({}, std::move(services));
  std::optional<JobWorker> started;
  if (worker) started.emplace(std::move(*worker));
  return PluginEngineState(sample_rate, std::move(renderer), std::move(started));
}

PluginEngineState::PluginEngineState(std::uint32_t sample_rate,
                                     std::unique_ptr<PluginRendererPort> renderer,
                                     std::optional<JobWorker> worker)
    : renderer_(std::move(renderer)),
      sample_rate_(usable_rate(sample_rate)),
      worker_(std::move(worker)) {
  pending_sources_.reserve(8);
  if (renderer_) {
    renderer_->set_sample_rate(sample_rate_);
    renderer_->publish_revision(revision_);
  }
}

void PluginEngineState::publish_new_revision() {
  ++revision_;
  if (renderer_) renderer_->publish_revision(revision_);
}

void PluginEngineState::push_mix() {
  if (!renderer_) return;
  std::vector<std::optional<StemKind>> tracks;
  if (source_) tracks = track_stems(*source_);
  renderer_->push_mix(
      build_mix_command(session_, tracks, sample_rate_, session_.playerState.playing));
}

std::uint64_t PluginEngineState::loaded_duration_ms() const noexcept {
  return has_audio_ ? session_.duration_ms() : 0;
}

void PluginEngineState::set_sample_rate(std::uint32_t rate) {
  const std::uint32_t next = usable_rate(rate);
  if (next == sample_rate_) return;
  pending_sources_.clear();
  sample_rate_ = next;
  if (renderer_) {
    renderer_->set_sample_rate(next);
    if (source_) renderer_->load_source(*source_);
  }
  bump();
}

void PluginEngineState::set_parameter(std::uint32_t id, double value) {
  const bool was_playing = session_.playerState.playing;
  apply_host_parameter(session_, id, value);
  ++revision_;
  if (!was_playing && session_.playerState.playing) {
    session_.playerState.positionMs = session_.playback_start_ms(session_.playerState.positionMs);
    if (renderer_) renderer_->seek_ms(session_.playerState.positionMs);
  }
  push_mix();
  bump();
}

void PluginEngineState::apply_transport(const vst3::TransportSnapshot& transport) {
  if (renderer_) renderer_->apply_host_sync(session_, transport);
}

void PluginEngineState::reset_levels() {
  if (renderer_) renderer_->reset_levels();
  bump();
}

EngineViewSnapshot PluginEngineState::view_snapshot() {
  take_worker_messages();
  EngineViewSnapshot view;
  view.session = session_;
  if (renderer_) view.levels = renderer_->levels();
  view.job = current_job_;
  view.sampleRate = sample_rate_;
  view.progressStep = progress_step_;
  view.progressFraction = progress_fraction_;
  view.hasAudio = has_audio_;
  view.status = status_;
  view.changeCounter = change_counter_->load(std::memory_order_acquire);
  return view;
}

void PluginEngineState::submit(WorkerJob job, std::uint64_t revision) {
  if (!current_job_ || current_job_->revision != revision) {
    if (!worker_) {
      status_ = {EngineStatus::Kind::WorkerUnavailable, {}};
      return;
    }
    const JobTicket ticket = job_ticket(job);
    const std::size_t kind = job.index();
    if (auto sent = worker_->submit(std::move(job)); sent) {
      current_job_ = CurrentJob{revision, ticket, kind};
      progress_step_ = 0;
      progress_fraction_ = 0.0f;
      status_ = {};
    } else {
      status_ = {EngineStatus::Kind::Error, std::move(sent.error())};
    }
  } else {
    status_ = {EngineStatus::Kind::Busy, {}};
  }
  bump();
}

void PluginEngineState::handle_command(const EngineCommand& command) {
  switch (command.code) {
    case EngineCommand::OpenAudio: {
      publish_new_revision();
      ++ticket_;
      submit(OpenAudioJob{{generation_, ticket_}, command.path.string()}, revision_);
      return;
    }
    case EngineCommand::OpenProject:
      submit_open_project(ProjectRequest{command.path});
      return;
    case EngineCommand::SeparateStems: {
      if (!session_.currentAudioPath) return;
      ++ticket_;
      const std::string path = *session_.currentAudioPath;
      submit(SeparateJob{{generation_, ticket_}, path, default_stems_base_dir(path)}, revision_);
      return;
    }
    case EngineCommand::AnalyzeHarmony: {
      if (!session_.currentAudioPath) return;
      ++ticket_;
      std::shared_ptr<const pcm::AudioBuffer> decoded;
      if (source_ && std::holds_alternative<FileKey>(source_->key) && !source_->entries.empty())
        decoded = source_->entries.front().audio;
      submit(AnalyzeHarmonyJob{{generation_, ticket_}, *session_.currentAudioPath, decoded},
             revision_);
      return;
    }
    case EngineCommand::Seek: {
      const std::uint64_t target = has_audio_ ? std::min(command.ms, loaded_duration_ms()) : 0;
      session_.playerState.positionMs = target;
      if (renderer_) renderer_->seek_ms(target);
      bump();
      return;
    }
    case EngineCommand::Stop:
      session_.playerState.playing = false;
      session_.playerState.positionMs = 0;
      if (renderer_) renderer_->seek_ms(0);
      push_mix();
      bump();
      return;
    case EngineCommand::SetLoop: {
      const std::uint64_t end = std::min(command.endMs, loaded_duration_ms());
      if (command.startMs >= end || command.mode == LoopMode::None) return;
      const LoopRegion wanted{command.startMs, end, true};
      if (session_.loopRegion == wanted) return;
      session_.loopRegion = wanted;
      push_mix();
      bump();
      return;
    }
    case EngineCommand::ClearLoop:
      if (session_.loopRegion) session_.loopRegion->enabled = false;
      push_mix();
      bump();
      return;
    case EngineCommand::MixFocusPreset:
      session_.apply_mix_focus(static_cast<MixFocus>(command.preset));
      push_mix();
      bump();
      return;
    case EngineCommand::ClearStatus:
      status_ = {};
      bump();
      return;
    default:
      return;  // dialogs and unknown codes
  }
}

void PluginEngineState::install_session(PracticeSession session) {
  pending_sources_.clear();
  publish_new_revision();
  ++generation_;
  current_job_.reset();
  progress_step_ = 0;
  progress_fraction_ = 0.0f;
  status_ = {};
  session_ = std::move(session);
  session_.normalize();
  // A restored state may hold a raw chord list, as an opened project may.
  session_.chordTimeline = clean_chord_timeline(session_.chordTimeline);
  source_.reset();
  if (renderer_) renderer_->reload_mix_state(session_);
  has_audio_ = session_.stemPaths.any_present() || session_.currentAudioPath.has_value();
  if (has_audio_ && renderer_) renderer_->load_session_audio(session_);
  bump();
}

void PluginEngineState::submit_open_project(const ProjectRequest& request) {
  publish_new_revision();
  ++ticket_;
  submit(OpenProjectJob{{generation_, ticket_}, request.path}, revision_);
}

void PluginEngineState::submit_session_job(const ProjectRequest& request) {
  ++ticket_;
  submit(SaveProjectJob{{generation_, ticket_}, request.path, session_}, revision_);
}

void PluginEngineState::install_loaded_source(PlaybackSource source) {
  install_source(session_, source);
  source_ = std::move(source);
  has_audio_ = true;
  if (renderer_) renderer_->load_source(*source_);
  push_mix();
}

void PluginEngineState::take_worker_messages() {
  if (!worker_) return;
  bool changed = false;
  while (auto event = worker_->next_event()) {
    const JobTicket ticket = event_ticket(*event);
    const bool current =
        current_job_ && ticket.generation == generation_ && ticket == current_job_->ticket;
    if (auto* progress = std::get_if<ProgressEvent>(&*event)) {
      if (!current) continue;
      progress_step_ = static_cast<std::uint64_t>(progress->stage.stage);
      if (progress->has_fraction) progress_fraction_ = progress->fraction;
      changed = true;
      continue;
    }
    if (auto* tempo = std::get_if<TempoEstimatedEvent>(&*event)) {
      // Follows its job's result, so it is matched by generation only.
      if (ticket.generation == generation_ && tempo->found && std::isfinite(tempo->bpm) &&
          tempo->bpm > 0.0f && !session_.bpm) {
        session_.bpm = tempo->bpm;
        changed = true;
      }
      continue;
    }
    if (!current) continue;  // a stale result: its shared data goes with it
    current_job_.reset();
    progress_step_ = 0;
    progress_fraction_ = 0.0f;
    apply_result(*event);
    ++revision_;
    changed = true;
  }
  if (changed) bump();
}

void PluginEngineState::apply_result(WorkerEvent& event) {
  if (auto* opened = std::get_if<AudioOpenedEvent>(&event)) {
    LoadedAudio& audio = opened->audio;
    session_.currentAudioPath = audio.path;
    session_.audioMetadata = audio.audioMetadata;
    session_.waveform = audio.waveform;
    session_.overviewLevels = audio.overviewLevels;
    session_.stemPaths = {};
    session_.bpm.reset();
    session_.keySignature.reset();
    session_.chordTimeline = std::make_shared<const std::vector<ChordTimelineEvent>>();
    install_loaded_source(file_source(audio.path, audio.decodedAudio));
  } else if (auto* separated = std::get_if<SeparatedEvent>(&event)) {
    session_.stemPaths = separated->stemPaths;
    install_loaded_source(std::move(separated->source));
  } else if (auto* harmony = std::get_if<HarmonyAnalyzedEvent>(&event)) {
    session_.keySignature = harmony->result.key;
    session_.chordTimeline = harmony->result.chordTimeline;
  } else if (auto* project = std::get_if<ProjectOpenedEvent>(&event)) {
    session_ = std::move(project->session);
    install_loaded_source(std::move(project->source));
  } else if (auto* failed = std::get_if<FailedEvent>(&event)) {
    status_ = {EngineStatus::Kind::Error, std::move(failed->message)};
  }
  // Exported and ProjectSaved change nothing here.
}

}  // namespace tamblin
