// The preview's side of the comparison worker.

#include <utility>

#include "nattle/api/audition.h"
#include "nattle/api/comparison.h"
#include "nattle/service/tracks/passages.h"

namespace nattle {

namespace {

// Stops at three, the number set_prefetch keeps.
std::vector<Patch> candidate_patches(const Audition& audition) {
  std::vector<Patch> patches;
  for (std::size_t i = 0; i < audition.candidate_count() && i < 3; ++i)
    patches.push_back(audition.candidate(i).heard_patch());
  return patches;
}

}  // namespace

void Audition::attach_comparison(std::shared_ptr<ComparisonHandle> handle,
                                 const ProgramEditor& live) {
  // The prefetch list goes in first because the refresh builds its job from it. A null handle
  // turns the comparison off: the refresh then returns at once.
  if (handle) handle->set_prefetch(candidate_patches(*this));
  comparison_ = std::move(handle);
  refresh_comparison(live);
}

void Audition::refresh_comparison(const ProgramEditor& live) {
  if (!comparison_) return;
  const ProgramEditor& candidate = current();
  comparison_->request({live.heard_patch(), candidate.heard_patch()}, candidate.gesture_open());
}

void Audition::set_passage(Passage passage, const ProgramEditor& live) {
  if (!comparison_) return;
  const auto& source = comparison_->passage();
  if (source && source->slice) {
    // passage_source_for may pull passage.end in to the 8 s slice, so the key compared and stored
    // is the shortened one. In a 100 s track, 0.1 to 0.5 becomes 0.1 to about 0.18, and asking for
    // it again switches nothing.
    if (auto next = passage_source_for(source->slice->track, passage);
        next && !same_passage_key(comparison_->passage_key(), passage)) {
      comparison_->switch_passage(std::make_shared<const PassageSource>(std::move(*next)), passage);
    }
  }
  comparison_->set_prefetch(candidate_patches(*this));
  refresh_comparison(live);
}

}  // namespace nattle
