#pragma once
// SourceSet: a new set of track sources for the renderer, handed over through
// the studio's source-set mailbox. The studio only leases it and passes the
// lease on; the renderer defines the record (tracks, silence ranges, reposition
// and reset flags) and creates the mailbox, so only a declaration lives here.

namespace playback {

struct SourceSet;

}  // namespace playback
