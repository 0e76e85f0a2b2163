/*
 * Builds a self-contained picture of the plugin's state for display. Finished results are
 * collected first, then the processor's own fields, the engine, the capture figures and the shared
 * atomics are copied, with unusable numbers replaced on the way. The atomics are read one by one
 * with relaxed order, so the values need not all stem from the same instant.
 */
#include "ludmark/api/pluginconvert/processor_view.h"

#include <algorithm>
#include <cmath>

#include "base/tempo_range.h"

namespace ludmark {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
}

// Keeps the numerator at 1 or more, so that a reader may divide by it.
std::uint16_t view_numerator(std::uint16_t numerator) noexcept {
  return numerator == 0 ? 1 : numerator;
}

// Limits the value to 1 through 16: 0 gives 1, 8 stays 8 and 32 gives 16.
std::uint16_t view_denominator(std::uint16_t denominator) noexcept {
  return denominator == 0 ? 1 : std::min<std::uint16_t>(denominator, 16);
}

ProcessorView PluginProcessor::view_snapshot() {
  // Comes before any field is copied, so that whatever it changes already shows in this snapshot.
  collect_results();
  ProcessorView view;
  const PluginShared& p = *params_;

  // One number packs two settings: the lowest bit is the enabled flag and the rest is the preset
  // index plus one. So 1 means enabled without a preset, 2 means preset 0 disabled, and 7 means
  // preset 2 enabled.
  const std::uint64_t quillet = p.dsp_selection.load(kRelaxed);
  if (quillet > 1) view.quillet_preset = quillet / 2 - 1;
  view.quillet_enabled = (quillet & 1u) != 0;
  view.playback_region = playback_region_;
  view.title = title_;
  view.status = status_;
  view.notice = notice_;
  if (analysis_->pending()) {
    view.progress = analysis_->progress().snapshot();
    view.job_status = job_status_ ? *job_status_ : std::string("Analyzing vocal track\xE2\x80\xA6");
  } else {
    view.job_status = job_status_;
  }
  const bool runtime = services_.runtime_probe && services_.runtime_probe(config_);
  // The model is probed only after the runtime probe has succeeded, and a probe that was not
  // supplied counts as a no.
  view.next_analysis_neural = runtime && services_.model_probe && services_.model_probe(config_);
  if (engine_) {
    ProcessorEngineView e;
    e.snapshot = engine_->engine.snapshot();
    e.track = engine_->track;
    e.clip = engine_->clip;
    e.asset = engine_->asset;
    e.contour = engine_->contour;
    e.overview = engine_->overview;
    e.redetect_with_yin = engine_->redetect_with_yin;
    e.analyzed_with_yin = engine_->analyzed_with_yin;
    e.neural_runtime_available = runtime;
    view.engine = std::move(e);
  }
  view.change_count = changes_->load(std::memory_order_seq_cst);

  const vst3::AudioCapture& capture = *audio_.capture;
  // The frames of the take being recorded: the editor's capture record reads them as
  // its pending value, which must be zero before a new take. A finished take has been
  // handed to the analysis, and its frame count must not keep the editor from the next.
  view.capture_frames = analysis_->capturing() ? static_cast<double>(capture.written()) : 0.0;
  view.capture_seconds = capture.captured_seconds();
  view.capture_level = capture.peak();

  view.output_gain = sanitized_output_gain(p.output_gain.load(kRelaxed));
  view.origin_beats = sanitized_origin_beats(p.origin_beats.load(kRelaxed));
  const double locked = p.locked_tempo.load(kRelaxed);
  // A locked tempo outside the host range counts as no lock, and the host's tempo is shown
  // instead.
  view.tempo_bpm = base::kHostTempoRange.holds(locked) ? locked : p.host_tempo.load(kRelaxed);
  const double playhead = p.position.load(kRelaxed);
  // NaN, infinite and negative positions all become 0.
  view.playhead_seconds = std::isfinite(playhead) && playhead > 0.0 ? playhead : 0.0;
  view.time_signature_numerator = view_numerator(p.time_signature_numerator());
  view.time_signature_denominator = view_denominator(p.time_signature_denominator());
  view.output_peak_left = p.peak_left.load(kRelaxed);
  view.output_peak_right = p.peak_right.load(kRelaxed);
  view.sample_rate = p.output_rate();
  view.capturing = analysis_->capturing();
  view.compare_original = p.compare_original.load(kRelaxed);
  view.bypass = p.bypass.load(kRelaxed);
  view.host_playing = p.host_playing.load(kRelaxed);
  view.playing = p.preview_playing.load(kRelaxed);
  view.loop_enabled = p.loop.load(kRelaxed);
  view.can_rerun_host_import = last_host_import_.has_value();
  return view;
}

}  // namespace ludmark
