// The meters panel's choices that do not paint: which source feeds the headline
// values, the live trace, the level adjustment rule, readout texts and colours, hover
// texts and the phase display's state.

#include <algorithm>
#include <cmath>
#include <string>

#include "meter_blocks.h"
#include "meters.h"
#include "nattle/components/copy.h"
#include "nattle/views/palette.h"
#include "ostrel/studio/analysis/panel.h"
#include "ui/context.h"
#include "ui/memory.h"
#include "ui/ui.h"

namespace nattle::views {
namespace {

using ostrel::studio::rgb_hex;

// Comparisons with this value are strict, so a level of exactly -100 already counts as no reading.
constexpr float kNoReading = -100.0f;
constexpr float kSignalFloor = -90.0f;
constexpr float kAmountForAdjustment = 10.0f;  // percent
constexpr unsigned kAmount = 0;
constexpr unsigned kBypass = 38;
// With 600 live points this puts the oldest one 5.99 s before the newest.
constexpr float kLiveSecondsPerPoint = 0.01f;

// The dark stage palette with its raised surface, line and quieter texts turned toward
// the meters' teal glass.
constexpr std::array<ui::Color32, kMeterPaletteSlots> meter_colours() {
  // Starts from a full copy of the dark stage palette, so the slots not assigned below keep that
  // palette's colours.
  std::array<ui::Color32, kMeterPaletteSlots> colours = kDarkStagePalette.slots;
  colours[StagePalette::kRaised] = rgb_hex(0x202C30);
  colours[StagePalette::kLine] = rgb_hex(0x27373D);
  colours[StagePalette::kSecondaryText] = rgb_hex(0xC3CFCD);
  colours[StagePalette::kMutedText] = rgb_hex(0x91A3A6);
  return colours;
}
// Built at compile time, so another file may bind a reference to it during its own static
// initialisation without depending on initialisation order.
constexpr std::array<ui::Color32, kMeterPaletteSlots> kMeterPalette = meter_colours();

// The stored analysis counts only when the panel is not metering an input and the
// engine's meters are quiet.
bool analysis_stands_in(const FrameModel& model) {
  // A true result implies that model.analysis is set, and callers dereference it on the strength
  // of that.
  return model.analysis && !model.host_input && !model.live_input && !model.meters.has_signal;
}

}  // namespace

const std::array<ui::Color32, kMeterPaletteSlots>& meter_palette() {
  return kMeterPalette;
}

std::vector<LoudnessEntry> live_trace(std::span<const LoudnessEntry> history) {
  // Every slot starts silent and the history is copied over the tail. Three entries therefore land
  // at indices 597 to 599, and an empty history leaves a flat silent trace of full length.
  std::vector<LoudnessEntry> points(kLiveTracePoints, LoudnessEntry{kSilentDb, kSilentDb});
  // Caps the copy at the trace's length. With 1000 entries the oldest 400 are skipped, and the
  // start iterators of the copy stay inside both ranges.
  const std::size_t count = std::min(history.size(), kLiveTracePoints);
  std::copy(history.end() - static_cast<std::ptrdiff_t>(count), history.end(),
            points.end() - static_cast<std::ptrdiff_t>(count));
  return points;
}

// The order of the tests is the priority: a measurement while stopped, then the stored analysis,
// then the live meters. Values and trace come from the same source in each branch, so the readouts
// match the graph.
LoudnessSource loudness_source(const FrameModel& model) {
  if (model.measured && !model.playing) {
    return {LoudnessSourceKind::Measured, model.measured->true_peak, model.measured->integrated,
            model.measured->trace};
  }
  // The negated comparison also holds for NaN, so an unusable integrated value lets the analysis
  // step in just as a value of -100 does.
  if (analysis_stands_in(model) && !(model.meters.integrated > kNoReading)) {
    return {LoudnessSourceKind::Original, model.analysis->true_peak, model.analysis->integrated,
            model.analysis->trace};
  }
  return {LoudnessSourceKind::Integrated, model.meters.true_peak, model.meters.integrated,
          live_trace(model.meters.history)};
}

std::string_view loudness_source_title(LoudnessSourceKind kind) {
  switch (kind) {
    case LoudnessSourceKind::Measured:
      return "meters.measured";
    case LoudnessSourceKind::Original:
      return "program.original";
    case LoudnessSourceKind::Integrated:
      break;
  }
  return "report.integrated";
}

bool adjust_level_available(const FrameModel& model) {
  // The analysis is required along with an idle engine, no preview, no bypass and an amount of at
  // least 10 percent. The switch array is indexed by parameter number less 32, so the bypass
  // parameter 38 reads element 6.
  return !model.host_input && !model.live_input && model.analysis && model.busy == 0 &&
         model.preview_state == kNoPreview && !model.patch.switches[kBypass - 32] &&
         model.patch.param(kAmount) >= kAmountForAdjustment;
}

// Both limits are exclusive: exactly 0 still gets the colour of slot 11, and exactly -1 gets that
// of slot 5.
ui::Color32 true_peak_colour(float true_peak) {
  if (true_peak > 0.0f) return kMeterPalette[7];
  if (true_peak > -1.0f) return kMeterPalette[11];
  return kMeterPalette[5];
}

std::string meter_value_text(ostrel::Language language, float level) {
  // The first test turns away NaN, negative infinity and anything down to -100; the finite test is
  // still needed for positive infinity.
  if (!(level > kNoReading) || !std::isfinite(level)) return "\u2014";
  return components::format_db_value(language, level);
}

std::string trace_hover_text(const FrameModel& model, const LoudnessSource& source,
                             std::optional<std::size_t> hovered) {
  using components::format_db_value;
  const ostrel::Language lang = model.language;
  // Without a hovered point the index becomes the trace's size, which fails the range test below,
  // so the text falls back to the live momentary and short-term values.
  const std::size_t point = hovered.value_or(source.trace.size());
  const bool on_point = point < source.trace.size();
  const LoudnessEntry shown = on_point
                                  ? source.trace[point]
                                  : LoudnessEntry{model.meters.momentary, model.meters.short_term};
  std::string out = meter_text(model, "meters.momentary") + "    " +
                    format_db_value(lang, shown.momentary) + " LUFS\n" +
                    meter_text(model, "meters.short_term") + "    " +
                    format_db_value(lang, shown.short_term) + " LUFS";
  if (on_point) {
    const float index = static_cast<float>(point);
    const bool stored = model.analysis && source.kind != LoudnessSourceKind::Integrated;
    // Stored points count forward from the analysis offset, live points count back from now. In a
    // 600-point live trace index 599 reads 0 s and index 499 reads -1 s.
    const float seconds =
        stored
            ? index * model.analysis->time_base.seconds_per_point + model.analysis->time_base.offset
            : -(static_cast<float>(source.trace.size() - 1) - index) * kLiveSecondsPerPoint;
    out += "\n" + components::format_number_localized(lang, seconds, 2) + " s";
  }
  if (adjust_level_available(model)) out += "\n" + meter_text(model, "meters.adjust_level");
  return out;
}

// This choice ignores a finished measurement and the integrated reading, so the stereo block can
// show the analysis while the headline values come from another source.
StereoSource stereo_source(const FrameModel& model) {
  if (analysis_stands_in(model)) {
    return {true, model.analysis->true_peak > kSignalFloor, model.analysis->correlation};
  }
  const bool signal =
      model.meters.output_left > kSignalFloor || model.meters.output_right > kSignalFloor;
  return {false, signal, model.meters.correlation};
}

ostrel::studio::StereoAngleState phase_accumulator(ui::Ui& ui, const MeterFrame& meters) {
  struct PhaseMemory {
    std::uint64_t count = 0;
    ostrel::studio::StereoAngleState state;
  };
  // Held by reference, so the assignments below change the state kept for the next frame.
  PhaseMemory& memory =
      ui.ctx().memory().get_or_insert(ui::Id::from(kPhaseMemoryId), PhaseMemory{});
  const std::uint64_t count = meters.processed_samples;
  // Must run before the subtraction below: the counts are unsigned, and a count that went back
  // would wrap to a huge elapsed time.
  if (count == 0 || count < memory.count) memory = PhaseMemory{};
  // A repaint without new samples skips the update, so the same scope buffers are not fed in
  // twice.
  if (count != memory.count) {
    // A sample rate of 0 is replaced by 1 to keep the division defined. At 48000 Hz, 480 new
    // samples give 0.01 s.
    const float rate = meters.sample_rate == 0 ? 1.0f : static_cast<float>(meters.sample_rate);
    const float elapsed = static_cast<float>(count - memory.count) / rate;
    ostrel::studio::StereoAngleState::update(memory.state, meters.scope_input, meters.scope_output,
                                             elapsed);
    memory.count = count;
  }
  return memory.state;
}

}  // namespace nattle::views
