// The editor's commands, capture, host stem imports, undo and the collection of
// finished jobs. Every function here runs under the shell's processor mutex.

#include <algorithm>
#include <cmath>
#include <utility>

#include "ludmark/api/pluginoutput/render_steps.h"
#include "ludmark/api/pluginproc/plugin_processor.h"
#include "ludmark/api/pluginproc/vocal_import.h"
#include "ludmark/api/vocal_analysis.h"

namespace ludmark {

namespace {

// Relaxed order makes each parameter load or store atomic by itself but orders nothing around it,
// so no reader may take one value as proof that another was already written.
constexpr auto kRelaxed = std::memory_order_relaxed;

// present() is tested first because both ends are dereferenced after it; an absent region clears
// the loop instead of setting an empty one.
PlaybackCommand region_command(const PlaybackRegion& region) noexcept {
  if (!region.present()) return PlaybackCommand::clear_loop();
  return PlaybackCommand::set_loop(*region.start, *region.end);
}

}  // namespace

// Dispatches one editor command. Cases that break end in changed(); cases that return either leave
// that call to the helper they use or have nothing to announce, as with Audition and EndEditGroup.
// A new case has to pick one of the two, or its new state goes unannounced.
void PluginProcessor::handle_command(const ProcessorCommand& command) {
  using Tag = ProcessorCommand::Tag;
  // Finished jobs are installed first, so the command acts on the newest session and not on one
  // that a waiting import is about to replace.
  collect_results();
  switch (command.tag) {
    case Tag::StartCapture:
      start_capture();
      return;
    case Tag::FinishCapture:
      finish_capture();
      return;
    case Tag::CancelCapture:
      cancel_capture();
      return;
    case Tag::CancelJobs:
      analysis_->cancel();
      render_->cancel_all();
      job_status_.reset();
      status_ = "Canceled";
      break;
    case Tag::RerunHostImport:
      if (last_host_import_) {
        // Copied because import_host_stem assigns its argument to last_host_import_; a reference
        // into that optional would alias the object being written.
        const vst3::HostStemImport request = *last_host_import_;
        import_host_stem(request, host_import_tempo_locked_, host_import_tempo_);
      }
      return;
    case Tag::TogglePlay:
      if (!engine_) return;
      send(PlaybackCommand::toggle_playing());
      break;
    case Tag::Stop:
      send(PlaybackCommand::set_playing(false));
      // Stop also rewinds, and the shared position and preview flag are stored here too, so they
      // agree with the commands just sent. Unlike TogglePlay it needs no loaded session.
      send(PlaybackCommand::seek(0.0));
      params_->preview_playing.store(false, kRelaxed);
      params_->position.store(0.0, kRelaxed);
      break;
    case Tag::Seek:
    case Tag::SeekAndTogglePlay: {
      const bool toggle = command.tag == Tag::SeekAndTogglePlay;
      if (toggle && !engine_) return;
      // NaN and infinities become 0 before the clamp, since NaN would pass through std::clamp
      // unchanged. With a 12.5 second source, a seek to 40 lands on 12.5 and one to -3 on 0.
      const double seconds = std::isfinite(command.seconds) ? command.seconds : 0.0;
      const double position = std::clamp(seconds, 0.0, source_duration());
      params_->position.store(position, kRelaxed);
      // Seeking and toggling travel as one command, so nothing can come between the jump and the
      // change of play state.
      send(toggle ? PlaybackCommand::seek_and_toggle(position) : PlaybackCommand::seek(position));
      break;
    }
    case Tag::ToggleLoop:
      params_->loop.store(!params_->loop.load(kRelaxed), kRelaxed);
      break;
    case Tag::SetRegion:
      playback_region_ = command.region;
      send(region_command(playback_region_));
      break;
    case Tag::ToggleCompareOriginal:
      params_->compare_original.store(!params_->compare_original.load(kRelaxed), kRelaxed);
      break;
    case Tag::SetQuilletEnabled: {
      // The word packs a preset and an enabled bit: preset index i is stored as 2i + 3 when on and
      // 2i + 2 when off. Index 2 is therefore 7, and switching it off gives 6 with the preset
      // still remembered. A word outside 2 to 35 holds no preset, so it becomes 0 whatever the
      // flag says.
      const std::uint64_t word = params_->dsp_selection.load(kRelaxed);
      params_->dsp_selection.store(
          word >= 2 && word <= 35 ? (word & ~std::uint64_t{1}) | (command.flag ? 1u : 0u) : 0,
          kRelaxed);
      break;
    }
    case Tag::SelectQuilletPreset:
      // Selecting a preset also enables it, because 2i + 3 is odd; an index past the last preset
      // clears the selection.
      params_->dsp_selection.store(
          command.index < kCompanionPresetCount ? command.index * 2 + 3 : 0, kRelaxed);
      break;
    case Tag::ClearQuilletPreset:
      params_->dsp_selection.store(0, kRelaxed);
      break;
    case Tag::Audition:
      send(PlaybackCommand::audition(command.pitch, command.concert_pitch));
      return;
    case Tag::EndEditGroup:
      if (engine_) engine_->engine.end_edit_group();
      return;
    case Tag::Undo:
    case Tag::Redo:
      undo_redo(command.tag == Tag::Redo);
      return;
    case Tag::RedetectPitch:
      redetect_pitch(command.flag);
      return;
    case Tag::ResplitNotes:
      resplit_notes(command.start, command.end);
      return;
    case Tag::ExportAudio:
    case Tag::ExportMidi:
      // export_job dereferences engine_ without a test of its own, so this check must stay ahead
      // of it.
      if (!engine_) return;
      export_job(command, command.tag == Tag::ExportMidi);
      break;
    case Tag::DismissNotice:
      notice_.reset();
      break;
  }
  changed();
}

// Runs the caller's edit directly on the live session. A failure turns into a notice and starts no
// render, a change goes on to refresh_render, and an edit that changed nothing leaves the display
// and the render queue alone.
void PluginProcessor::apply_edit(const ProcessorEdit& edit) {
  collect_results();
  if (!engine_ || !edit) return;
  EditResult result = edit(engine_->engine, engine_->track, engine_->clip, engine_->contour);
  if (result.failure) {
    notice_ = std::move(result.failure);
    changed();
  } else if (result.changed) {
    refresh_render();
  }
}

// ----- capture -----

void PluginProcessor::start_capture() {
  notice_.reset();
  send(PlaybackCommand::set_playing(false));
  const double tempo = params_->host_tempo.load(kRelaxed);
  std::uint16_t numerator = params_->time_signature_numerator();
  std::uint16_t denominator = params_->time_signature_denominator();
  // The host values are forced into a usable meter: a zero in either part becomes 1 and the
  // denominator stops at 16, so 0/32 is captured as 1/16. A tempo that is not finite is replaced
  // by 120.
  if (numerator == 0) numerator = 1;
  if (denominator == 0) denominator = 1;
  if (denominator > 16) denominator = 16;
  analysis_->start_capture(clamped_rate(), std::isfinite(tempo) ? tempo : 120.0, numerator,
                           denominator);
  status_ = "Capturing vocal track\xE2\x80\xA6 press Stop when done";
  changed();
}

void PluginProcessor::finish_capture() {
  // Without a running capture nothing is touched, so a stray command cannot leave an "Analyzing"
  // status that no result would clear.
  if (!analysis_->capturing()) return;
  analysis_->finish_capture();
  job_status_ = "Analyzing captured vocal\xE2\x80\xA6";
  status_ = *job_status_;
  changed();
}

void PluginProcessor::cancel_capture() {
  analysis_->cancel_capture();
  status_ = "Capture canceled";
  changed();
}

// Remembers the request and its tempo arguments before submitting, so RerunHostImport can repeat
// them even if this analysis fails. The call only queues the work; the session is replaced later,
// when collect_results picks up the result.
void PluginProcessor::import_host_stem(const vst3::HostStemImport& request, bool tempo_locked,
                                       float tempo) {
  last_host_import_ = request;
  host_import_tempo_locked_ = tempo_locked;
  host_import_tempo_ = tempo;
  notice_.reset();
  send(PlaybackCommand::set_playing(false));
  job_status_ = "Analyzing full vocal track\xE2\x80\xA6";
  status_ = *job_status_;
  AnalysisRequest analysis_request;
  analysis_request.kind = AnalysisRequest::Kind::AudioFile;
  analysis_request.path = request.audio_path;
  analysis_->submit(std::move(analysis_request));
  changed();
}

// ----- edits -----

void PluginProcessor::undo_redo(bool redo) {
  if (!engine_) return;
  auto step = redo ? engine_->engine.redo() : engine_->engine.undo();
  if (step) refresh_render();  // "nothing to undo" is not worth a notice
}

// Follows every change to the session. The contour is rendered here on the calling thread, while
// the audio is only requested and arrives through collect_results. If the contour fails, the
// previous one stays.
void PluginProcessor::refresh_render() {
  if (!engine_) return;
  JobContext job = engine_->engine.job_context();
  // The corrections flag and the revision are read before job is moved into render_inputs, after
  // which it can't be relied on.
  const bool corrections = job.snapshot.project->has_corrections();
  pcm::CancelToken token;
  if (auto contour = render_clip_contour(job, engine_->clip, token))
    engine_->contour = std::make_shared<const ClipView>(std::move(*contour));
  if (!corrections) params_->has_edits.store(false, kRelaxed);
  // The revision travels with the request so that collect_results can tell whether the finished
  // render still matches the session.
  const std::uint64_t revision = job.snapshot.revision.value;
  render_->request_playback_render(render_inputs(std::move(job)), revision, clamped_rate());
  changed();
}

// Analyzes on the calling thread with a token that nothing here cancels, so the call returns only
// when detection has finished or failed. On failure the detector flags and the contour keep their
// earlier values.
void PluginProcessor::redetect_pitch(bool use_yin) {
  if (!engine_) return;
  AnalysisThresholds thresholds;
  thresholds.contour = kCapturedVocalThresholds;
  thresholds.use_yin = use_yin;
  pcm::CancelToken token;
  auto installed =
      analyze_and_install(*runtime_, engine_->engine, engine_->asset, thresholds, token, nullptr);
  if (!installed) {
    notice_ = installed.error().text();
    changed();
    return;
  }
  engine_->redetect_with_yin = use_yin;
  // The chosen detector ran: a neural analysis that fails is an error here, not YIN.
  engine_->analyzed_with_yin = use_yin;
  refresh_render();
}

void PluginProcessor::resplit_notes(std::uint64_t start, std::uint64_t end) {
  // A reversed span is dropped without a notice; an empty one, with start equal to end, is passed
  // on.
  if (end < start || !engine_) return;
  pcm::CancelToken token;
  auto notes = reanalyze_clip_notes(*runtime_, engine_->engine.job_context(), engine_->clip,
                                    pcm::SampleSpan{start, end}, token);
  if (!notes) {
    notice_ = notes.error().text();
    changed();
    return;
  }
  if (engine_->engine.install_note_analysis(std::move(*notes))) refresh_render();
}

void PluginProcessor::export_job(const ProcessorCommand& command, bool midi) {
  job_status_ = midi ? "Exporting MIDI\xE2\x80\xA6" : "Exporting vocal audio\xE2\x80\xA6";
  // The inputs are built from the session as it stands now, before the job is queued. The job
  // status set above lasts until collect_results sees an Exported or Failed outcome.
  RenderInputs inputs = render_inputs(engine_->engine.job_context());
  if (midi) {
    render_->enqueue_export(MidiExportJob{command.destination, std::move(inputs), {}});
    return;
  }
  AudioExportJob job;
  job.path = command.destination;
  job.encoding = command.encoding;
  job.dither = command.flag;  // the worker drops it for "wav-float"
  job.sample_rate = command.sample_rate;
  job.option = command.option;
  job.inputs = std::move(inputs);
  render_->enqueue_export(std::move(job));
}

// ----- results -----

void PluginProcessor::install_analysis_result(const AnalysisJobResult& result) {
  // The job is over whether it failed or not, so its status goes before the branch.
  job_status_.reset();
  // The worker's entries hand the vocal import itself over as the material.
  const auto* imported =
      result.outcome ? static_cast<const VocalImport*>(result.outcome->material.get()) : nullptr;
  // Both kinds of failure leave before anything is replaced, so the session loaded earlier stays
  // usable.
  if (result.kind == AnalysisJobResult::Kind::Failed || imported == nullptr) {
    notice_ = result.kind == AnalysisJobResult::Kind::Failed ? result.text
                                                             : "vocal import produced no session";
    status_ = *notice_;
    changed();
    return;
  }
  const double origin = result.start_position;
  // A start position that is not finite, or is zero or negative, is stored as 0.
  params_->origin_beats.store(std::isfinite(origin) && origin > 0.0 ? origin : 0.0, kRelaxed);
  title_ = result.outcome->track_title;
  params_->has_edits.store(imported->engine.snapshot().project->has_corrections(), kRelaxed);
  render_inputs_->publish(imported->playback.original, imported->playback.corrected);
  // The import is reached through a pointer to const, so its engine and fields are copied into a
  // new LoadedVocal, which then replaces the old session in a single emplace.
  LoadedVocal vocal(imported->engine);
  vocal.source = imported->source;
  vocal.analyzed_with_yin = imported->used_fallback;
  if (imported->overview)
    vocal.overview = std::make_shared<const std::vector<float>>(imported->overview->peaks);
  vocal.contour = imported->contour;
  vocal.track = imported->track;
  vocal.clip = imported->clip;
  vocal.asset = imported->asset;
  engine_.emplace(std::move(vocal));
  notice_.reset();
  status_ = result.text;
  changed();
}

// Collects what the workers finished, analyses before render outcomes, so that a render is
// compared with the session that a new import has just installed.
void PluginProcessor::collect_results() {
  // Render memory is freed here, never on the audio thread.
  retired_lock_.with_lock([&] {
    while (retired_->try_receive()) {
    }
  });

  std::vector<AnalysisJobResult> analyses;
  analysis_->drain_results(analyses);
  for (const AnalysisJobResult& result : analyses) install_analysis_result(result);

  for (RenderOutcome& outcome : render_->drain_outcomes()) {
    switch (outcome.kind) {
      case RenderOutcome::Kind::Rendered:
        // A render that was overtaken by an edit is ignored: if revision 7 finishes when the
        // session is at 8, its overview would show the wrong waveform.
        if (engine_ && engine_->engine.revision().value == outcome.revision) {
          engine_->corrected_overview =
              std::make_shared<const std::vector<float>>(std::move(outcome.overview));
          changed();
        }
        break;
      case RenderOutcome::Kind::Exported:
        job_status_.reset();
        status_ = std::move(outcome.text);
        changed();
        break;
      case RenderOutcome::Kind::Failed:
        job_status_.reset();
        // The text is copied into the notice first because the next line moves it away.
        notice_ = outcome.text;
        status_ = std::move(outcome.text);
        changed();
        break;
    }
  }
}

}  // namespace ludmark
