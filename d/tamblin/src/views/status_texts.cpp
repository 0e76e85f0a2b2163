#include "views/status_texts.h"

#include <fmt/format.h>

#include "i18n/catalog.h"

namespace tamblin::views {
namespace {

constexpr std::string_view kJoin = " \u00B7 ";

// The steps that show their counts beside the text whenever the total is known.
bool shows_counts(WorkerStage stage) noexcept {
  switch (stage) {
    case WorkerStage::Separate:
    case WorkerStage::WriteStems:
    case WorkerStage::LoadStems:
    case WorkerStage::Chords:
    case WorkerStage::Mix:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string worker_step_text(base::Language language, const StageRecord& step) {
  const std::string_view key = worker_stage_key(step.stage);
  if (key.empty()) return {};
  std::string text(tamblin_text(language, key));
  if (shows_counts(step.stage) && step.counts && step.counts->total != 0)
    return fmt::format("{}{}{}/{}", text, kJoin, step.counts->done, step.counts->total);
  if (step.stage == WorkerStage::Encode)
    return fmt::format("{}{}{}", text, kJoin, step.mp3 ? "MP3" : "WAV");
  return text;
}

std::string_view engine_status_text(base::Language language, EnginePhase phase) {
  return tamblin_text(language, engine_phase_key(phase));
}

std::string engine_notice_text(base::Language language, const EngineNotice& notice) {
  switch (notice.kind) {
    case EngineNotice::Kind::None:
      return {};
    case EngineNotice::Kind::Message:
      return notice.text;
    default:
      return std::string(tamblin_text(language, engine_notice_key(notice)));
  }
}

}  // namespace tamblin::views
