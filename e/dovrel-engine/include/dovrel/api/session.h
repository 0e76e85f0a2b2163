#pragma once
// The editor's working copy of one transcription project: the current project as an
// immutable shared snapshot, its score, up to three audio tracks, a revision counter
// and a bounded undo/redo history of whole snapshots. Every user change is one
// `SessionEdit`, applied to a private copy that is normalised and validated; only a
// copy that differs is installed. [ui thread]

#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dovrel/domain/notation.h"
#include "dovrel/domain/project.h"
#include "dovrel/infra/tracks.h"

namespace dovrel {

using ProjectSnapshot = std::shared_ptr<const Project>;

// The memory a snapshot keeps alive, estimated: 160 + title bytes + 40 per note +
// (48 + label bytes) per chord.
std::uint64_t snapshot_cost(const Project& project) noexcept;

class EditHistory {
 public:
  static constexpr std::size_t kMaxEntries = 96;
  static constexpr std::uint64_t kByteBudget = 48ull << 20;

  struct Entry {
    ProjectSnapshot snapshot;
    std::uint64_t cost = 0;
  };

  EditHistory() = default;
  EditHistory(std::size_t max_entries, std::uint64_t byte_budget)
      : max_entries_(max_entries), byte_budget_(byte_budget) {}

  // A snapshot that cannot fit empties the whole history and is dropped.
  void record(ProjectSnapshot snapshot, std::uint64_t cost);
  // Drops the oldest entries (undo first) until both limits hold.
  void trim();
  void clear();
  bool usable(std::uint64_t cost) const noexcept {
    return max_entries_ != 0 && cost <= byte_budget_;
  }

  std::deque<Entry>& undo() noexcept { return undo_; }
  std::deque<Entry>& redo() noexcept { return redo_; }
  const std::deque<Entry>& undo() const noexcept { return undo_; }
  const std::deque<Entry>& redo() const noexcept { return redo_; }
  std::uint64_t used_bytes() const noexcept { return used_bytes_; }
  // Pushing with cost accounting; the caller trims.
  void push(std::deque<Entry>& queue, ProjectSnapshot snapshot, std::uint64_t cost);
  std::optional<Entry> pop_newest(std::deque<Entry>& queue);

 private:
  void drop_oldest(std::deque<Entry>& queue);

  std::deque<Entry> undo_;
  std::deque<Entry> redo_;
  std::size_t max_entries_ = kMaxEntries;
  std::uint64_t byte_budget_ = kByteBudget;
  std::uint64_t used_bytes_ = 0;
};

enum class SelectionOp : std::uint16_t { Move = 0, ResizeStart, ResizeEnd, Velocity, Delete };

namespace edit {
struct AddNote {
  std::uint8_t pitch = 60;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};
struct ReplaceNote {
  Note note;
};
struct DeleteNote {
  std::uint64_t id = 0;
};
struct EditSelection {
  std::vector<std::uint64_t> ids;
  SelectionOp op = SelectionOp::Move;
  std::int16_t velocity_delta = 0;
  std::int32_t pitch_delta = 0;
  double time_delta = 0.0;  // seconds
};
struct StepNote {
  std::uint64_t id = 0;
  std::int8_t steps = 0;  // diatonic
};
struct Quantize {};
struct SetGrid {
  Grid grid = Grid::Sixteenth;
};
struct SetSplit {
  std::uint8_t split = 60;
};
struct SetTempoMeter {
  float bpm = 120.0f;
  std::uint8_t beats = 4;
  std::uint8_t unit = 4;
};
struct DetectHarmony {};
struct SetChordAt {
  std::uint64_t tick = 0;
  std::string label;
};
}  // namespace edit

using SessionEdit =
    std::variant<edit::AddNote, edit::ReplaceNote, edit::DeleteNote, edit::EditSelection,
                 edit::StepNote, edit::Quantize, edit::SetGrid, edit::SetSplit,
                 edit::SetTempoMeter, edit::DetectHarmony, edit::SetChordAt>;

struct EditOutcome {
  bool select = false;  // the editor should select `note_id`
  std::uint64_t note_id = 0;
  friend bool operator==(const EditOutcome&, const EditOutcome&) = default;
};

class Session {
 public:
  // Slot 0 the source recording, 1 the isolated keyboard stem, 2 the backing.
  using Tracks = std::array<std::optional<Track>, 3>;

  Session(Project project, Tracks tracks = {});

  // The validation or chord parser's text on failure; nothing changes then.
  std::expected<EditOutcome, std::string> apply(const SessionEdit& edit);
  bool undo();
  bool redo();

  const Project& project() const noexcept { return *project_; }
  const ProjectSnapshot& snapshot() const noexcept { return project_; }
  const ScoreLayout& score() const noexcept { return score_; }
  std::uint64_t revision() const noexcept { return revision_; }
  const EditHistory& history() const noexcept { return history_; }
  bool can_undo() const noexcept { return !history_.undo().empty(); }
  bool can_redo() const noexcept { return !history_.redo().empty(); }
  bool has_source_audio() const noexcept { return tracks_[0].has_value(); }
  bool has_content() const noexcept { return has_source_audio() || !project_->notes.empty(); }
  const Track* track(std::size_t slot) const noexcept;
  // Slot 0, else slot 1: the track the waveform view shows.
  const Track* first_track() const noexcept;

  // For tests of the history limits.
  void set_history_limits(std::size_t max_entries, std::uint64_t byte_budget) {
    history_ = EditHistory(max_entries, byte_budget);
  }

 private:
  void install(ProjectSnapshot snapshot);
  bool swap_from(std::deque<EditHistory::Entry>& from, std::deque<EditHistory::Entry>& to);

  ScoreLayout score_;
  EditHistory history_;
  ProjectSnapshot project_;
  Tracks tracks_;
  std::uint64_t revision_ = 0;
};

// Applies one edit to `project` in place (before normalising and validating).
std::expected<EditOutcome, std::string> apply_edit(Project& project, const SessionEdit& edit);

}  // namespace dovrel
