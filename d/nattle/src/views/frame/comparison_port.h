#pragma once
// The editor's end of Dod Ederez: the capture and analysis job of the input, and the
// comparison of the user's own version with the three edits it proposes. The engine's
// pieces stand behind these so that the frame cycle and its tests do not start
// threads. [ui thread]

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>

#include "nattle/api/engine_error.h"
#include "nattle/api/program_editor.h"
#include "nattle/service/tracks/passages.h"

namespace nattle {
struct ComparisonResult;
}

namespace nattle::views {

enum class EditKind : std::uint8_t;

// The running comparison as the views see it.
struct ComparisonModel {
  std::uint8_t selected = 0;  // EditKind 0..2 of the edit last picked
  bool own_version = true;    // "My version" is the one heard
  bool busy = false;          // the pair heard is still being rendered
};

// What the Dod Ederez report card reads of the running comparison.
struct ComparisonReport {
  std::uint8_t character = 0;  // EditKind of the candidate in use
  bool tone_applied = false;   // the candidates change tone as well as level and dynamics
  // Both versions measured over the compared passage; none until the pair is rendered.
  std::shared_ptr<const ComparisonResult> result;
  bool failed = false;   // measuring ended without a result
  float seconds = 0.0f;  // length of the compared passage
};

class ComparisonPort {
 public:
  virtual ~ComparisonPort() = default;
  // What the views draw from while the comparison runs.
  virtual EditorView view() const = 0;
  virtual ComparisonModel model() const = 0;
  // The report card's figures; a comparison without measurements answers the empty one.
  virtual ComparisonReport report() const { return {}; }
  virtual void preview(std::uint8_t edit) = 0;  // EditKind 0..2
  virtual void listen_own(std::uint8_t flag) = 0;
  // An edit of the version heard; the program state is not touched.
  virtual std::expected<void, EngineError> edit(const ProgramCommand& command) = 0;
  // A whole patch into the version heard, as one of its undo steps.
  virtual std::expected<void, EngineError> apply_patch(const fx::mixbus::Patch& patch) = 0;
  virtual void set_passage(const std::optional<Passage>& passage) = 0;
  // Once per frame: takes the worker's renders.
  virtual void advance() = 0;
  // What the audio side plays instead of the program: none while the own version is
  // heard.
  virtual std::optional<fx::mixbus::Patch> audible() const = 0;
  // Keeps the heard edit in `program` as one undo step.
  virtual std::expected<void, EngineError> keep(ProgramEditor& program) = 0;
};

class AssistJob {
 public:
  virtual ~AssistJob() = default;
  // Captured blocks above the level threshold over the blocks needed, 0..1.
  virtual float progress() const = 0;
  // The input's spectrum as the job hears it now: dB at the spectrum curve's points
  // (20 Hz to 20 kHz); empty when the job has none.
  virtual std::span<const float> spectrum() const { return {}; }
  // The comparison over the captured input, starting from the program heard; null
  // when the capture gives no signal to analyse.
  virtual std::unique_ptr<ComparisonPort> analyse(const ProgramEditor& program) = 0;
};

}  // namespace nattle::views
