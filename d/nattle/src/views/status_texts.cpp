/*
 * Chooses the editor's status and notice keys after an error and builds the translated texts of
 * the status bar. The two report functions only store catalog keys in the state; status_bar_texts
 * looks the status key up when it is called, so a change of language also reaches a message set
 * earlier. A Conflict calls back into the preset code for a fresh listing, which may itself report
 * an error here.
 */
#include "views/status_texts.h"

#include <cmath>
#include <cstdint>

#include "base/utf8.h"
#include "nattle/components/copy.h"
#include "views/preset_actions.h"

namespace nattle::views {
namespace {

constexpr std::string_view kInvalidProject = "status.invalid_project";
constexpr std::string_view kDeviceUnavailable = "status.device_unavailable";
constexpr std::string_view kDemo = "status.demo";
// Four spaces around the middle dot, as the status bar lays its parts out.
constexpr std::string_view kGap = "    ";
constexpr std::string_view kMiddleDot = "\u00B7";
// The chain's look-ahead, in samples, shown as the latency.
constexpr double kLookAheadSamples = 384.0;
constexpr double kMillisecondsPerSecond = 1000.0;
constexpr unsigned kRateDecimals = 1;
constexpr float kPercent = 100.0f;

std::string_view error_status(EngineErrorKind kind) {
  switch (kind) {
    case EngineErrorKind::Project:
      return kInvalidProject;
    case EngineErrorKind::Rate:
    case EngineErrorKind::Device:
    case EngineErrorKind::Input:
      return kDeviceUnavailable;
    case EngineErrorKind::Busy:
      return kFinishFirst;
    default:
      return kFileError;
  }
}

std::string status_line(const EditorState& state, ostrel::Language language) {
  std::string line(components::nattle_text(language, state.status));
  if (!state.file_worker || !state.file_worker->busy()) return line;
  // A worker that has no progress to give yet counts as 0, so the percentage appears as soon as
  // the job is busy.
  const float fraction = state.file_worker->progress().value_or(0.0f);
  // Rounded down, so 0.999 shows 99 and 100 does not appear before the fraction reaches 1.
  const float percent = std::floor(fraction * kPercent);
  // NaN and negative progress show 0.
  const auto whole = percent > 0.0f ? static_cast<std::uint32_t>(percent) : 0u;
  return line + std::string(kGap) + ostrel::format_percent(language, whole);
}

std::string rate_line(std::uint32_t sample_rate, ostrel::Language language) {
  // A rate of 0 is replaced by 1 to keep the division for the latency finite.
  const double rate = sample_rate == 0 ? 1.0 : static_cast<double>(sample_rate);
  const auto khz = static_cast<float>(rate / kMillisecondsPerSecond);
  // At 44100 Hz this is 384 * 1000 / 44100 = 8.707, shown as 8.7 ms.
  const auto ms = static_cast<float>(kLookAheadSamples * kMillisecondsPerSecond / rate);
  std::string line = components::format_number_localized(language, khz, kRateDecimals);
  line += " ";
  line += components::nattle_text(language, "unit.khz");
  line += std::string(kGap) + std::string(kMiddleDot) + std::string(kGap);
  line += components::format_number_localized(language, ms, kRateDecimals);
  line += " ";
  line += components::nattle_text(language, "unit.ms");
  return line;
}

std::string display_name(const EditorState& state, ostrel::Language language) {
  if (state.project_path) {
    const std::string stem = state.project_path->stem().string();
    // A stem that is empty or not valid UTF-8 cannot be shown as text, so the name of the source
    // is tried next and the demo's name last.
    if (!stem.empty() && base::is_valid_utf8(stem)) return stem;
  }
  if (!state.source_name.empty()) return state.source_name;
  return std::string(components::nattle_text(language, kDemo));
}

}  // namespace

void report_error(EditorState& state, EngineErrorKind kind) {
  // Both are reset before the kind is looked at, so a cancelled job clears them as well.
  state.assist_open = false;
  state.busy_title.reset();
  if (kind == EngineErrorKind::Cancelled) {
    // Cancelling is no failure to announce: the status goes back to ready and an earlier notice
    // stays.
    state.status = kReady;
    return;
  }
  state.status = error_status(kind);
  state.notice = error_status(kind);
}

// Sets the notice alone; the status line keeps its text, unlike in report_error.
void report_preset_error(EditorState& state, EngineErrorKind kind) {
  switch (kind) {
    case EngineErrorKind::PresetName:
      state.notice = "preset_dialog.choose_other_name";
      return;
    case EngineErrorKind::Duplicate:
      state.notice = "preset_dialog.name_in_use";
      return;
    case EngineErrorKind::Busy:
      state.notice = kFinishFirst;
      return;
    case EngineErrorKind::Conflict:
      // Closed before the refresh, because refresh_presets does nothing while a dialog is open.
      state.presets.dialog = {};
      refresh_presets(state);
      state.notice = kPresetChanged;  // over any refusal of the refresh
      return;
    default:
      state.notice = kFileError;
      return;
  }
}

StatusBarTexts status_bar_texts(const EditorState& state, ostrel::Language language) {
  // The values follow the member order of StatusBarTexts: status, rate, name, source.
  return {status_line(state, language), rate_line(state.sample_rate, language),
          display_name(state, language),
          std::string(components::nattle_text(language, kHostInputStatus))};
}

}  // namespace nattle::views
