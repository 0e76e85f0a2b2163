/*
 * Replaces one track's source with a new one from a mailbox and crossfades between them. poll
 * swaps the new source in and keeps the old one in the lease, old_source exposes it, and crossfade
 * ends the lease on its last frame.
 */
#include "playback/live_track.h"

#include <cstdio>
#include <cstdlib>

#include "base/invariant.h"

namespace playback {

LiveTrack::LiveTrack(std::shared_ptr<TrackMailbox> mailbox, std::uint64_t slot,
                     std::uint64_t crossfade_frames)
    : consumer_(std::move(mailbox)),
      slot_(slot),
      crossfade_frames_(crossfade_frames < 1 ? 1 : crossfade_frames) {}

void LiveTrack::end_lease() noexcept {
  if (lease_) {
    lease_->end();
    lease_.reset();
  }
}

bool LiveTrack::poll(std::span<TrackSource> tracks, bool active) noexcept {
  // A crossfade in progress still needs the old source, so a newer one waits in the mailbox until
  // the lease ends.
  if (active && lease_) return false;
  if (!active) end_lease();
  if (consumer_.is_closed()) return false;
  auto fresh = consumer_.try_lease();
  if (!fresh) return false;
  if (slot_ >= tracks.size()) {
    base::fail_invariant("live track slot beyond the track count");
  }
  std::swap(tracks[slot_], fresh->value());  // the lease now holds the old source
  paged_ = is_paged(tracks[slot_]);
  counter_ = 0;
  lease_.emplace(std::move(*fresh));
  // Without a lease old_source returns null, so a paged or inactive track switches at once with no
  // crossfade.
  if (paged_ || !active) end_lease();
  return true;
}

// The pointer is valid only until the lease ends, which the last crossfade call or a poll of an
// inactive track can do.
const TrackSource* LiveTrack::old_source() const noexcept {
  return lease_ ? &lease_->value() : nullptr;
}

StereoFrame LiveTrack::crossfade(StereoFrame fresh, StereoFrame old) noexcept {
  // Counting first makes the last frame fully new: over 4 frames t is 0.25, 0.5, 0.75, 1.
  ++counter_;
  const float t =
      static_cast<float>(static_cast<double>(counter_) / static_cast<double>(crossfade_frames_));
  const StereoFrame mixed{fresh.left * t + old.left * (1.0f - t),
                          fresh.right * t + old.right * (1.0f - t)};
  if (counter_ >= crossfade_frames_) end_lease();
  return mixed;
}

}  // namespace playback
