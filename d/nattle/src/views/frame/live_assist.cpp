/*
 * Turns the live analysis into a comparison the user can listen to. LiveAssist builds an audition
 * from the scope's report and, if audio was captured, attaches a handle that renders it for
 * measuring. AuditionComparison then wraps the audition, reading the live program by reference
 * whenever it needs the user's own side.
 */
#include "views/frame/live_assist.h"

#include "nattle/api/comparison.h"

namespace nattle::views {

// Busy means the render for the current pair of patches, the live one and the blended one, is
// still pending; without a handle it keeps its default.
ComparisonModel AuditionComparison::model() const {
  ComparisonModel model;
  model.selected = audition_.selected().value_or(0);
  model.own_version = audition_.hearing_own();
  if (const ComparisonHandle* handle = audition_.comparison()) {
    const PatchPair pair{live_.heard_patch(), audition_.blended_patch()};
    model.busy = handle->status(pair).status == ComparisonStatus::Pending;
  }
  return model;
}

ComparisonReport AuditionComparison::report() const {
  ComparisonReport report;
  report.character = audition_.selected().value_or(0);
  report.tone_applied = tone_applied_;
  const ComparisonHandle* handle = audition_.comparison();
  if (!handle) {
    // No captured stretch to render: nothing will ever be measured.
    report.failed = true;
    // Returns early so that a reader does not wait for a result; a pending render, by contrast,
    // has neither a result nor the failed flag.
    return report;
  }
  if (const std::shared_ptr<const PassageSource>& passage = handle->passage();
      passage && passage->rate > 0)
    report.seconds = static_cast<float>(static_cast<double>(passage->length) / passage->rate);
  // The status is asked for the patches as they are now, so the result belongs to the current
  // mixes.
  const ComparisonView shown =
      handle->status(PatchPair{live_.heard_patch(), audition_.blended_patch()});
  report.result = shown.status == ComparisonStatus::Ready ? shown.result : nullptr;
  report.failed = shown.status == ComparisonStatus::Failed;
  return report;
}

void AuditionComparison::preview(std::uint8_t edit) {
  audition_.select(edit);
  // Choosing a candidate also switches listening to it, even if the user's own version was
  // playing.
  audition_.hear_own(false);
}

void AuditionComparison::set_passage(const std::optional<Passage>& passage) {
  // An empty passage changes nothing: the one set before stays in use.
  if (passage) audition_.set_passage(*passage, live_);
}

std::expected<void, EngineError> AuditionComparison::keep(ProgramEditor& program) {
  const std::expected<EditorView, EngineError> kept = audition_.apply_to(program);
  if (!kept) return std::unexpected(kept.error());
  return {};
}

// Null means there is no comparison to start, either because no report exists yet or because no
// audition could be made from it.
std::unique_ptr<ComparisonPort> LiveAssist::analyse(const ProgramEditor& program) {
  const std::optional<MixReport> report = scope_.live_report();
  if (!report) return nullptr;
  std::expected<Audition, EngineError> audition = Audition::for_mix_assist(program, *report);
  if (!audition) return nullptr;
  // Without a captured stretch the preview still plays; it only has nothing to compare.
  if (std::optional<PassageSource> source = scope_.capture_source()) {
    std::shared_ptr<ComparisonHandle> handle = ComparisonHandle::spawn(
        std::make_shared<const PassageSource>(std::move(*source)), std::nullopt, notifier_);
    // Attach before the audition is moved into the result below; if spawning gave no handle, the
    // preview goes on without measurements.
    if (handle) audition->attach_comparison(std::move(handle), program);
  }
  return std::make_unique<AuditionComparison>(std::move(*audition), program,
                                              report->state == MixReportState::Suggested);
}

}  // namespace nattle::views
