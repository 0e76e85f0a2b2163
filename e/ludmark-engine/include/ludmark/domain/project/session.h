#pragma once
// PitchEngine: the editing session of one open pitch project. It holds the
// current ProjectState as an immutable value behind a shared handle and replaces
// it whole on every change, so readers (views, render jobs, state saving) take a
// cheap snapshot and never see half an edit. Every accepted change is a commit:
// the new state is validated, compared with the current one (the change set to
// render again), the current one goes onto the undo history and the new one is
// published under the next revision. A failed operation leaves state, revision,
// history, clean baseline and last origin exactly as they were.
//
// A session also has an identity fixed for its life and a render generation
// token replaced whenever the revision moves, so a render started earlier can
// tell it is out of date by comparing handles. Workers never hold the session:
// they compute from a JobContext taken from it and bring their results back to
// be installed against the revision they were computed from.
// [the thread that owns the session; what leaves it is immutable, any thread]

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/uuid.h"
#include "codec/decode.h"
#include "ludmark/domain/editing/project_edit.h"
#include "ludmark/domain/project.h"
#include "ludmark/domain/project/changes.h"
#include "ludmark/domain/project_error.h"
#include "ludmark/domain/project_state.h"
#include "ludmark/domain/undo_history.h"
#include "pcm/cancel_token.h"

namespace ludmark {

// The user gesture an edit came from (one drag, say), when it has one. Two
// consecutive commits of the same present gesture are one undo step.
struct EditOrigin {
  std::optional<base::Uuid> gesture;
  friend bool operator==(const EditOrigin&, const EditOrigin&) = default;
};

// Where the project is saved; carried into snapshots only.
struct SaveDestination {
  std::filesystem::path path;
  std::uint8_t kind = 0;
  friend bool operator==(const SaveDestination&, const SaveDestination&) = default;
};

// What every successful change reports. Nothing changed: an empty change set
// and equal revisions.
struct CommitOutcome {
  ProjectChanges changes;
  base::Uuid project;  // the project's identity
  Revision before;
  Revision after;
};

struct ProjectSnapshot {
  std::shared_ptr<const Project> project;
  std::vector<std::shared_ptr<const AnalysisResult>> analyses;  // by asset id
  Revision revision;
  std::optional<SaveDestination> destination;
  bool dirty = false;  // no clean baseline, or the state differs from it
  bool can_undo = false;
  bool can_redo = false;
};

// Notes analysed again for one clip, made against the session `session` at
// `revision`.
struct ClipNoteAnalysis {
  ClipId clip;
  pitch::NoteSequence notes;
  Revision revision;
  base::Uuid session;
};

// The render generation: only the identity of the shared object means anything.
// A render holding a token other than the session's current one was started
// before the project last changed.
struct RenderGeneration {};
using GenerationToken = std::shared_ptr<const RenderGeneration>;

// What a worker computes from: a consistent view of the session taken on the
// session's thread and then read from any thread without it.
struct JobContext {
  ProjectSnapshot snapshot;
  std::shared_ptr<const AnalysisTable> analyses;  // asset id -> installed analysis
  GenerationToken generation;
  base::Uuid session_id;

  // The installed analysis of `asset`; null when it has none.
  std::shared_ptr<const AnalysisResult> analysis_of(const AssetId& asset) const;
};

// Edits applied in order as one change: one undo step, and consecutive batches
// of one gesture merge into one.
struct EditBatch {
  std::optional<Revision> expected;  // refused with Revision when the session moved on
  std::vector<ProjectEdit> edits;
  EditOrigin origin;
};

class PitchEngine {
 public:
  static constexpr std::uint64_t kHistoryEntries = 64;
  static constexpr std::uint64_t kHistoryBytes = std::uint64_t{256} << 20;

