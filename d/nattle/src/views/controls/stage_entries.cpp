/*
 * Builds a frame model from the view model, hands it to the meters or the stage view, and queues
 * the actions that come back on the frame. Live readings are copied in when the view model has an
 * analysis; without one the meters keep their initial values. Both entries build the model afresh
 * on each call and register the display fonts before drawing.
 */
#include "views/controls/stage_entries.h"

#include <algorithm>

#include "nattle/service/scope/scope_service.h"
#include "ostrel/studio/analysis/display_fonts.h"
#include "ui/ui.h"
#include "views/controls/stage_view.h"
#include "views/editor_state.h"
#include "views/meters/meters.h"

namespace nattle::views {
namespace {

using fx::mixbus::MeterValue;

void read_analysis(const ScopeService& scope, MeterFrame& m) {
  const fx::mixbus::MeterReading& r = scope.latest_snapshot();
  // The four levels are ordered input left, input right, output left, output right, the same order
  // as the held peaks below.
  const std::array<float, 4>& rms = scope.rms_levels();
  m.input_left = rms[0];
  m.input_right = rms[1];
  m.output_left = rms[2];
  m.output_right = rms[3];
  m.held_peak = {r[MeterValue::kInputPeakLeft], r[MeterValue::kInputPeakRight],
                 r[MeterValue::kOutputPeakLeft], r[MeterValue::kOutputPeakRight]};
  m.true_peak = r[MeterValue::kTruePeak];
  m.momentary = r[MeterValue::kMomentary];
  m.short_term = r[MeterValue::kShortTerm];
  m.integrated = r[MeterValue::kIntegrated];
  m.correlation = r[MeterValue::kCorrelation];
  m.compressor_reduction = r[MeterValue::kCompressorReduction];
  m.limiter_reduction = r[MeterValue::kLimiterReduction];
  m.contour_activity = {r[MeterValue::kBassReduction], r[MeterValue::kLowMidReduction],
                        r[MeterValue::kHarshnessReduction]};
  m.processed_samples = scope.frame_position();
  m.sample_rate = scope.sample_rate();
  m.has_signal = meters_have_signal(scope);
  const LevelQueue& levels = scope.levels();
  m.history.reserve(levels.size());
  for (std::size_t i = 0; i < levels.size(); ++i)
    m.history.push_back({levels[i].momentary, levels[i].short_term});
  // The last frames are aligned to the end of the fixed-size arrays. With 3 frames too many, first
  // is 3 and lead is 0; with 10 too few, first is 0 and lead is 10, so the leading 10 entries keep
  // their initial value.
  const auto frames = scope.history();
  const std::size_t n = std::min(frames.size(), kScopeFrames);
  const std::size_t first = frames.size() - n, lead = kScopeFrames - n;
  for (std::size_t i = 0; i < n; ++i) {
    const ScopeFrame& f = frames[first + i];
    m.scope_input[lead + i] = {f.input_left, f.input_right};
    m.scope_output[lead + i] = {f.output_left, f.output_right};
  }
}

}  // namespace

FrameModel frame_model_of(const ViewModel& model) {
  FrameModel f;
  f.language = model.language;
  if (model.analysis) read_analysis(*model.analysis, f.meters);
  f.host_input = model.host_input;
  f.live_input = model.live_input;
  // The conditional binds more loosely than the or, so either condition gives 1.
  f.busy = model.busy || model.preset_job ? 1 : 0;
  f.preview_state = model.comparison ? 1 : kNoPreview;
  // True when a comparison exists but has no version of its own; the section header goes inert on
  // this. The first test guards the dereference.
  f.preview_side = model.comparison && !model.comparison->own_version;
  f.patch = model.view.heard;
  f.position = model.position;
  f.duration = static_cast<float>(model.duration);
  f.sample_rate = model.sample_rate;
  return f;
}

void show_meters_entry(ui::Ui& ui, ViewFrame& frame) {
  // The titles are set in the display typefaces; an unchanged context is left alone.
  ostrel::studio::register_display_fonts(ui.ctx());
  // Actions reach the frame in the order the view returned them.
  for (EditorAction& a : show_meters(ui, frame_model_of(frame.model), frame.state.flags))
    frame.push(std::move(a));
}

void show_stage_entry(ui::Ui& ui, ViewFrame& frame) {
  ostrel::studio::register_display_fonts(ui.ctx());
  for (EditorAction& a : show_stage_view(ui, frame_model_of(frame.model), frame.state.flags))
    frame.push(std::move(a));
}

}  // namespace nattle::views
