#pragma once
// Dod Ederez over the engine: the live analysis of the host's input (the scope service
// fed from the audio side's meter channel) as the assist job, and a sound preview of
// the three tailored mixes with its side-by-side comparison as the comparison.
// [ui thread]

#include <memory>

#include "nattle/api/audition.h"
#include "nattle/service/scope/scope_service.h"
#include "views/frame/comparison_port.h"

namespace nattle::views {

// The preview over the live program `live`, which outlives it (both live in the
// editor state).
class AuditionComparison final : public ComparisonPort {
 public:
  // `tone_applied`: the candidates were tailored with a tone suggestion.
  AuditionComparison(Audition audition, const ProgramEditor& live, bool tone_applied = false)
      : audition_(std::move(audition)), live_(live), tone_applied_(tone_applied) {}
  EditorView view() const override { return audition_.view(live_); }
  ComparisonModel model() const override;
  ComparisonReport report() const override;
  void preview(std::uint8_t edit) override;
  void listen_own(std::uint8_t flag) override { audition_.hear_own(flag != 0); }
  std::expected<void, EngineError> edit(const ProgramCommand& command) override {
    return audition_.apply_command(command);
  }
  std::expected<void, EngineError> apply_patch(const fx::mixbus::Patch& patch) override {
    return audition_.apply_patch(patch);
  }
  void set_passage(const std::optional<Passage>& passage) override;
  void advance() override { audition_.refresh_comparison(live_); }
  std::optional<fx::mixbus::Patch> audible() const override { return audition_.audible_patch(); }
  std::expected<void, EngineError> keep(ProgramEditor& program) override;

 private:
  Audition audition_;
  const ProgramEditor& live_;
  bool tone_applied_ = false;
};

// The capture and analysis of the host's input; `scope` is the editor's analysis,
// `notifier` asks for a frame when the comparison has rendered.
class LiveAssist final : public AssistJob {
 public:
  LiveAssist(const ScopeService& scope, ProgressCell::Notifier notifier)
      : scope_(scope), notifier_(std::move(notifier)) {}
  float progress() const override { return analysis_activity_fraction(scope_); }
  std::span<const float> spectrum() const override { return scope_.input_spectrum().curve; }
  std::unique_ptr<ComparisonPort> analyse(const ProgramEditor& program) override;

 private:
  const ScopeService& scope_;
  ProgressCell::Notifier notifier_;
};

}  // namespace nattle::views