  // A session on `state` at `revision` with an empty history and no last origin;
  // `saved` makes the state the clean baseline. A new random session id (UUID
  // version 4) and the first generation token are drawn here.
  static PitchEngine create(ProjectState state, Revision revision, bool saved);
  // A session on a document at revision 0 without a clean baseline (dirty): the
  // project must validate.
  static std::expected<PitchEngine, ProjectError> open(Project document);
  // A session on a fresh, empty project.
  static std::expected<PitchEngine, ProjectError> new_project(std::string name,
                                                              std::uint32_t sample_rate);

  ProjectSnapshot snapshot() const;
  // What the workspace views draw from: the snapshot, unchanged.
  ProjectSnapshot snapshot_forward() const { return snapshot(); }
  // The snapshot with the analysis index, a share of the current generation
  // token and the session id.
  JobContext job_context() const;

  const GenerationToken& generation() const noexcept { return generation_; }
  const base::Uuid& session_id() const noexcept { return session_id_; }
  Revision revision() const noexcept { return Revision{revision_}; }
  const ProjectState& state() const noexcept { return *state_; }
  std::shared_ptr<const ProjectState> state_handle() const noexcept { return state_; }
  const UndoHistory& history() const noexcept { return history_; }
  void set_save_destination(std::optional<SaveDestination> destination);

  // Installs `candidate` as the next revision; an equal state changes nothing.
  std::expected<CommitOutcome, ProjectError> commit(ProjectState candidate, EditOrigin origin);

  // Imports the file as a new asset (canonical path, fingerprint, decode under
  // `limits` in packets of `packet_frames`, fingerprint again); a file the
  // project already holds at the same path with the same bytes gives its asset
  // back unchanged.
  std::expected<std::pair<AssetId, CommitOutcome>, ProjectError> import_asset(
      const std::filesystem::path& path, std::uint64_t byte_limit,
      const codec::AudioDecodeLimits& limits, std::uint64_t packet_frames,
      const pcm::CancelToken& cancel);

  // Keeps `analysis` for its asset; one equal to the stored one changes nothing.
  std::expected<CommitOutcome, ProjectError> install_analysis(AnalysisResult analysis,
                                                              std::optional<Revision> expected);
  // Moves the clip onto the new notes, keeping every edited note.
  std::expected<CommitOutcome, ProjectError> apply_note_analysis(ClipNoteAnalysis result);
  // As apply_note_analysis, for a result made by a job of this session only:
  // one of another session is Invalid "note analysis belongs to another editing
  // session".
  std::expected<CommitOutcome, ProjectError> install_note_analysis(ClipNoteAnalysis result);
  // Applies the batch to a copy of the state, each edit seeing the previous
  // one's result; the first failure ends it and nothing is committed.
  std::expected<CommitOutcome, ProjectError> apply_edits(const EditBatch& batch);

  // "nothing to undo" / "nothing to redo" also when the history's limits cannot
  // take the current state; the history is then left as it was.
  std::expected<CommitOutcome, ProjectError> undo();
  std::expected<CommitOutcome, ProjectError> redo();

  // Closes the open edit group: the next commit is a new undo step even when it
  // comes from the same gesture.
  void end_edit_group() noexcept { last_origin_ = EditOrigin{}; }

  // Empties the history at the default limits and makes the current state clean.
  void reset_history();

  // The current project's asset, or Missing with the id's text.
  std::expected<AudioAsset, ProjectError> find_asset(const AssetId& id) const;

 private:
  PitchEngine(std::shared_ptr<const ProjectState> state, std::uint64_t revision);
  std::expected<CommitOutcome, ProjectError> step(bool forward);
  // The one place the revision moves; a fresh generation token goes with it.
  void advance_revision();
  std::expected<void, ProjectError> check_revision(std::optional<Revision> expected) const;

  std::shared_ptr<const ProjectState> state_;
  std::uint64_t revision_ = 0;
  UndoHistory history_{kHistoryEntries, kHistoryBytes};
  std::shared_ptr<const ProjectState> baseline_;  // the state last saved or loaded
  EditOrigin last_origin_;
  std::optional<SaveDestination> destination_;
  GenerationToken generation_;
  base::Uuid session_id_;
};

}  // namespace ludmark
