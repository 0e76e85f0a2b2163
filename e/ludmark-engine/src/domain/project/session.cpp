/*
 * Runs an editing session over immutable project states. An edit copies the current state, changes
 * the copy and passes it to commit, which validates it, records the old state for undo, swaps the
 * new one in and advances the revision. Undo and redo go through step, which swaps in a recorded
 * state and advances the revision too. Snapshots and job contexts carry the revision, so results
 * computed elsewhere can be checked against the current state when they come back.
 */
#include "ludmark/domain/project/session.h"

#include <limits>

#include "ludmark/infra/project/asset_links.h"
#include "ludmark/infra/project/clip_rules.h"

namespace ludmark {

namespace {

// commit and step refuse to run at this value, because one more increment would wrap the unsigned
// counter to 0 and let old revision numbers match again.
constexpr std::uint64_t kLastRevision = std::numeric_limits<std::uint64_t>::max();

std::unexpected<ProjectError> fail(ProjectError e) {
  return std::unexpected(std::move(e));
}

// Each call allocates a new object, so two tokens that are both still held differ by address.
GenerationToken fresh_generation() {
  return std::make_shared<const RenderGeneration>();
}

}  // namespace

// Gives null in three cases: no table, no entry for the asset, or an entry that itself holds null.
std::shared_ptr<const AnalysisResult> JobContext::analysis_of(const AssetId& asset) const {
  if (!analyses) return nullptr;
  auto it = analyses->find(asset);
  return it == analyses->end() ? nullptr : it->second;
}

PitchEngine::PitchEngine(std::shared_ptr<const ProjectState> state, std::uint64_t revision)
    : state_(std::move(state)),
      revision_(revision),
      generation_(fresh_generation()),
      session_id_(base::random_uuid()) {}

// Takes the state as given; validation happens in open. With saved set, the baseline is the very
// state being opened, so the session starts out not dirty.
PitchEngine PitchEngine::create(ProjectState state, Revision revision, bool saved) {
  PitchEngine engine(std::make_shared<const ProjectState>(std::move(state)), revision.value);
  if (saved) engine.baseline_ = engine.state_;
  return engine;
}

std::expected<PitchEngine, ProjectError> PitchEngine::open(Project document) {
  ProjectState state(std::move(document));
  if (auto valid = state.project().validate(); !valid) return fail(std::move(valid.error()));
  // Each analysis must belong to an asset of the project and fit it; the first that does not stops
  // the opening.
  for (const auto& [asset_id, analysis] : state.analyses()) {
    const AudioAsset* asset = state.project().find_asset(asset_id);
    if (!asset) return fail(ProjectError::missing(base::to_string(asset_id.uuid)));
    if (auto fits = analysis->validate_for(*asset); !fits) return fail(std::move(fits.error()));
  }
  return create(std::move(state), Revision{0}, false);
}

std::expected<PitchEngine, ProjectError> PitchEngine::new_project(std::string name,
                                                                  std::uint32_t sample_rate) {
  auto document = Project::create(std::move(name), sample_rate);
  if (!document) return fail(std::move(document.error()));
  return open(std::move(*document));
}

// The context gets its own copy of the analysis table, with the results themselves shared, so a
// running job keeps a steady view while the session moves on.
JobContext PitchEngine::job_context() const {
  return JobContext{snapshot(), std::make_shared<const AnalysisTable>(state_->analyses()),
                    generation_, session_id_};
}

// Called after state_ has been replaced. Revision and generation change together, so a context
// made earlier holds neither the current number nor the current token.
void PitchEngine::advance_revision() {
  ++revision_;
  generation_ = fresh_generation();
}

ProjectSnapshot PitchEngine::snapshot() const {
  ProjectSnapshot s;
  s.project = state_->project_handle();
  s.analyses.reserve(state_->analyses().size());
  for (const auto& entry : state_->analyses()) s.analyses.push_back(entry.second);
  s.revision = Revision{revision_};
  s.destination = destination_;
  // Compares states, not revisions: undoing back to the baseline clears the flag even though the
  // revision has gone up. Without a baseline the session counts as dirty.
  s.dirty = !baseline_ || !state_->same_as(*baseline_);
  s.can_undo = history_.undo_size() != 0;
  s.can_redo = history_.redo_size() != 0;
  return s;
}

void PitchEngine::set_save_destination(std::optional<SaveDestination> destination) {
  destination_ = std::move(destination);
}

// An empty expected revision skips the check, which lets a caller apply a change to whatever state
// is current.
std::expected<void, ProjectError> PitchEngine::check_revision(
    std::optional<Revision> expected) const {
  if (expected && expected->value != revision_)
    return fail(ProjectError::revision(*expected, Revision{revision_}));
  return {};
}

// Everything that can be refused is checked before history_, last_origin_ or state_ is touched, so
// a failed commit leaves the session as it was.
std::expected<CommitOutcome, ProjectError> PitchEngine::commit(ProjectState candidate,
                                                               EditOrigin origin) {
  const Revision now{revision_};
  // An unchanged candidate succeeds with no changes and equal before and after revisions. It adds
  // no undo step and leaves last_origin_ alone, so it does not break up a running gesture.
  if (state_->same_as(candidate)) return CommitOutcome{{}, state_->project().id, now, now};
  if (auto valid = candidate.project().validate(); !valid) return fail(std::move(valid.error()));
  if (revision_ == kLastRevision)
    return fail(ProjectError::of(ProjectError::Kind::RevisionExhausted));
  auto changes = ProjectChanges::between(*state_, candidate);
  if (!changes) return fail(std::move(changes.error()));

  auto next = std::make_shared<const ProjectState>(std::move(candidate));
  // A gesture that goes on (the same present origin as the last commit) stays
  // one undo step: the state before its first commit is already recorded.
  const bool same_gesture = origin.gesture && origin == last_origin_;
  // Three commits of one gesture starting at revision 5 record only the state of revision 5. The
  // revision reaches 8, and a single undo brings that state back as revision 9.
  if (!same_gesture) history_.record(state_, state_->retained_bytes());
  last_origin_ = origin;
  state_ = std::move(next);
  advance_revision();
  return CommitOutcome{std::move(*changes), state_->project().id, now, Revision{revision_}};
}

std::expected<std::pair<AssetId, CommitOutcome>, ProjectError> PitchEngine::import_asset(
    const std::filesystem::path& path, std::uint64_t byte_limit,
    const codec::AudioDecodeLimits& limits, std::uint64_t packet_frames,
    const pcm::CancelToken& cancel) {
  // The caller's limits are only a starting point: encoded size, channel count and the sample rate
  // range are overwritten here.
  codec::AudioDecodeLimits bounded = limits;
  bounded.max_encoded_bytes = byte_limit;
  bounded.max_channels = 2;
  bounded.min_sample_rate = 8000;
  bounded.max_sample_rate = 192000;
  auto asset = import_audio_asset(path, byte_limit, bounded, packet_frames, cancel);
  if (!asset) return fail(std::move(asset.error()));

  // A file already held under the same path with the same fingerprint is not added twice.
  // Committing the unchanged state yields an outcome at the current revision, returned with the
  // existing id.
  for (const AudioAsset& held : state_->project().assets) {
    if (std::filesystem::path(held.path) == std::filesystem::path(asset->path) &&
        held.fingerprint == asset->fingerprint) {
      auto outcome = commit(*state_, EditOrigin{});
      if (!outcome) return fail(std::move(outcome.error()));
      return std::pair{held.id, std::move(*outcome)};
    }
  }
  ProjectState next = *state_;
  // The id is copied first because the asset is moved into the list on the next line.
  const AssetId id = asset->id;
  next.project_mut().assets.push_back(std::move(*asset));
  auto outcome = commit(std::move(next), EditOrigin{});
  if (!outcome) return fail(std::move(outcome.error()));
  return std::pair{id, std::move(*outcome)};
}

std::expected<CommitOutcome, ProjectError> PitchEngine::install_analysis(
    AnalysisResult analysis, std::optional<Revision> expected) {
  if (auto current = check_revision(expected); !current) return fail(std::move(current.error()));
  auto asset = find_asset(analysis.asset);
  if (!asset) return fail(std::move(asset.error()));
  if (auto fits = analysis.validate_for(*asset); !fits) return fail(std::move(fits.error()));

  ProjectState next = *state_;
  auto& table = next.analyses_mut();
  auto held = table.find(analysis.asset);
  // When an equal analysis is already held, its pointer stays in place and is not swapped for a
  // new copy.
  if (held == table.end() || !held->second || !(*held->second == analysis)) {
    // The id is copied out because the right side of the assignment is evaluated first, and by
    // then analysis has been moved from.
    const AssetId id = analysis.asset;
    table[id] = std::make_shared<const AnalysisResult>(std::move(analysis));
  }
  return commit(std::move(next), EditOrigin{});
}

// Rebases the clip's notes on the analysis held for its asset, so that analysis must be installed
// beforehand. The work is done on a copy, and a failed rebase drops it.
std::expected<CommitOutcome, ProjectError> PitchEngine::apply_note_analysis(
    ClipNoteAnalysis result) {
  if (auto current = check_revision(result.revision); !current)
    return fail(std::move(current.error()));
  ProjectState next = *state_;
  auto at = next.project().find_clip_location(result.clip);
  if (!at) return fail(std::move(at.error()));
  Clip& clip = next.project_mut().tracks[at->first].clips[at->second];
  auto analysis = next.analyses().find(clip.asset);
  if (analysis == next.analyses().end() || !analysis->second)
    return fail(ProjectError::missing("analysis for " + base::to_string(clip.asset.uuid)));
  if (auto rebased = rebase_clip_notes(clip, &analysis->second->notes, result.notes); !rebased)
    return fail(std::move(rebased.error()));
  return commit(std::move(next), EditOrigin{});
}

std::expected<CommitOutcome, ProjectError> PitchEngine::install_note_analysis(
    ClipNoteAnalysis result) {
  // Revision numbers repeat between sessions: two of them can both stand at revision 3. The
  // session id is therefore compared before the revision is.
  if (result.session != session_id_)
    return fail(ProjectError::invalid("note analysis belongs to another editing session"));
  return apply_note_analysis(std::move(result));
}

// Edits run in order, each seeing the effect of those before it. A batch of five edits makes one
// commit, so it moves the revision by one and adds at most one undo step.
std::expected<CommitOutcome, ProjectError> PitchEngine::apply_edits(const EditBatch& batch) {
  if (auto current = check_revision(batch.expected); !current)
    return fail(std::move(current.error()));
  // A private copy: the live state is never touched, and the first failing edit
  // discards the copy with everything the batch did so far.
  ProjectState working = *state_;
  for (const ProjectEdit& edit : batch.edits)
    if (auto applied = edit.apply(working); !applied) return fail(std::move(applied.error()));
  return commit(std::move(working), batch.origin);
}

// Undo moves the revision forward as well: undoing at revision 7 gives revision 8, so a number is
// not reused for a different state.
std::expected<CommitOutcome, ProjectError> PitchEngine::step(bool forward) {
  if (revision_ == kLastRevision)
    return fail(ProjectError::of(ProjectError::Kind::RevisionExhausted));
  // On a copy: a refused step (nothing there, or limits that cannot take the
  // current state) must leave the session's own history as it was.
  UndoHistory history = history_;
  const std::uint64_t weight = state_->retained_bytes();
  auto restored = forward ? history.redo(state_, weight) : history.undo(state_, weight);
  if (!restored)
    return fail(ProjectError::of(forward ? ProjectError::Kind::NothingToRedo
                                         : ProjectError::Kind::NothingToUndo));
  auto changes = ProjectChanges::between(*state_, *restored);
  if (!changes) return fail(std::move(changes.error()));

  const Revision before{revision_};
  state_ = std::move(restored);
  history_ = std::move(history);
  // Forgetting the origin makes the next commit record its own undo step, even if it carries the
  // same gesture as before.
  last_origin_ = EditOrigin{};
  advance_revision();
  return CommitOutcome{std::move(*changes), state_->project().id, before, Revision{revision_}};
}

std::expected<CommitOutcome, ProjectError> PitchEngine::undo() {
  return step(false);
}

std::expected<CommitOutcome, ProjectError> PitchEngine::redo() {
  return step(true);
}

// Drops all undo and redo steps and makes the current state the baseline, after which a snapshot
// reports no unsaved changes. The revision and generation stay, so outstanding job contexts still
// match.
void PitchEngine::reset_history() {
  history_ = UndoHistory(kHistoryEntries, kHistoryBytes);
  baseline_ = state_;
  last_origin_ = EditOrigin{};
}

// Returns a copy, so the caller's asset stays valid after a later commit replaces the state.
std::expected<AudioAsset, ProjectError> PitchEngine::find_asset(const AssetId& id) const {
  const AudioAsset* asset = state_->project().find_asset(id);
  if (!asset) return fail(ProjectError::missing(base::to_string(id.uuid)));
  return *asset;
}

}  // namespace ludmark
