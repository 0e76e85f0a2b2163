#pragma once
// The one track slot whose source can be replaced while playing: new sources
// come through a mailbox, and a linear crossfade of C output frames runs from
// the old source (held in a lease) to the new one. Old sources go back through
// the mailbox so the control side frees them.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "playback/stereo_frame.h"
#include "playback/track_source.h"
#include "sync/owned_mailbox.h"

namespace playback {

using TrackMailbox = channel::OwnedMailbox<TrackSource>;

class LiveTrack {
 public:
  // `slot` must be below the renderer's track count; `crossfade_frames` at least 1.
  // [ui thread, while the renderer is built]
  LiveTrack(std::shared_ptr<TrackMailbox> mailbox, std::uint64_t slot,
            std::uint64_t crossfade_frames);

  // Takes a waiting source into tracks[slot]; true when a source was replaced.
  // `active` = playing and not ended. [audio thread]
  bool poll(std::span<TrackSource> tracks, bool active) noexcept;

  // While a crossfade runs: the old source, read at the same position as the new.
  const TrackSource* old_source() const noexcept;
  // One crossfaded frame (new x t + old x (1 - t)); ends the lease after C frames. [audio thread]
  StereoFrame crossfade(StereoFrame fresh, StereoFrame old) noexcept;

  std::uint64_t slot() const noexcept { return slot_; }
  bool crossfading() const noexcept { return lease_.has_value(); }
  bool current_is_paged() const noexcept { return paged_; }

 private:
  void end_lease() noexcept;

  channel::MailboxConsumer<TrackSource> consumer_;
  std::uint64_t slot_;
  std::optional<channel::MailboxLease<TrackSource>> lease_;
  std::uint64_t crossfade_frames_;
  std::uint64_t counter_ = 0;
  bool paged_ = false;
};

}  // namespace playback
