/*
 * Turns a worker stage into its key and display text by using the stage's numeric value as a table
 * index, and reads the ticket or kind out of job and event variants.
 */
#include "tamblin/worker_protocol.h"

#include <array>

namespace tamblin {

namespace {

struct StageName {
  std::string_view key;
  std::string_view text;
};

// Rows must stand in the order of the WorkerStage values: 0 gives worker.audio, 20 gives
// worker.finalize. Dropping a row still compiles, because the array then ends in an empty one.
constexpr std::array<StageName, 21> kStages = {{
    {"worker.audio", "Decoding audio"},
    {"worker.project", "Opening project"},
    {"worker.save", "Saving project"},
    {"worker.prepare", "Preparing six stems"},
    {"worker.verify", "Checking the separation model"},
    {"worker.model", "Loading the separation model"},
    {"worker.separate", "Separating six stems"},
    {"worker.write_stems", "Saving stems"},
    {"worker.load_stems", "Loading stems"},
    {"worker.harmony", "Analyzing chords and key"},
    {"worker.key", "Estimating song key"},
    {"worker.chord_model", "Loading the chord model"},
    {"worker.chords", "Identifying chords"},
    {"worker.timeline", "Aligning chord changes"},
    {"worker.export", "Preparing export"},
    {"worker.mix", "Mixing stems"},
    {"worker.speed", "Applying speed change"},
    {"worker.pitch", "Applying pitch shift"},
    {"worker.master", "Processing master output"},
    {"worker.encode", "Encoding"},
    {"worker.finalize", "Finishing export"},
}};

}  // namespace

std::string_view worker_stage_key(WorkerStage stage) noexcept {
  const auto i = static_cast<std::size_t>(stage);
  // A value of 21 or more yields an empty view instead of reading past the table.
  return i < kStages.size() ? kStages[i].key : std::string_view();
}

std::string_view worker_stage_text(WorkerStage stage) noexcept {
  const auto i = static_cast<std::size_t>(stage);
  return i < kStages.size() ? kStages[i].text : std::string_view();
}

JobTicket job_ticket(const WorkerJob& job) noexcept {
  // The lambda is compiled for every alternative, so a new job type needs a ticket member.
  return std::visit([](const auto& j) { return j.ticket; }, job);
}

JobTicket event_ticket(const WorkerEvent& event) noexcept {
  return std::visit([](const auto& e) { return e.ticket; }, event);
}

bool is_result_event(const WorkerEvent& event) noexcept {
  // Tests by exclusion: a new event type counts as a result unless it is added here.
  return !std::holds_alternative<ProgressEvent>(event) &&
         !std::holds_alternative<TempoEstimatedEvent>(event);
}

}  // namespace tamblin
